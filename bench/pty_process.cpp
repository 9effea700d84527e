/*
 * Runs a program in a forked child on a new pseudo-terminal and talks to it through the
 * non-blocking master descriptor. Start hands the child's pid and the master to the object, which
 * owns both until its destructor. ReadNow sets gone_ once the slave side has closed, and from then
 * on ReadWithin returns without polling. WaitWithoutReading sets reaped_ when it collects the
 * exit, so that the destructor sends no signal to a pid the kernel may have given to another
 * process.
 */
#include "bench/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

int64_t Now(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The number after `key` in /proc/PID/status, or -1.
int64_t StatusField(const std::string& status, const char* key) {
  const size_t at = status.find(key);
  if (at == std::string::npos) return -1;
  // strtoll skips the tab after the colon and stops at a suffix such as " kB".
  return std::strtoll(status.c_str() + at + std::strlen(key), nullptr, 10);
}

// Runs in the forked child and does not return. putenv stores the pointer itself, so the strings
// of `environment` have to stay alive until execvp replaces the process image. `argv` must hold at
// least the program name.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const std::string& term,
                            const std::vector<std::string>& environment) {
  setenv("TERM", term.c_str(), 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("COLORTERM");
  for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
  // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
  // and flush a second time. 127 is the shell's status for a command not found.
  _exit(127);
}

}  // namespace

int64_t MonotonicNow() {
  return Now(CLOCK_MONOTONIC);
}
int64_t RealtimeNow() {
  return Now(CLOCK_REALTIME);
}

bool ReadProcSample(pid_t pid, ProcSample& out) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream schedstat(dir + "/schedstat");
  if (!(schedstat >> out.cpu_ns)) return false;
  std::ifstream status_file(dir + "/status");
  std::stringstream status;
  status << status_file.rdbuf();
  // The leading newline ties the key to the start of a line; without it the text would also match
  // inside "nonvoluntary_ctxt_switches:".
  out.voluntary_switches = StatusField(status.str(), "\nvoluntary_ctxt_switches:");
  out.peak_resident_kb = StatusField(status.str(), "\nVmHWM:");
  return out.voluntary_switches >= 0 && out.peak_resident_kb >= 0;
}

std::unique_ptr<PtyProcess> PtyProcess::Start(const std::vector<std::string>& argv,
                                              const std::string& term,
                                              const std::vector<std::string>& environment) {
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return nullptr;
  if (pid == 0) ExecChild(argv, term, environment);
  // ReadNow reads until the master has nothing left, so a blocking descriptor would hang it there.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  return std::make_unique<PtyProcess>(pid, master);
}

PtyProcess::~PtyProcess() {
  if (reaped_) {
    close(master_);
    return;
  }
  kill(pid_, SIGTERM);
  int status = 0;
  const int64_t give_up = MonotonicNow() + 1'000'000'000;
  std::string ignored;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (MonotonicNow() > give_up) {
      kill(pid_, SIGKILL);
      // SIGKILL cannot be caught or ignored, so this wait may block.
      waitpid(pid_, &status, 0);
      break;
    }
    ReadWithin(ignored, 10'000'000);  // keeps a process that writes on its way out from blocking
    ignored.clear();
  }
  close(master_);
}

size_t PtyProcess::ReadNow(std::string& out) {
  size_t total = 0;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Linux reports EIO on the master once the last slave descriptor is closed. EAGAIN only means
    // nothing is waiting, and leaves gone_ unset.
    if (n == 0 || errno == EIO) gone_ = true;
    return total;
  }
}

size_t PtyProcess::ReadWithin(std::string& out, int64_t timeout_ns) {
  if (gone_) return 0;
  pollfd fd = {master_, POLLIN, 0};
  const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                         static_cast<long>(timeout_ns % 1'000'000'000)};
  // A timeout and an interrupting signal both give 0 here. A hang-up counts as ready, so ReadNow
  // gets to see it and set gone_.
  if (ppoll(&fd, 1, &timeout, nullptr) <= 0) return 0;
  return ReadNow(out);
}

// Checks at least once, even with a zero timeout. A program that fills the terminal's buffer can
// block in its own write and so outlast the wait.
std::optional<int> PtyProcess::WaitWithoutReading(int64_t timeout_ns) {
  const int64_t give_up = MonotonicNow() + timeout_ns;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return status;
    }
    if (MonotonicNow() > give_up) return std::nullopt;
    const timespec pause{0, 1'000'000};  // the exit is seen within a millisecond
    nanosleep(&pause, nullptr);
  }
}

void PtyProcess::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // The master is non-blocking, so a full buffer (EAGAIN) also ends the call, with the remaining
    // bytes unsent.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace bench
