// End-to-end cases that fail on purpose once everything they start is up, each ending in another
// way (a failed assertion, an exception), run one at a time by tests/guards/guards_test.sh in a
// test run of their own, which then checks that nothing of them is left. One case leaks on
// purpose (screen started without its guard): the check must catch it. Not part of the suites:
// this binary is run only by that script.
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/support/guards.h"

namespace e2e {
namespace {

using testing_support::ProcessGroup;
using testing_support::ScreenSession;
using testing_support::TempDir;
using testing_support::TmuxServer;

using FailOnPurpose = BrunomelTest;
using LeakOnPurpose = BrunomelTest;

// The child of `parent` whose program is `binary`, looked for up to `timeout`.
std::optional<pid_t> ChildRunning(pid_t parent, const std::string& binary, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      try {
        std::getline(stat, line);
      } catch (const std::exception&) {  // the process went while it was read
        continue;
      }
      const size_t end = line.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream fields(line.substr(end + 1));
      std::string state;
      pid_t ppid = 0;
      fields >> state >> ppid;
      std::error_code ignored;
      if (ppid == parent &&
          std::filesystem::read_symlink(entry.path() / "exe", ignored) == binary) {
        return static_cast<pid_t>(std::stol(entry.path().filename().string()));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

bool Running(pid_t pid) {
  return kill(pid, 0) == 0;
}

TEST_F(FailOnPurpose, AssertionUnderGnuScreen) {
  const ScreenSession screen;
  const auto [variable, value] = screen.Environment();
  StartCommand(screen.Command({"/bin/sh", "-c", "\"$0\"; echo ended; read line", BRUNOMEL_BINARY}),
               PtyOptions().WithEnv(variable, value).WithEnv("TERM", "screen"));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const std::optional<pid_t> daemon = screen.Daemon();
  ASSERT_TRUE(daemon && Running(*daemon)) << "no screen daemon";
  FAIL() << "failing on purpose: the menu shown under screen, daemon " << *daemon;
}

TEST_F(FailOnPurpose, ExceptionUnderTmux) {
  const TmuxServer tmux;
  StartCommand(tmux.Command({"-f", "/dev/null", "new-session", BRUNOMEL_BINARY}),
               PtyOptions().WithEnv("TMUX", std::nullopt).WithEnv("TERM", "xterm-256color"));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  throw std::runtime_error("failing on purpose: the menu shown under tmux");
}

// job_shell runs the program as a job in a process group of its own, as a shell does.
TEST_F(FailOnPurpose, AssertionWithTheProgramInAJobOfItsOwn) {
  StartCommand({JOB_SHELL_BINARY, BRUNOMEL_BINARY});
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  FAIL() << "failing on purpose: the menu shown as a job of job_shell";
}

// A real client: xterm on an X server of the test's own, running the program. The display is
// BRUNOMEL_X_DISPLAY when set, else the first free one the server finds.
TEST_F(FailOnPurpose, AssertionWithXtermOnXvfb) {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xterm"}) {
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  std::vector<std::string> server = {"Xvfb"};
  if (const char* display = std::getenv("BRUNOMEL_X_DISPLAY")) server.push_back(display);
  for (const char* arg : {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"}) {
    server.push_back(arg);
  }
  ProcessGroup xvfb(server);
  std::string display;
  for (int i = 0; i < 500 && display.empty(); ++i) {
    const std::string log = xvfb.Log();
    const size_t newline = log.find('\n');
    if (newline != std::string::npos && newline > 0 && std::isdigit(log[0])) {
      display = ":" + log.substr(0, newline);
    }
    ASSERT_TRUE(xvfb.Alive()) << xvfb.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(display.empty()) << "Xvfb did not say its display: " << xvfb.Log();
  ProcessGroup xterm({"xterm", "-geometry", "80x25", "-e", BRUNOMEL_BINARY},
                     {{"DISPLAY", display}});
  const std::optional<pid_t> program = ChildRunning(xterm.pid(), BRUNOMEL_BINARY, Millis(10000));
  ASSERT_TRUE(program.has_value()) << "the program did not start in xterm: " << xterm.Log();
  FAIL() << "failing on purpose: the program running in xterm on " << display;
}

// What the screen test did before its guard: a failed assertion returned before its clean-up,
// and screen's daemon, which leaves the test's session, stayed. The run's check must name it.
TEST_F(LeakOnPurpose, GnuScreenWithoutItsGuard) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brunomel-unguarded-screen";
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  StartCommand({"/usr/bin/screen", "/bin/sh", "-c", "\"$0\"; read line", BRUNOMEL_BINARY},
               PtyOptions().WithEnv("SCREENDIR", (dir / "sockets").string()));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  FAIL() << "failing on purpose, leaving screen behind";
  std::filesystem::remove_all(dir);  // never reached
}

}  // namespace
}  // namespace e2e
