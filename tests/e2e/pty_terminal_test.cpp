// The harness itself, driven by small shell programs: what the end-to-end tests of brunomel rely
// on (colour numbers, screen text, terminal properties, exit statuses, pipes, modes, resize,
// hang-up, cleanup) is checked here first against behaviour known in advance.
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/e2e/terminal_bytes.h"
#include "tests/support/guards.h"

namespace e2e {
namespace {

// Starts small programs on a pseudo-terminal and compares what the harness reports with results
// known beforehand; the last two tests feed literal strings to the byte helpers and start no
// child. A test builds a PtyTerminal from an argument list and options, waits for screen text or
// for the exit, then reads cells, raw bytes, pipes or modes. The wait has to come first, because
// the child runs concurrently and its output arrives at no fixed moment. Screen, bytes and pipes
// stay readable after the exit. The timeout is an upper limit for a slow machine, not an expected
// duration.
constexpr Millis kTimeout{5000};

// The whole script is one argument, so sh does the parsing. Backslashes are doubled in the scripts
// so that the shell's printf, not the C++ compiler, turns \033 into an escape byte.
std::vector<std::string> Shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

// The lambda copies row and text because it is called repeatedly after this function has returned.
// Rows count from 1, and the text may stand anywhere in the row.
auto RowContains(int row, std::string text) {
  return
      [row, text](const PtyTerminal& t) { return t.RowText(row).find(text) != std::string::npos; };
}

TEST(PtyTerminalTest, ColoursComeBackAsPcNumbers) {
  PtyTerminal t(
      Shell("printf '\\033[31mA\\033[91mB\\033[34mC\\033[94mD\\033[33mE\\033[37;44mF\\033[0mG"
            "\\033[38;5;12mH\\033[38;2;255;85;85mI\\033[0;5mJ\\033[1mK\\033[0;38;5;200mL"
            "\\033[38;5;130mM\\033[38;5;240;48;5;19mN'"));
  // Waits for all fourteen letters, so that no cell is compared before it has been drawn.
  ASSERT_TRUE(t.WaitFor(RowContains(1, "ABCDEFGHIJKLMN"), kTimeout)) << t.ScreenText();
  struct Row {
    const char* name;
    int column;
    int fg, bg;
    bool blink, bold;
  };
  // ANSI and PC numbering swap the bits for red and blue: ANSI 31 is colour 1 and becomes PC 4,
  // while 34 is colour 4 and becomes PC 1. Bright variants add 8, so 91 becomes 12. The bold cell
  // also blinks, because its sequence adds bold without resetting the blink set for J.
  const Row rows[] = {
      {"ANSI red is PC red", 1, 4, kDefaultColor, false, false},
      {"ANSI bright red is PC light red", 2, 12, kDefaultColor, false, false},
      {"ANSI blue is PC blue", 3, 1, kDefaultColor, false, false},
      {"ANSI bright blue is PC light blue", 4, 9, kDefaultColor, false, false},
      {"ANSI yellow is PC brown", 5, 6, kDefaultColor, false, false},
      {"background blue", 6, 7, 1, false, false},
      {"reset gives the defaults", 7, kDefaultColor, kDefaultColor, false, false},
      {"256-colour index 12", 8, 9, kDefaultColor, false, false},
      {"VGA light red as RGB", 9, 12, kDefaultColor, false, false},
      {"blink", 10, kDefaultColor, kDefaultColor, true, false},
      {"bold", 11, kDefaultColor, kDefaultColor, true, true},
      {"256-colour beyond 16", 12, kUnmappedColor, kDefaultColor, false, false},
      {"256-colour #AF5F00 is PC brown", 13, 6, kDefaultColor, false, false},
      {"256-colour greys and blues near VGA", 14, 8, 1, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScreenCell cell = t.Cell(1, row.column);
    EXPECT_EQ(cell.fg, row.fg);
    EXPECT_EQ(cell.bg, row.bg);
    EXPECT_EQ(cell.blink, row.blink);
    EXPECT_EQ(cell.bold, row.bold);
  }
}

TEST(PtyTerminalTest, RowTextIsUtf8WithTrailingBlanksKeptOrTrimmed) {
  PtyTerminal t(Shell("printf 'a\\342\\225\\222\\342\\225\\220b\\r\\n\\033[2;79Hz'"));
  ASSERT_TRUE(t.WaitFor(RowContains(2, "z"), kTimeout)) << t.ScreenText();
  EXPECT_EQ(t.RowTextTrimmed(1), "a╒═b");
  // The text is 8 bytes but fills 4 columns, since each box character takes 3 bytes; 76 blanks
  // complete the 80 columns.
  EXPECT_EQ(t.RowText(1), "a╒═b" + std::string(76, ' '));
  EXPECT_EQ(t.Cell(1, 2).Ch(), U'╒');
  EXPECT_TRUE(t.Cell(1, 5).IsBlank());
  EXPECT_EQ(t.Text(2, 78, 3), " z ");
  // Find answers in screen columns, not bytes: ═ is in column 3 although four bytes precede it.
  EXPECT_EQ(t.Find("═b"), std::make_pair(1, 3));
  EXPECT_EQ(t.Find(" z"), std::make_pair(2, 78));
  EXPECT_EQ(t.Find("ab"), std::nullopt);
  EXPECT_EQ(t.Received().substr(0, 1), "a");
}

TEST(PtyTerminalTest, CursorAndAlternateScreenFollowTheProgram) {
  // The read holds the program on the alternate screen with the cursor hidden, so that both can be
  // checked before the key lets it restore them.
  PtyTerminal t(
      Shell("printf '\\033[?1049h\\033[?25lin'; read x; printf '\\033[?25h\\033[?1049l'"));
  ASSERT_TRUE(t.WaitFor(RowContains(1, "in"), kTimeout)) << t.ScreenText();
  EXPECT_TRUE(t.AltScreen());
  EXPECT_FALSE(t.CursorVisible());
  t.Send("\r");
  ASSERT_EQ(t.WaitForExit(kTimeout), Exited(0));
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.RowTextTrimmed(1), "") << "the primary screen was never written";
  EXPECT_EQ(AfterLastAltScreenExit(t.Received()), "") << "the exit was the last thing written";
}

TEST(PtyTerminalTest, ExitStatusOrSignalIsReported) {
  struct Row {
    const char* name;
    std::vector<std::string> argv;
    ExitStatus expected;
  };
  // In the signal row $$ is the shell itself, so the child really dies of the signal rather than
  // returning a code for it. The missing program is started without a shell, so its 127 does not
  // come from sh.
  const Row rows[] = {
      {"exit code", Shell("exit 3"), Exited(3)},
      {"signal", Shell("kill -TERM $$"), KilledBy(SIGTERM)},
      {"missing program", {"/nonexistent/program"}, Exited(127)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PtyTerminal t(row.argv);
    EXPECT_EQ(t.WaitForExit(kTimeout), row.expected);
    EXPECT_TRUE(t.ChildGone());
  }
}

TEST(PtyTerminalTest, IgnoredSignalsStartIgnored) {
  // The default action of SIGUSR1 ends a process, so the echo is reached only if the shell
  // inherited the signal as ignored.
  PtyTerminal t(Shell("kill -USR1 $$; echo alive"), PtyOptions().WithIgnored(SIGUSR1));
  EXPECT_EQ(t.WaitForExit(kTimeout), Exited(0));
  EXPECT_EQ(t.RowTextTrimmed(1), "alive");
}

// 200 kB is more than a pty holds: the child can only finish once its output is read.
TEST(PtyTerminalTest, WaitingWithoutReadingLeavesTheChildBlocked) {
  // The output has no newline, so the terminal adds no carriage returns and the byte count stays
  // exactly 200000.
  PtyTerminal t(Shell("head -c 200000 /dev/zero | tr '\\0' x"));
  // An empty result means the child was still running when the 300 ms ended; the later WaitForExit
  // reads the output and so lets it finish.
  EXPECT_EQ(t.WaitForExitWithoutReading(Millis(300)), std::nullopt);
  EXPECT_EQ(t.Received(), "");
  EXPECT_EQ(t.WaitForExit(kTimeout), Exited(0));
  EXPECT_EQ(t.Received().size(), 200000u);
}

TEST(PtyTerminalTest, ProbeShowsWhetherLinesWrap) {
  PtyTerminal t(Shell("printf '\\033[?7l'"));
  EXPECT_EQ(t.WaitForExit(kTimeout), Exited(0));
  t.Probe("\x1b[1;80HXY");
  EXPECT_EQ(t.Cell(1, 80).Ch(), U'Y') << "autowrap off: Y overwrites the last column";
  // The wrap mode left by the program persists between probes, so it has to be switched on
  // explicitly here. X then fills column 80 and Y moves to row 2, column 1.
  t.Probe("\x1b[?7h\x1b[1;80HXY");
  EXPECT_EQ(t.Cell(2, 1).Ch(), U'Y') << "autowrap on: Y goes to the next line";
}

TEST(PtyTerminalTest, StdinFromDevNullAndStderrToAPipe) {
  PtyTerminal t(Shell("[ -t 0 ] && echo tty || echo notty; echo oops >&2"),
                PtyOptions().WithStdin(StdinFrom::kDevNull).WithStderr(OutputTo::kPipe));
  ASSERT_EQ(t.WaitForExit(kTimeout), Exited(0));
  EXPECT_EQ(t.RowTextTrimmed(1), "notty");
  // A pipe has no terminal output processing, so the line ends in a bare newline, not in carriage
  // return and newline.
  EXPECT_EQ(t.StderrPipe(), "oops\n");
  EXPECT_EQ(t.Received().find("oops"), std::string::npos);
}

TEST(PtyTerminalTest, StdoutToAPipeLeavesThePtyUntouched) {
  PtyTerminal t(Shell("[ -t 0 ] && echo tty; [ -t 1 ] || echo out"),
                PtyOptions().WithStdout(OutputTo::kPipe));
  ASSERT_EQ(t.WaitForExit(kTimeout), Exited(0));
  EXPECT_EQ(t.StdoutPipe(), "tty\nout\n");
  EXPECT_EQ(t.Received(), "");
}

TEST(PtyTerminalTest, EnvironmentDefaultsAndOverrides) {
  // The form ${COLORTERM-unset} prints its fallback only when the variable is missing, not when it
  // is empty. TERM is not set by this test, so its value is the harness default.
  PtyTerminal t(
      Shell("echo \"$TERM|$LANG|$LC_ALL|${COLORTERM-unset}|${EXTRA}\""),
      PtyOptions().WithEnv("LANG", "C").WithEnv("LC_ALL", std::nullopt).WithEnv("EXTRA", "x"));
  ASSERT_EQ(t.WaitForExit(kTimeout), Exited(0));
  EXPECT_EQ(t.RowTextTrimmed(1), "xterm-256color|C||unset|x");
}

TEST(PtyTerminalTest, TerminalModesAreReadFromTheMasterAlsoAfterExit) {
  PtyTerminal t(Shell("stty -echo -icanon"));
  // The starting modes are a stored snapshot, so these checks hold even if stty has already run.
  EXPECT_TRUE(t.ModesAtStart().c_lflag & ECHO);
  EXPECT_TRUE(t.ModesAtStart().c_lflag & ICANON);
  ASSERT_EQ(t.WaitForExit(kTimeout), Exited(0));
  const termios after = t.TerminalModes();
  EXPECT_FALSE(after.c_lflag & ECHO);
  EXPECT_FALSE(after.c_lflag & ICANON);
  EXPECT_NE(DescribeModeDifferences(t.ModesAtStart(), after).find("c_lflag"), std::string::npos);
  EXPECT_EQ(DescribeModeDifferences(after, after), "");
}

TEST(PtyTerminalTest, ResizeSetsTheWindowAndSignalsTheChild) {
  // The shell runs a trap only once its foreground command has ended, so the short sleeps bound
  // the delay to about 0.05 s. The exit in the trap is the only way out of the loop.
  PtyTerminal t(Shell("trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.05; done"));
  // The trap is set before ready is printed. A resize sent earlier could be lost, as SIGWINCH is
  // ignored by default, and the loop would then run on.
  ASSERT_TRUE(t.WaitFor(RowContains(1, "ready"), kTimeout)) << t.ScreenText();
  t.Resize(30, 100);
  EXPECT_EQ(t.WaitForExit(kTimeout), Exited(0));
  EXPECT_EQ(t.RowTextTrimmed(2), "30 100");
  EXPECT_EQ(t.RowText(2).size(), 100u);
  EXPECT_EQ(t.Rows(), 30);
}

TEST(PtyTerminalTest, ClosingTheMasterHangsUpTheChild) {
  PtyTerminal t(Shell("echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(t.WaitFor(RowContains(1, "ready"), kTimeout)) << t.ScreenText();
  t.Close();
  const auto status = t.WaitForExit(kTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, KilledBy(SIGHUP));
}

// A process that ends while the cleanup reads its /proc files (any process on a busy machine)
// makes the read fail with ESRCH: the cleanup, which runs in destructors, reads nothing then
// rather than throw, and a process still there reads whole.
TEST(PtyTerminalTest, ProcFilesOfAProcessThatEndsMeanwhileReadAsEmpty) {
  PtyTerminal t({"/bin/sleep", "100"});
  const std::string stat_path = "/proc/" + std::to_string(t.Pid()) + "/stat";
  EXPECT_TRUE(
      testing_support::ReadWholeFile(stat_path).starts_with(std::to_string(t.Pid()) + " ("));
  // Opened while the process lives, so that the later read meets a process that ended between open
  // and read.
  const int opened = open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  testing_support::OnExit close_it([opened] { close(opened); });
  ASSERT_EQ(kill(t.Pid(), SIGKILL), 0);
  // The child has to be reaped before the reads below, because a zombie still has a stat file with
  // contents.
  EXPECT_EQ(t.WaitForExit(kTimeout), KilledBy(SIGKILL));
  EXPECT_EQ(testing_support::ReadToEnd(opened), "");
  EXPECT_EQ(testing_support::ReadWholeFile(stat_path), "");
}

TEST(PtyTerminalTest, DestructorKillsAndReapsTheChild) {
  pid_t pid = -1;
  {
    PtyTerminal t({"/bin/sleep", "100"});
    pid = t.Pid();
    ASSERT_EQ(kill(pid, 0), 0);
  }
  // Signal 0 only tests whether the process exists. A killed but unreaped child would still be
  // found, so ESRCH proves that the destructor also reaped it.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(PtyTerminalTest, CpuSecondsSeesABusyChild) {
  PtyTerminal t(Shell("while :; do :; done"));
  EXPECT_TRUE(t.WaitFor([](const PtyTerminal& p) { return p.CpuSeconds() > 0.05; }, kTimeout));
  // The loop never ends by itself; the hang-up stops it.
  t.Close();
  ASSERT_TRUE(t.WaitForExit(kTimeout).has_value());
  EXPECT_LT(t.CpuSeconds(), 0) << "a reaped child has no CPU time to read";
}

TEST(TerminalBytesTest, SplitsSequencesControlsAndText) {
  struct Row {
    const char* name;
    std::string input;
    std::vector<ByteTokenKind> kinds;
    std::vector<std::string> bytes;
  };
  using K = ByteTokenKind;
  // In each row the expected pieces joined together give the input again, so even cut-off
  // sequences lose no bytes. An escape byte inside an unfinished CSI starts a new token.
  const Row rows[] = {
      {"plain text", "ab", {K::kText}, {"ab"}},
      {"CSI then text", "\x1b[1;31mX", {K::kCsi, K::kText}, {"\x1b[1;31m", "X"}},
      {"private CSI", "\x1b[?1049h", {K::kCsi}, {"\x1b[?1049h"}},
      {"OSC ended by BEL", "\x1b]0;t\a.", {K::kString, K::kText}, {"\x1b]0;t\a", "."}},
      {"OSC ended by ST", "\x1b]0;t\x1b\\", {K::kString}, {"\x1b]0;t\x1b\\"}},
      {"charset designation", "\x1b(Bx", {K::kEscape, K::kText}, {"\x1b(B", "x"}},
      {"controls one by one", "\r\n", {K::kControl, K::kControl}, {"\r", "\n"}},
      {"UTF-8 is text", "\xe2\x95\x90", {K::kText}, {"\xe2\x95\x90"}},
      {"cut-off CSI", "\x1b[1", {K::kCsi}, {"\x1b[1"}},
      {"CSI cut off by the next",
       "\x1b[38;5;\x1b[?2026l",
       {K::kCsi, K::kCsi},
       {"\x1b[38;5;", "\x1b[?2026l"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ByteTokenKind> kinds;
    std::vector<std::string> bytes;
    for (const ByteToken& token : SplitTerminalBytes(row.input)) {
      kinds.push_back(token.kind);
      bytes.push_back(token.bytes);
    }
    EXPECT_EQ(kinds, row.kinds);
    EXPECT_EQ(bytes, row.bytes);
  }
}

TEST(TerminalBytesTest, FindsWhatFollowsTheLastAlternateScreenExit) {
  EXPECT_EQ(AfterLastAltScreenExit("\x1b[?1049hA\x1b[?1049lB\x1b[?1049hC\x1b[?1049l\x1b[?25h"),
            "\x1b[?25h");
  // Without an exit sequence the whole input comes back, so an empty result means that the exit
  // was found and nothing followed it.
  EXPECT_EQ(AfterLastAltScreenExit("no exit"), "no exit");
  EXPECT_EQ(NonEscapeBytes("\x1b[0mA\r\x1b]0;t\a"), "A\r");
  // The last marker decides: on, off, on leaves the update open, while on, off closes it.
  EXPECT_TRUE(LeavesSynchronizedUpdateOn("\x1b[?2026hA\x1b[?2026l\x1b[?2026hB"));
  EXPECT_FALSE(LeavesSynchronizedUpdateOn("\x1b[?2026hA\x1b[?2026l"));
  EXPECT_FALSE(LeavesSynchronizedUpdateOn("no markers"));
  EXPECT_EQ(Printable("a\x1b\xe2"), "a\\x1B\\xE2");
}

}  // namespace
}  // namespace e2e
