// Guards for what a test starts outside itself: each owns one thing (a folder, a process group
// and its session, a GNU screen session, a tmux server, any clean-up step) and ends it in its
// destructor, so a failed assertion, an exception or an early return still ends it. Declare a
// guard before whatever uses it; never write clean-up after an assertion.
//
// What a guard starts inherits the environment, so a test run's marker (BRUNOMEL_TEST_RUN) and
// its TMPDIR reach it, and the run's final check (scripts/leftovers.sh) can find anything that
// escaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Overrides applied over the inherited environment: a value sets a variable, nullopt removes it.
using EnvOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs a clean-up step when it goes out of scope (a mount to take down, a file to restore).
class OnExit {
 public:
  explicit OnExit(std::function<void()> step) : step_(std::move(step)) {}
  ~OnExit() {
    if (step_) step_();
  }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
  void Dismiss() { step_ = nullptr; }

 private:
  std::function<void()> step_;
};

// A new folder, $TMPDIR/PREFIX-XXXXXX (mode 0700; /tmp without TMPDIR), removed with everything
// in it by the destructor. Throws std::runtime_error when it cannot be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "brunomel");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What a file holds, read with read(2) to its end or its first error: empty when it cannot be
// opened. For /proc, where a process that ends while its file is read makes the read fail
// (ESRCH), which a stream would throw from (and a destructor that throws ends the test run).
std::string ReadWholeFile(const std::filesystem::path& path);
// The same from an open descriptor, which is left open.
std::string ReadToEnd(int fd);

// Ends the process group `leader` and every process of its session: SIGTERM, up to `grace` for
// them to go, then SIGKILL; the leader is reaped if it is this process's child. Returns whether
// anything was still there to be ended.
bool EndGroupAndSession(pid_t leader, std::chrono::milliseconds grace);

// Runs argv to its end (up to `timeout`, then it is killed) with stdin, stdout and stderr on
// /dev/null; returns its exit status, or -1 when it could not run or was killed.
int RunToEnd(const std::vector<std::string>& argv, const EnvOverrides& env = {},
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A program started in a session and process group of its own (an X server, a terminal emulator,
// a screen reader, a speech server), its output in a log file of its own. The destructor, or
// Stop, ends its whole group and session (EndGroupAndSession with 2 s of grace).
class ProcessGroup {
 public:
  // argv[0] is looked up on PATH. Throws std::runtime_error when it cannot be started; an exec
  // that fails makes the child exit with status 127.
  explicit ProcessGroup(const std::vector<std::string>& argv, const EnvOverrides& env = {});
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the program itself is still running (reaps it when it has ended).
  bool Alive();
  // Its exit status once it has ended (-1 when killed by a signal); nullopt while it runs.
  std::optional<int> ExitCode();
  void Stop();
  // What it has written to stdout and stderr so far.
  std::string Log() const;

 private:
  TempDir log_dir_{"brunomel-log"};
  pid_t pid_ = -1;
  bool reaped_ = false;
  int exit_code_ = 0;
};

// A GNU screen session of the test's own: a unique name and a SCREENDIR in a TempDir. The
// destructor quits the session by name (screen -S NAME -X quit), waits for its socket to go,
// ends the session's daemon if it is still there, and removes the folder.
class ScreenSession {
 public:
  ScreenSession();
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

  const std::string& name() const { return name_; }
  // /usr/bin/screen -S NAME followed by `args`: the command that starts the session.
  std::vector<std::string> Command(const std::vector<std::string>& args) const;
  // The variable to give the process that runs Command, and every screen command of it.
  std::pair<std::string, std::string> Environment() const;
  // The folder for the test's own files (a screenrc), removed with the session.
  const std::filesystem::path& folder() const { return dir_.path(); }
  // The session's daemon while its socket is there, else nullopt.
  std::optional<pid_t> Daemon() const;

 private:
  TempDir dir_{"brunomel-screen"};
  std::string name_;
};

// A tmux server of the test's own, on a socket in a TempDir; the destructor kills the server
// (tmux -S SOCKET kill-server) and removes the folder.
class TmuxServer {
 public:
  TmuxServer();
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // tmux -S SOCKET followed by `args`.
  std::vector<std::string> Command(const std::vector<std::string>& args) const;
  std::string socket() const { return (dir_.path() / "socket").string(); }

 private:
  TempDir dir_{"brunomel-tmux"};
};

}  // namespace testing_support
