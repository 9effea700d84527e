#include "host/terminal/signal_roles.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace host {
namespace {

// Every signal of Linux by its default action (signal(7)): Term and Core end the process, so
// they must restore the terminal first; Ign and Stop must not end it.
TEST(SignalRolesTest, EverySignalThatEndsTheProcessRestoresTheTerminal) {
  struct Row {
    const char* name;
    int signo;
    SignalRole role;
  };
  const Row rows[] = {
      // Term
      {"SIGHUP", SIGHUP, SignalRole::kTerminate},
      {"SIGINT", SIGINT, SignalRole::kTerminate},
      {"SIGTERM", SIGTERM, SignalRole::kTerminate},
      {"SIGUSR1", SIGUSR1, SignalRole::kTerminate},
      {"SIGUSR2", SIGUSR2, SignalRole::kTerminate},
      {"SIGALRM", SIGALRM, SignalRole::kTerminate},
      {"SIGVTALRM", SIGVTALRM, SignalRole::kTerminate},
      {"SIGPROF", SIGPROF, SignalRole::kTerminate},
      {"SIGIO", SIGIO, SignalRole::kTerminate},
      {"SIGPWR", SIGPWR, SignalRole::kTerminate},
      {"SIGSTKFLT", SIGSTKFLT, SignalRole::kTerminate},
      {"SIGPIPE: never raised by a write to the terminal", SIGPIPE, SignalRole::kTerminate},
      // Core: asked for from outside or by a limit, the main flow ends the run
      {"SIGQUIT", SIGQUIT, SignalRole::kTerminate},
      {"SIGXCPU", SIGXCPU, SignalRole::kTerminate},
      {"SIGXFSZ", SIGXFSZ, SignalRole::kTerminate},
      // Core: faults, where carrying on is not possible
      {"SIGSEGV", SIGSEGV, SignalRole::kCrash},
      {"SIGBUS", SIGBUS, SignalRole::kCrash},
      {"SIGILL", SIGILL, SignalRole::kCrash},
      {"SIGFPE", SIGFPE, SignalRole::kCrash},
      {"SIGABRT", SIGABRT, SignalRole::kCrash},
      {"SIGTRAP", SIGTRAP, SignalRole::kCrash},
      {"SIGSYS", SIGSYS, SignalRole::kCrash},
      // Ign
      {"SIGCHLD", SIGCHLD, SignalRole::kLeave},
      {"SIGURG", SIGURG, SignalRole::kLeave},
      {"SIGWINCH", SIGWINCH, SignalRole::kResize},
      // Stop and Cont
      {"SIGTSTP", SIGTSTP, SignalRole::kStop},
      {"SIGTTIN", SIGTTIN, SignalRole::kStop},
      {"SIGTTOU", SIGTTOU, SignalRole::kStop},
      {"SIGCONT", SIGCONT, SignalRole::kContinue},
      // Cannot be caught
      {"SIGKILL", SIGKILL, SignalRole::kLeave},
      {"SIGSTOP", SIGSTOP, SignalRole::kLeave},
      // The C library's own, below SIGRTMIN: they end the process by default too
      {"32", 32, SignalRole::kTerminate},
      {"33", 33, SignalRole::kTerminate},
      {"0: no signal", 0, SignalRole::kLeave},
      {"NSIG: no signal", NSIG, SignalRole::kLeave},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RoleOf(row.signo), row.role);
    EXPECT_EQ(IsLibrarySignal(row.signo), row.signo == 32 || row.signo == 33);
  }
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) {
    SCOPED_TRACE("SIGRTMIN+" + std::to_string(signo - SIGRTMIN));
    EXPECT_EQ(RoleOf(signo), SignalRole::kTerminate);
  }
}

TEST(SignalRolesTest, ASignalLeftIgnoredStaysIgnoredAndAnotherHandlerKeepsItsOwn) {
  struct Row {
    const char* name;
    SignalRole role;
    FoundDisposition found;
    bool takes_over;
  };
  using enum FoundDisposition;
  const Row rows[] = {
      {"terminate, default at start", SignalRole::kTerminate, kDefault, true},
      {"terminate, ignored at start (nohup)", SignalRole::kTerminate, kIgnored, false},
      {"terminate, a profiler's handler", SignalRole::kTerminate, kCaught, false},
      {"crash, default at start", SignalRole::kCrash, kDefault, true},
      {"crash, ignored at start", SignalRole::kCrash, kIgnored, false},
      {"crash, a sanitizer's handler", SignalRole::kCrash, kCaught, true},
      {"stop, ignored at start (no job control)", SignalRole::kStop, kIgnored, false},
      {"stop, default at start", SignalRole::kStop, kDefault, true},
      {"resize, ignored at start: ignored by default anyway", SignalRole::kResize, kIgnored, true},
      {"continue, ignored at start", SignalRole::kContinue, kIgnored, true},
      {"left alone", SignalRole::kLeave, kDefault, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TakesOver(row.role, row.found), row.takes_over);
  }
}

}  // namespace
}  // namespace host
