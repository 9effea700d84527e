#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "host/terminal/input_charset.h"
#include "host/terminal/signal_path.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_modes.h"

namespace host {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// The probe of how wide the terminal draws box pieces: one written at the start of row 2 (a
// report for row 1 would have modified F3's bytes), then the cursor's position asked for. A
// piece drawn two columns wide (East Asian ambiguous width set wide) leaves the cursor in
// column 3. The piece is ═ (U+2550). The answer comes in as input whenever it comes; start-up
// does not wait for it.
constexpr int kProbeRow = 2;
constexpr int kColumnAfterWidePiece = 3;
constexpr std::string_view kWidthProbe = "\x1b[2;1H\u2550\x1b[6n";
// A report is taken as the probe's answer while the answer is due: from the probe until half a
// second after the first frame has gone out whole (the terminal answers before it draws that
// frame: the probe came first). The same holds for the answer to the question of how alternate
// scroll was. Due at an ending, an answer is waited for a little and read away, so that it does
// not arrive as typing for the shell after the program.
constexpr int64_t kProbeAnswerWindowNs = 500'000'000;
constexpr int64_t kDueAnswerWaitNs = 75'000'000;

// Once a second, where no SIGWINCH can come (no controlling terminal), the size is read.
constexpr int64_t kSizePollNs = 1'000'000'000;

// Only one host at a time: the signal path's record and the dispositions are process-wide.
bool g_host_open = false;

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
      takeover_(TakeoverFor(caps)) {
  g_host_open = true;
}

TerminalHost::~TerminalHost() {
  Restore();
  for (int fd : {wake_pipe_[0], wake_pipe_[1], realtime_timer_, monotonic_timer_,
                 library_signals_fd_, stop_signals_fd_}) {
    if (fd >= 0) close(fd);
  }
  SetUndoOutput(kOutput);
  if (output_fd_ != kOutput) close(output_fd_);
  g_host_open = false;
}

bool TerminalHost::Setup(std::string& error) {
  const auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  StartMonotonicClock();
  if (!SaveTerminalModes()) return fail("cannot read the terminal's modes");
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return fail("cannot create a pipe");
  realtime_timer_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  monotonic_timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (realtime_timer_ < 0 || monotonic_timer_ < 0) return fail("cannot create a timer");
  if (!OpenOutput()) return fail("cannot make the terminal's output non-blocking");
  // SIGWINCH goes to the foreground of a controlling terminal only.
  without_resize_signal_ = tcgetsid(kInput) < 0;
  ResetSignalRecord(wake_pipe_[1]);
  InstallSignalHandlers();
  library_signals_fd_ = signalfd(-1, &LibrarySignals(), SFD_NONBLOCK | SFD_CLOEXEC);
  stop_signals_fd_ = signalfd(-1, &HeldStops(), SFD_NONBLOCK | SFD_CLOEXEC);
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

// The answer to the question of how alternate scroll was: where it was off (2, or 4 for good),
// the undo leaves it off.
void TerminalHost::TakeModeAnswers() {
  for (const KeyDecoder::ModeReport& report : decoder_.TakeModeReports()) {
    if (report.mode != kAlternateScrollMode) continue;
    mode_answer_due_ = false;
    if (report.state == 2 || report.state == 4) AmendUndo(kAlternateScrollOn, kAlternateScrollOff);
  }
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
      SetUndoOutput(fd);
      return true;
    }
    if (fd >= 0) close(fd);
  }
  shares_output_ = true;
  return SaveOutputFlags();
}

// The host's life, all in one place, here and in Restore below: each event, the states it
// applies in, the state it leads to, and the work it does on the terminal. Any other pair of
// event and state changes nothing.
//
//   kTake      kFound, kSuspended -> kTaken      (in the background with SIGTTOU ignored, once in
//                                                the foreground) raw mode, non-blocking output,
//                                                the screen modes, each with its undo; the
//                                                renderer starts over at the terminal's size
//   kContinue  kTaken             -> kTaken      the same redo, the undo already held: a stop
//                                                the host did not ask for, after which the
//                                                shell may have reset the terminal
//   kStop      kTaken             -> kSuspended  run the undo, its bytes within a grace
//                                                (-> kGone when they cannot go); also when a
//                                                read is refused in the background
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
      // In the background, where no SIGTTOU stops the process (left ignored), the terminal is
      // taken only once the program is in the foreground again: nothing drawn over the shell.
      if (!BackgroundTakeStops()) WaitForForeground();
      life_ = Life::kTaken;  // first, so that a take cut short by a failure is undone
      if (const char* failed = EnterRawMode(shares_output_)) {
        if (errno == EIO) TerminalIsGone();  // hung up, as while the job was stopped
        ThrowSystemError(failed);
      }
      // A continue that ended a stop on the way (the kernel's SIGTTOU in the background) is
      // met by this take: nothing to take again after it.
      ForgetContinued();
      PushUndo(takeover_.undo);
      mode_answer_due_ = takeover_.enter.find(kAskAlternateScroll) != std::string::npos;
      EnterScreenModes(takeover_.enter);
      return;
    case LifeEvent::kContinue:
      if (life_ == Life::kGone) throw TerminalGone{};
      if (life_ != Life::kTaken) return;
      EnterRawMode(shares_output_);  // as far as it goes: a dead terminal shows at the write
      EnterScreenModes(takeover_.redo);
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
    GiveTerminalBack(TerminateSignal() != 0 ? kSignalGraceNs : kExitGraceNs,
                     life_ == Life::kTaken ? WriteUndo::kYes : WriteUndo::kNo);
  }
  life_ = Life::kRestored;
  RestoreSignalHandlers();
  StopWaking();
}

// The renderer starts over: the terminal may show anything, at any size, and the last frame is
// drawn again without waiting for the program.
void TerminalHost::EnterScreenModes(const std::string& modes) {
  WriteToTerminal(modes);
  renderer_.ForgetTerminal();
  ReadTerminalSize();
  ShowLastFrameAgain();
}

// The unsent rest of a frame is dropped: the terminal is about to leave the screen it drew on.
// Only a frame cut short can have left the terminal inside a sequence or synchronized update
// on, which the undo's first bytes then end.
bool TerminalHost::GiveTerminalBack(int64_t grace_ns, WriteUndo write_undo) {
  const bool frame_cut = !pending_.empty();
  pending_.clear();
  pending_from_ = 0;
  if (write_undo == WriteUndo::kYes) ReadAwayDueAnswer();
  return UndoTerminalChanges(grace_ns, write_undo == WriteUndo::kYes, frame_cut) != WriteEnd::kGone;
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
  // Without a controlling terminal, the size is looked at on every second's wake.
  const bool each_second = wake == WakeOnSecond::kYes || without_resize_signal_;
  if (each_second) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    ArmTimerAt(realtime_timer_, NextWholeSecond(now), TFD_TIMER_CANCEL_ON_SET);
  }
  // Output the terminal has not taken yet is sent as it makes room, by ServiceSignals below.
  std::array<pollfd, 7> fds = {{{kInput, POLLIN, 0},
                                {wake_pipe_[0], POLLIN, 0},
                                {timed ? monotonic_timer_ : -1, POLLIN, 0},
                                {each_second ? realtime_timer_ : -1, POLLIN, 0},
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
  if (TerminateSignal() != 0) throw SignalReceived{TerminateSignal()};
  if (stop_may_be_pending_) {
    stop_may_be_pending_ = false;
    if (PendingStop() != 0) Suspend();
  }
  if (TakeContinued()) Advance(LifeEvent::kContinue);
  if (TakeResized()) ReadTerminalSize();
  if (without_resize_signal_ && MonotonicNanos() >= next_size_poll_) {
    next_size_poll_ = MonotonicNanos() + kSizePollNs / 2;
    ReadTerminalSizeIfChanged();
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
  ForgetContinued();
  if (TerminateSignal() != 0) throw SignalReceived{TerminateSignal()};
  Advance(LifeEvent::kTake);
}

// One of the C library's own signals, taken from the signalfd: a request to end like the rest.
void TerminalHost::ReadLibrarySignal() {
  signalfd_siginfo info{};
  if (read(library_signals_fd_, &info, sizeof info) != sizeof info) return;
  RecordTerminate(static_cast<int>(info.ssi_signo));
}

void TerminalHost::ReadTerminalSize() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  rows_ = size.ws_row;
  columns_ = size.ws_col;
  renderer_.SetTerminalSize(size.ws_row, size.ws_col);
  ShowLastFrameAgain();
}

void TerminalHost::ReadTerminalSizeIfChanged() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0) return;
  if (size.ws_row != rows_ || size.ws_col != columns_) ReadTerminalSize();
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
    if (ready == 0) {
      AnswerDue();  // nothing waiting: a due answer past its window lapses here
      return;
    }
    if ((input.revents & POLLIN) == 0) {  // POLLHUP, POLLERR or POLLNVAL
      ReadFailed();
      continue;
    }
    const ssize_t n = read(kInput, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {  // end of file, EIO from a hung-up terminal or from a read in the background
      ReadFailed();
      continue;
    }
    AnswerDue();
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), MonotonicNanos(), keys_);
    TakeProbeAnswer();
    TakeModeAnswers();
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
  frame_rendered_ = true;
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
  if (frame_rendered_ && probe_lapses_at_ == kNever &&
      (decoder_.ExpectsCursorReport() || mode_answer_due_)) {
    probe_lapses_at_ = MonotonicNanos() + kProbeAnswerWindowNs;
  }
}

// A read that fails is not yet a lost terminal. Refused because the program is in the
// background (EIO with SIGTTIN ignored or held, or the foreground given to another group), it
// gives the terminal back and takes it again once in the foreground, as a stop would. Otherwise
// the ending gives the terminal back as ever: a terminal that hung up fails that write at once.
void TerminalHost::ReadFailed() {
  if (life_ == Life::kTaken && InBackground()) {
    Advance(LifeEvent::kStop);
    // Waited for here, whatever SIGTTOU is: a foreground handed back without a continue
    // would never end a stop the take's SIGTTOU brought.
    WaitForForeground();
    Advance(LifeEvent::kTake);
    return;
  }
  throw TerminalGone{};
}

// Until the process group is the terminal's foreground, or a signal asks the program to end
// (which ends the wait by SignalReceived); a stop sent meanwhile is taken. Looks again at every
// continue and signal, and once a second, since the foreground can be handed back without one.
void TerminalHost::WaitForForeground() {
  while (InBackground()) {
    if (TerminateSignal() != 0) throw SignalReceived{TerminateSignal()};
    std::array<pollfd, 3> fds = {{{wake_pipe_[0], POLLIN, 0},
                                  {library_signals_fd_, POLLIN, 0},
                                  {stop_signals_fd_, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) ThrowSystemError("poll");
    if (fds[0].revents != 0) Drain(wake_pipe_[0]);
    if (fds[1].revents != 0) ReadLibrarySignal();
    if (fds[2].revents != 0 && PendingStop() != 0) TakePendingStop();
  }
  if (TerminateSignal() != 0) throw SignalReceived{TerminateSignal()};
}

// Whether an answer to the start's questions is still due; past their window none is, from
// now on.
bool TerminalHost::AnswerDue() {
  if (!decoder_.ExpectsCursorReport() && !mode_answer_due_) return false;
  if (MonotonicNanos() < probe_lapses_at_) return true;
  decoder_.ForgetCursorReport();
  mode_answer_due_ = false;
  return false;
}

// Before the terminal is given back, with its modes still raw (an answer read by a line
// discipline that echoes would show): a due answer is waited for briefly and read, with any
// keys that come with it, which are the program's.
void TerminalHost::ReadAwayDueAnswer() noexcept {
  if (!AnswerDue()) return;
  const int64_t until = MonotonicNanos() + kDueAnswerWaitNs;
  std::vector<pc::KeyDown> ignored;
  char buffer[256];
  try {
    while (decoder_.ExpectsCursorReport() || mode_answer_due_) {
      const int64_t left_ns = until - MonotonicNanos();
      if (left_ns <= 0) return;
      pollfd input = {kInput, POLLIN, 0};
      const int ready = poll(&input, 1, static_cast<int>((left_ns + 999'999) / 1'000'000));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      const ssize_t n = read(kInput, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;
      decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), MonotonicNanos(), ignored);
      TakeModeAnswers();  // the undo about to run leaves alternate scroll as the answer says
    }
  } catch (...) {  // only memory for the keys can run out: the terminal is given back anyway
  }
}

void TerminalHost::TerminalIsGone() {
  Advance(LifeEvent::kLose);
  throw TerminalGone{};
}

}  // namespace host
