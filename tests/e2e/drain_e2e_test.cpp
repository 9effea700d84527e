// Letters typed in one burst are drained at once: at the menu and during the credits, a burst
// followed by F1 leaves the table up, waiting for a new key, instead of closing it on a letter
// of the burst still in the key buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/support/screen_layouts.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

using DrainE2eTest = BrunomelTest;

constexpr Millis kScreenTimeout{10000};
// Long enough for a table closed by a stale letter to be gone many times over, short enough
// for a test in real time.
constexpr Millis kTableStays{1200};

bool ShowsLowTable(const MenuView& view) {
  return view.Text(4, 1, 12) == testing_support::FactText(1, 1) &&
         view.Text(22, 25, 29) == testing_support::kPromptText && view.Cell(22, 30).bg == kBrown;
}

bool ShowsCredits(const MenuView& view) {
  return view.Text(7, 8, 21) == testing_support::kCreditsStart;
}

// A burst as a child mashing keys or a paste sends it: more letters than the key buffer holds.
std::string Burst() {
  std::string burst;
  for (int i = 0; i < 40; ++i) burst += static_cast<char>('a' + i % 26);
  return burst;
}

// F1 some time after the burst, as a person presses it: the table comes and stays up.
void ExpectF1TableStays(PtyTerminal& terminal, const MenuView& view) {
  std::this_thread::sleep_for(Millis(300));
  terminal.Send(keys::kF1);
  ASSERT_TRUE(
      terminal.WaitFor([&](const PtyTerminal&) { return ShowsLowTable(view); }, kScreenTimeout))
      << terminal.ScreenText();
  EXPECT_FALSE(
      terminal.WaitFor([&](const PtyTerminal&) { return !ShowsLowTable(view); }, kTableStays))
      << "the table closed on a letter of the burst:\n"
      << terminal.ScreenText();
}

TEST_F(DrainE2eTest, BurstOfLettersThenF1AtTheMenuLeavesTheTableUp) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  Press(Burst());
  ExpectF1TableStays(Terminal(), Menu());
  Press("n");
  EXPECT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine()).message();
}

TEST_F(DrainE2eTest, F11ThenABurstThenF1LeavesTheTableUp) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  Press(keys::kF11);
  ASSERT_TRUE(
      Terminal().WaitFor([&](const PtyTerminal&) { return ShowsCredits(Menu()); }, kScreenTimeout))
      << Terminal().ScreenText();
  Press(Burst());
  ExpectF1TableStays(Terminal(), Menu());
  Press("n");
  EXPECT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine()).message();
}

}  // namespace
}  // namespace e2e
