// Wires the program to the real terminal and turns every way the run can end into the process's
// ending: the terminal restored first, then the report on standard error, then the exit status
// (0 after F5, 255 after a fatal failure, 1 when the terminal went away) or the signal that
// asked the program to end. The command line is read before the terminal is touched: --help and
// --version answer on standard output, anything else is refused on standard error (status 2).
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
#include <string_view>

#include "app/program.h"
#include "host/terminal/keyboard_without_f11.h"
#include "host/terminal/terminal_host.h"
#include "runtime/runtime.h"

namespace {

// A terminal that reads nothing must not hold the ending: the report waits at most a second for
// room on standard error, and is dropped if none comes (nobody could read it there anyway).
bool StandardErrorTakesOutput() {
  pollfd error_output = {STDERR_FILENO, POLLOUT, 0};
  return poll(&error_output, 1, 1000) == 1 && (error_output.revents & POLLOUT) != 0;
}

// Both come from the build: the project's version, and where the installed page lives.
#ifndef BRUNOMEL_VERSION
#error "BRUNOMEL_VERSION must be defined by the build"
#endif
#ifndef BRUNOMEL_WEB_DIR
#error "BRUNOMEL_WEB_DIR must be defined by the build"
#endif

constexpr const char* kUsage =
    "Usage: brunomel [OPTION]\n"
    "Multiplication tables for children and beginners, on a PC-style 80x25 colour text\n"
    "screen drawn full screen in the terminal it is started from.\n"
    "\n"
    "Keys:\n"
    "  F1          the times tables 1 to 18 x 1 to 5\n"
    "  F3          the times tables 1 to 18 x 6 to 10\n"
    "  any letter  back from a table to the menu\n"
    "  F11         who made the program\n"
    "  F5          quit\n"
    "Shift, Ctrl and Alt do not change the function keys; where the terminal keeps F1 or F11\n"
    "for itself, Shift+F1 and Shift+F11 reach the program.\n"
    "\n"
    "Options:\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Standard input and output must be a terminal of at least 80 columns by 24 rows, named by\n"
    "TERM in the terminfo database; a UTF-8 locale draws the double-line boxes.\n"
    "\n"
    "The browser edition, the same program in one web page:\n"
    "  " BRUNOMEL_WEB_DIR "/index.html\n";

enum class CommandLine { kRun, kHelp, kVersion, kRefused };

// Reads the arguments the way GNU programs do: options in order until "--" (an unambiguous
// prefix of a long option stands for it), the first of --help and --version wins, and any other
// option or any operand is refused with one line and the usage hint on standard error.
CommandLine ReadCommandLine(int argc, char** argv) {
  static constexpr std::string_view kOptions[] = {"--help", "--version"};
  std::string refusal;  // of an option: ends the reading
  std::string extra;    // the first operand: refused once every option has been read
  bool options_end = false;
  for (int i = 1; i < argc && refusal.empty(); ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (options_end || arg.size() < 2 || arg[0] != '-') {
      if (extra.empty()) extra = "extra operand '" + std::string(arg) + "'";
    } else if (!arg.starts_with("--")) {
      refusal = "invalid option -- '" + std::string(arg.substr(1, 1)) + "'";
    } else {
      const std::string_view name = arg.substr(0, arg.find('='));
      std::string_view match;
      int matches = 0;
      for (const std::string_view option : kOptions) {
        if (option == name) {
          match = option;
          matches = 1;
          break;
        }
        if (name.size() > 2 && option.starts_with(name)) {
          match = option;
          ++matches;
        }
      }
      if (matches == 0) {
        refusal = "unrecognized option '" + std::string(arg) + "'";
      } else if (matches > 1) {
        refusal = "option '" + std::string(name) + "' is ambiguous";
      } else if (name.size() != arg.size()) {
        refusal = "option '" + std::string(match) + "' doesn't allow an argument";
      } else {
        return match == "--help" ? CommandLine::kHelp : CommandLine::kVersion;
      }
    }
  }
  if (refusal.empty()) refusal = extra;
  if (refusal.empty()) return CommandLine::kRun;
  std::fprintf(stderr, "brunomel: %s\nTry 'brunomel --help' for more information.\n",
               refusal.c_str());
  return CommandLine::kRefused;
}

// Writes an answer to standard output; a failed write (a closed pipe, a full disk) is an error.
int Answer(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "brunomel: write error\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  switch (ReadCommandLine(argc, argv)) {
    case CommandLine::kHelp:
      return Answer(kUsage);
    case CommandLine::kVersion:
      return Answer("brunomel " BRUNOMEL_VERSION "\n");
    case CommandLine::kRefused:
      return 2;
    case CommandLine::kRun:
      break;
  }
  // Only what the program reads of the locale: the character set (how the terminal's bytes and
  // the time format decode, whether box pieces can be drawn) and the time format. Loading every
  // category would cost a dozen file look-ups at each start.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_TIME, "");
  std::string error;
  std::unique_ptr<host::TerminalHost> terminal = host::TerminalHost::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "brunomel: %s\n", error.c_str());
    return 1;
  }

  int status = 0;
  int signal_number = 0;
  std::string report;
  try {
#ifdef BRUNOMEL_KEYBOARD_WITHOUT_F11
    host::KeyboardWithoutF11 keyboard(*terminal);
    runtime::Runtime rt(keyboard);
#else
    runtime::Runtime rt(*terminal);
#endif
    app::Program program(rt);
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
  if (signal_number != 0) {
    // Ends the process the way the signal would have (the status, and a core dump where its
    // default makes one), even if the parent left it blocked in the inherited signal mask.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    sigset_t only_it;
    sigemptyset(&only_it);
    sigaddset(&only_it, signal_number);
    sigprocmask(SIG_UNBLOCK, &only_it, nullptr);
    return 128 + signal_number;
  }
  return status;
}
