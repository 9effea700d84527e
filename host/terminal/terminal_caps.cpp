#include "host/terminal/terminal_caps.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace host {
namespace {

struct NamePrefix {
  std::string_view prefix;
  TerminalFamily family;
};

// Columns: how TERM begins, the family. The first match wins, so the longer names come first.
constexpr auto kFamilyNames = std::to_array<NamePrefix>({
    // kitty names itself xterm-kitty: before xterm.
    {"xterm-kitty", TerminalFamily::kKitty},
    {"kitty", TerminalFamily::kKitty},
    {"linux", TerminalFamily::kLinux},
    {"screen", TerminalFamily::kScreen},
    {"tmux", TerminalFamily::kTmux},
    {"rxvt", TerminalFamily::kRxvt},
    {"urxvt", TerminalFamily::kRxvt},
    {"putty", TerminalFamily::kPutty},
    // xterm and the emulators that follow it.
    {"xterm", TerminalFamily::kXterm},
    {"vte", TerminalFamily::kXterm},
    {"gnome", TerminalFamily::kXterm},
    {"konsole", TerminalFamily::kXterm},
    {"alacritty", TerminalFamily::kXterm},
    {"foot", TerminalFamily::kXterm},
    {"wezterm", TerminalFamily::kXterm},
    {"iterm", TerminalFamily::kXterm},
    {"iTerm", TerminalFamily::kXterm},
    {"nsterm", TerminalFamily::kXterm},
    {"mintty", TerminalFamily::kXterm},
    {"ms-terminal", TerminalFamily::kXterm},
    {"contour", TerminalFamily::kXterm},
    {"st-", TerminalFamily::kXterm},
});

// Names of xterm's kin that do not know synchronized update: st reports every frame's markers
// as an unknown mode.
constexpr auto kWithoutSync = std::to_array<std::string_view>({"st-"});

// Names that are known to leave the cursor where it is, whatever the terminfo database says
// (setupterm reports the generic ones as having no entry).
constexpr auto kCannotAddress =
    std::to_array<std::string_view>({"dumb", "unknown", "hardcopy", "dialup", "network"});

// `text` with every byte outside printable ASCII, and the backslash, written as \xHH (a backslash
// as \\): safe to show on the terminal, whatever TERM holds.
std::string Printable(std::string_view text) {
  std::string shown;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      shown += ch;
    } else {
      constexpr std::string_view kHex = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    }
  }
  return shown;
}

// For a name that tells nothing, the entry's F1 string: the family whose keys it matches.
TerminalFamily FamilyFromKeys(const TerminfoFacts& terminfo) {
  for (const auto& [name, bytes] : terminfo.function_keys) {
    if (name != "kf1") continue;
    if (bytes == "\x1bOP") return TerminalFamily::kXterm;
    if (bytes == "\x1b[[A") return TerminalFamily::kLinux;
    if (bytes == "\x1b[11~") return TerminalFamily::kRxvt;
  }
  return TerminalFamily::kUnknown;
}

struct Defaults {
  int colors;
  bool back_color_erase;
  bool alternate_screen;
};

// What a terminal of each family offers when its TERM has no entry here.
Defaults DefaultsFor(TerminalFamily family) {
  switch (family) {
    case TerminalFamily::kLinux:
      return {8, true, false};
    case TerminalFamily::kScreen:
      return {8, false, true};
    case TerminalFamily::kTmux:
      return {256, false, true};
    case TerminalFamily::kXterm:
    case TerminalFamily::kKitty:
    case TerminalFamily::kRxvt:
    case TerminalFamily::kPutty:
      return {256, true, true};
    case TerminalFamily::kUnknown:
      break;
  }
  return {8, false, true};
}

bool SaysTrueColor(const std::optional<std::string>& colorterm) {
  return colorterm && (*colorterm == "truecolor" || *colorterm == "24bit");
}

// Each decision below is a switch over every family, without a default: a new family does not
// compile until each one has been decided for it.

// 24-bit only where it can be trusted: the entry says so, or COLORTERM in a terminal that sets it
// itself. Under tmux and GNU screen a COLORTERM is the one of the terminal that started the
// server, inherited, and says nothing of the terminal outside now; the Linux console
// approximates 24-bit colours with its own sixteen. Otherwise the 256-colour palette where the
// entry (or the family's defaults) has it, which comes much closer to the VGA colours than the
// terminal's theme of sixteen.
ColorMode DecideColors(TerminalFamily family, bool named, int colors, const TerminalFacts& facts) {
  const bool direct = facts.terminfo.direct_color || colors >= (1 << 24);
  const ColorMode indexed = colors >= 256 ? ColorMode::kPalette256 : ColorMode::kSixteen;
  // The terminal's own word, where it runs the program itself.
  const EmulatorColors emulator =
      named && !facts.multiplexed ? facts.emulator : EmulatorColors::kUnsaid;
  switch (family) {
    case TerminalFamily::kLinux:
      return ColorMode::kSixteen;
    case TerminalFamily::kXterm:
    case TerminalFamily::kKitty:
      if (direct || (named && SaysTrueColor(facts.colorterm)) ||
          emulator == EmulatorColors::kTrueColor) {
        return ColorMode::kTrueColor;
      }
      return emulator == EmulatorColors::kPalette256 ? ColorMode::kPalette256 : indexed;
    case TerminalFamily::kScreen:  // screen 4 drops 24-bit colours whatever its entry says
      return indexed;
    case TerminalFamily::kTmux:
    case TerminalFamily::kRxvt:
    case TerminalFamily::kPutty:
    case TerminalFamily::kUnknown:
      break;
  }
  return direct ? ColorMode::kTrueColor : indexed;
}

BrightInk DecideBright(TerminalFamily family, bool named, int colors) {
  switch (family) {
    case TerminalFamily::kLinux:
      return BrightInk::kBold;
    case TerminalFamily::kXterm:
    case TerminalFamily::kRxvt:
    case TerminalFamily::kScreen:
    case TerminalFamily::kTmux:
    case TerminalFamily::kKitty:
    case TerminalFamily::kPutty:
      return colors >= 16 || named ? BrightInk::kAixterm : BrightInk::kBold;
    case TerminalFamily::kUnknown:
      break;
  }
  return colors >= 16 ? BrightInk::kAixterm : BrightInk::kBold;
}

bool DecideSync(TerminalFamily family, const std::string& term, bool named,
                const TerminfoFacts& terminfo) {
  if (terminfo.found && terminfo.sync_update) return true;
  switch (family) {
    case TerminalFamily::kXterm:
      return named && std::ranges::none_of(kWithoutSync, [&](std::string_view prefix) {
               return term.starts_with(prefix);
             });
    case TerminalFamily::kKitty:
    case TerminalFamily::kTmux:
      return named;
    case TerminalFamily::kLinux:
    case TerminalFamily::kRxvt:
    case TerminalFamily::kScreen:
    case TerminalFamily::kPutty:
    case TerminalFamily::kUnknown:
      break;
  }
  return false;
}

}  // namespace

EmulatorColors EmulatorColorsOf(const std::optional<std::string>& xterm_version,
                                const std::optional<std::string>& vte_version,
                                const std::optional<std::string>& konsole_version,
                                const std::optional<std::string>& kitty_window_id) {
  constexpr int kVteWithTrueColor = 3600;  // VTE 0.36
  const auto set = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  if (set(xterm_version)) return EmulatorColors::kPalette256;
  int vte = 0;
  if (set(vte_version)) {
    for (const char c : *vte_version) {
      if (c < '0' || c > '9' || vte > kVteWithTrueColor) break;
      vte = vte * 10 + (c - '0');
    }
  }
  if (set(konsole_version) || set(kitty_window_id) || vte >= kVteWithTrueColor) {
    return EmulatorColors::kTrueColor;
  }
  return set(vte_version) ? EmulatorColors::kPalette256 : EmulatorColors::kUnsaid;
}

TerminalFamily FamilyFromName(const std::string& term) {
  for (const NamePrefix& name : kFamilyNames) {
    if (std::string_view(term).starts_with(name.prefix)) return name.family;
  }
  return TerminalFamily::kUnknown;
}

CapsDecision DecideTerminalCaps(const TerminalFacts& facts) {
  if (!facts.term) return {std::nullopt, "TERM is not set; set it to the terminal's type"};
  const std::string& term = *facts.term;
  if (term.empty()) return {std::nullopt, "TERM is empty; set it to the terminal's type"};
  const TerminfoFacts& terminfo = facts.terminfo;
  bool cannot_address = terminfo.found && (terminfo.hard_copy || !terminfo.cursor_addressing);
  for (std::string_view name : kCannotAddress) cannot_address = cannot_address || term == name;
  if (cannot_address) {
    return {std::nullopt, "the terminal type '" + Printable(term) +
                              "' cannot move the cursor; a full-screen terminal is needed"};
  }
  if (terminfo.found && !terminfo.ansi) {
    return {std::nullopt, "the terminal type '" + Printable(term) +
                              "' does not take ANSI escape sequences; an ANSI terminal is needed"};
  }

  TerminalCaps caps;
  caps.family = FamilyFromName(term);
  const bool named = caps.family != TerminalFamily::kUnknown;
  if (!named && terminfo.found) caps.family = FamilyFromKeys(terminfo);
  const Defaults defaults = DefaultsFor(caps.family);
  const int colors = terminfo.found ? terminfo.colors : defaults.colors;
  caps.render.colors = DecideColors(caps.family, named, colors, facts);
  caps.render.bright = DecideBright(caps.family, named, colors);
  const bool erase_in_color =
      terminfo.found ? terminfo.back_color_erase : defaults.back_color_erase;
  caps.render.erase = erase_in_color ? Erase::kInColor : Erase::kWriteBlanks;
  caps.render.sync =
      DecideSync(caps.family, term, named, terminfo) ? SyncUpdate::kOn : SyncUpdate::kOff;
  caps.alternate_screen = terminfo.found ? terminfo.alternate_screen : defaults.alternate_screen;
  caps.window_modes = caps.family != TerminalFamily::kLinux;
  caps.keys.family = caps.family;
  if (terminfo.found) caps.keys.terminfo_keys = terminfo.function_keys;
  return {std::move(caps), ""};
}

}  // namespace host
