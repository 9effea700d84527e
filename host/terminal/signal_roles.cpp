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
    case SIGTSTP:
      return SignalRole::kStop;
    case SIGCONT:
      return SignalRole::kContinue;
    case SIGWINCH:
      return SignalRole::kResize;
    case SIGPIPE:
      return SignalRole::kIgnore;
    default:
      break;
  }
  // The real-time signals end the process by default; the two below SIGRTMIN are the C
  // library's own.
  if (signo >= SIGRTMIN && signo <= SIGRTMAX) return SignalRole::kTerminate;
  return SignalRole::kLeave;
}

bool TakesOver(SignalRole role, FoundDisposition found) {
  switch (role) {
    case SignalRole::kLeave:
      return false;
    case SignalRole::kResize:
    case SignalRole::kContinue:
    case SignalRole::kIgnore:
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
