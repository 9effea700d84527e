#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "host/terminal/input_charset.h"
#include "host/terminal/terminal_clock.h"

namespace host {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// Alternate screen (saving the cursor), cursor hidden, autowrap off.
constexpr std::string_view kEnterModes = "\x1b[?1049h\x1b[?25l\x1b[?7l";

// What the signal handlers record; the main flow acts on it.
volatile sig_atomic_t g_terminate_signo = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_stop_requested = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_wake_fd = -1;
bool g_host_open = false;

// The undo of every change made to the terminal, kept where a crash handler can reach it: the
// termios found at start, and the bytes that undo the modes, newest change first.
struct UndoStack {
  termios saved{};
  volatile sig_atomic_t termios_changed = 0;
  char bytes[96] = {};
  volatile sig_atomic_t length = 0;
};
UndoStack g_undo;

void PushUndo(std::string_view undo) {
  const auto old_length = static_cast<size_t>(g_undo.length);
  if (old_length + undo.size() > sizeof g_undo.bytes) std::abort();  // fixed set of modes
  g_undo.length = 0;  // a crash handler sees nothing rather than half a sequence
  std::memmove(g_undo.bytes + undo.size(), g_undo.bytes, old_length);
  std::memcpy(g_undo.bytes, undo.data(), undo.size());
  g_undo.length = static_cast<sig_atomic_t>(old_length + undo.size());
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
void OnStop(int) {
  g_stop_requested = 1;
  WakeMainFlow();
}
void OnContinue(int) {
  g_continued = 1;
  WakeMainFlow();
}

// Async-signal-safe: write(2), tcsetattr, signal and raise only.
void OnCrash(int signo) {
  const auto length = static_cast<size_t>(g_undo.length);
  if (length > 0) {
    const ssize_t written = write(kOutput, g_undo.bytes, length);
    (void)written;
  }
  if (g_undo.termios_changed) tcsetattr(kInput, TCSANOW, &g_undo.saved);
  signal(signo, SIG_DFL);
  raise(signo);
}

struct Disposition {
  int signo;
  void (*handler)(int);
  int flags;
};

// clang-format off
constexpr std::array<Disposition, 13> kDispositions = {{
  {SIGTERM, OnTerminate, SA_RESTART}, {SIGINT, OnTerminate, SA_RESTART},
  {SIGHUP, OnTerminate, SA_RESTART},  {SIGQUIT, OnTerminate, SA_RESTART},
  {SIGWINCH, OnResize, SA_RESTART},   {SIGTSTP, OnStop, SA_RESTART},
  {SIGCONT, OnContinue, SA_RESTART},  {SIGPIPE, nullptr, 0},  // ignored: EPIPE is seen instead
  {SIGSEGV, OnCrash, 0}, {SIGBUS, OnCrash, 0}, {SIGABRT, OnCrash, 0},
  {SIGFPE, OnCrash, 0},  {SIGILL, OnCrash, 0},
}};
// clang-format on
std::array<struct sigaction, kDispositions.size()> g_previous_actions;

void InstallSignalHandlers() {
  for (size_t i = 0; i < kDispositions.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = kDispositions[i].handler ? kDispositions[i].handler : SIG_IGN;
    action.sa_flags = kDispositions[i].flags;
    sigemptyset(&action.sa_mask);
    sigaction(kDispositions[i].signo, &action, &g_previous_actions[i]);
  }
}

void RestoreSignalHandlers() {
  for (size_t i = kDispositions.size(); i-- > 0;) {
    sigaction(kDispositions[i].signo, &g_previous_actions[i], nullptr);
  }
}

termios RawMode(termios mode) {
  // Input: CR stays CR (Enter arrives as 13), no XON/XOFF flow control (Ctrl+S and Ctrl+Q are
  // keys), a break is not SIGINT, no parity check, the eighth bit is kept.
  mode.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | BRKINT | INPCK | ISTRIP);
  // Output processing (OPOST) stays as found: only escape sequences and text are written.
  // Control: eight-bit characters.
  mode.c_cflag |= CS8;
  // Local: no echo, no line editing, Ctrl+C, Ctrl+Z and Ctrl+\ are keys rather than signals,
  // Ctrl+V and Ctrl+O are keys rather than line-discipline commands.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  // read() waits for one byte; it is only called after poll() reported input, so a 0 from it
  // means end of file, never "nothing yet".
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

ColorMode ColorModeFromEnvironment() {
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm == nullptr) return ColorMode::kSixteen;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColorMode::kTrueColor : ColorMode::kSixteen;
}

Charset CharsetFromLocale() {
  const char* codeset = nl_langinfo(CODESET);
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0 ? Charset::kUtf8
                                                                               : Charset::kAscii;
}

timespec ToTimespec(int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Reads and discards everything a non-blocking descriptor holds (wake bytes, timer counts).
void Drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::unique_ptr<TerminalHost> TerminalHost::Open(std::string& error) {
  if (!isatty(kInput) || !isatty(kOutput)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  if (g_host_open) {
    error = "the terminal is already in use";
    return nullptr;
  }
  auto terminal_host = std::make_unique<TerminalHost>(Passkey{});
  if (!terminal_host->Setup(error)) return nullptr;  // the destructor undoes what was done
  return terminal_host;
}

TerminalHost::TerminalHost(Passkey)
    : renderer_(ColorModeFromEnvironment(), CharsetFromLocale()),
      decoder_(WithLocaleCharset(KeyDecoderConfig{})) {
  g_host_open = true;
}

TerminalHost::~TerminalHost() {
  Restore();
  for (int fd : {wake_pipe_[0], wake_pipe_[1], realtime_timer_, monotonic_timer_}) {
    if (fd >= 0) close(fd);
  }
  g_host_open = false;
}

bool TerminalHost::Setup(std::string& error) {
  const auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  if (tcgetattr(kInput, &g_undo.saved) != 0) return fail("cannot read the terminal's modes");
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return fail("cannot create a pipe");
  realtime_timer_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  monotonic_timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (realtime_timer_ < 0 || monotonic_timer_ < 0) return fail("cannot create a timer");
  g_terminate_signo = 0;
  g_resized = 0;
  g_stop_requested = 0;
  g_continued = 0;
  g_wake_fd = wake_pipe_[1];
  InstallSignalHandlers();
  try {
    TakeTerminal();
  } catch (const TerminalGone&) {
    error = "cannot write to the terminal";
    return false;
  } catch (const std::system_error& e) {
    error = e.what();
    return false;
  }
  ReadTerminalSize();
  return true;
}

void TerminalHost::TakeTerminal() {
  if (taken_) return;
  taken_ = true;
  g_undo.termios_changed = 1;
  const termios raw = RawMode(g_undo.saved);
  if (tcsetattr(kInput, TCSANOW, &raw) != 0) ThrowSystemError("cannot set raw mode");
  PushUndo("\x1b[?1049l");  // back to the main screen and its cursor
  PushUndo("\x1b[0m");      // colours written on the alternate screen
  PushUndo("\x1b[?25h");    // cursor shown
  PushUndo("\x1b[?7h");     // autowrap on
  WriteToTerminal(std::string(kEnterModes));
}

// After a stop that the program did not ask for, the shell may have reset the terminal.
void TerminalHost::ReassertTerminal() {
  const termios raw = RawMode(g_undo.saved);
  tcsetattr(kInput, TCSANOW, &raw);
  WriteToTerminal(std::string(kEnterModes));
  renderer_.ForgetTerminal();
  ReadTerminalSize();
  needs_refresh_ = true;
}

void TerminalHost::ReleaseTerminal() {
  if (!taken_) return;
  taken_ = false;
  const auto length = static_cast<size_t>(g_undo.length);
  g_undo.length = 0;
  for (size_t done = 0; !gone_ && done < length;) {
    const ssize_t n = write(kOutput, g_undo.bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      gone_ = true;
    }
  }
  if (g_undo.termios_changed) {
    tcsetattr(kInput, TCSANOW, &g_undo.saved);
    g_undo.termios_changed = 0;
  }
}

void TerminalHost::Restore() {
  if (restored_) return;
  restored_ = true;
  ReleaseTerminal();
  RestoreSignalHandlers();
  g_wake_fd = -1;
}

int64_t TerminalHost::MonotonicNanos() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

WallTime TerminalHost::LocalTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

ClockSettings TerminalHost::ReadClockSettings() {
  return ClockSettingsFromTimeFormat(nl_langinfo(T_FMT));
}

bool TerminalHost::ConsoleIsInteractive() {
  return isatty(kInput) && isatty(kOutput);
}

void TerminalHost::PumpInput(KeySink& sink) {
  ServiceSignals();
  ReadAvailableInput();
  decoder_.Flush(MonotonicNanos(), keys_);
  DeliverKeys(sink);
}

void TerminalHost::Present(const Cells& cells) {
  ServiceSignals();
  last_cells_ = cells;
  has_frame_ = true;
  needs_refresh_ = false;
  frame_.clear();
  renderer_.Render(cells, frame_);
  if (!frame_.empty()) WriteToTerminal(frame_);
}

void TerminalHost::WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) {
  ServiceSignals();
  if (next_key_ < keys_.size()) {  // keys held back from the last delivery come first
    DeliverKeys(sink);
    return;
  }
  const int64_t wake_at = std::min(deadline_ns, decoder_.Deadline());
  const bool timed = wake_at != kNever;
  if (timed) ArmTimerIn(monotonic_timer_, wake_at - MonotonicNanos());
  if (wake == WakeOnSecond::kYes) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    ArmTimer(realtime_timer_, (static_cast<int64_t>(now.tv_sec) + 1) * 1'000'000'000,
             TFD_TIMER_CANCEL_ON_SET);
  }
  std::array<pollfd, 4> fds = {{{kInput, POLLIN, 0},
                                {wake_pipe_[0], POLLIN, 0},
                                {timed ? monotonic_timer_ : -1, POLLIN, 0},
                                {wake == WakeOnSecond::kYes ? realtime_timer_ : -1, POLLIN, 0}}};
  if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) ThrowSystemError("poll");
  for (size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents != 0) Drain(fds[i].fd);
  }
  if (fds[0].revents != 0) ReadAvailableInput();
  ServiceSignals();
  decoder_.Flush(MonotonicNanos(), keys_);
  DeliverKeys(sink);
}

// An absolute expiry on the timer's own clock; one already past fires at once.
// A relative expiry: tools that make the program's time run faster (libfaketime) shift the
// monotonic clock's origin, so an absolute monotonic expiry would never come; one already due
// fires at once.
void TerminalHost::ArmTimerIn(int timer, int64_t in_ns) {
  itimerspec spec{};
  spec.it_value = ToTimespec(std::max<int64_t>(in_ns, 1));
  if (timerfd_settime(timer, 0, &spec, nullptr) != 0) ThrowSystemError("timerfd_settime");
}

void TerminalHost::ArmTimer(int timer, int64_t at_ns, int flags) {
  itimerspec spec{};
  spec.it_value = ToTimespec(std::max<int64_t>(at_ns, 1));
  if (timerfd_settime(timer, TFD_TIMER_ABSTIME | flags, &spec, nullptr) != 0) {
    ThrowSystemError("timerfd_settime");
  }
}

// Acts on what the signal handlers recorded; then, when the terminal was resized or taken
// back, repaints the last frame without waiting for the program.
void TerminalHost::ServiceSignals() {
  if (g_terminate_signo != 0) throw SignalReceived{g_terminate_signo};
  if (g_stop_requested != 0) {
    g_stop_requested = 0;
    Suspend();
  }
  if (g_continued != 0) {
    g_continued = 0;
    ReassertTerminal();
  }
  if (g_resized != 0) {
    g_resized = 0;
    ReadTerminalSize();
  }
  if (needs_refresh_ && has_frame_) {
    needs_refresh_ = false;
    frame_.clear();
    renderer_.Render(last_cells_, frame_);
    if (!frame_.empty()) WriteToTerminal(frame_);
  }
}

// Gives the terminal back and stops for real, as a shell expects of a job asked to stop; when
// continued, takes the terminal again.
void TerminalHost::Suspend() {
  ReleaseTerminal();
  raise(SIGSTOP);
  g_continued = 0;
  TakeTerminal();
  renderer_.ForgetTerminal();
  ReadTerminalSize();
  needs_refresh_ = true;
}

void TerminalHost::ReadTerminalSize() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  renderer_.SetTerminalSize(size.ws_row, size.ws_col);
  needs_refresh_ = true;
}

void TerminalHost::ReadAvailableInput() {
  // Keys still held back are delivered before more input is read: a flood stays in the kernel.
  if (keys_.size() - next_key_ > 4096) return;
  char buffer[4096];
  // Bounded, so a flood of input cannot keep the program from drawing.
  for (int pass = 0; pass < 16; ++pass) {
    pollfd input = {kInput, POLLIN, 0};
    const int ready = poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) ThrowSystemError("poll");
    if (ready == 0) return;
    if ((input.revents & POLLIN) == 0) TerminalIsGone();  // POLLHUP, POLLERR or POLLNVAL
    const ssize_t n = read(kInput, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) TerminalIsGone();  // end of file, or EIO from a hung-up terminal
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), MonotonicNanos(), keys_);
  }
}

// Delivers until the sink holds the rest; those wait for the next pump.
void TerminalHost::DeliverKeys(KeySink& sink) {
  while (next_key_ < keys_.size()) {
    if (sink.OnKeyDown(keys_[next_key_++]) == Delivery::kHold) break;
  }
  if (next_key_ == keys_.size()) {
    keys_.clear();
    next_key_ = 0;
  }
}

void TerminalHost::WriteToTerminal(const std::string& bytes) {
  if (gone_) throw TerminalGone{};
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(kOutput, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {  // someone made stdout non-blocking
      pollfd output = {kOutput, POLLOUT, 0};
      poll(&output, 1, -1);
      continue;
    }
    TerminalIsGone();
  }
}

void TerminalHost::TerminalIsGone() {
  gone_ = true;
  throw TerminalGone{};
}

}  // namespace host
