// The PC's own vocabulary, which every layer names: the 80 x 25 text screen's cells and colours,
// the keyboard's scan codes, modifiers and key-downs, and the clock's reading and country
// settings. Plain values and constants only: no behaviour of a layer, no seam, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// ---------------------------------------------------------------------------------------------
// The text screen
// ---------------------------------------------------------------------------------------------

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One character cell of the PC text screen: a code page 437 character and its attribute
// (foreground bits 0-3, background bits 4-6, blink bit 7).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The whole screen, row-major: index (row - 1) * 80 + (column - 1).
using Cells = std::array<Cell, size_t{kRows} * size_t{kColumns}>;

// The PC's sixteen colours by number, as SetColor takes them and an attribute holds them.
namespace color {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
}  // namespace color

// The exact VGA text palette, 0xRRGGBB, by PC colour number 0-15.
inline constexpr std::array<uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ---------------------------------------------------------------------------------------------
// The keyboard
// ---------------------------------------------------------------------------------------------

enum Modifier : uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

// Scan codes (PC set 1 make codes) that the program, the hosts and the decoders name.
namespace scan {
inline constexpr uint8_t kEscape = 0x01;
inline constexpr uint8_t kEquals = 0x0D;  // the '=' key of the main block
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kLeftCtrl = 0x1D;
inline constexpr uint8_t kA = 0x1E;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kComma = 0x33;
inline constexpr uint8_t kKeypadSlash = 0x35;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kKeypadStar = 0x37;
inline constexpr uint8_t kLeftAlt = 0x38;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr uint8_t kF2 = 0x3C;
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF4 = 0x3E;
inline constexpr uint8_t kF5 = 0x3F;
inline constexpr uint8_t kF6 = 0x40;
inline constexpr uint8_t kF7 = 0x41;
inline constexpr uint8_t kF8 = 0x42;
inline constexpr uint8_t kF9 = 0x43;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kNumLock = 0x45;
inline constexpr uint8_t kScrollLock = 0x46;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPageUp = 0x49;
inline constexpr uint8_t kKeypadMinus = 0x4A;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kKeypad5 = 0x4C;  // the keypad's middle key ("begin")
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kKeypadPlus = 0x4E;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPageDown = 0x51;
inline constexpr uint8_t kInsert = 0x52;
inline constexpr uint8_t kDelete = 0x53;
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;
inline constexpr uint8_t kUnnamedKey = 0x5A;  // no PC key has this make code
inline constexpr uint8_t kLeftMeta = 0x5B;    // the Windows keys (Command on a Mac keyboard)
inline constexpr uint8_t kRightMeta = 0x5C;
inline constexpr uint8_t kF13 = 0x64;  // F13..F23 are 0x64..0x6E
inline constexpr uint8_t kF24 = 0x76;
}  // namespace scan

// One key going down. A key with a character has `ch` set (Enter 13, Esc 27, Ctrl+C 3, 'a' 97);
// keys without one (function, cursor and editing keys, Alt combinations) have ch 0 and a scan code.
// A modifier key alone (Shift, Ctrl, Alt, Meta) has ch 0, its own scan code and no other meaning.
struct KeyDown {
  uint8_t scan = 0;
  uint8_t ch = 0;
  uint8_t mods = 0;
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

// The pause key and Ctrl+Break as a host hands them over. The PC keyboard sends the Pause key as
// Ctrl followed by NumLock's make code, and Ctrl+Pause as Ctrl with ScrollLock's (Break's) make
// code, so Pause and Ctrl+NumLock are one key-down, and Ctrl+Pause and Ctrl+ScrollLock another.
inline constexpr KeyDown kPauseKey{scan::kNumLock, 0, kCtrl};
inline constexpr KeyDown kCtrlBreak{scan::kScrollLock, 0, kCtrl};
inline bool IsPauseKey(const KeyDown& key) {
  return key.scan == scan::kNumLock && key.ch == 0 && (key.mods & kCtrl) != 0;
}
inline bool IsCtrlBreak(const KeyDown& key) {
  return key.scan == scan::kScrollLock && key.ch == 0 && (key.mods & kCtrl) != 0;
}

// ---------------------------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------------------------

// Local wall-clock time as the system reports it.
struct WallTime {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

enum class ClockConvention { kNone, kTwelveHour, kTwentyFourHour };

// The country settings that shape the clock text.
struct ClockSettings {
  std::string separator = ":";
  ClockConvention convention = ClockConvention::kNone;
};

}  // namespace pc
