// What the program may rely on in the terminal it runs in: its family, colours, how it erases,
// whether it has an alternate screen and synchronized update, and the key strings it names.
// Decided by one pure function from TERM, COLORTERM and the facts of TERM's terminfo entry;
// reading those facts (the environment, the terminfo database) is ReadTerminalFacts' job.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/terminal/renderer.h"
#include "host/terminal/terminal_family.h"

namespace host {

// What TERM's terminfo entry says, as far as the program cares.
struct TerminfoFacts {
  bool found = false;              // TERM has an entry; everything below is meaningless without
  int colors = -1;                 // colors#, -1 when the entry has none
  bool back_color_erase = false;   // bce: erasing fills with the current background colour
  bool hard_copy = false;          // hc: a printing terminal
  bool cursor_addressing = false;  // cup is present
  bool ansi = false;               // cup is ANSI's CSI row;column H (not vt52's or adm3a's)
  bool alternate_screen = false;   // smcup is present
  bool direct_color = false;       // the RGB or Tc extension: 24-bit colour
  bool sync_update = false;        // the Sync extension: synchronized update is understood
  // {capability name, bytes} of every function key the entry names, kf1..kf63, then of the
  // keypad keys it names (kpNUM, kpDIV, kpMUL, kpSUB, kpADD, kpDOT, kpCMA, kpZRO).
  std::vector<std::pair<std::string, std::string>> function_keys;
};

// Who the terminal says it is, by a variable it sets for what runs in it: XTERM_VERSION
// (xterm), VTE_VERSION (GNOME Terminal and the other VTE terminals; from VTE 0.36, 3600, they
// show 24-bit colour), KONSOLE_VERSION, KITTY_WINDOW_ID. What each shows: at least 256 colours,
// 24-bit colour for all but xterm.
enum class EmulatorColors { kUnsaid, kPalette256, kTrueColor };

// Everything the decision reads; nullopt for an unset variable.
struct TerminalFacts {
  std::optional<std::string> term;
  std::optional<std::string> colorterm;
  TerminfoFacts terminfo;
  // The colours the terminal's own variables promise; the least of them where several are set
  // (a terminal started from another inherits the other's).
  EmulatorColors emulator = EmulatorColors::kUnsaid;
  bool multiplexed = false;  // TMUX or STY is set: tmux or GNU screen runs between
};

struct TerminalCaps {
  TerminalFamily family = TerminalFamily::kUnknown;
  RenderTraits render;
  bool alternate_screen = true;
  // The modes of a terminal in a window: the window's title and the wheel's alternate scroll.
  bool window_modes = true;
  KeyDecoderConfig keys;
};

// The caps, or why the terminal cannot be used.
struct CapsDecision {
  std::optional<TerminalCaps> caps;
  std::string unusable;  // one line, lower case; empty when caps is set
};

// TERM unset or empty, a terminal that cannot address the cursor (dumb, a printing terminal), or
// one that addresses it in another language than ANSI's (vt52, adm3a): unusable. The reason
// names TERM with its non-printing bytes escaped, so TERM cannot send the terminal a sequence. A
// TERM without an entry gets the built-in defaults of its family (from its name), or of an ANSI
// terminal of unknown family: 16 colours written with bold, no erase in colour, an alternate
// screen, no synchronized update.
// - 24-bit colour only when the entry says so (RGB, Tc, or 2^24 colours), or COLORTERM says
//   "truecolor" or "24bit" in a terminal named as xterm's kin or kitty (never under tmux or GNU
//   screen, where COLORTERM is inherited); never under GNU screen or on the Linux console.
//   Otherwise the 256-colour palette's nearest entries where the entry has 256 colours or more
//   (not on the Linux console); sixteen colours below that. Where the entry names fewer, a
//   terminal named as xterm's kin or kitty that says who it is (`emulator`) gets what it shows,
//   never under a multiplexer, which passes those variables on from the terminal it started in.
// - Window modes (title, alternate scroll) everywhere but on the Linux console.
// - Bright foregrounds with SGR 90-97 in the families that understand them (by name) or an entry
//   of 16 colours or more; otherwise bold with SGR 30-37, always on the Linux console.
// - Synchronized update where the entry names Sync, or in xterm's kin (but st), kitty and tmux
//   by name.
CapsDecision DecideTerminalCaps(const TerminalFacts& facts);

// The family a TERM name belongs to, kUnknown when the name tells nothing.
TerminalFamily FamilyFromName(const std::string& term);

// The entry of `term` in the terminfo database (ncurses' terminfo library, which also honours
// TERMINFO and TERMINFO_DIRS); found false when there is none. Writes nothing.
TerminfoFacts ReadTerminfoEntry(const std::string& term);
// What the terminal's own variables promise (nullopt: unset).
EmulatorColors EmulatorColorsOf(const std::optional<std::string>& xterm_version,
                                const std::optional<std::string>& vte_version,
                                const std::optional<std::string>& konsole_version,
                                const std::optional<std::string>& kitty_window_id);
// Reads TERM, COLORTERM, TERM's entry, the terminal's own variables, TMUX and STY.
TerminalFacts ReadTerminalFacts();

}  // namespace host
