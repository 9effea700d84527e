// What the terminal host changes on the terminal, in one place: the termios of raw mode, the
// bytes that take the terminal (written at start and again after every stop), and the bytes
// that give it back (written at every ending: F5, a fatal report, a signal, a crash, a stop).
// A new change to the terminal goes here with its undo, and nowhere else. Pure: writing the
// bytes, and replaying the undo from a signal handler, is the signal path's (signal_path.h).
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "host/terminal/terminal_caps.h"

namespace host {

// What ends a frame cut short: CAN, which ends whatever sequence the cut left the terminal in
// (even one cut right after its ESC, which the ESC of a sequence after it would only begin
// again), then synchronized update off. The undo's first bytes, which the signal path leaves
// out when every frame was sent whole (each ends its own synchronized update).
inline constexpr std::string_view kEndCutFrame = "\x18\x1b[?2026l";

// The terminal's modes as the program runs: `found` with echo, line editing, signals from keys
// and flow control off, eight-bit characters, a read that waits for one byte.
termios RawMode(termios found);

// The window's title while the program runs.
inline constexpr std::string_view kWindowTitle = "brunomel";

// Alternate scroll (DEC private mode 1007): on the alternate screen the terminal turns the
// mouse wheel into Up and Down keys, which would end a table. Turned off while the program runs;
// the undo turns it back on, as most terminals that have it start, unless the terminal answers
// the question asked before it was turned off (kAskAlternateScroll) that it was off.
inline constexpr std::string_view kAskAlternateScroll = "\x1b[?1007$p";
inline constexpr std::string_view kAlternateScrollOn = "\x1b[?1007h";
inline constexpr std::string_view kAlternateScrollOff = "\x1b[?1007l";
inline constexpr int kAlternateScrollMode = 1007;

struct TerminalTakeover {
  std::string enter;  // written when the terminal is taken, in this order
  std::string redo;   // written when it is taken again without having been given back: the
                      // modes again, without saving what the first take saved
  std::string undo;   // written when it is given back, in this order; begins with kEndCutFrame
};

// What taking a terminal of `caps` writes, and what gives it back.
TerminalTakeover TakeoverFor(const TerminalCaps& caps);

}  // namespace host
