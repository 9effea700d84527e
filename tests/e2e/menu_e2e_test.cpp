// The main menu as a real terminal shows it: every cell and colour on an 80x25 terminal, the
// menu centred on a larger one, the size notice on a smaller one, ASCII stand-ins for the box
// pieces when the locale is not UTF-8, and an idle menu that does not burn the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"

namespace e2e {
namespace {

using MenuE2eTest = BrunomelTest;

std::string AllRows(const PtyTerminal& t) {
  std::string text;
  for (int row = 1; row <= t.Rows(); ++row) text += t.RowTextTrimmed(row) + "\n";
  return text;
}

TEST_F(MenuE2eTest, EveryCellMatchesTheMenuTable) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  EXPECT_EQ(MenuOrigin(), std::make_pair(0, 0));
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  EXPECT_TRUE(Terminal().AltScreen());
  EXPECT_FALSE(Terminal().CursorVisible());
}

TEST_F(MenuE2eTest, LargerTerminalShowsTheMenuCentred) {
  Start(PtyOptions().WithSize(30, 100));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  // (100 - 80) / 2 = 10 columns; (30 - 25) / 2 = 2.5 rows, either way of rounding.
  EXPECT_EQ(MenuOrigin().second, 10);
  EXPECT_TRUE(MenuOrigin().first == 2 || MenuOrigin().first == 3) << MenuOrigin().first;
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  for (int row = 1; row <= 30; ++row) {
    const bool menu_row = row > MenuOrigin().first && row <= MenuOrigin().first + 25;
    const std::string text = Terminal().RowText(row);
    const std::string outside =
        menu_row ? text.substr(0, 10) + text.substr(text.size() - 10) : text;
    EXPECT_EQ(outside.find_first_not_of(' '), std::string::npos) << "row " << row << ": " << text;
  }
}

TEST_F(MenuE2eTest, SmallTerminalShowsANoticeUntilResizedTo80x25) {
  Start(PtyOptions().WithSize(20, 60));
  const bool notice = Terminal().WaitFor(
      [](const PtyTerminal& t) {
        const std::string text = AllRows(t);
        return text.find("80 x 24") != std::string::npos;
      },
      kFirstFrameTimeout);
  ASSERT_TRUE(notice) << Terminal().ScreenText();
  EXPECT_EQ(Terminal().Find("Vek Calvorintex"), std::nullopt);
  Terminal().Resize(25, 80);
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
}

// Started without a controlling terminal (setsid on the terminal's descriptors), the program
// gets no SIGWINCH; it looks at the size on its once-a-second wake instead, so a resize is
// followed within a second (two allowed, for the machine's scheduling).
TEST_F(MenuE2eTest, WithoutAControllingTerminalAResizeIsFollowedWithinASecond) {
  StartCommand({"setsid", "--wait", BRUNOMEL_BINARY}, PtyOptions().WithSize(20, 60));
  ASSERT_TRUE(Terminal().WaitFor(
      [](const PtyTerminal& t) { return AllRows(t).find("80 x 24") != std::string::npos; },
      kFirstFrameTimeout))
      << Terminal().ScreenText();
  const auto resized = std::chrono::steady_clock::now();
  Terminal().Resize(25, 80);
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - resized).count();
  EXPECT_LT(took, 2.0) << "followed after " << took << " s";
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
}

TEST_F(MenuE2eTest, NonUtf8LocaleDrawsTheBoxesInAscii) {
  Start(PtyOptions().WithEnv("LANG", "C").WithEnv("LC_ALL", "C"));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine(), BoxGlyphs::kAsciiStandIns));
  const std::string& bytes = Terminal().Received();
  const auto high = std::find_if(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  EXPECT_EQ(high, bytes.end()) << "a byte >= 0x80 at offset " << (high - bytes.begin()) << ": "
                               << Printable(std::string_view(bytes).substr(
                                      static_cast<size_t>(high - bytes.begin()), 16));
}

// The clock changes once a second; between two changes the program should sleep.
TEST_F(MenuE2eTest, IdleMenuSleepsBetweenClockTicks) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  auto clock_changes = [this] {
    const std::string before = Menu().ClockShown();
    return Terminal().WaitFor([&](const PtyTerminal&) { return Menu().ClockShown() != before; },
                              Millis(3000));
  };
  ASSERT_TRUE(clock_changes()) << "the clock did not tick";
  const double cpu_before = Terminal().CpuSeconds();
  const auto wall_before = std::chrono::steady_clock::now();
  ASSERT_TRUE(clock_changes()) << "the clock did not tick";
  const double cpu = Terminal().CpuSeconds() - cpu_before;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of CPU in " << wall << " s";
}

}  // namespace
}  // namespace e2e
