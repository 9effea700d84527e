// The command line: --help and --version answer on standard output and exit 0, anything else is
// refused with one line and the usage hint on standard error and status 2; none of them touches
// the terminal (no escape sequence, no mode changed), and they answer without a terminal too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"

namespace e2e {
namespace {

using OptionsE2eTest = BrunomelTest;

// Takes the list by value, so putting the program's path in front leaves the caller's row alone:
// {"--help"} becomes {BRUNOMEL_BINARY, "--help"}.
std::vector<std::string> Brunomel(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), BRUNOMEL_BINARY);
  return arguments;
}

// The terminal exactly as it was: nothing received, its modes untouched.
::testing::AssertionResult TerminalUntouched(const PtyTerminal& terminal) {
  // Returns an AssertionResult rather than a bool so that a failed EXPECT_TRUE prints the stray
  // bytes or the modes that differ. It fits only runs whose output goes to pipes, since text shown
  // on the terminal counts as touching it.
  if (!terminal.Received().empty()) {
    return ::testing::AssertionFailure() << "the terminal got " << Printable(terminal.Received());
  }
  const std::string modes =
      DescribeModeDifferences(terminal.ModesAtStart(), terminal.TerminalModes());
  if (!modes.empty()) return ::testing::AssertionFailure() << "modes differ: " << modes;
  return ::testing::AssertionSuccess();
}

// What the usage says of the browser edition: its installed page where that is there, and
// otherwise how to build and install it (never a path that does not exist).
const char* WebPageLine() {
  std::error_code error;
  return std::filesystem::is_regular_file(BRUNOMEL_WEB_DIR "/index.html", error)
             ? "\n  " BRUNOMEL_WEB_DIR "/index.html\n"
             : "is not installed here: in the\nsource tree, make web builds it and make "
               "install-web installs it.\n";
}

TEST_F(OptionsE2eTest, HelpPrintsTheUsageOnStandardOutput) {
  // Typed at a shell, as a help2man run would (no terminal at all), or through an abbreviation.
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    PtyOptions options;
  };
  const Row rows[] = {
      {"--help", {"--help"}, {}},
      {"without a terminal", {"--help"}, PtyOptions().WithStdin(StdinFrom::kDevNull)},
      {"an operand before it", {"table", "--help"}, {}},
      {"abbreviated", {"--he"}, {}},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.name);
    StartCommand(Brunomel(row.arguments),
                 row.options.WithStdout(OutputTo::kPipe).WithStderr(OutputTo::kPipe));
    ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
    const std::string& out = Terminal().StdoutPipe();
    EXPECT_TRUE(out.starts_with("Usage: brunomel [OPTION]\n")) << out;
    for (const char* part : {"F1 ", "F3 ", "F5 ", "F11 ", "--help", "--version", "80 columns",
                             "TERM", WebPageLine()}) {
      EXPECT_NE(out.find(part), std::string::npos) << "no '" << part << "' in\n" << out;
    }
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << Printable(out);
    EXPECT_EQ(Terminal().StderrPipe(), "");
    EXPECT_TRUE(TerminalUntouched(Terminal()));
  }
}

TEST_F(OptionsE2eTest, HelpOnTheTerminalIsPlainText) {
  StartCommand(Brunomel({"--help"}));
  ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  const std::string& shown = Terminal().Received();
  // The terminal's output processing turns each "\n" into "\r\n", unlike the piped run above.
  // TerminalUntouched cannot serve here because the help text itself arrives on the terminal, so
  // the screen and modes are checked one by one.
  EXPECT_TRUE(shown.starts_with("Usage: brunomel [OPTION]\r\n")) << Printable(shown);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << Printable(shown);
  EXPECT_FALSE(Terminal().AltScreen());
  EXPECT_EQ(DescribeModeDifferences(Terminal().ModesAtStart(), Terminal().TerminalModes()), "");
}

TEST_F(OptionsE2eTest, VersionPrintsTheNameAndTheProjectVersion) {
  for (PtyOptions options : {PtyOptions(), PtyOptions().WithStdin(StdinFrom::kDevNull)}) {
    StartCommand(Brunomel({"--version"}),
                 options.WithStdout(OutputTo::kPipe).WithStderr(OutputTo::kPipe));
    ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
    EXPECT_TRUE(Terminal().StdoutPipe().starts_with("brunomel " BRUNOMEL_VERSION "\n"))
        << Terminal().StdoutPipe();
    EXPECT_EQ(Terminal().StderrPipe(), "");
    EXPECT_TRUE(TerminalUntouched(Terminal()));
  }
}

TEST_F(OptionsE2eTest, AnyOtherArgumentIsRefusedWithStatus2) {
  struct Row {
    std::vector<std::string> arguments;
    // The expected first line of standard error, which also names the row in failure traces.
    const char* line;
  };
  // Arguments are judged in order, so --bogus before --help is an error and no help is printed.
  // After "--" even --help is an operand, and a lone "-" is one too. An unknown option is quoted
  // back whole, with its "=1".
  const Row rows[] = {
      {{"--bogus"}, "brunomel: unrecognized option '--bogus'\n"},
      {{"-h"}, "brunomel: invalid option -- 'h'\n"},
      {{"table"}, "brunomel: extra operand 'table'\n"},
      {{"--", "--help"}, "brunomel: extra operand '--help'\n"},
      {{"--help=yes"}, "brunomel: option '--help' doesn't allow an argument\n"},
      {{"--bogus", "--help"}, "brunomel: unrecognized option '--bogus'\n"},
      {{"-"}, "brunomel: extra operand '-'\n"},
      {{"--=help"}, "brunomel: unrecognized option '--=help'\n"},
      {{"--bogus=1"}, "brunomel: unrecognized option '--bogus=1'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    StartCommand(Brunomel(row.arguments),
                 PtyOptions().WithStdout(OutputTo::kPipe).WithStderr(OutputTo::kPipe));
    ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(2));
    // The whole stream is compared, so a second complaint or a missing hint fails as well.
    EXPECT_EQ(Terminal().StderrPipe(),
              std::string(row.line) + "Try 'brunomel --help' for more information.\n");
    EXPECT_EQ(Terminal().StdoutPipe(), "");
    EXPECT_TRUE(TerminalUntouched(Terminal()));
  }
}

TEST_F(OptionsE2eTest, WithNoArgumentOrOnlyTheEndOfOptionsItRunsAsBefore) {
  // The element type is spelled out because a bare {} in the list would give the compiler nothing
  // to deduce it from. The first run has no argument at all, the second only the end-of-options
  // mark.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    StartCommand(Brunomel(arguments));
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    ASSERT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
    PressF5();
    // Status 0 after F5 shows that a lone "--" led to a normal session and not to the refusal's
    // status 2.
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  }
}

}  // namespace
}  // namespace e2e
