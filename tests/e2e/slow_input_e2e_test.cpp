// Input that comes slowly or names keys the PC lacks, on a real terminal: a long terminal string
// in pieces far apart is skipped while a table waits, an F5 whose bytes a slow link splits still
// quits, and keys the decoder knows no PC name for end a table's wait like any other key.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

using SlowInputE2eTest = BrunomelTest;

constexpr Millis kScreenTimeout{10000};

bool TableWaits(const PtyTerminal& terminal) {
  return terminal.Text(22, 28, 22) == "Touch A Letter To Exit";
}

// Keeps reading the program's output for `duration`.
void Pause(PtyTerminal& terminal, Millis duration) {
  terminal.WaitFor([](const PtyTerminal&) { return false; }, duration);
}

// An OSC 52 (set the clipboard) of 10 kB, in ten pieces 100 ms apart, reaches the program while
// the F1 table waits for a letter: nothing of it is a key, so the table stays up, and the letter
// after it ends the table.
TEST_F(SlowInputE2eTest, ALongStringInSlowPiecesLeavesTheTableUp) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  Press(keys::kF1);
  ASSERT_TRUE(Terminal().WaitFor(TableWaits, kScreenTimeout)) << Terminal().ScreenText();
  const size_t table_shown = Terminal().Received().size();
  const std::string osc = "\x1b]52;c;" + std::string(10'000, 'Q') + "\a";
  const size_t piece = osc.size() / 10 + 1;
  for (size_t at = 0; at < osc.size(); at += piece) {
    Terminal().Send(std::string_view(osc).substr(at, piece));
    Pause(Terminal(), Millis(100));
  }
  Pause(Terminal(), Millis(300));
  EXPECT_TRUE(TableWaits(Terminal())) << Terminal().ScreenText();
  EXPECT_TRUE(SyncFrames(std::string_view(Terminal().Received()).substr(table_shown)).empty())
      << "a frame was drawn while the string came";
  Press("q");
  EXPECT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
}

// Over a slow link the bytes of F5 arrive in two pieces 200 ms apart; the program still quits.
TEST_F(SlowInputE2eTest, AnF5SplitByASlowLinkStillQuits) {
  struct Row {
    const char* name;
    std::string_view first, second;
  };
  const Row rows[] = {
      {"after its first digit", "\x1b[1", "5~"},
      {"before its final byte", "\x1b[15", "~"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    Press(row.first);
    Pause(Terminal(), Millis(200));
    Press(row.second);
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
  }
}

// A key the PC does not have, or one whose PC name is not sure, is an ordinary key: it ends the
// table's wait, and the menu comes back (the program neither quits nor ignores it).
TEST_F(SlowInputE2eTest, KeysWithoutAPcNameEndATablesWait) {
  struct Row {
    const char* name;
    std::string_view key;
  };
  const Row rows[] = {
      {"Play in kitty's CSI u form", keys::kPlayKitty},
      {"VT220's F13", "\x1b[25~"},
      {"VT220's Help", keys::kHelp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    Press(keys::kF1);
    ASSERT_TRUE(Terminal().WaitFor(TableWaits, kScreenTimeout)) << Terminal().ScreenText();
    Press(row.key);
    EXPECT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
    EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "the program ended";
  }
}

}  // namespace
}  // namespace e2e
