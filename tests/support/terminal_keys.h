// The bytes an xterm-compatible terminal (TERM=xterm-256color) sends for the keys the tests
// press, in one place, and a few forms of other terminal families.
#pragma once

#include <string_view>

namespace e2e::keys {

inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF11 = "\x1b[23~";
inline constexpr std::string_view kShiftF1 = "\x1b[1;2P";
inline constexpr std::string_view kCtrlF3 = "\x1b[13;5~";      // kitty, rxvt
inline constexpr std::string_view kCtrlF3Xterm = "\x1b[1;5R";  // xterm, tmux, alacritty
inline constexpr std::string_view kAltF1 = "\x1b[1;3P";
inline constexpr std::string_view kShiftF5 = "\x1b[15;2~";
inline constexpr std::string_view kCtrlF5 = "\x1b[15;5~";
inline constexpr std::string_view kAltF5 = "\x1b[15;3~";

// Keys the program does not trap.
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kF6 = "\x1b[17~";
inline constexpr std::string_view kF12 = "\x1b[24~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kLeftApplicationMode = "\x1bOD";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEscape = "\x1b";  // alone: read as Esc after a short pause
inline constexpr std::string_view kCtrlC = "\x03";   // raw mode: a key, not SIGINT
inline constexpr std::string_view kCtrlZ = "\x1a";   // raw mode: a key, not SIGTSTP

// A cursor position report for row 12, column 40, which the program never asked for: no key.
inline constexpr std::string_view kCursorReport = "\x1b[12;40R";
// VT220's Help key: Shift+F3 of the Linux console with Debian's keymap, Shift+F7 of macOS
// Terminal, Shift+F5 of rxvt; a key whose meaning is not sure and so an ordinary key.
inline constexpr std::string_view kHelp = "\x1b[28~";
// A media key (Play) in kitty's CSI u form: a key the PC does not have.
inline constexpr std::string_view kPlayKitty = "\x1b[57428u";

// Other terminal families.
inline constexpr std::string_view kF1Rxvt = "\x1b[11~";
inline constexpr std::string_view kF3LinuxConsole = "\x1b[[C";

}  // namespace e2e::keys
