// Which signals the terminal host catches and what each one means to it: the rule that every
// signal whose default action ends the process gives the terminal back first. Pure: it names
// roles and decisions; installing the handlers is TerminalHost's.
#pragma once

namespace host {

// kLeave: not caught. Ignored by default (SIGCHLD, SIGURG), a stop the host has no part in
// (SIGTTIN, SIGTTOU), not catchable (SIGKILL, SIGSTOP), or the C library's own.
enum class SignalRole {
  kLeave,
  kTerminate,  // recorded; the main flow restores the terminal, then ends the process by it
  kCrash,      // a fault (or one sent as if): the handler restores at once, then ends by it
  kStop,       // SIGTSTP: the terminal is given back, then the process stops
  kContinue,   // SIGCONT: the terminal is taken again
  kResize,     // SIGWINCH
  kIgnore,     // SIGPIPE: a write to a gone terminal is seen as EPIPE instead
};

// The role of signal `signo` (1 to NSIG - 1); kLeave for numbers that name no signal. Every
// signal whose default action ends the process, core dump or not, is kTerminate or kCrash.
SignalRole RoleOf(int signo);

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
