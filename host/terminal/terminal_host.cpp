#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "host/terminal/input_charset.h"
#include "host/terminal/signal_roles.h"
#include "host/terminal/terminal_clock.h"

namespace host {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// Alternate screen (saving the cursor) where there is one, cursor hidden, autowrap off.
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kEnterModes = "\x1b[?25l\x1b[?7l";

// How long the terminal gets to take the restoring bytes once the program is ending. A request
// to end (a signal) must be met within half a second even when the terminal reads nothing; a
// normal ending can wait a little longer for a slow link.
constexpr int64_t kSignalGraceNs = 200'000'000;
constexpr int64_t kExitGraceNs = 1'000'000'000;

// The signal path. A signal handler can reach nothing but globals, so the little it needs lives
// here and nowhere else: what the handlers record for the main flow to act on, the pipe that
// wakes that flow, and the undo record the crash handler replays. The rest of the host's life is
// TerminalHost's own (its Life). Like the dispositions below, all of it is process-wide, so only
// one host may exist at a time (g_host_open).
volatile sig_atomic_t g_terminate_signo = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_stop_requested = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_wake_fd = -1;
bool g_host_open = false;

// The undo of every change made to the terminal, kept where a crash handler can reach it: the
// termios found at start, the file status flags of stdout when the host had to make it
// non-blocking, the bytes that undo the modes, newest change first, and where to write them.
struct UndoStack {
  termios saved{};
  volatile sig_atomic_t termios_changed = 0;
  int saved_flags = 0;
  volatile sig_atomic_t flags_changed = 0;
  char bytes[96] = {};
  volatile sig_atomic_t length = 0;
  volatile sig_atomic_t output_fd = kOutput;
};
UndoStack g_undo;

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

// Async-signal-safe from here to the handlers.
int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

enum class WriteEnd { kDone, kTimedOut, kGone };

// Writes to the non-blocking `fd` as fast as the terminal takes the bytes, giving up after
// `grace_ns`, or after the shorter grace of a signal once one asks the program to end meanwhile
// (F5's restore to a terminal that reads nothing must not hold up a SIGTERM that follows).
WriteEnd WriteWithin(int fd, const char* bytes, size_t length, int64_t grace_ns) {
  const int64_t started = MonotonicNow();
  int64_t give_up = started + grace_ns;
  for (size_t done = 0; done < length;) {
    if (g_terminate_signo != 0) give_up = std::min(give_up, started + kSignalGraceNs);
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return WriteEnd::kGone;
    const int64_t left_ns = give_up - MonotonicNow();
    if (left_ns <= 0) return WriteEnd::kTimedOut;
    pollfd output = {fd, POLLOUT, 0};
    const int left_ms = static_cast<int>((left_ns + 999'999) / 1'000'000);
    if (poll(&output, 1, left_ms) < 0 && errno != EINTR) return WriteEnd::kGone;
  }
  return WriteEnd::kDone;
}

// The modes first: they need no output, so a terminal that reads nothing gets them back too.
// Then the undo bytes, if the terminal takes them within `grace_ns`; then stdout's own flags,
// which must stay non-blocking until the bytes are out.
WriteEnd UndoTerminalChanges(int output_fd, int64_t grace_ns, bool write_bytes) {
  if (g_undo.termios_changed) {
    tcsetattr(kInput, TCSANOW, &g_undo.saved);
    g_undo.termios_changed = 0;
  }
  const auto length = static_cast<size_t>(g_undo.length);
  g_undo.length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const WriteEnd end =
      write_bytes ? WriteWithin(output_fd, g_undo.bytes, length, grace_ns) : WriteEnd::kGone;
  if (g_undo.flags_changed) {
    fcntl(kOutput, F_SETFL, g_undo.saved_flags);
    g_undo.flags_changed = 0;
  }
  return end;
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

// Async-signal-safe: write(2), poll, clock_gettime, tcsetattr, fcntl, signal and raise only.
void OnCrash(int signo) {
  const int saved_errno = errno;
  UndoTerminalChanges(g_undo.output_fd, kSignalGraceNs, true);
  signal(signo, SIG_DFL);
  errno = saved_errno;
  raise(signo);  // delivered as the handler returns; a fault met again on return does the same
}

using Handler = void (*)(int);

Handler HandlerFor(SignalRole role) {
  switch (role) {
    case SignalRole::kTerminate:
      return OnTerminate;
    case SignalRole::kCrash:
      return OnCrash;
    case SignalRole::kStop:
      return OnStop;
    case SignalRole::kContinue:
      return OnContinue;
    case SignalRole::kResize:
      return OnResize;
    case SignalRole::kIgnore:
    case SignalRole::kLeave:
      break;
  }
  return SIG_IGN;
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

void InstallSignalHandlers() {
  for (int signo = 1; signo < NSIG; ++signo) {
    const SignalRole role = RoleOf(signo);
    struct sigaction found {};
    if (role == SignalRole::kLeave || sigaction(signo, nullptr, &found) != 0) continue;
    if (!TakesOver(role, DispositionOf(found))) continue;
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
}

void RestoreSignalHandlers() {
  for (int signo = NSIG; signo-- > 1;) {
    FoundAction& found = g_found_actions[signo];
    if (!found.taken) continue;
    sigaction(signo, &found.action, nullptr);
    found.taken = false;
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

// Raw mode and, when the host writes through stdout itself, non-blocking stdout; each is marked
// in the undo record before it is made. Returns what failed (errno tells why), or null.
const char* EnterRawMode(bool shares_output) {
  g_undo.termios_changed = 1;
  const termios raw = RawMode(g_undo.saved);
  if (tcsetattr(kInput, TCSANOW, &raw) != 0) return "cannot set raw mode";
  if (!shares_output) return nullptr;
  g_undo.flags_changed = 1;
  if (fcntl(kOutput, F_SETFL, g_undo.saved_flags | O_NONBLOCK) != 0) {
    return "cannot make the terminal's output non-blocking";
  }
  return nullptr;
}

Charset CharsetFromLocale() {
  return IsUtf8Codeset(nl_langinfo(CODESET)) ? Charset::kUtf8 : Charset::kAscii;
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
  const CapsDecision decision = DecideTerminalCaps(ReadTerminalFacts());
  if (!decision.caps) {
    error = decision.unusable;
    return nullptr;
  }
  auto terminal_host = std::make_unique<TerminalHost>(Passkey{}, *decision.caps);
  if (!terminal_host->Setup(error)) return nullptr;  // the destructor undoes what was done
  return terminal_host;
}

TerminalHost::TerminalHost(Passkey, const TerminalCaps& caps)
    : renderer_(caps.render, CharsetFromLocale()),
      decoder_(WithLocaleCharset(caps.keys)),
      enter_modes_(
          std::string(caps.alternate_screen ? kEnterAlternateScreen : "").append(kEnterModes)),
      alternate_screen_(caps.alternate_screen) {
  g_host_open = true;
}

TerminalHost::~TerminalHost() {
  Restore();
  for (int fd : {wake_pipe_[0], wake_pipe_[1], realtime_timer_, monotonic_timer_}) {
    if (fd >= 0) close(fd);
  }
  g_undo.output_fd = kOutput;
  if (output_fd_ != kOutput) close(output_fd_);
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
  if (!OpenOutput()) return fail("cannot make the terminal's output non-blocking");
  g_terminate_signo = 0;
  g_resized = 0;
  g_stop_requested = 0;
  g_continued = 0;
  g_wake_fd = wake_pipe_[1];
  InstallSignalHandlers();
  try {
    Advance(LifeEvent::kTake);
  } catch (const TerminalGone&) {
    error = "cannot write to the terminal";
    return false;
  } catch (const std::system_error& e) {
    error = e.what();
    return false;
  }
  return true;
}

// A descriptor of its own for the terminal's output, non-blocking, so that a terminal that takes
// no output cannot hold the program, while the open file description that stdin and stdout share
// with the shell keeps its flags. When the terminal's device cannot be opened again (after su it
// belongs to another user), stdout itself is made non-blocking while the terminal is taken, and
// its flags are put back on every exit path, the crash handlers' included.
bool TerminalHost::OpenOutput() {
  char name[256];
  struct stat found {};
  struct stat opened {};
  if (ttyname_r(kOutput, name, sizeof name) == 0 && fstat(kOutput, &found) == 0) {
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The same terminal, not one of the same name in another mount of /dev/pts.
    if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == found.st_dev &&
        opened.st_ino == found.st_ino) {
      output_fd_ = fd;
      g_undo.output_fd = fd;
      return true;
    }
    if (fd >= 0) close(fd);
  }
  g_undo.saved_flags = fcntl(kOutput, F_GETFL);
  shares_output_ = true;
  return g_undo.saved_flags != -1;
}

// The host's life, all in one place, here and in Restore below: each event, the states it
// applies in, the state it leads to, and the work it does on the terminal. Any other pair of
// event and state changes nothing.
//
//   kTake      kFound, kSuspended -> kTaken      raw mode, non-blocking output, the screen
//                                                modes, each with its undo; the renderer starts
//                                                over at the terminal's size
//   kContinue  kTaken             -> kTaken      the same redo, the undo already held: a stop
//                                                the host did not ask for, after which the
//                                                shell may have reset the terminal
//   kStop      kTaken             -> kSuspended  run the undo, its bytes within a grace
//                                                (-> kGone when they cannot go)
//   kLose      all but kRestored  -> kGone       nothing: no byte is written again
//   Restore    all but kRestored  -> kRestored   run the undo (its bytes only from kTaken), put
//                                                the signal dispositions back
//
// kTake and kContinue in kGone throw TerminalGone: there is no terminal to take.
void TerminalHost::Advance(LifeEvent event) {
  switch (event) {
    case LifeEvent::kTake:
      if (life_ == Life::kGone) throw TerminalGone{};
      if (life_ != Life::kFound && life_ != Life::kSuspended) return;
      life_ = Life::kTaken;  // first, so that a take cut short by a failure is undone
      if (const char* failed = EnterRawMode(shares_output_)) ThrowSystemError(failed);
      PushTerminalUndo();
      EnterScreenModes();
      return;
    case LifeEvent::kContinue:
      if (life_ == Life::kGone) throw TerminalGone{};
      if (life_ != Life::kTaken) return;
      EnterRawMode(shares_output_);  // as far as it goes: a dead terminal shows at the write
      EnterScreenModes();
      return;
    case LifeEvent::kStop:
      if (life_ != Life::kTaken) return;
      life_ = GiveTerminalBack(kExitGraceNs, WriteUndo::kYes) ? Life::kSuspended : Life::kGone;
      return;
    case LifeEvent::kLose:
      if (life_ != Life::kRestored) life_ = Life::kGone;
      return;
  }
}

// The last transition, kept apart from Advance because it runs in the destructor and so must
// throw nothing, where Advance throws for a take that fails.
void TerminalHost::Restore() noexcept {
  if (life_ == Life::kRestored) return;
  if (life_ == Life::kTaken || life_ == Life::kGone) {
    GiveTerminalBack(g_terminate_signo != 0 ? kSignalGraceNs : kExitGraceNs,
                     life_ == Life::kTaken ? WriteUndo::kYes : WriteUndo::kNo);
  }
  life_ = Life::kRestored;
  RestoreSignalHandlers();
  g_wake_fd = -1;
}

// Newest first as the undo runs: synchronized update off, autowrap on, cursor shown, colours
// reset, then the main screen, or on a terminal without one a clear in those default colours.
void TerminalHost::PushTerminalUndo() {
  if (alternate_screen_) {
    PushUndo("\x1b[?1049l");  // back to the main screen and its cursor
  } else {
    PushUndo("\x1b[H\x1b[2J");  // nothing left behind: cleared, the cursor at the top left
  }
  PushUndo("\x1b[0m");      // the program's colours, reset before that clear: it takes the defaults
  PushUndo("\x1b[?25h");    // cursor shown
  PushUndo("\x1b[?7h");     // autowrap on
  PushUndo("\x1b[?2026l");  // synchronized update off, should a frame have been cut short
}

// The renderer starts over: the terminal may show anything, at any size, and the last frame is
// drawn again without waiting for the program.
void TerminalHost::EnterScreenModes() {
  WriteToTerminal(enter_modes_);
  renderer_.ForgetTerminal();
  ReadTerminalSize();
  ShowLastFrameAgain();
}

// The unsent rest of a frame is dropped: the terminal is about to leave the screen it drew on,
// and the undo bytes begin with ESC, which ends any sequence the terminal was in the middle of.
bool TerminalHost::GiveTerminalBack(int64_t grace_ns, WriteUndo write_undo) {
  pending_.clear();
  pending_from_ = 0;
  return UndoTerminalChanges(output_fd_, grace_ns, write_undo == WriteUndo::kYes) !=
         WriteEnd::kGone;
}

int64_t TerminalHost::MonotonicNanos() {
  return MonotonicNow();
}

pc::WallTime TerminalHost::LocalTime() {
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

pc::ClockSettings TerminalHost::ReadClockSettings() {
  return ClockSettingsFromTimeFormat(DecodeInLocale(nl_langinfo(T_FMT)));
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

void TerminalHost::Present(const pc::Cells& cells) {
  ServiceSignals();
  last_cells_ = cells;
  has_frame_ = true;
  frame_waiting_ = true;
  SendFrames();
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
  // Output the terminal has not taken yet is sent as it makes room, by ServiceSignals below.
  std::array<pollfd, 5> fds = {{{kInput, POLLIN, 0},
                                {wake_pipe_[0], POLLIN, 0},
                                {timed ? monotonic_timer_ : -1, POLLIN, 0},
                                {wake == WakeOnSecond::kYes ? realtime_timer_ : -1, POLLIN, 0},
                                {pending_.empty() ? -1 : output_fd_, POLLOUT, 0}}};
  if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) ThrowSystemError("poll");
  for (size_t i = 1; i <= 3; ++i) {
    if (fds[i].revents != 0) Drain(fds[i].fd);
  }
  if (fds[0].revents != 0) ReadAvailableInput();
  ServiceSignals();
  decoder_.Flush(MonotonicNanos(), keys_);
  DeliverKeys(sink);
}

// A relative expiry: tools that make the program's time run faster (libfaketime) shift the
// monotonic clock's origin, so an absolute monotonic expiry would never come; one already due
// fires at once.
void TerminalHost::ArmTimerIn(int timer, int64_t in_ns) {
  itimerspec spec{};
  spec.it_value = ToTimespec(std::max<int64_t>(in_ns, 1));
  if (timerfd_settime(timer, 0, &spec, nullptr) != 0) ThrowSystemError("timerfd_settime");
}

// An absolute expiry on the timer's own clock; one already past fires at once.
void TerminalHost::ArmTimer(int timer, int64_t at_ns, int flags) {
  itimerspec spec{};
  spec.it_value = ToTimespec(std::max<int64_t>(at_ns, 1));
  if (timerfd_settime(timer, TFD_TIMER_ABSTIME | flags, &spec, nullptr) != 0) {
    ThrowSystemError("timerfd_settime");
  }
}

// Acts on what the signal handlers recorded; then, when the terminal was resized or taken
// back, repaints the last frame without waiting for the program, and sends what the terminal
// has made room for.
void TerminalHost::ServiceSignals() {
  if (g_terminate_signo != 0) throw SignalReceived{g_terminate_signo};
  if (g_stop_requested != 0) {
    g_stop_requested = 0;
    Suspend();
  }
  if (g_continued != 0) {
    g_continued = 0;
    Advance(LifeEvent::kContinue);
  }
  if (g_resized != 0) {
    g_resized = 0;
    ReadTerminalSize();
  }
  SendFrames();
}

// Gives the terminal back and stops for real, as a shell expects of a job asked to stop; when
// continued, takes the terminal again.
void TerminalHost::Suspend() {
  Advance(LifeEvent::kStop);
  raise(SIGSTOP);
  g_continued = 0;
  Advance(LifeEvent::kTake);
}

void TerminalHost::ReadTerminalSize() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  renderer_.SetTerminalSize(size.ws_row, size.ws_col);
  ShowLastFrameAgain();
}

// Sent by the next SendFrames, without waiting for the program to present it.
void TerminalHost::ShowLastFrameAgain() {
  if (has_frame_) frame_waiting_ = true;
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
  if (life_ == Life::kGone) throw TerminalGone{};
  pending_ += bytes;
  FlushPending();
}

// Renders only once the terminal has taken everything before: while it reads nothing, each new
// frame replaces the one waiting, and when it reads again one frame brings it up to date. The
// renderer counts a frame as shown once it is rendered, which holds because every rendered
// byte is sent before the next frame is.
void TerminalHost::SendFrames() {
  FlushPending();
  if (!pending_.empty() || !frame_waiting_ || life_ != Life::kTaken) return;
  frame_waiting_ = false;
  renderer_.Render(last_cells_, pending_);
  FlushPending();
}

// Writes as much as the terminal takes now, without waiting.
void TerminalHost::FlushPending() {
  while (pending_from_ < pending_.size()) {
    const ssize_t n =
        write(output_fd_, pending_.data() + pending_from_, pending_.size() - pending_from_);
    if (n > 0) {
      pending_from_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    TerminalIsGone();
  }
  pending_.clear();
  pending_from_ = 0;
}

void TerminalHost::TerminalIsGone() {
  Advance(LifeEvent::kLose);
  throw TerminalGone{};
}

}  // namespace host
