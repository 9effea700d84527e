// Every way the program can end on a real terminal, and what it leaves behind: F5, the fatal
// report, termination and crash signals, a terminal that goes away; and a stop from outside,
// which gives the terminal back until the program is continued. After each ending the terminal
// has the modes it had before the program, the cursor shows, the alternate screen is left, and
// nothing but escape sequences follows the last frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/guards.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

constexpr Millis kStateTimeout{10000};

class EndingsE2eTest : public BrunomelTest {
 protected:
  void SetUp() override {
    BrunomelTest::SetUp();
    // Signals that dump core (SIGQUIT, SIGSEGV, ...) must leave no core file behind; the child
    // inherits the soft limit.
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }

  // The job shell's fg (SIGUSR1) for a program that has waited in the background untouched: it
  // takes the terminal, shows the menu, and F5 ends it with status 0, the terminal taken once.
  void ForegroundThenF5TakesTheTerminalOnce();
};

// How many times `marker` occurs in `bytes`.
size_t Count(std::string_view bytes, std::string_view marker) {
  size_t n = 0;
  for (size_t at = bytes.find(marker); at != std::string_view::npos;
       at = bytes.find(marker, at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(EndingsE2eTest, F5EndsCleanly) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const size_t last_frame_end = Terminal().Received().size();
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
  EXPECT_TRUE(TerminalGivenBack(Terminal(), last_frame_end));
  EXPECT_TRUE(EscapeStateGivenBack(Terminal()));
  // Each frame's synchronized update ends once, and the ending adds no second end of its own.
  const std::string& bytes = Terminal().Received();
  EXPECT_GT(Count(bytes, "\x1b[?2026h"), 0u);
  EXPECT_EQ(Count(bytes, "\x1b[?2026l"), Count(bytes, "\x1b[?2026h"));
}

// Every signal whose default action ends the process: requests to end (the main flow restores
// the terminal) and faults (the handler does), then the process ends by that very signal.
// Those whose default dumps core are marked; core files are disabled by the fixture's rlimit,
// so the status shows the signal alone.
TEST_F(EndingsE2eTest, EveryTerminatingSignalRestoresTheTerminalThenEndsByIt) {
  struct Row {
    const char* name;
    int signal;
  };
  const Row rows[] = {
      {"SIGTERM", SIGTERM},
      {"SIGINT", SIGINT},
      {"SIGHUP", SIGHUP},
      {"SIGQUIT (core)", SIGQUIT},
      {"SIGUSR1", SIGUSR1},
      {"SIGUSR2", SIGUSR2},
      {"SIGALRM", SIGALRM},
      {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF},
      {"SIGIO", SIGIO},
      {"SIGPWR", SIGPWR},
      {"SIGSTKFLT", SIGSTKFLT},
      {"SIGRTMIN", SIGRTMIN},
      {"SIGRTMIN+5", SIGRTMIN + 5},
      {"SIGRTMAX", SIGRTMAX},
      {"SIGTRAP (core)", SIGTRAP},
      {"SIGXCPU (core)", SIGXCPU},
      {"SIGXFSZ (core)", SIGXFSZ},
      {"SIGSYS (core)", SIGSYS},
      {"SIGSEGV (core)", SIGSEGV},
      {"SIGBUS (core)", SIGBUS},
      {"SIGABRT (core)", SIGABRT},
      {"SIGFPE (core)", SIGFPE},
      {"SIGILL (core)", SIGILL},
      {"SIGPIPE", SIGPIPE},
      // The C library's own, which it allows no handler for.
      {"32", 32},
      {"33", 33},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const size_t last_frame_end = Terminal().Received().size();
    ASSERT_EQ(kill(Terminal().Pid(), row.signal), 0);
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), KilledBy(row.signal))
        << Terminal().ScreenText();
    EXPECT_TRUE(TerminalGivenBack(Terminal(), last_frame_end));
    EXPECT_TRUE(EscapeStateGivenBack(Terminal()));
  }
}

// Signals ignored by default, and those the parent left ignored (as nohup does with SIGHUP),
// change nothing: the program runs on with the terminal still its own.
TEST_F(EndingsE2eTest, IgnoredSignalsStayIgnored) {
  // 32: the C library's own, which make leaves ignored.
  Start(PtyOptions().WithIgnored(SIGHUP).WithIgnored(SIGUSR1).WithIgnored(SIGTERM).WithIgnored(32));
  ASSERT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
  for (const int signal : {SIGHUP, SIGUSR1, SIGTERM, 32, SIGCHLD, SIGURG, SIGWINCH}) {
    ASSERT_EQ(kill(Terminal().Pid(), signal), 0) << strsignal(signal);
  }
  EXPECT_EQ(Terminal().WaitForExit(Millis(300)), std::nullopt) << "ended by an ignored signal";
  EXPECT_EQ(Terminal().TerminalModes().c_lflag & (ICANON | ECHO), 0u) << "no longer raw";
  EXPECT_TRUE(Terminal().AltScreen());
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
}

char ProcessState(pid_t pid) {
  const std::string stat = testing_support::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(") ");
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

// The file status flags of `fd` in process `pid`, from /proc; -1 when they cannot be read.
long DescriptorFlags(pid_t pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  std::string key;
  std::string value;
  while (info >> key >> value) {
    if (key == "flags:") return std::stol(value, nullptr, 8);
  }
  return -1;
}

pid_t OnlyChild(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

// A terminal the program cannot open a second time (it belongs to another user, as after su):
// the program makes the output it shares with the shell non-blocking while it has the
// terminal, and puts the flags back when it stops and whenever it ends, so the shell's next
// read waits as it should. The shell around it reports the flags once the program is gone (of
// its stdin, which shares the open file description with stdout: its stdout is redirected).
TEST_F(EndingsE2eTest, OutputSharedWithTheShellGetsItsFlagsBack) {
  struct Row {
    const char* name;
    int signal;  // 0: F5
  };
  for (const Row row : {Row{"F5", 0}, Row{"SIGTERM", SIGTERM}, Row{"SIGSEGV", SIGSEGV}}) {
    SCOPED_TRACE(row.name);
    // Root opens any device whatever its mode: the program then runs as nobody.
    const std::string as_other_user =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Under a job shell, so that the stop is not discarded.
    StartCommand({"/bin/sh", "-c",
                  "\"$0\" " + as_other_user + "\"$1\"; grep '^flags' /proc/$$/fdinfo/0 >&2; exit 0",
                  JOB_SHELL_BINARY, BRUNOMEL_BINARY},
                 PtyOptions().WithDeviceMode(0).WithStderr(OutputTo::kPipe));
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText() << Terminal().StderrPipe();
    const pid_t shell = Terminal().Pid();
    const pid_t program = OnlyChild(OnlyChild(shell));
    ASSERT_GT(program, 0);
    EXPECT_NE(DescriptorFlags(shell, 1) & O_NONBLOCK, 0) << "the terminal was opened again";

    ASSERT_EQ(kill(program, SIGTSTP), 0);
    Terminal().WaitFor([&](const PtyTerminal&) { return ProcessState(program) == 'T'; },
                       kStateTimeout);
    EXPECT_EQ(DescriptorFlags(shell, 1) & O_NONBLOCK, 0) << "left non-blocking while stopped";
    ASSERT_EQ(kill(program, SIGCONT), 0);
    Terminal().WaitFor(
        [&](const PtyTerminal&) { return (DescriptorFlags(shell, 1) & O_NONBLOCK) != 0; },
        kStateTimeout);

    if (row.signal == 0) {
      PressF5();
    } else {
      ASSERT_EQ(kill(program, row.signal), 0);
    }
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
    const std::string& report = Terminal().StderrPipe();
    const size_t flags_at = report.rfind("flags:");
    ASSERT_NE(flags_at, std::string::npos) << report;
    const long flags = std::stol(report.substr(flags_at + 6), nullptr, 8);
    EXPECT_EQ(flags & O_NONBLOCK, 0) << report;
    EXPECT_TRUE(TerminalGivenBack(Terminal(), 0));
  }
}

TEST_F(EndingsE2eTest, FatalReportWaitsForAKeyThenExits255) {
  Start(PtyOptions().WithStderr(OutputTo::kPipe), BRUNOMEL_WITHOUT_F11_BINARY);
  const size_t start = Terminal().Received().size();
  ASSERT_TRUE(Terminal().WaitFor(
      [](const PtyTerminal& t) { return t.Find("Press any key to return to system").has_value(); },
      kFirstFrameTimeout))
      << Terminal().ScreenText();
  const std::regex kReport(
      "Illegal function call in module BRUNOMEL at address [0-9A-F]{4}:[0-9A-F]{4}");
  std::string report;
  for (int row = 1; row <= Terminal().Rows(); ++row) {
    const std::string text = Terminal().RowTextTrimmed(row);
    if (std::regex_match(text, kReport)) report = text;
  }
  ASSERT_FALSE(report.empty()) << Terminal().ScreenText();
  EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "ended without waiting for a key";
  // Keys typed in the report's first half second are thrown away: press until one counts.
  std::optional<ExitStatus> status;
  for (auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
       !status && std::chrono::steady_clock::now() < deadline;) {
    Press("y");
    status = Terminal().WaitForExit(Millis(100));
  }
  EXPECT_EQ(status, Exited(255)) << Terminal().ScreenText();
  EXPECT_EQ(Terminal().StderrPipe(), report + "\n");
  EXPECT_TRUE(TerminalGivenBack(Terminal(), start));
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The program's whole life, hang-up included, costs little CPU: it does not spin on a dead
// terminal before it ends.
TEST_F(EndingsE2eTest, TerminalGoingAwayEndsTheProgramWithoutSpinning) {
  const double cpu_before = ChildrenCpuSeconds();
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const auto closed = std::chrono::steady_clock::now();
  Terminal().Close();
  const auto status = Terminal().WaitForExit(Millis(5000));
  ASSERT_TRUE(status.has_value()) << "still running after a hang-up";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
  EXPECT_TRUE(*status == Exited(1) || *status == KilledBy(SIGHUP)) << Describe(*status);
  EXPECT_LT(seconds, 2.0) << "took " << seconds << " s to end";
  EXPECT_LT(ChildrenCpuSeconds() - cpu_before, 1.0) << "CPU seconds used";
}

bool RawAgain(const PtyTerminal& t) {
  return (t.TerminalModes().c_lflag & (ICANON | ECHO)) == 0;
}

void EndingsE2eTest::ForegroundThenF5TakesTheTerminalOnce() {
  ASSERT_EQ(kill(Terminal().Pid(), SIGUSR1), 0);  // fg
  EXPECT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
  EXPECT_TRUE(RawAgain(Terminal()));
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  EXPECT_TRUE(TerminalGivenBack(Terminal(), 0));
  EXPECT_EQ(Count(Terminal().Received(), "\x1b[?1049h"), 1u) << "the terminal taken twice";
}

// A wall clock past 2262-04-11, where its nanoseconds no longer fit in int64 (made so by
// libfaketime, running 20 times as fast): the once-a-second tick still comes, and the program
// runs and ends as ever.
TEST_F(EndingsE2eTest, AClockPastTheYear2262KeepsTicking) {
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string asan = asan_options ? std::string(asan_options) + ":" : std::string();
  Start(PtyOptions()
            .WithEnv("LD_PRELOAD", LIBFAKETIME)
            .WithEnv("FAKETIME", "@2263-01-01 11:59:50 x20")
            .WithEnv("TZ", "UTC")
            .WithEnv("ASAN_OPTIONS", asan + "verify_asan_link_order=0"));
  const bool ticked = Terminal().WaitFor(
      [](const PtyTerminal& t) {
        return t.Find("January 01, 2263").has_value() && t.Find("12:00:0").has_value();
      },
      kStateTimeout);
  EXPECT_TRUE(ticked) << Terminal().ScreenText();
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
}

// Each stop signal sent to the program in the foreground of a shell with job control: the
// terminal is given back before the program stops, and taken again when it continues.
TEST_F(EndingsE2eTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    StartCommand({JOB_SHELL_BINARY, BRUNOMEL_BINARY});
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const pid_t pid = OnlyChild(Terminal().Pid());
    ASSERT_GT(pid, 0);
    size_t mark = Terminal().Received().size();
    ASSERT_EQ(kill(pid, stop), 0);
    Terminal().WaitFor(
        [&](const PtyTerminal& t) {
          return ProcessState(pid) == 'T' && static_cast<bool>(TerminalGivenBack(t, mark));
        },
        kStateTimeout);
    EXPECT_EQ(ProcessState(pid), 'T') << "not stopped";
    EXPECT_TRUE(TerminalGivenBack(Terminal(), mark));
    EXPECT_TRUE(EscapeStateGivenBack(Terminal()));

    mark = Terminal().Received().size();
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    Terminal().WaitFor(
        [&](const PtyTerminal& t) {
          return RawAgain(t) && t.AltScreen() && !t.CursorVisible() &&
                 static_cast<bool>(ShowsMainMenu(Menu(), ExpectedDateLine()));
        },
        kStateTimeout);
    EXPECT_NE(ProcessState(pid), 'T');
    EXPECT_TRUE(RawAgain(Terminal()))
        << DescribeModeDifferences(Terminal().ModesAtStart(), Terminal().TerminalModes());
    EXPECT_TRUE(Terminal().AltScreen());
    EXPECT_FALSE(Terminal().CursorVisible());
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine())) << "the menu is not repainted";

    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
    EXPECT_TRUE(TerminalGivenBack(Terminal(), mark));
  }
}

// Started in the background (brunomel &), the program takes nothing of the terminal: setting
// its modes brings the kernel's SIGTTOU, which stops it before anything is drawn. Brought to the
// foreground (fg), it takes the terminal and shows the menu.
TEST_F(EndingsE2eTest, StartedInTheBackgroundItWaitsForTheForeground) {
  StartCommand({JOB_SHELL_BINARY, "--background", BRUNOMEL_BINARY});
  pid_t pid = -1;
  Terminal().WaitFor(
      [&](const PtyTerminal& t) {
        pid = OnlyChild(t.Pid());
        return pid > 0 && ProcessState(pid) == 'T';
      },
      kStateTimeout);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ProcessState(pid), 'T') << "not stopped in the background";
  EXPECT_EQ(Terminal().Received(), "") << Printable(Terminal().Received());
  EXPECT_EQ(DescribeModeDifferences(Terminal().ModesAtStart(), Terminal().TerminalModes()), "");

  ForegroundThenF5TakesTheTerminalOnce();
}

// A program that leads its own session (xterm -e brunomel, ssh -t host brunomel) has no shell
// to continue it, and the kernel discards a stop signal for such a process group: the program
// gives the terminal back, finds itself still running, and takes the terminal again.
TEST_F(EndingsE2eTest, AStopNoShellCanContinueLeavesTheProgramRunning) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const pid_t pid = Terminal().Pid();
    const size_t mark = Terminal().Received().size();
    ASSERT_EQ(kill(pid, stop), 0);
    const bool taken_again = Terminal().WaitFor(
        [&](const PtyTerminal& t) {
          const size_t given_back = t.Received().find("\x1b[?1049l", mark);
          return given_back != std::string::npos &&
                 t.Received().find("\x1b[?1049h", given_back) != std::string::npos && RawAgain(t) &&
                 t.AltScreen() && static_cast<bool>(ShowsMainMenu(Menu(), ExpectedDateLine()));
        },
        kStateTimeout);
    EXPECT_TRUE(taken_again) << Terminal().ScreenText();
    EXPECT_NE(ProcessState(pid), 'T') << "stopped with no shell to continue it";
    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  }
}

// A continue sent right after the stop, from at once to while the program is still giving the
// terminal back, is not lost: every time, the program ends up running with the terminal taken
// (a continue that comes before the stop is delivered discards it, and nothing happens at all).
TEST_F(EndingsE2eTest, AContinueRightAfterAStopIsNeverLost) {
  StartCommand({JOB_SHELL_BINARY, BRUNOMEL_BINARY});
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const pid_t pid = OnlyChild(Terminal().Pid());
  ASSERT_GT(pid, 0);
  // Running, and the terminal the program's: taken since `mark` and not given back after.
  // Every continue takes it: a stop the program saw first is given back and taken again, and
  // one it did not see is answered with the modes again. Until those bytes come the program
  // may still be giving the terminal back (a slow machine: the screen still the menu, the state
  // not yet T), and a look 30 ms later would see it half done.
  const auto running = [&](const PtyTerminal& t, size_t mark) {
    const size_t given_back = t.Received().rfind("\x1b[?1049l");
    const size_t taken_again = t.Received().rfind("\x1b[?1049h");
    const bool taken = taken_again != std::string::npos && taken_again >= mark &&
                       (given_back == std::string::npos || given_back < taken_again);
    return taken && ProcessState(pid) != 'T' && RawAgain(t) &&
           static_cast<bool>(ShowsMainMenu(Menu(), ExpectedDateLine()));
  };
  for (int run = 0; run < 60; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const size_t mark = Terminal().Received().size();
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    // 0 to 295 microseconds between the two.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(run * 5);
    while (std::chrono::steady_clock::now() < until) {
    }
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    Terminal().WaitFor([&](const PtyTerminal& t) { return running(t, mark); }, kStateTimeout);
    // Long past any giving back: a lost continue would show as a stop by now.
    Terminal().WaitFor([](const PtyTerminal&) { return false; }, Millis(30));
    ASSERT_TRUE(running(Terminal(), mark)) << "process state " << ProcessState(pid);
  }
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
}

// The terminal hangs up while the program is stopped: the shell passes the hang-up on with a
// continue, and the program ends by the hang-up, as its default would, with nothing written.
TEST_F(EndingsE2eTest, AHangUpWhileStoppedEndsByTheHangUp) {
  StartCommand({JOB_SHELL_BINARY, BRUNOMEL_BINARY}, PtyOptions().WithStderr(OutputTo::kPipe));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const pid_t pid = OnlyChild(Terminal().Pid());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  Terminal().WaitFor([&](const PtyTerminal&) { return ProcessState(pid) == 'T'; }, kStateTimeout);
  ASSERT_EQ(ProcessState(pid), 'T');
  Terminal().Close();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), KilledBy(SIGHUP));
  EXPECT_EQ(Terminal().StderrPipe(), "");
}

// A field of /proc/PID/stat after the command's name: 1 is the state, 6 the foreground process
// group of the process's terminal (tpgid); -1 when it cannot be read.
long StatField(pid_t pid, int field) {
  const std::string stat = testing_support::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(") ");
  if (name_end == std::string::npos) return -1;
  std::istringstream rest(stat.substr(name_end + 2));
  std::string value;
  for (int at = 1; at <= field && rest >> value; ++at) {
    if (at == field) return at == 1 ? value[0] : std::stol(value);
  }
  return -1;
}

// Whether the process has made its signalfds, the last thing it does before it takes the
// terminal or waits to be in the foreground.
bool HasSignalfd(pid_t pid) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code link_error;
    if (std::filesystem::read_symlink(entry.path(), link_error).string().find("signalfd") !=
        std::string::npos) {
      return true;
    }
  }
  return false;
}

// Started in the background with SIGTTIN and SIGTTOU ignored (`(trap '' TTIN TTOU; brunomel) &`),
// nothing stops the program when it sets the terminal's modes, so it waits for the foreground
// itself: it writes nothing and changes no mode, a key typed meanwhile ends nothing, and brought to
// the foreground it takes the terminal and shows the menu. Status: it runs on, waiting; after fg
// and F5 it exits 0.
TEST_F(EndingsE2eTest, InTheBackgroundWithStopsIgnoredItWaitsForTheForegroundUntouched) {
  StartCommand({JOB_SHELL_BINARY, "--background", "--ignore-stops", BRUNOMEL_BINARY});
  pid_t pid = -1;
  const bool waiting = Terminal().WaitFor(
      [&](const PtyTerminal& t) {
        pid = OnlyChild(t.Pid());
        return pid > 0 && HasSignalfd(pid) && ProcessState(pid) == 'S';
      },
      kStateTimeout);
  ASSERT_TRUE(waiting) << "process state " << ProcessState(pid);
  Press("x");
  // The line discipline echoes the key, the terminal's modes being the shell's.
  Terminal().WaitFor([](const PtyTerminal& t) { return t.Received().size() > 1; }, Millis(300));
  EXPECT_EQ(Terminal().Received(), "x") << Printable(Terminal().Received());
  EXPECT_TRUE(TerminalGivenBack(Terminal(), 1));  // modes, main screen, cursor; after the echo
  EXPECT_TRUE(EscapeStateGivenBack(Terminal()));  // autowrap on, default colours
  EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "ended in the background";
  EXPECT_EQ(ProcessState(pid), 'S');

  ForegroundThenF5TakesTheTerminalOnce();
}

// The foreground taken away without a stop (a session leader's tcsetpgrp), then a key: the read
// is refused, and the program gives the terminal back (modes, main screen, cursor, autowrap,
// colours) and waits, running, to be in the foreground again, as a stop would. Handed the
// terminal back without a continue, it takes it again within a second or so; F5 then ends it
// with status 0. The same with SIGTTIN and SIGTTOU ignored.
TEST_F(EndingsE2eTest, AReadRefusedInTheBackgroundGivesTheTerminalBackUntilTheForeground) {
  for (const bool ignore_stops : {false, true}) {
    SCOPED_TRACE(ignore_stops ? "SIGTTIN and SIGTTOU ignored" : "SIGTTIN and SIGTTOU default");
    std::vector<std::string> argv = {JOB_SHELL_BINARY, "--no-continue", BRUNOMEL_BINARY};
    if (ignore_stops) argv.insert(argv.begin() + 1, "--ignore-stops");
    StartCommand(argv);
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const pid_t shell = Terminal().Pid();
    const pid_t pid = OnlyChild(shell);
    ASSERT_GT(pid, 0);
    const size_t mark = Terminal().Received().size();
    ASSERT_EQ(kill(shell, SIGUSR2), 0);  // the foreground to the shell's own group
    ASSERT_TRUE(Terminal().WaitFor([&](const PtyTerminal&) { return StatField(pid, 6) == shell; },
                                   kStateTimeout));
    Press("x");
    Terminal().WaitFor([&](const PtyTerminal& t) { return bool(TerminalGivenBack(t, mark)); },
                       kStateTimeout);
    EXPECT_TRUE(TerminalGivenBack(Terminal(), mark));
    EXPECT_TRUE(EscapeStateGivenBack(Terminal()));
    EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "ended by the refused read";
    EXPECT_NE(ProcessState(pid), 'T');

    ASSERT_EQ(kill(shell, SIGUSR1), 0);  // the foreground back, with no continue
    const bool taken_again = Terminal().WaitFor(
        [&](const PtyTerminal& t) {
          return RawAgain(t) && t.AltScreen() && !t.CursorVisible() &&
                 static_cast<bool>(ShowsMainMenu(Menu(), ExpectedDateLine()));
        },
        kStateTimeout);
    EXPECT_TRUE(taken_again) << Terminal().ScreenText();
    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
    EXPECT_TRUE(TerminalGivenBack(Terminal(), mark));
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The window while the program runs: titled with its name, the title found saved first; the
// wheel's alternate scroll asked about, then off. At F5 both go back, alternate scroll as the
// terminal's answer says it was (on where it gives none, as terminals that have the mode start).
TEST_F(EndingsE2eTest, TitleAndAlternateScrollAreGivenBackAsFound) {
  struct Row {
    const char* answer;  // what the terminal answers to the question, typed back to the program
    ScrollFound found;
  };
  const Row rows[] = {
      {"", ScrollFound::kOn},
      {"\x1b[?1007;1$y", ScrollFound::kOn},
      {"\x1b[?1007;2$y", ScrollFound::kOff},
      {"\x1b[?1007;4$y", ScrollFound::kOff},
      {"\x1b[?1007;0$y", ScrollFound::kOn},
      {"\x1b[?1006;2$y", ScrollFound::kOn},  // another mode's report changes nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Printable(row.answer));
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const std::string taken = Terminal().Received();
    const size_t asked = taken.find("\x1b[?1007$p");
    const size_t saved = taken.find("\x1b[22;2t");
    const size_t titled = taken.find("\x1b]2;brunomel\x07");
    ASSERT_NE(asked, std::string::npos) << Printable(taken.substr(0, 200));
    ASSERT_NE(titled, std::string::npos) << Printable(taken.substr(0, 200));
    EXPECT_LT(asked, taken.find("\x1b[?1007l"));
    EXPECT_LT(saved, titled);
    Terminal().Send(row.answer);
    Press("a");  // an ordinary key, after the answer: the answer is no key and is read first
    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
    EXPECT_TRUE(WindowGivenBack(Terminal().Received(), row.found));
  }
}

}  // namespace
}  // namespace e2e
