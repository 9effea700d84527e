#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include "host/terminal/kernel_sigaction.h"
#include "host/terminal/signal_roles.h"
#include "host/terminal/terminal_clock.h"

namespace host {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// Alternate screen (saving the cursor) where there is one, cursor hidden, autowrap off, the
// keypad in numeric mode (DECKPNM): a keypad left in application mode sends bytes that other
// terminals send for F1..F4 (the Linux console's and PuTTY's * is SS3 R). Numeric is also how
// the program leaves it, the mode shells run programs in.
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kEnterModes = "\x1b[?25l\x1b[?7l\x1b>";
constexpr std::string_view kSyncUpdateOff = "\x1b[?2026l";

// The probe of how wide the terminal draws box pieces: one written at the start of row 2 (a
// report for row 1 would have modified F3's bytes), then the cursor's position asked for. A
// piece drawn two columns wide (East Asian ambiguous width set wide) leaves the cursor in
// column 3. The piece is ═ (U+2550). The answer comes in as input whenever it comes; start-up
// does not wait for it.
constexpr int kProbeRow = 2;
constexpr int kColumnAfterWidePiece = 3;
constexpr std::string_view kWidthProbe = "\x1b[2;1H\u2550\x1b[6n";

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

// The host counts the monotonic clock from its own start, an hour on: no reading can overflow,
// even when a tool has moved the clock to a far date, and a time kept as 0 before any reading
// is an hour old, as with the system's own uptime. Set in Setup, before any handler.
constexpr int64_t kMonotonicHeadStartNs = 3600LL * 1'000'000'000;
timespec g_monotonic_origin{};

// Async-signal-safe from here to the handlers.
int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return NanosSince(g_monotonic_origin, now, kMonotonicHeadStartNs);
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
// `sync_may_be_on` false (every frame was sent whole, each ending its own synchronized update)
// leaves out the undo's first sequence, the one that turns it off.
WriteEnd UndoTerminalChanges(int output_fd, int64_t grace_ns, bool write_bytes,
                             bool sync_may_be_on) {
  if (g_undo.termios_changed) {
    tcsetattr(kInput, TCSANOW, &g_undo.saved);
    g_undo.termios_changed = 0;
  }
  auto length = static_cast<size_t>(g_undo.length);
  g_undo.length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const char* bytes = g_undo.bytes;
  if (!sync_may_be_on && std::string_view(bytes, length).starts_with(kSyncUpdateOff)) {
    bytes += kSyncUpdateOff.size();
    length -= kSyncUpdateOff.size();
  }
  const WriteEnd end =
      write_bytes ? WriteWithin(output_fd, bytes, length, grace_ns) : WriteEnd::kGone;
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
void OnContinue(int) {
  g_continued = 1;
  WakeMainFlow();
}

// Async-signal-safe: write(2), poll, clock_gettime, tcsetattr, fcntl, signal and raise only.
void OnCrash(int signo) {
  const int saved_errno = errno;
  UndoTerminalChanges(g_undo.output_fd, kSignalGraceNs, true, true);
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

// The stop signal pending among those held, or 0.
int PendingStop() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (const int signo : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    if (sigismember(&g_held_stops, signo) == 1 && sigismember(&pending, signo) == 1) return signo;
  }
  return 0;
}

// Lets the pending stop (if a continue has not discarded it) stop the process; returns once the
// process is continued, or at once.
void TakePendingStop() {
  pthread_sigmask(SIG_UNBLOCK, &g_held_stops, nullptr);
  pthread_sigmask(SIG_BLOCK, &g_held_stops, nullptr);
}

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

// Whether the process is in a background group of its terminal (the shell ran it with & or
// continued it with bg).
bool InBackground() {
  const pid_t foreground = tcgetpgrp(kInput);
  return foreground > 0 && foreground != getpgrp();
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

// Raw mode and, when the host writes through stdout itself, non-blocking stdout; each is marked
// in the undo record before it is made. Returns what failed (errno tells why), or null.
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

// Whether the terminal answered the width probe as one that draws box pieces wide.
bool DrawsBoxPiecesWide(const KeyDecoder::CursorReport& report) {
  return report.column == kColumnAfterWidePiece;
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
    : renderer_(caps.render, CharsetFromLocale(), SingleByteCharset(nl_langinfo(CODESET))),
      decoder_(WithLocaleCharset(caps.keys)),
      enter_modes_(
          std::string(caps.alternate_screen ? kEnterAlternateScreen : "").append(kEnterModes)),
      alternate_screen_(caps.alternate_screen) {
  g_host_open = true;
}

TerminalHost::~TerminalHost() {
  Restore();
  for (int fd : {wake_pipe_[0], wake_pipe_[1], realtime_timer_, monotonic_timer_,
                 library_signals_fd_, stop_signals_fd_}) {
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
  clock_gettime(CLOCK_MONOTONIC, &g_monotonic_origin);
  if (tcgetattr(kInput, &g_undo.saved) != 0) return fail("cannot read the terminal's modes");
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return fail("cannot create a pipe");
  realtime_timer_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  monotonic_timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (realtime_timer_ < 0 || monotonic_timer_ < 0) return fail("cannot create a timer");
  if (!OpenOutput()) return fail("cannot make the terminal's output non-blocking");
  g_terminate_signo = 0;
  g_resized = 0;
  g_continued = 0;
  g_wake_fd = wake_pipe_[1];
  InstallSignalHandlers();
  library_signals_fd_ = signalfd(-1, &g_library_signals, SFD_NONBLOCK | SFD_CLOEXEC);
  stop_signals_fd_ = signalfd(-1, &g_held_stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (library_signals_fd_ < 0 || stop_signals_fd_ < 0) return fail("cannot create a signalfd");
  try {
    Advance(LifeEvent::kTake);
    ProbeBoxWidth();
  } catch (const TerminalGone&) {
    error = "cannot write to the terminal";
    return false;
  } catch (const std::system_error& e) {
    error = e.what();
    return false;
  }
  return true;
}

// Only where the screen would be drawn with characters beyond ASCII, and where row 2 exists.
void TerminalHost::ProbeBoxWidth() {
  winsize size{};
  if (CharsetFromLocale() != Charset::kUtf8 || ioctl(kOutput, TIOCGWINSZ, &size) != 0 ||
      size.ws_row < kProbeRow || size.ws_col < kColumnAfterWidePiece) {
    return;
  }
  decoder_.ExpectCursorReport(kProbeRow);
  WriteToTerminal(std::string(kWidthProbe));
}

// The probe's answer, once it has come: a terminal that draws box pieces wide gets the ASCII
// stand-ins, and the screen is drawn again with them.
void TerminalHost::TakeProbeAnswer() {
  const auto report = decoder_.TakeCursorReport();
  if (!report || !DrawsBoxPiecesWide(*report)) return;
  renderer_.UseAsciiStandIns();
  ShowLastFrameAgain();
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
// kTake and kContinue in kGone throw TerminalGone: there is no terminal to take; so does a kTake
// whose raw mode fails with EIO (the terminal hung up while the job was stopped).
void TerminalHost::Advance(LifeEvent event) {
  switch (event) {
    case LifeEvent::kTake:
      if (life_ == Life::kGone) throw TerminalGone{};
      if (life_ != Life::kFound && life_ != Life::kSuspended) return;
      life_ = Life::kTaken;  // first, so that a take cut short by a failure is undone
      if (const char* failed = EnterRawMode(shares_output_)) {
        if (errno == EIO) TerminalIsGone();  // hung up, as while the job was stopped
        ThrowSystemError(failed);
      }
      // A continue that ended a stop on the way (the kernel's SIGTTOU in the background) is
      // met by this take: nothing to take again after it.
      g_continued = 0;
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
// reset, a clear in those default colours, then the main screen. The clear is what a terminal
// without an alternate screen is left with, and one that ignores the switch (GNU screen with
// its default altscreen off, the Linux console): nothing of the program's screen or colours.
void TerminalHost::PushTerminalUndo() {
  if (alternate_screen_) PushUndo("\x1b[?1049l");  // back to the main screen and its cursor
  PushUndo("\x1b[H\x1b[2J");  // nothing left behind: cleared, the cursor at the top left
  PushUndo("\x1b[0m");    // the program's colours, reset before that clear: it takes the defaults
  PushUndo("\x1b[?25h");  // cursor shown
  PushUndo("\x1b[?7h");   // autowrap on
  PushUndo(kSyncUpdateOff);  // synchronized update off, should a frame have been cut short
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
// Only a frame cut short can have left synchronized update on.
bool TerminalHost::GiveTerminalBack(int64_t grace_ns, WriteUndo write_undo) {
  const bool frame_cut = !pending_.empty();
  pending_.clear();
  pending_from_ = 0;
  return UndoTerminalChanges(output_fd_, grace_ns, write_undo == WriteUndo::kYes, frame_cut) !=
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
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    ArmTimerAt(realtime_timer_, NextWholeSecond(now), TFD_TIMER_CANCEL_ON_SET);
  }
  // Output the terminal has not taken yet is sent as it makes room, by ServiceSignals below.
  std::array<pollfd, 7> fds = {{{kInput, POLLIN, 0},
                                {wake_pipe_[0], POLLIN, 0},
                                {timed ? monotonic_timer_ : -1, POLLIN, 0},
                                {wake == WakeOnSecond::kYes ? realtime_timer_ : -1, POLLIN, 0},
                                {pending_.empty() ? -1 : output_fd_, POLLOUT, 0},
                                {library_signals_fd_, POLLIN, 0},
                                {stop_signals_fd_, POLLIN, 0}}};
  if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) ThrowSystemError("poll");
  for (size_t i = 1; i <= 3; ++i) {
    if (fds[i].revents != 0) Drain(fds[i].fd);
  }
  if (fds[5].revents != 0) ReadLibrarySignal();
  if (fds[6].revents != 0) stop_may_be_pending_ = true;  // left pending: see TakePendingStop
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
void TerminalHost::ArmTimerAt(int timer, timespec at, int flags) {
  itimerspec spec{};
  spec.it_value = at;
  if (timerfd_settime(timer, TFD_TIMER_ABSTIME | flags, &spec, nullptr) != 0) {
    ThrowSystemError("timerfd_settime");
  }
}

// Acts on what the signal handlers recorded; then, when the terminal was resized or taken
// back, repaints the last frame without waiting for the program, and sends what the terminal
// has made room for.
void TerminalHost::ServiceSignals() {
  if (g_terminate_signo != 0) throw SignalReceived{g_terminate_signo};
  if (stop_may_be_pending_) {
    stop_may_be_pending_ = false;
    if (PendingStop() != 0) Suspend();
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

// Gives the terminal back and lets the pending stop stop the process; when continued (or at
// once, where the stop is discarded or a continue came first), takes the terminal again. A
// request to end that came while stopped, such as the hang-up that also continues a stopped
// job, ends the run instead.
void TerminalHost::Suspend() {
  Advance(LifeEvent::kStop);
  TakePendingStop();
  g_continued = 0;
  if (g_terminate_signo != 0) throw SignalReceived{g_terminate_signo};
  Advance(LifeEvent::kTake);
}

// One of the C library's own signals, taken from the signalfd: a request to end like the rest.
void TerminalHost::ReadLibrarySignal() {
  signalfd_siginfo info{};
  if (read(library_signals_fd_, &info, sizeof info) != sizeof info) return;
  if (g_terminate_signo == 0) g_terminate_signo = static_cast<sig_atomic_t>(info.ssi_signo);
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
    TakeProbeAnswer();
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
