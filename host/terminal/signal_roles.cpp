#include "host/terminal/signal_roles.h"

#include <signal.h>

namespace host {

SignalRole RoleOf(int signo) {
  switch (signo) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGTERM:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSTKFLT:
    // Sent by the kernel when a limit is passed, from a point where carrying on is safe: the
    // main flow can end the run as for any request to end.
    case SIGXCPU:
    case SIGXFSZ:
      return SignalRole::kTerminate;
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
      return SignalRole::kCrash;
    // Each stops by its own default: a SIGTSTP, SIGTTIN or SIGTTOU that the kernel discards for
    // a process group no shell controls leaves the program running.
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return SignalRole::kStop;
    case SIGCONT:
      return SignalRole::kContinue;
    case SIGWINCH:
      return SignalRole::kResize;
    // The program writes only to the terminal, which never raises it: one comes from outside,
    // as a request to end.
    case SIGPIPE:
      return SignalRole::kTerminate;
    default:
      break;
  }
  // The real-time signals end the process by default, the C library's own among them.
  if ((signo >= SIGRTMIN && signo <= SIGRTMAX) || IsLibrarySignal(signo)) {
    return SignalRole::kTerminate;
  }
  return SignalRole::kLeave;
}

bool IsLibrarySignal(int signo) {
  // __SIGRTMIN is the kernel's first real-time signal; the C library's SIGRTMIN comes after the
  // ones it keeps.
  return signo >= __SIGRTMIN && signo < SIGRTMIN;
}

bool TakesOver(SignalRole role, FoundDisposition found) {
  switch (role) {
    case SignalRole::kLeave:
      return false;
    case SignalRole::kResize:
    case SignalRole::kContinue:
      return true;
    case SignalRole::kTerminate:
      return found == FoundDisposition::kDefault;
    case SignalRole::kCrash:
    case SignalRole::kStop:
      return found != FoundDisposition::kIgnored;
  }
  return false;
}

}  // namespace host
