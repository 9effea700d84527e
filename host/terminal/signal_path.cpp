#include "host/terminal/signal_path.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/terminal/kernel_sigaction.h"
#include "host/terminal/signal_roles.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_modes.h"

namespace host {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

volatile sig_atomic_t g_terminate_signo = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_wake_fd = -1;

// The undo of every change made to the terminal, kept where a crash handler can reach it: the
// termios found at start, the file status flags of stdout when the host had to make it
// non-blocking, the bytes that undo the modes, newest change first, and where to write them.
struct UndoStack {
  termios saved{};
  volatile sig_atomic_t termios_changed = 0;
  int saved_flags = 0;
  volatile sig_atomic_t flags_changed = 0;
  char bytes[kUndoCapacity] = {};
  volatile sig_atomic_t length = 0;
  volatile sig_atomic_t output_fd = kOutput;
};
UndoStack g_undo;

constexpr int64_t kMonotonicHeadStartNs = 3600LL * 1'000'000'000;
timespec g_monotonic_origin{};

// Writes `bytes` from `from` on to the non-blocking `fd` as fast as the terminal takes them,
// giving up after `grace_ns`, or after the shorter grace of a signal once one asks the program
// to end meanwhile (F5's restore to a terminal that reads nothing must not hold up a SIGTERM
// that follows). The first time they do not fit, the terminal's unread output is dropped and
// they are written again from the first byte: the drop may have cut a frame, or the part of them
// already written.
WriteEnd WriteWithin(int fd, const char* bytes, size_t from, size_t length, int64_t grace_ns) {
  const int64_t started = MonotonicNow();
  int64_t give_up = started + grace_ns;
  bool dropped = false;
  for (size_t done = from; done < length;) {
    if (g_terminate_signo != 0) give_up = std::min(give_up, started + kSignalGraceNs);
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return WriteEnd::kGone;
    if (!dropped) {
      dropped = true;
      if (tcflush(fd, TCOFLUSH) == 0) {
        done = 0;
        continue;
      }
    }
    const int64_t left_ns = give_up - MonotonicNow();
    if (left_ns <= 0) return WriteEnd::kTimedOut;
    pollfd output = {fd, POLLOUT, 0};
    const int left_ms = static_cast<int>((left_ns + 999'999) / 1'000'000);
    if (poll(&output, 1, left_ms) < 0 && errno != EINTR) return WriteEnd::kGone;
  }
  return WriteEnd::kDone;
}

void WakeMainFlow() {
  const int saved_errno = errno;
  if (g_wake_fd >= 0) {
    const char byte = 0;
    const ssize_t written = write(g_wake_fd, &byte, 1);  // a full pipe already wakes poll
    (void)written;
  }
  errno = saved_errno;
}

void OnTerminate(int signo) {
  if (g_terminate_signo == 0) g_terminate_signo = signo;
  WakeMainFlow();
}
void OnResize(int) {
  g_resized = 1;
  WakeMainFlow();
}
void OnContinue(int) {
  g_continued = 1;
  WakeMainFlow();
}

// Async-signal-safe: write(2), poll, clock_gettime, tcsetattr, fcntl, signal and raise only.
void OnCrash(int signo) {
  const int saved_errno = errno;
  UndoTerminalChanges(kSignalGraceNs, true, true);
  signal(signo, SIG_DFL);
  errno = saved_errno;
  raise(signo);  // delivered as the handler returns; a fault met again on return does the same
}

// The stop signals the host holds blocked while it has the terminal (those not left ignored):
// a stop sent then waits, pending, until the terminal has been given back, and is then taken
// by its own default action. Never a stop signal sent anew: sending one discards a pending
// SIGCONT, so a continue that came meanwhile would be lost; as it is, a continue that comes
// before the stop is taken discards the pending stop itself, and the program runs on. Where the
// kernel discards a stop (a process group no shell controls, such as a program that leads its
// own session), the program runs on too.
sigset_t g_held_stops;

// The C library's own signals (32 and 33) that the host takes, those not left ignored, as a
// set: sigaddset refuses their numbers. Blocked with the system call itself, since the C
// library's sigprocmask leaves them out, they wait in a signalfd for the main flow.
sigset_t g_library_signals;

sigset_t LibrarySignalsToTake() {
  sigset_t set;
  sigemptyset(&set);
  constexpr size_t kWordBits = 8 * sizeof(unsigned long);
  std::array<unsigned long, sizeof(sigset_t) / sizeof(unsigned long)> words{};
  std::memcpy(words.data(), &set, sizeof set);
  for (int signo = 1; signo < NSIG; ++signo) {
    if (!IsLibrarySignal(signo) || KernelSignalIgnored(signo)) continue;
    const auto bit = static_cast<size_t>(signo - 1);
    words[bit / kWordBits] |= 1UL << (bit % kWordBits);
  }
  std::memcpy(&set, words.data(), sizeof set);
  return set;
}

void MaskLibrarySignals(int how) {
  syscall(SYS_rt_sigprocmask, how, &g_library_signals, nullptr, _NSIG / 8);
}

using Handler = void (*)(int);

Handler HandlerFor(SignalRole role) {
  switch (role) {
    case SignalRole::kTerminate:
      return OnTerminate;
    case SignalRole::kCrash:
      return OnCrash;
    case SignalRole::kContinue:
      return OnContinue;
    case SignalRole::kResize:
      return OnResize;
    case SignalRole::kStop:  // held blocked instead
    case SignalRole::kLeave:
      break;
  }
  return SIG_DFL;
}

// The dispositions found at start, for the signals the host took over: process-wide, like the
// handlers that replace them.
struct FoundAction {
  bool taken = false;
  struct sigaction action {};
};
std::array<FoundAction, NSIG> g_found_actions;

FoundDisposition DispositionOf(const struct sigaction& found) {
  if ((found.sa_flags & SA_SIGINFO) != 0) return FoundDisposition::kCaught;
  if (found.sa_handler == SIG_IGN) return FoundDisposition::kIgnored;
  if (found.sa_handler == SIG_DFL) return FoundDisposition::kDefault;
  return FoundDisposition::kCaught;
}

// Sets the terminal's modes as a program without held stops would: in the background the
// kernel then stops the process with SIGTTOU until the shell brings it to the foreground.
int SetModes(const termios& mode) {
  if (!InBackground()) return tcsetattr(kInput, TCSANOW, &mode);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTTOU);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  const int result = tcsetattr(kInput, TCSANOW, &mode);
  if (sigismember(&g_held_stops, SIGTTOU) == 1) pthread_sigmask(SIG_BLOCK, &only, nullptr);
  return result;
}

}  // namespace

void StartMonotonicClock() {
  clock_gettime(CLOCK_MONOTONIC, &g_monotonic_origin);
}

int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return NanosSince(g_monotonic_origin, now, kMonotonicHeadStartNs);
}

void ResetSignalRecord(int wake_fd) {
  g_terminate_signo = 0;
  g_resized = 0;
  g_continued = 0;
  g_wake_fd = wake_fd;
}

void StopWaking() {
  g_wake_fd = -1;
}

int TerminateSignal() {
  return g_terminate_signo;
}

void RecordTerminate(int signo) {
  if (g_terminate_signo == 0) g_terminate_signo = static_cast<sig_atomic_t>(signo);
}

bool TakeResized() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

bool TakeContinued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

void ForgetContinued() {
  g_continued = 0;
}

bool SaveTerminalModes() {
  return tcgetattr(kInput, &g_undo.saved) == 0;
}

const char* EnterRawMode(bool shares_output) {
  g_undo.termios_changed = 1;
  const termios raw = RawMode(g_undo.saved);
  if (SetModes(raw) != 0) return "cannot set raw mode";
  if (!shares_output) return nullptr;
  g_undo.flags_changed = 1;
  if (fcntl(kOutput, F_SETFL, g_undo.saved_flags | O_NONBLOCK) != 0) {
    return "cannot make the terminal's output non-blocking";
  }
  return nullptr;
}

bool SaveOutputFlags() {
  g_undo.saved_flags = fcntl(kOutput, F_GETFL);
  return g_undo.saved_flags != -1;
}

void SetUndoOutput(int fd) {
  g_undo.output_fd = fd;
}

void PushUndo(std::string_view undo) {
  const auto old_length = static_cast<size_t>(g_undo.length);
  if (old_length + undo.size() > sizeof g_undo.bytes) std::abort();  // fixed set of modes
  g_undo.length = 0;  // a crash handler sees nothing rather than half a sequence
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memmove(g_undo.bytes + undo.size(), g_undo.bytes, old_length);
  std::memcpy(g_undo.bytes, undo.data(), undo.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_undo.length = static_cast<sig_atomic_t>(old_length + undo.size());
}

void AmendUndo(std::string_view from, std::string_view to) {
  if (from.size() != to.size()) std::abort();
  const std::string_view held(g_undo.bytes, static_cast<size_t>(g_undo.length));
  const size_t at = held.find(from);
  if (at == std::string_view::npos) return;
  for (size_t i = 0; i < to.size(); ++i) {
    if (g_undo.bytes[at + i] != to[i]) g_undo.bytes[at + i] = to[i];
  }
}

WriteEnd UndoTerminalChanges(int64_t grace_ns, bool write_bytes, bool sync_may_be_on) {
  if (g_undo.termios_changed) {
    tcsetattr(kInput, TCSANOW, &g_undo.saved);
    g_undo.termios_changed = 0;
  }
  const auto length = static_cast<size_t>(g_undo.length);
  g_undo.length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const char* bytes = g_undo.bytes;
  const size_t from = !sync_may_be_on && std::string_view(bytes, length).starts_with(kEndCutFrame)
                          ? kEndCutFrame.size()
                          : 0;
  const WriteEnd end =
      write_bytes ? WriteWithin(g_undo.output_fd, bytes, from, length, grace_ns) : WriteEnd::kGone;
  if (g_undo.flags_changed) {
    fcntl(kOutput, F_SETFL, g_undo.saved_flags);
    g_undo.flags_changed = 0;
  }
  return end;
}

void InstallSignalHandlers() {
  g_library_signals = LibrarySignalsToTake();
  MaskLibrarySignals(SIG_BLOCK);
  sigemptyset(&g_held_stops);
  for (int signo = 1; signo < NSIG; ++signo) {
    if (IsLibrarySignal(signo)) continue;
    const SignalRole role = RoleOf(signo);
    struct sigaction found {};
    if (role == SignalRole::kLeave || sigaction(signo, nullptr, &found) != 0) continue;
    if (!TakesOver(role, DispositionOf(found))) continue;
    if (role == SignalRole::kStop) {
      sigaddset(&g_held_stops, signo);
      continue;
    }
    struct sigaction action {};
    action.sa_handler = HandlerFor(role);
    // A crash handler runs once, with every other signal held off until the process is gone;
    // the others only record, and a restarted call returns to a loop that looks at the record.
    action.sa_flags = role == SignalRole::kCrash ? 0 : SA_RESTART;
    if (role == SignalRole::kCrash) {
      sigfillset(&action.sa_mask);
    } else {
      sigemptyset(&action.sa_mask);
    }
    if (sigaction(signo, &action, nullptr) == 0) g_found_actions[signo] = {true, found};
  }
  pthread_sigmask(SIG_BLOCK, &g_held_stops, nullptr);
}

void RestoreSignalHandlers() {
  for (int signo = NSIG; signo-- > 1;) {
    FoundAction& found = g_found_actions[signo];
    if (!found.taken) continue;
    sigaction(signo, &found.action, nullptr);
    found.taken = false;
  }
  MaskLibrarySignals(SIG_UNBLOCK);  // one still pending ends the process here, given back
  sigemptyset(&g_library_signals);
  pthread_sigmask(SIG_UNBLOCK, &g_held_stops, nullptr);  // and a pending stop stops it
  sigemptyset(&g_held_stops);
}

const sigset_t& HeldStops() {
  return g_held_stops;
}

const sigset_t& LibrarySignals() {
  return g_library_signals;
}

bool InBackground() {
  const pid_t foreground = tcgetpgrp(kInput);
  return foreground > 0 && foreground != getpgrp();
}

bool BackgroundTakeStops() {
  return sigismember(&g_held_stops, SIGTTOU) == 1;
}

int PendingStop() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (const int signo : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    if (sigismember(&g_held_stops, signo) == 1 && sigismember(&pending, signo) == 1) return signo;
  }
  return 0;
}

void TakePendingStop() {
  pthread_sigmask(SIG_UNBLOCK, &g_held_stops, nullptr);
  pthread_sigmask(SIG_BLOCK, &g_held_stops, nullptr);
}

}  // namespace host
