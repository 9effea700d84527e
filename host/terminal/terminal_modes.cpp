#include "host/terminal/terminal_modes.h"

namespace host {

termios RawMode(termios mode) {
  // Input: CR stays CR (Enter arrives as 13), no XON/XOFF flow control (Ctrl+S and Ctrl+Q are
  // keys), a break is not SIGINT, no parity check, the eighth bit is kept.
  mode.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | BRKINT | INPCK | ISTRIP);
  // Output processing (OPOST) stays as found: only escape sequences and text are written.
  // Control: eight-bit characters.
  mode.c_cflag |= CS8;
  // Local: no echo, no line editing, Ctrl+C, Ctrl+Z and Ctrl+\ are keys rather than signals,
  // Ctrl+V and Ctrl+O are keys rather than line-discipline commands.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  // read() waits for one byte; it is only called after poll() reported input, so a 0 from it
  // means end of file, never "nothing yet".
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

TerminalTakeover TakeoverFor(const TerminalCaps& caps) {
  TerminalTakeover takeover;
  // Taking: the alternate screen (saving the cursor) where there is one, cursor hidden,
  // autowrap off, the keypad in numeric mode (DECKPNM): a keypad left in application mode
  // sends bytes that other terminals send for F1..F4 (the Linux console's and PuTTY's * is
  // SS3 R). Numeric is also how the program leaves it, the mode shells run programs in, so it
  // has no undo.
  if (caps.alternate_screen) takeover.enter += "\x1b[?1049h";
  takeover.enter += "\x1b[?25l";  // cursor hidden
  takeover.enter += "\x1b[?7l";   // autowrap off
  takeover.enter += "\x1b>";      // keypad numeric
  // Where the terminal has a window of its own: the mouse wheel does nothing (alternate scroll
  // off, asked first how it was; no mouse reporting, so selecting with the mouse still works),
  // and the window's title says what runs, the title found saved on the terminal's title stack
  // (XTWINOPS 22 and 23, window title only) where it has one. The Linux console has neither and
  // would print the bytes of both.
  std::string save;
  std::string modes;
  if (caps.window_modes) {
    save += kAskAlternateScroll;
    save += "\x1b[22;2t";
    modes += kAlternateScrollOff;
    modes += "\x1b]2;";
    modes += kWindowTitle;
    modes += "\x07";
  }
  takeover.redo = takeover.enter + modes;
  takeover.enter += save + modes;

  // Giving back: the end of a frame cut short (should one have been), autowrap on,
  // cursor shown, colours reset, a clear in those default colours with the cursor at the top
  // left, then the main screen and its cursor. The clear is what a terminal without an
  // alternate screen is left with, and one that ignores the switch (GNU screen with its default
  // altscreen off, the Linux console): nothing of the program's screen or colours.
  takeover.undo += kEndCutFrame;
  if (caps.window_modes) {
    takeover.undo += "\x1b[23;2t";  // the title saved at the take
    takeover.undo += kAlternateScrollOn;
  }
  takeover.undo += "\x1b[?7h";   // autowrap on
  takeover.undo += "\x1b[?25h";  // cursor shown
  takeover.undo +=
      "\x1b[0m";  // the program's colours reset before the clear: it takes the defaults
  takeover.undo += "\x1b[H\x1b[2J";
  if (caps.alternate_screen) takeover.undo += "\x1b[?1049l";
  return takeover;
}

}  // namespace host
