// The terminal host's signal path and undo record. A signal handler can reach nothing but
// globals, so the little it needs lives here and nowhere else: what the handlers record for the
// main flow to act on, the pipe that wakes that flow, the undo record of every change made to
// the terminal (which the crash handlers replay), the dispositions found at start, and the stop
// signals held while the terminal is taken. All of it is process-wide, so only one TerminalHost
// may exist at a time. What the changes are is terminal_modes.h's; when to make and undo them
// is TerminalHost's (its Life).
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

// How long the terminal gets to take the restoring bytes once the program is ending. A request
// to end (a signal) must be met within half a second even when the terminal reads nothing; a
// normal ending can wait a little longer for a slow link.
inline constexpr int64_t kSignalGraceNs = 200'000'000;
inline constexpr int64_t kExitGraceNs = 1'000'000'000;

// The host's monotonic clock, counted from StartMonotonicClock an hour on: no reading can
// overflow, even when a tool has moved the clock to a far date, and a time kept as 0 before any
// reading is an hour old, as with the system's own uptime. Async-signal-safe.
void StartMonotonicClock();
int64_t MonotonicNow();

// What the handlers record. ResetSignalRecord (before the handlers are installed) clears it and
// names the pipe they write to wake the main flow; StopWaking ends that.
void ResetSignalRecord(int wake_fd);
void StopWaking();
// The first signal that asked the program to end, or 0; RecordTerminate keeps the first.
int TerminateSignal();
void RecordTerminate(int signo);
// Whether a resize (or a continue) came since the last call; clears it.
bool TakeResized();
bool TakeContinued();
void ForgetContinued();

// The undo record, newest change first. Each change is marked in it before it is made.
// SaveTerminalModes reads the termios to give back; EnterRawMode sets raw mode (as a program
// without held stops would: in the background the kernel's SIGTTOU stops the process until the
// shell brings it to the foreground) and, with `shares_output`, makes stdout non-blocking,
// returning what failed (errno tells why) or null. SaveOutputFlags reads stdout's flags to give
// back; SetUndoOutput names the descriptor the undo bytes go to. PushUndo puts the bytes that
// undo one change in front of the others.
// The undo bytes the record holds at most (a crash handler cannot allocate); a push beyond
// that aborts.
inline constexpr size_t kUndoCapacity = 96;
bool SaveTerminalModes();
const char* EnterRawMode(bool shares_output);
bool SaveOutputFlags();
void SetUndoOutput(int fd);
void PushUndo(std::string_view undo);
// Replaces the first `from` held in the record by `to`, of the same length, where the two differ
// byte by byte, so that a crash handler reading meanwhile sees one or the other; nothing when
// the record holds no `from`. For an undo whose bytes are known only after the change was made
// (the terminal's answer to a question asked before it).
void AmendUndo(std::string_view from, std::string_view to);

enum class WriteEnd { kDone, kTimedOut, kGone };

// Runs the undo record: the modes first (they need no output, so a terminal that reads nothing
// gets them back too), then the undo bytes, if `write_bytes` and the terminal takes them within
// `grace_ns` (or the signal grace, once a signal asks the program to end meanwhile), then
// stdout's own flags, which must stay non-blocking until the bytes are out. Output the terminal
// has not read yet is dropped (tcflush) as soon as the bytes do not fit behind it, and they are
// written whole after it: the frames queued for a terminal that reads nothing never hold the
// undo back. `sync_may_be_on` false (every frame was sent whole) leaves out the undo's first
// bytes, the end of a cut frame (kEndCutFrame), unless a drop may have cut one. Async-signal-safe.
WriteEnd UndoTerminalChanges(int64_t grace_ns, bool write_bytes, bool sync_may_be_on);

// Installs the handlers of every signal the host takes over (signal_roles.h), holds the stop
// signals and the C library's own signals blocked, and remembers what it found; Restore puts
// all of it back (a pending signal among those held then takes its own default action).
void InstallSignalHandlers();
void RestoreSignalHandlers();
// The held signals, for the signalfds the main flow reads them from.
const sigset_t& HeldStops();
const sigset_t& LibrarySignals();

// Whether the process is in a background group of its terminal (the shell ran it with & or
// continued it with bg, or the foreground was given to another group); false without a
// controlling terminal.
bool InBackground();
// Whether setting the terminal's modes in the background stops the process (SIGTTOU was not
// left ignored), as the kernel does for a program that asks nothing of its signals.
bool BackgroundTakeStops();

// The stop signal pending among those held, or 0.
int PendingStop();
// Lets the pending stop (if a continue has not discarded it) stop the process; returns once the
// process is continued, or at once.
void TakePendingStop();

}  // namespace host
