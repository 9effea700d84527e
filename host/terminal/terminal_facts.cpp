// ReadTerminalFacts: the environment and ncurses' terminfo library. term.h defines macros named
// after every capability (columns, lines, bell...), so it comes last and this file holds nothing
// else.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/terminal/terminal_caps.h"

#include <term.h>  // NOLINT(llvm-include-order): its macros must not reach the headers above
// Two of its macros are also names of TerminfoFacts' fields.
#undef back_color_erase
#undef hard_copy

namespace host {
namespace {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// tigetstr answers null for an absent capability and (char*)-1 for a name that is not a string.
const char* StringCap(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || reinterpret_cast<intptr_t>(value) == -1 ? nullptr : value;
}

bool FlagCap(const char* name) {
  return tigetflag(name) > 0;
}

// RGB is a flag in most entries, a number or a string in a few.
bool HasExtension(const char* name) {
  return FlagCap(name) || tigetnum(name) > 0 || StringCap(name) != nullptr;
}

}  // namespace

TerminfoFacts ReadTerminfoEntry(const std::string& term) {
  TerminfoFacts facts;
  int status = 0;
  // The output descriptor only lets setupterm look at the window size; it writes nothing.
  const int result = setupterm(term.c_str(), STDOUT_FILENO, &status);
  facts.found = status == 1;
  if (result != 0) {
    facts.hard_copy = facts.found;  // the one entry that setupterm finds and refuses
    // A refused entry is left loaded; an earlier one never is (it is freed below).
    if (cur_term != nullptr) del_curterm(cur_term);
    return facts;
  }
  facts.colors = tigetnum("colors");
  facts.back_color_erase = FlagCap("bce");
  facts.hard_copy = FlagCap("hc");
  const char* cup = StringCap("cup");
  facts.cursor_addressing = cup != nullptr;
  // ESC [ or the eight-bit CSI: the form of every sequence the program writes.
  facts.ansi = cup != nullptr && ((cup[0] == '\x1b' && cup[1] == '[') || cup[0] == '\x9b');
  facts.alternate_screen = StringCap("smcup") != nullptr;
  facts.direct_color = HasExtension("RGB") || FlagCap("Tc");
  facts.sync_update = StringCap("Sync") != nullptr;
  for (int n = 1; n <= 63; ++n) {
    const std::string name = "kf" + std::to_string(n);
    if (const char* bytes = StringCap(name.c_str()); bytes != nullptr && *bytes != '\0') {
      facts.function_keys.emplace_back(name, bytes);
    }
  }
  // The keypad's strings, in ncurses' extended names (PuTTY's entries: kpMUL=\EOR).
  for (const char* name :
       {"kpNUM", "kpDIV", "kpMUL", "kpSUB", "kpADD", "kpDOT", "kpCMA", "kpZRO"}) {
    if (const char* bytes = StringCap(name); bytes != nullptr && *bytes != '\0') {
      facts.function_keys.emplace_back(name, bytes);
    }
  }
  del_curterm(cur_term);
  return facts;
}

TerminalFacts ReadTerminalFacts() {
  TerminalFacts facts;
  facts.term = Environment("TERM");
  facts.colorterm = Environment("COLORTERM");
  if (facts.term && !facts.term->empty()) facts.terminfo = ReadTerminfoEntry(*facts.term);
  facts.emulator = EmulatorColorsOf(Environment("XTERM_VERSION"), Environment("VTE_VERSION"),
                                    Environment("KONSOLE_VERSION"), Environment("KITTY_WINDOW_ID"));
  facts.multiplexed = Environment("TMUX").has_value() || Environment("STY").has_value();
  return facts;
}

}  // namespace host
