// The brunomel binary: reads the command line first, the way GNU programs do (--help and
// --version answer on standard output, anything else is refused on standard error with status
// 2, and none of them touches the terminal), then runs the program on the terminal it is
// started in.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "identity/identity.h"
#include "roots/terminal_run.h"

namespace {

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
    "\n";

constexpr const char* kWebPage = BRUNOMEL_WEB_DIR "/index.html";

// The usage, naming the browser edition's page where it is installed, and otherwise how to
// make it.
std::string Usage() {
  std::string usage = kUsage;
  std::error_code error;
  if (std::filesystem::is_regular_file(kWebPage, error)) {
    usage += "The browser edition, the same program in one web page:\n  ";
    usage += kWebPage;
    usage += "\n";
  } else {
    usage +=
        "The browser edition, the same program in one web page, is not installed here: in the\n"
        "source tree, make web builds it and make install-web installs it.\n";
  }
  return usage;
}

// The version, the copyright and licence, and the identity's author, contact and homepage where
// it has them, as GNU programs tell them.
std::string Version() {
  std::string version = std::string("brunomel ") + BRUNOMEL_VERSION + "\n";
  version += std::string("Copyright (C) ") + identity::kCopyrightYears + " " +
             identity::kCopyrightHolder + "\n";
  version += std::string("License ") + identity::kLicence + " (Expat).\n";
  version += "This is free software: you are free to change and redistribute it.\n";
  version += "There is NO WARRANTY, to the extent permitted by law.\n";
  std::string more;
  if (*identity::kAuthor != '\0') more += std::string("Written by ") + identity::kAuthor + ".\n";
  if (*identity::kContact != '\0') {
    more += std::string("Report faults to: ") + identity::kContact + "\n";
  }
  if (*identity::kHomepage != '\0') {
    more += std::string("Home page: <") + identity::kHomepage + ">\n";
  }
  if (!more.empty()) version += "\n" + more;
  return version;
}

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
int Answer(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "brunomel: write error\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  switch (ReadCommandLine(argc, argv)) {
    case CommandLine::kHelp:
      return Answer(Usage());
    case CommandLine::kVersion:
      return Answer(Version());
    case CommandLine::kRefused:
      return 2;
    case CommandLine::kRun:
      break;
  }
  return roots::RunOnTerminal();
}
