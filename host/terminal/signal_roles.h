// Which signals the terminal host catches and what each one means to it: the rule that every
// signal whose default action ends the process gives the terminal back first. Pure: it names
// roles and decisions; installing the handlers is TerminalHost's.
#pragma once

namespace host {

// kLeave: not caught. Ignored by default (SIGCHLD, SIGURG) or not catchable (SIGKILL, SIGSTOP).
enum class SignalRole {
  kLeave,
  kTerminate,  // recorded; the main flow restores the terminal, then ends the process by it
  kCrash,      // a fault (or one sent as if): the handler restores at once, then ends by it
  kStop,       // SIGTSTP, SIGTTIN, SIGTTOU: held pending until the terminal is given back,
               // then taken by its own default
  kContinue,   // SIGCONT: the terminal is taken again
  kResize,     // SIGWINCH
};

// The role of signal `signo` (1 to NSIG - 1); kLeave for numbers that name no signal. Every
// signal whose default action ends the process, core dump or not, is kTerminate or kCrash,
// the two that the C library keeps for its threads (32 and 33, below SIGRTMIN) included.
SignalRole RoleOf(int signo);

// Whether `signo` is one of the C library's own signals (32 and 33 with glibc): it refuses a
// handler for them, so the host holds them blocked and reads them from a signalfd instead.
bool IsLibrarySignal(int signo);

// A signal's disposition when the host starts.
enum class FoundDisposition {
  kDefault,
  kIgnored,  // left ignored by the parent
  kCaught,   // a handler installed in this process before the host (a profiler's SIGPROF)
};

// Whether the host installs its own action for a signal of `role` found as `found`. A signal
// left ignored by the parent (nohup, a shell without job control) stays ignored; a request to
// end that something in the process already catches is left to it; SIGWINCH and SIGCONT are
// taken whatever they were, since ignoring them changes nothing for anyone else; faults are
// always taken, so that the terminal comes back even under a sanitizer's handler.
bool TakesOver(SignalRole role, FoundDisposition found);

}  // namespace host
