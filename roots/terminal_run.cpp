#include "roots/terminal_run.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "app/program.h"
#include "host/terminal/terminal_host.h"
#include "runtime/runtime.h"

namespace roots {
namespace {

// A terminal that reads nothing must not hold the ending: the report waits at most a second for
// room on standard error, and is dropped if none comes (nobody could read it there anyway).
bool StandardErrorTakesOutput() {
  pollfd error_output = {STDERR_FILENO, POLLOUT, 0};
  return poll(&error_output, 1, 1000) == 1 && (error_output.revents & POLLOUT) != 0;
}

// Ends the process the way the signal would have (the status, and a core dump where its default
// makes one), even if the parent left it blocked in the inherited signal mask. The C library
// refuses both calls for its own signals (32 and 33): kill sends those.
int EndBySignal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  if (std::raise(signal_number) != 0) kill(getpid(), signal_number);
  sigset_t only_it;
  sigemptyset(&only_it);
  sigaddset(&only_it, signal_number);
  sigprocmask(SIG_UNBLOCK, &only_it, nullptr);
  return 128 + signal_number;
}

}  // namespace

int RunOnTerminal(const StandIn& stand_in) {
  // Only what the program reads of the locale: the character set (how the terminal's bytes and
  // the time format decode, whether box pieces can be drawn) and the time format. Loading every
  // category would cost a dozen file look-ups at each start.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_TIME, "");
  std::string error;
  std::unique_ptr<host::TerminalHost> terminal;
  try {
    terminal = host::TerminalHost::Open(error);
  } catch (const host::SignalReceived& received) {  // while waiting for the foreground
    return EndBySignal(received.signo);
  }
  if (!terminal) {
    std::fprintf(stderr, "brunomel: %s\n", error.c_str());
    return 1;
  }

  int status = 0;
  int signal_number = 0;
  std::string report;
  try {
    const std::unique_ptr<host::Host> double_host = stand_in ? stand_in(*terminal) : nullptr;
    runtime::Runtime rt(double_host ? *double_host : *terminal);
    app::Program program(rt, app::Options{});
    const runtime::ProgramEnd ending = program.Run();
    status = ending.status;
    report = ending.report;
  } catch (const host::SignalReceived& received) {
    signal_number = received.signo;
  } catch (const host::TerminalGone&) {
    status = 1;
  } catch (const std::bad_alloc&) {
    status = 255;
    report = "brunomel: out of memory";
  } catch (const std::exception& unexpected) {
    status = 255;
    report = std::string("brunomel: internal error: ") + unexpected.what();
  } catch (...) {
    status = 255;
    report = "brunomel: internal error";
  }

  terminal->Restore();
  terminal.reset();
  if (!report.empty() && StandardErrorTakesOutput()) std::fprintf(stderr, "%s\n", report.c_str());
  if (signal_number != 0) return EndBySignal(signal_number);
  return status;
}

}  // namespace roots
