// The families of terminals whose key bytes and colour rules differ. The terminal host decides
// the family from TERM (and its terminfo entry); the key decoder and the renderer read it.
// This enum is the one list of the families. A new family: add it here, and the compiler asks
// for its decision at every switch on the family; its keys' rows go in Families() of
// tests/unit/terminal_keys_test.cpp.
#pragma once

namespace host {

enum class TerminalFamily {
  kXterm,    // xterm and its kin: VTE (GNOME Terminal), Konsole, iTerm2, macOS Terminal, foot...
  kLinux,    // the Linux virtual console
  kRxvt,     // rxvt and urxvt
  kScreen,   // GNU screen
  kTmux,     // tmux
  kKitty,    // kitty
  kPutty,    // PuTTY
  kUnknown,  // a TERM with no entry and no known family: the built-in defaults
};

}  // namespace host
