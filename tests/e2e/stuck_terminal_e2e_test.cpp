// A terminal that stops reading the program's output (a frozen emulator, a stalled link): the
// program still sees signals and keys, ends within half a second when a signal asks it to, with
// the terminal's modes given back, and when the terminal reads again one frame brings the screen
// up to date instead of every frame it missed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

using std::chrono::steady_clock;

// Bytes the process has handed to write(2) so far (its wake-up pipe included: a byte a signal).
int64_t BytesWritten(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  int64_t value = -1;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

class StuckTerminalE2eTest : public BrunomelTest {
 protected:
  // Stops reading and makes the program repaint (a resize repaints every cell: kilobytes) until
  // the terminal takes nothing more: the program's written bytes stand still over five resizes.
  // Ends on the terminal's own size.
  bool FillTheTerminal() {
    const pid_t pid = Terminal().Pid();
    int64_t last = BytesWritten(pid);
    int still = 0;
    for (int resize = 0; resize < 400 && still < 5; ++resize) {
      Terminal().Resize(resize % 2 == 0 ? 26 : 25, 80);
      std::this_thread::sleep_for(Millis(40));
      const int64_t now = BytesWritten(pid);
      still = now - last < 100 ? still + 1 : 0;
      last = now;
    }
    Terminal().Resize(25, 80);
    return still >= 5;
  }

  ::testing::AssertionResult ModesGivenBack() {
    const std::string modes =
        DescribeModeDifferences(Terminal().ModesAtStart(), Terminal().TerminalModes());
    if (modes.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "modes differ: " << modes;
  }
};

TEST_F(StuckTerminalE2eTest, TerminationSignalsEndTheProgramWithinHalfASecond) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    ASSERT_TRUE(FillTheTerminal()) << "the terminal kept taking output";
    const auto sent = steady_clock::now();
    ASSERT_EQ(kill(Terminal().Pid(), signal), 0);
    const std::optional<ExitStatus> status = Terminal().WaitForExitWithoutReading(Millis(5000));
    const auto took = std::chrono::duration<double>(steady_clock::now() - sent).count();
    ASSERT_TRUE(status.has_value()) << "still running 5 s after the signal";
    EXPECT_EQ(*status, KilledBy(signal));
    EXPECT_LT(took, 0.5) << "took " << took << " s to end";
    EXPECT_TRUE(ModesGivenBack());
  }
}

TEST_F(StuckTerminalE2eTest, KeysAreReadWhileTheTerminalTakesNoOutput) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  ASSERT_TRUE(FillTheTerminal()) << "the terminal kept taking output";
  PressF5();
  EXPECT_EQ(Terminal().WaitForExitWithoutReading(Millis(5000)), Exited(0));
  EXPECT_TRUE(ModesGivenBack());
}

// The queued frames of a terminal that reads nothing are dropped at the ending, and the
// restoring bytes written after them get through: once the terminal reads again they are the
// last it reads, and it is given back whole. At once, whether a signal or F5 ends the program.
TEST_F(StuckTerminalE2eTest, TheRestoreGetsThroughTheFramesQueuedBeforeIt) {
  struct Row {
    const char* name;
    int signal;  // 0: F5
    ExitStatus status;
  };
  for (const Row& row : {Row{"SIGTERM", SIGTERM, KilledBy(SIGTERM)}, Row{"F5", 0, Exited(0)}}) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    ASSERT_TRUE(FillTheTerminal()) << "the terminal kept taking output";
    for (int redraw = 0; redraw < 40; ++redraw) {  // forty more, that nobody reads
      Terminal().Resize(redraw % 2 == 0 ? 26 : 25, 80);
    }
    Terminal().Resize(25, 80);
    const auto sent = steady_clock::now();
    if (row.signal == 0) {
      PressF5();
    } else {
      ASSERT_EQ(kill(Terminal().Pid(), row.signal), 0);
    }
    const std::optional<ExitStatus> status = Terminal().WaitForExitWithoutReading(Millis(5000));
    const auto took = std::chrono::duration<double>(steady_clock::now() - sent).count();
    ASSERT_TRUE(status.has_value()) << "still running 5 s after the ending began";
    EXPECT_EQ(*status, row.status);
    EXPECT_LT(took, 0.5) << "took " << took << " s to end";
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), row.status);  // reads what is left
    const std::string_view received = Terminal().Received();
    const std::string tail =
        Printable(received.substr(received.size() - std::min<size_t>(received.size(), 400)));
    EXPECT_TRUE(received.ends_with("\x1b[?1049l")) << tail;
    EXPECT_TRUE(TerminalGivenBack(Terminal(), 0)) << tail;
    EXPECT_TRUE(EscapeStateGivenBack(Terminal())) << tail;
  }
}

// Output suspended on the terminal's side (XOFF, as a serial line or a paused link does): even
// dropping the queued frames makes no room, and F5's ending gives the restoring bytes a second
// before it gives up; a SIGTERM during that second cuts it to the signal's own grace, so the
// program is still gone within half a second.
TEST_F(StuckTerminalE2eTest, ASignalDuringTheEndingsGraceEndsItWithinHalfASecond) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  ASSERT_TRUE(FillTheTerminal()) << "the terminal kept taking output";
  const int slave = open(("/proc/" + std::to_string(Terminal().Pid()) + "/fd/1").c_str(),
                         O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(slave, 0) << std::strerror(errno);
  const int suspended = tcflow(slave, TCOOFF);
  close(slave);
  ASSERT_EQ(suspended, 0) << std::strerror(errno);
  PressF5();
  std::this_thread::sleep_for(Millis(150));
  ASSERT_EQ(Terminal().WaitForExitWithoutReading(Millis(0)), std::nullopt)
      << "ended before the signal: the grace is not being waited out";
  const auto sent = steady_clock::now();
  ASSERT_EQ(kill(Terminal().Pid(), SIGTERM), 0);
  const std::optional<ExitStatus> status = Terminal().WaitForExitWithoutReading(Millis(5000));
  const auto took = std::chrono::duration<double>(steady_clock::now() - sent).count();
  ASSERT_TRUE(status.has_value()) << "still running 5 s after the signal";
  EXPECT_EQ(*status, Exited(0)) << "F5 had already ended the program";
  EXPECT_LT(took, 0.5) << "took " << took << " s to end";
  EXPECT_TRUE(ModesGivenBack());
}

// Signals that arrive while the terminal is in the middle of a frame (it stopped reading inside
// one): the restore, written as the terminal reads again within the grace, switches
// synchronized update off and gives everything back, both from the main flow and from a
// crash handler.
TEST_F(StuckTerminalE2eTest, ASignalMidFrameLeavesNothingSwitchedOn) {
  for (const int signal : {SIGTERM, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signal));
    // The terminal reads what was left of its input queue once the program has gone, and where
    // that ends depends on the kernel's buffers: it may end between two frames, or in a small
    // frame sent whole without synchronized update. Then there is nothing to switch off, and
    // the run is tried again, a few times at most.
    bool stopped_inside_a_frame = false;
    for (int attempt = 0; attempt < 5 && !stopped_inside_a_frame; ++attempt) {
      Start();
      ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
      ASSERT_TRUE(FillTheTerminal()) << "the terminal kept taking output";
      ASSERT_EQ(kill(Terminal().Pid(), signal), 0);
      EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), KilledBy(signal));
      const std::string& received = Terminal().Received();
      const size_t restore = received.rfind("\x1b[?2026l");
      ASSERT_NE(restore, std::string::npos);
      stopped_inside_a_frame =
          LeavesSynchronizedUpdateOn(std::string_view(received).substr(0, restore));
      EXPECT_TRUE(TerminalGivenBack(Terminal(), restore));
      EXPECT_TRUE(EscapeStateGivenBack(Terminal()));
    }
    EXPECT_TRUE(stopped_inside_a_frame) << "the terminal never stopped inside a frame";
  }
}

// The clock text's time of day in seconds ("9:05:07", "21:05:07" or " 9:05:07 PM").
std::optional<int> ClockSeconds(const std::string& text) {
  static const std::regex kTime(" *([0-9]+):([0-9]+):([0-9]+) *(AM|PM)? *");
  std::smatch match;
  if (!std::regex_match(text, match, kTime)) return std::nullopt;
  int hour = std::stoi(match[1]) % 12;
  if (match[4] != "PM" && match[4] != "AM") hour = std::stoi(match[1]);
  if (match[4] == "PM") hour += 12;
  return (hour * 60 + std::stoi(match[2])) * 60 + std::stoi(match[3]);
}

int SecondsOfDayNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
}

TEST_F(StuckTerminalE2eTest, OneFrameBringsTheScreenUpToDateWhenTheTerminalReadsAgain) {
  Start();
  ASSERT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
  const auto whole_frame = static_cast<int64_t>(Terminal().Received().size());
  ASSERT_TRUE(FillTheTerminal()) << "the terminal kept taking output";
  const int64_t written_when_full = BytesWritten(Terminal().Pid());
  // Twenty repaints and two clock seconds that nobody can see.
  for (int resize = 0; resize < 20; ++resize) {
    Terminal().Resize(resize % 2 == 0 ? 26 : 25, 80);
    std::this_thread::sleep_for(Millis(100));
  }
  Terminal().Resize(25, 80);

  ASSERT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
  std::optional<int> shown;
  Terminal().WaitFor(
      [&](const PtyTerminal&) {
        shown = ClockSeconds(Menu().ClockShown());
        return shown && std::abs(*shown - SecondsOfDayNow()) <= 1;
      },
      Millis(3000));
  ASSERT_TRUE(shown.has_value()) << Terminal().ScreenText();
  EXPECT_LE(std::abs(*shown - SecondsOfDayNow()), 1) << "the clock is behind";
  // The rest of the frame the terminal was taking, then one frame to the screen as it is now
  // (and a clock digit or two since): nothing like twenty repaints.
  const int64_t written_since = BytesWritten(Terminal().Pid()) - written_when_full;
  EXPECT_LT(written_since, 4 * whole_frame) << "a whole frame is " << whole_frame << " bytes";
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
}

}  // namespace
}  // namespace e2e
