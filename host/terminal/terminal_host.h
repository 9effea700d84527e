// The Host on the real terminal that is stdin/stdout: raw mode and the alternate screen, key
// bytes through KeyDecoder, frames through Renderer written without ever blocking, time from the
// system clocks, signals recorded by handlers and acted on here. Everything it changes on the
// terminal it undoes in Restore, on every exit path, and from crash signals.
#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/renderer.h"
#include "host/terminal/terminal_caps.h"
#include "host/terminal/terminal_modes.h"

namespace host {

// Thrown out of Open (while it waits for the foreground), PumpInput, Present or WaitUntil when
// a signal has arrived whose default action
// ends the process and that is not a fault (SIGTERM, SIGHUP, SIGUSR1, a real-time signal...;
// the faults restore the terminal in their handler). The catcher restores the terminal and
// re-raises `signo` with its default action.
struct SignalReceived {
  int signo;
};

// Thrown when the terminal has gone away: input at end of file or failing (in the foreground),
// or a write failing with EIO or EPIPE. Restore still works: after a failed read it gives the
// terminal back as far as it takes the bytes (a hung-up one refuses them at once), after a failed
// write it writes nothing more.
struct TerminalGone {};

class TerminalHost final : public Host {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Learns what the terminal can do (TERM, COLORTERM, TERM's terminfo entry) and takes it: raw
  // mode, the alternate screen where there is one, hidden cursor, autowrap off, the keypad in
  // numeric mode, and the signal handlers. In a UTF-8 locale it also asks, once, whether the
  // terminal draws box pieces two columns wide (without waiting for the answer: the screen
  // takes the ASCII stand-ins once a wide answer comes). Returns null with a one-line reason in
  // `error` (lower case, without the program's name) when stdin or stdout is not a terminal, TERM
  // names none that can move the cursor, or the terminal cannot be set up; nothing is written to
  // the terminal then. In the background with SIGTTOU ignored (nothing would stop it), it waits
  // for the foreground before it takes the terminal, and throws SignalReceived when a signal
  // asks the program to end meanwhile. Only one TerminalHost may exist at a time.
  static std::unique_ptr<TerminalHost> Open(std::string& error);

  TerminalHost(Passkey, const TerminalCaps& caps);
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  // Runs Restore.
  ~TerminalHost() override;

  // Gives the terminal back exactly as it was found (termios, synchronized update off, cursor
  // shown, colours reset, autowrap on, main screen) and puts back the signal dispositions found
  // at start. Before leaving the alternate screen, the screen is cleared in the terminal's own
  // colours, the cursor at the top left: what a terminal without one (the Linux console) or one
  // that ignores the switch (GNU screen with altscreen off) is left showing. An answer to the
  // start's questions (the box width, alternate scroll) still due is waited for (75 ms at most)
  // and read first, so that it is not typed into the shell.
  // The modes come back at once; the bytes are written after the frames the terminal has not read
  // yet, or, when they do not fit behind them, after those are dropped; if the terminal takes
  // them within a grace (0.2 s once a signal asked the program to end, even one that comes during
  // the grace; 1 s otherwise), so a terminal that reads nothing delays the end by no more.
  // Idempotent; after it the host must not be used except to be destroyed.
  void Restore() noexcept;

  int64_t MonotonicNanos() override;
  pc::WallTime LocalTime() override;
  pc::ClockSettings ReadClockSettings() override;
  bool HasF11() override { return true; }
  bool ConsoleIsInteractive() override;

  void PumpInput(KeySink& sink) override;
  // Never waits for the terminal: while it takes no output, only the newest frame is kept, and
  // it is rendered and sent once the terminal has taken all of the frame before.
  void Present(const pc::Cells& cells) override;
  void WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) override;

 private:
  // The host's life on the terminal, one state; only Advance and Restore change it.
  enum class Life {
    kFound,      // nothing changed on the terminal yet (not taken, or Setup failed before)
    kTaken,      // raw mode and the program's screen modes, their undo held; output goes out
    kSuspended,  // given back for a stop of the job; taken again when it continues
    kGone,       // the terminal went away: its modes come back at Restore, no byte goes out
    kRestored,   // given back for good; the host is only to be destroyed
  };
  // What moves the life on: Setup taking the terminal, or the job continuing after the stop
  // the host made (kTake); a SIGCONT with no stop of the host's before it (kContinue); a
  // pending SIGTSTP, SIGTTIN or SIGTTOU (kStop); a read or write finding the terminal gone
  // (kLose). Restore is the last.
  enum class LifeEvent { kTake, kContinue, kStop, kLose };
  enum class WriteUndo { kYes, kNo };

  bool Setup(std::string& error);
  bool OpenOutput();
  // Asks how wide the terminal draws a box piece; TakeProbeAnswer acts on the answer.
  void ProbeBoxWidth();
  void TakeProbeAnswer();
  // Every transition but the last (Restore's), with the undo or redo work it does; the table of
  // them all is at its definition.
  void Advance(LifeEvent event);
  // Writes `modes` (the takeover's enter, or its redo) and shows the last frame again.
  void EnterScreenModes(const std::string& modes);
  void TakeModeAnswers();
  // Runs the undo record, dropping output not yet sent; false when the terminal is found gone.
  bool GiveTerminalBack(int64_t grace_ns, WriteUndo write_undo);
  void ShowLastFrameAgain();
  void ServiceSignals();
  void Suspend();
  void ReadLibrarySignal();
  void ReadTerminalSize();
  void ReadTerminalSizeIfChanged();
  void ArmTimerAt(int timer, timespec at, int flags);
  void ArmTimerIn(int timer, int64_t in_ns);
  void ReadAvailableInput();
  void DeliverKeys(KeySink& sink);
  void WriteToTerminal(const std::string& bytes);
  void SendFrames();
  void FlushPending();
  void ReadFailed();
  void WaitForForeground();
  bool AnswerDue();
  void ReadAwayDueAnswer() noexcept;
  [[noreturn]] void TerminalIsGone();

  Renderer renderer_;
  KeyDecoder decoder_;
  const TerminalTakeover takeover_;  // what taking the terminal writes, and what undoes it
  std::vector<pc::KeyDown> keys_;    // decoded, not yet delivered from index next_key_ on
  size_t next_key_ = 0;
  std::string pending_;  // bytes the terminal has not taken yet, from index pending_from_ on
  size_t pending_from_ = 0;
  pc::Cells last_cells_{};
  bool has_frame_ = false;
  bool frame_waiting_ = false;  // last_cells_ may differ from what was rendered
  Life life_ = Life::kFound;
  int output_fd_ = 1;           // the terminal opened again, non-blocking; or stdout itself
  bool shares_output_ = false;  // output_fd_ is stdout, made non-blocking while taken
  int wake_pipe_[2] = {-1, -1};
  int realtime_timer_ = -1;
  int monotonic_timer_ = -1;
  int library_signals_fd_ = -1;  // the C library's own signals, held blocked while taken
  int stop_signals_fd_ = -1;     // readable while a held stop signal is pending
  bool stop_may_be_pending_ = false;
  bool frame_rendered_ = false;         // a frame has been rendered since start
  int64_t probe_lapses_at_ = kNever;    // when the start's answers stop being due
  bool mode_answer_due_ = false;        // alternate scroll asked about, not yet answered
  bool without_resize_signal_ = false;  // no controlling terminal: the size is polled
  int64_t next_size_poll_ = 0;
  int rows_ = 0;  // the size last read
  int columns_ = 0;
};

}  // namespace host
