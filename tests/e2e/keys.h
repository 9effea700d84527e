// The bytes an xterm-compatible terminal (TERM=xterm-256color) sends for the keys the tests
// press, in one place.
#pragma once

#include <string_view>

namespace e2e::keys {

inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF11 = "\x1b[23~";
inline constexpr std::string_view kShiftF1 = "\x1b[1;2P";
inline constexpr std::string_view kCtrlF3 = "\x1b[1;5R";
inline constexpr std::string_view kAltF1 = "\x1b[1;3P";
inline constexpr std::string_view kShiftF5 = "\x1b[15;2~";
inline constexpr std::string_view kCtrlF5 = "\x1b[15;5~";
inline constexpr std::string_view kAltF5 = "\x1b[15;3~";

}  // namespace e2e::keys
