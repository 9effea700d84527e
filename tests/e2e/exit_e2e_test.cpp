// How the program leaves the terminal: F5 (with any modifier) ends it with status 0 and the
// terminal as it was; without a terminal on stdin or stdout it refuses to start; when the
// terminal goes away under it, it ends promptly.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"

namespace e2e {
namespace {

using ExitE2eTest = BrunomelTest;

TEST_F(ExitE2eTest, F5EndsTheProgramAndRestoresTheTerminal) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  // Output position before the key press, so the text check below covers only bytes sent from here
  // on and not the menu's own frame.
  const size_t last_frame_end = Terminal().Received().size();
  PressF5();
  ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
  EXPECT_TRUE(Terminal().CursorVisible());
  EXPECT_FALSE(Terminal().AltScreen());
  EXPECT_EQ(DescribeModeDifferences(Terminal().ModesAtStart(), Terminal().TerminalModes()), "");
  const std::string_view tail =
      AfterLastAltScreenExit(std::string_view(Terminal().Received()).substr(last_frame_end));
  // Escape sequences may still follow the switch back to the primary screen, but any plain text
  // there would be left in front of the user.
  EXPECT_EQ(NonEscapeBytes(tail), "") << "after leaving the alternate screen: " << Printable(tail);
  for (int row = 1; row <= Terminal().Rows(); ++row) {
    EXPECT_EQ(Terminal().RowTextTrimmed(row), "") << "primary screen row " << row;
  }
}

TEST_F(ExitE2eTest, F5QuitsWhateverTheModifiers) {
  struct Row {
    const char* name;
    std::string_view key;
  };
  for (const Row& row : {Row{"Shift+F5", keys::kShiftF5}, Row{"Ctrl+F5", keys::kCtrlF5},
                         Row{"Alt+F5", keys::kAltF5}}) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    Press(row.key);
    // EXPECT lets the loop go on to the remaining modifiers after a wrong exit, while the ASSERT
    // above leaves the whole test when no menu appears.
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
  }
}

TEST_F(ExitE2eTest, WithoutATerminalItWritesOneLineAndExits1) {
  struct Row {
    const char* name;
    PtyOptions options;
  };
  const Row rows[] = {
      {"stdin from /dev/null", PtyOptions().WithStdin(StdinFrom::kDevNull)},
      {"stdin from a pipe", PtyOptions().WithStdin(StdinFrom::kPipe)},
      {"stdout to a pipe", PtyOptions().WithStdout(OutputTo::kPipe)},
  };
  // Copied, not referenced: the table is const, and WithStderr is called on the copy's options.
  for (Row row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.options.WithStderr(OutputTo::kPipe));
    ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(1)) << Terminal().ScreenText();
    const std::string& err = Terminal().StderrPipe();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << Printable(err);
    // With the count above this means one non-empty line: "\n" alone has size 1 and fails, and
    // "a\nb" has one newline but does not end in it. The size test comes first because back() on
    // an empty string is undefined.
    EXPECT_TRUE(err.size() > 1 && err.back() == '\n') << Printable(err);
    // The refusal has to come before any screen setup, so neither the terminal nor a piped stdout
    // may hold an escape byte.
    EXPECT_EQ(Terminal().Received().find('\x1b'), std::string::npos)
        << Printable(Terminal().Received());
    EXPECT_EQ(Terminal().StdoutPipe().find('\x1b'), std::string::npos)
        << Printable(Terminal().StdoutPipe());
  }
}

TEST_F(ExitE2eTest, ClosingTheTerminalEndsTheProgramPromptly) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  Terminal().Close();
  const auto status = Terminal().WaitForExit(Millis(5000));
  // An empty status means no exit within the 5 seconds, and stopping here also keeps the next line
  // from dereferencing it. The CPU time tells a busy loop from a blocked wait.
  ASSERT_TRUE(status.has_value()) << "still running after a hang-up, having used "
                                  << Terminal().CpuSeconds() << " s of CPU";
  // Both endings count: an exit with any status, or death by the hang-up signal itself.
  EXPECT_TRUE(status->exited || status->signal == SIGHUP) << Describe(*status);
}

}  // namespace
}  // namespace e2e
