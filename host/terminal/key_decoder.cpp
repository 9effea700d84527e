// Reads terminal input as scanners that each answer complete, partial or not mine for the bytes at
// the front, and constexpr tables, one block per terminal family, that name the keys. Strings
// and overlong sequences are skipped with a count rather than held.
#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>

#include "host/cp437.h"

namespace host {
namespace {

// The decoder speaks the PC's keyboard vocabulary throughout.
using pc::kAlt;
using pc::kCtrl;
using pc::KeyDown;
using pc::kShift;
namespace scan = pc::scan;
using scan::kKeypad5;
using scan::kKeypadMinus;
using scan::kKeypadPlus;
using scan::kKeypadSlash;
using scan::kKeypadStar;
using scan::kRightShift;

constexpr char kEsc = '\x1b';
constexpr uint8_t kUnknownChar = '?';
constexpr uint8_t kNoKeyDown = 0;  // a scan column of 0: the key puts nothing in the key buffer

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

// One key that a sequence names. `id` tells the sequences of one table apart (a final byte, or
// the number before '~', or a kitty key code); `mods` are modifiers folded into the sequence.
struct KeyRow {
  int id;
  uint8_t scan;
  uint8_t ch;
  uint8_t mods;
};

// CSI [1;m] <final>.
// Columns: final byte, scan code, character, modifiers the sequence implies.
constexpr KeyRow kCsiLetterKeys[] = {
    // xterm, VTE, tmux, screen, kitty, Linux console: cursor keys (normal cursor mode).
    {'A', scan::kUp, 0, 0},
    {'B', scan::kDown, 0, 0},
    {'C', scan::kRight, 0, 0},
    {'D', scan::kLeft, 0, 0},
    {'H', scan::kHome, 0, 0},
    {'F', scan::kEnd, 0, 0},
    {'E', kKeypad5, 0, 0},
    {'Z', scan::kTab, 0, kShift},  // back tab
    // xterm, VTE, kitty, tmux, st, PuTTY: F1..F4 with modifiers as CSI 1;m P..S; kitty's
    // keyboard protocol also without parameters (see Dialect: other families send those bytes
    // for other keys). CSI 1;m R is read as F3 only where no cursor report can be meant.
    {'P', scan::kF1, 0, 0},
    {'Q', scan::kF2, 0, 0},
    {'R', scan::kF3, 0, 0},
    {'S', scan::kF4, 0, 0},
    // Linux console: keypad 5.
    {'G', kKeypad5, 0, 0},
    // rxvt/urxvt: Shift+cursor keys.
    {'a', scan::kUp, 0, kShift},
    {'b', scan::kDown, 0, kShift},
    {'c', scan::kRight, 0, kShift},
    {'d', scan::kLeft, 0, kShift},
};

// PuTTY's SCO keyboard (see KeyDecoderConfig::family; Alt+[ and a letter typed elsewhere
// must not be read so): CSI <final> without parameters, F1..F12 on M..X, with Shift on Y..j,
// with Ctrl on k..v, with Ctrl+Shift on w..{. Only the finals that mean nothing more common
// are here: M (X10 mouse), O (focus out), P..S, Z, a..d (the keys above) and [ (the Linux
// console's F-keys) are left to TERM's terminfo entry (putty-sco names them).
// Columns: final byte, scan code, character, modifiers the sequence implies.
constexpr KeyRow kScoKeys[] = {
    {'N', scan::kF2, 0, 0},
    {'T', scan::kF8, 0, 0},
    {'U', scan::kF9, 0, 0},
    {'V', scan::kF10, 0, 0},
    {'W', scan::kF11, 0, 0},
    {'X', scan::kF12, 0, 0},
    {'Y', scan::kF1, 0, kShift},
    {'e', scan::kF7, 0, kShift},
    {'f', scan::kF8, 0, kShift},
    {'g', scan::kF9, 0, kShift},
    {'h', scan::kF10, 0, kShift},
    {'i', scan::kF11, 0, kShift},
    {'j', scan::kF12, 0, kShift},
    {'k', scan::kF1, 0, kCtrl},
    {'l', scan::kF2, 0, kCtrl},
    {'m', scan::kF3, 0, kCtrl},
    {'n', scan::kF4, 0, kCtrl},
    {'o', scan::kF5, 0, kCtrl},
    {'p', scan::kF6, 0, kCtrl},
    {'q', scan::kF7, 0, kCtrl},
    {'r', scan::kF8, 0, kCtrl},
    {'s', scan::kF9, 0, kCtrl},
    {'t', scan::kF10, 0, kCtrl},
    {'u', scan::kF11, 0, kCtrl},
    {'v', scan::kF12, 0, kCtrl},
    {'w', scan::kF1, 0, kCtrl | kShift},
    {'x', scan::kF2, 0, kCtrl | kShift},
    {'y', scan::kF3, 0, kCtrl | kShift},
    {'z', scan::kF4, 0, kCtrl | kShift},
    {'@', scan::kF5, 0, kCtrl | kShift},
    {'\\', scan::kF7, 0, kCtrl | kShift},
    {']', scan::kF8, 0, kCtrl | kShift},
    {'^', scan::kF9, 0, kCtrl | kShift},
    {'_', scan::kF10, 0, kCtrl | kShift},
    {'`', scan::kF11, 0, kCtrl | kShift},
    {'{', scan::kF12, 0, kCtrl | kShift},
};

// SS3 [m] <final> (ESC O).
// Columns: final byte, scan code, character, modifiers the sequence implies.
constexpr KeyRow kSs3Keys[] = {
    // xterm, VTE, tmux, screen, kitty, PuTTY: F1..F4, and cursor keys in application mode.
    {'P', scan::kF1, 0, 0},
    {'Q', scan::kF2, 0, 0},
    {'R', scan::kF3, 0, 0},
    {'S', scan::kF4, 0, 0},
    {'A', scan::kUp, 0, 0},
    {'B', scan::kDown, 0, 0},
    {'C', scan::kRight, 0, 0},
    {'D', scan::kLeft, 0, 0},
    {'H', scan::kHome, 0, 0},
    {'F', scan::kEnd, 0, 0},
    {'E', kKeypad5, 0, 0},
    // PuTTY's VT100+ keyboard: F5..F8, F10, F11 (no other family sends these).
    {'T', scan::kF5, 0, 0},
    {'U', scan::kF6, 0, 0},
    {'V', scan::kF7, 0, 0},
    {'W', scan::kF8, 0, 0},
    {'Y', scan::kF10, 0, 0},
    {'Z', scan::kF11, 0, 0},
    // rxvt/urxvt: Ctrl+cursor keys.
    {'a', scan::kUp, 0, kCtrl},
    {'b', scan::kDown, 0, kCtrl},
    {'c', scan::kRight, 0, kCtrl},
    {'d', scan::kLeft, 0, kCtrl},
    // xterm, VTE, rxvt, screen: the keypad in application keypad mode.
    {'M', scan::kEnter, 13, 0},
    {'X', scan::kEquals, '=', 0},
    {'j', kKeypadStar, '*', 0},
    {'k', kKeypadPlus, '+', 0},
    {'l', scan::kComma, ',', 0},
    {'m', kKeypadMinus, '-', 0},
    {'n', scan::kDelete, '.', 0},
    {'o', kKeypadSlash, '/', 0},
    {'p', scan::kInsert, '0', 0},
    {'q', scan::kEnd, '1', 0},
    {'r', scan::kDown, '2', 0},
    {'s', scan::kPageDown, '3', 0},
    {'t', scan::kLeft, '4', 0},
    {'u', kKeypad5, '5', 0},
    {'v', scan::kRight, '6', 0},
    {'w', scan::kHome, '7', 0},
    {'x', scan::kUp, '8', 0},
    {'y', scan::kPageUp, '9', 0},
};

// PuTTY (family kPutty only): its VT100+ keyboard's F9 and F12, which mean the keypad's '='
// and Alt+O then '[' everywhere else.
// Columns: final byte, scan code, character, modifiers the sequence implies.
constexpr KeyRow kPuttySs3Keys[] = {
    {'X', scan::kF9, 0, 0},
    {'[', scan::kF12, 0, 0},
};

// The Linux console and PuTTY in application keypad mode (see Dialect): the keypad's top row,
// where xterm's kin send F1..F4. Num Lock puts nothing in the PC's key buffer.
// Columns: final byte, scan code, character, modifiers the sequence implies.
constexpr KeyRow kKeypadSs3Keys[] = {
    {'P', kNoKeyDown, 0, 0},
    {'Q', kKeypadSlash, '/', 0},
    {'R', kKeypadStar, '*', 0},
    {'S', kKeypadMinus, '-', 0},
};

// The keypad's key strings that TERM's entry may name (ncurses' extended names).
struct KeypadName {
  std::string_view capname;
  uint8_t scan;
  uint8_t ch;
};
constexpr KeypadName kKeypadNames[] = {
    {"kpNUM", kNoKeyDown, 0},     {"kpDIV", kKeypadSlash, '/'},  {"kpMUL", kKeypadStar, '*'},
    {"kpSUB", kKeypadMinus, '-'}, {"kpADD", kKeypadPlus, '+'},   {"kpDOT", scan::kDelete, '.'},
    {"kpCMA", 0x33, ','},         {"kpZRO", scan::kInsert, '0'},
};

// CSI <number> [;m] ~ and rxvt's CSI <number> $ / ^ / @.
// Columns: number, scan code, character, modifiers the sequence implies.
// (CSI 200~ and 201~, the bracketed paste markers, are in no table and so produce nothing.)
constexpr KeyRow kTildeKeys[] = {
    // VT220 editing keys: xterm, VTE, tmux, screen, kitty, rxvt, PuTTY, Linux console.
    {1, scan::kHome, 0, 0},  // "Find": Home on the Linux console, screen and rxvt
    {2, scan::kInsert, 0, 0},
    {3, scan::kDelete, 0, 0},
    {4, scan::kEnd, 0, 0},  // "Select": End on the Linux console, screen and rxvt
    {5, scan::kPageUp, 0, 0},
    {6, scan::kPageDown, 0, 0},
    // rxvt/urxvt: Home and End.
    {7, scan::kHome, 0, 0},
    {8, scan::kEnd, 0, 0},
    // rxvt/urxvt, PuTTY, old xterm; kitty's keyboard protocol sends F3 as CSI 13~.
    {11, scan::kF1, 0, 0},
    {12, scan::kF2, 0, 0},
    {13, scan::kF3, 0, 0},
    {14, scan::kF4, 0, 0},
    // xterm, VTE, tmux, screen, kitty, rxvt, PuTTY, Linux console: F5..F12.
    {15, scan::kF5, 0, 0},
    {17, scan::kF6, 0, 0},
    {18, scan::kF7, 0, 0},
    {19, scan::kF8, 0, 0},
    {20, scan::kF9, 0, 0},
    {21, scan::kF10, 0, 0},
    {23, scan::kF11, 0, 0},  // also Shift+F1 on rxvt, PuTTY and the kernel's console keymap
    {24, scan::kF12, 0, 0},  // also Shift+F2 there
    // VT220 F13, F14, Help, Do, F17..F20, as every family but rxvt and PuTTY sends them: macOS
    // Terminal for Shift+F5..F12, the Linux console for Shift+F1..F8 (Debian's keymap) or
    // Shift+F3..F10 (the kernel's). Which key it was is not sure, so none is a trapped key.
    {25, scan::kF13, 0, 0},
    {26, scan::kF13 + 1, 0, 0},
    {28, scan::kF13 + 2, 0, 0},
    {29, scan::kF13 + 3, 0, 0},
    {31, scan::kF13 + 4, 0, 0},
    {32, scan::kF13 + 5, 0, 0},
    {33, scan::kF13 + 6, 0, 0},
    {34, scan::kF13 + 7, 0, 0},
};
constexpr int kFirstPasteMarker = 200;  // CSI numbers below this are keys, known or not

// rxvt/urxvt and PuTTY (families kRxvt and kPutty only): Shift+F3..Shift+F10, whose bytes they
// send by one fixed rule (Shift+Fn is F(n+10)).
// Columns: number, scan code, character, modifiers the sequence implies.
constexpr KeyRow kRxvtShiftedKeys[] = {
    {25, scan::kF3, 0, kShift}, {26, scan::kF4, 0, kShift},  {28, scan::kF5, 0, kShift},
    {29, scan::kF6, 0, kShift}, {31, scan::kF7, 0, kShift},  {32, scan::kF8, 0, kShift},
    {33, scan::kF9, 0, kShift}, {34, scan::kF10, 0, kShift},
};

// Linux console: CSI [ <final>.
// Columns: final byte, scan code, character, modifiers the sequence implies.
constexpr KeyRow kConsoleKeys[] = {
    {'A', scan::kF1, 0, 0}, {'B', scan::kF2, 0, 0}, {'C', scan::kF3, 0, 0},
    {'D', scan::kF4, 0, 0}, {'E', scan::kF5, 0, 0},
};

// kitty: CSI <code> [;mods[:event]] u, for codes that are not characters.
// Columns: kitty key code, scan code, character, modifiers the key implies.
constexpr KeyRow kKittyKeys[] = {
    // F1..F24.
    {57364, scan::kF1, 0, 0},
    {57365, scan::kF2, 0, 0},
    {57366, scan::kF3, 0, 0},
    {57367, scan::kF4, 0, 0},
    {57368, scan::kF5, 0, 0},
    {57369, scan::kF6, 0, 0},
    {57370, scan::kF7, 0, 0},
    {57371, scan::kF8, 0, 0},
    {57372, scan::kF9, 0, 0},
    {57373, scan::kF10, 0, 0},
    {57374, scan::kF11, 0, 0},
    {57375, scan::kF12, 0, 0},
    {57376, scan::kF13, 0, 0},
    {57377, scan::kF13 + 1, 0, 0},
    {57378, scan::kF13 + 2, 0, 0},
    {57379, scan::kF13 + 3, 0, 0},
    {57380, scan::kF13 + 4, 0, 0},
    {57381, scan::kF13 + 5, 0, 0},
    {57382, scan::kF13 + 6, 0, 0},
    {57383, scan::kF13 + 7, 0, 0},
    {57384, scan::kF13 + 8, 0, 0},
    {57385, scan::kF13 + 9, 0, 0},
    {57386, scan::kF13 + 10, 0, 0},
    {57387, scan::kF24, 0, 0},
    // The keypad, as the PC's keypad with Num Lock on.
    {57399, scan::kInsert, '0', 0},
    {57400, scan::kEnd, '1', 0},
    {57401, scan::kDown, '2', 0},
    {57402, scan::kPageDown, '3', 0},
    {57403, scan::kLeft, '4', 0},
    {57404, kKeypad5, '5', 0},
    {57405, scan::kRight, '6', 0},
    {57406, scan::kHome, '7', 0},
    {57407, scan::kUp, '8', 0},
    {57408, scan::kPageUp, '9', 0},
    {57409, scan::kDelete, '.', 0},
    {57410, kKeypadSlash, '/', 0},
    {57411, kKeypadStar, '*', 0},
    {57412, kKeypadMinus, '-', 0},
    {57413, kKeypadPlus, '+', 0},
    {57414, scan::kEnter, 13, 0},
    {57415, scan::kEquals, '=', 0},
    {57416, scan::kComma, ',', 0},
    {57417, scan::kLeft, 0, 0},
    {57418, scan::kRight, 0, 0},
    {57419, scan::kUp, 0, 0},
    {57420, scan::kDown, 0, 0},
    {57421, scan::kPageUp, 0, 0},
    {57422, scan::kPageDown, 0, 0},
    {57423, scan::kHome, 0, 0},
    {57424, scan::kEnd, 0, 0},
    {57425, scan::kInsert, 0, 0},
    {57426, scan::kDelete, 0, 0},
    {57427, kKeypad5, 0, 0},
    // The modifier keys themselves, reported when all keys are asked for as escape codes.
    // Super, Hyper, Meta and the ISO level shifts count as Alt, as their modifier bits do.
    {57441, scan::kLeftShift, 0, 0},
    {57442, scan::kLeftCtrl, 0, 0},
    {57443, scan::kLeftAlt, 0, 0},
    {57444, scan::kLeftAlt, 0, 0},
    {57445, scan::kLeftAlt, 0, 0},
    {57446, scan::kLeftAlt, 0, 0},
    {57447, kRightShift, 0, 0},
    {57448, scan::kLeftCtrl, 0, 0},  // right Ctrl: same make code, E0 prefix on the PC
    {57449, scan::kLeftAlt, 0, 0},   // right Alt: likewise
    {57450, scan::kLeftAlt, 0, 0},
    {57451, scan::kLeftAlt, 0, 0},
    {57452, scan::kLeftAlt, 0, 0},
    {57453, scan::kLeftAlt, 0, 0},
    {57454, scan::kLeftAlt, 0, 0},
    // Caps Lock, Scroll Lock, Num Lock, Print Screen, Pause: keys that put nothing in the PC's
    // key buffer (the program sees no key-down of them from a terminal).
    {57358, kNoKeyDown, 0, 0},
    {57359, kNoKeyDown, 0, 0},
    {57360, kNoKeyDown, 0, 0},
    {57361, kNoKeyDown, 0, 0},
    {57362, kNoKeyDown, 0, 0},
};
constexpr int kKittyPrivateFirst = 57344;  // kitty's other key codes (media keys, F25.., Menu)
constexpr int kKittyPrivateLast = 63743;

// Control bytes that are keys of their own; every other control byte is Ctrl with the key of
// byte + 0x40 (0x01 Ctrl+A .. 0x1A Ctrl+Z, 0x00 Ctrl+@, 0x1C Ctrl+\ ...).
// Columns: byte, scan code, character, modifiers.
constexpr KeyRow kControlKeys[] = {
    {0x0D, scan::kEnter, 13, 0},     // Enter
    {0x0A, scan::kEnter, 13, 0},     // Enter where the terminal sends LF (also Ctrl+J)
    {0x09, scan::kTab, 9, 0},        // Tab (also Ctrl+I)
    {0x7F, scan::kBackspace, 8, 0},  // Backspace: xterm, VTE, tmux, kitty, rxvt, console
    {0x08, scan::kBackspace, 8, 0},  // Backspace where the terminal sends BS (also Ctrl+H)
    {0x1B, scan::kEscape, 27, 0},
};

// The US layout, one row of keys at a time: the scan code of its first key, then its characters
// left to right, unshifted and shifted; each following key has the next scan code.
struct KeyboardRow {
  uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};
constexpr KeyboardRow kUsLayout[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

constexpr std::array<uint8_t, 128> kScanOfAscii = [] {
  std::array<uint8_t, 128> table{};
  for (const KeyboardRow& row : kUsLayout) {
    for (size_t i = 0; i < row.plain.size(); ++i) {
      table[static_cast<uint8_t>(row.plain[i])] = static_cast<uint8_t>(row.first_scan + i);
      table[static_cast<uint8_t>(row.shifted[i])] = static_cast<uint8_t>(row.first_scan + i);
    }
  }
  return table;
}();

// UTF-8 lead bytes. Columns: first and last lead byte, sequence length, bits of the lead that
// carry the code point, the allowed range of the second byte (which rules out overlong forms,
// surrogates and code points past U+10FFFF).
struct Utf8Lead {
  uint8_t first, last, length, mask, second_min, second_max;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x1F, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0x0F, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x0F, 0x80, 0xBF}, {0xED, 0xED, 3, 0x0F, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x0F, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x07, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x07, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x07, 0x80, 0x8F},
};

// What a family's terminals send where the families differ in a way the tables above cannot
// show by row (see KeyDecoderConfig::family).
struct Dialect {
  bool modified_f3 = false;     // CSI 1;m R is F3 with modifiers
  bool bare_f1_to_f4 = false;   // CSI P, Q, R, S without parameters are F1..F4
  bool keypad_top_row = false;  // SS3 P, Q, R, S are Num Lock, /, *, - (kKeypadSs3Keys)
  bool sco = false;             // PuTTY's SCO keyboard (kScoKeys)
  bool rxvt_shifted = false;    // CSI 23..34 ~ are Shift+F3..F10 (kRxvtShiftedKeys)
  bool putty_ss3 = false;       // PuTTY's own SS3 keys come first (kPuttySs3Keys)
};

Dialect DialectOf(TerminalFamily family) {
  switch (family) {
    case TerminalFamily::kLinux:
      return {.keypad_top_row = true};
    case TerminalFamily::kRxvt:
      return {.rxvt_shifted = true};
    case TerminalFamily::kKitty:
      return {.modified_f3 = true, .bare_f1_to_f4 = true};
    case TerminalFamily::kPutty:
      return {.modified_f3 = true,  // F3 so in Xterm 216+ mode
              .keypad_top_row = true,
              .sco = true,
              .rxvt_shifted = true,
              .putty_ss3 = true};
    case TerminalFamily::kXterm:
    case TerminalFamily::kScreen:
    case TerminalFamily::kTmux:
    case TerminalFamily::kUnknown:
      break;
  }
  return {.modified_f3 = true};
}

// Where a key string of TERM's entry stands against the built-in tables: kf1..kf12 win over
// them, then the keypad's strings; any other key string names only bytes they read as no key.
enum class Rank { kFunctionKey, kKeypad, kExtra };

// A key string of TERM's entry as the decoder reads it: its bytes and the key (none for a key
// that puts nothing in the key buffer, Num Lock).
struct TerminfoKey {
  std::string bytes;
  std::optional<KeyDown> key;
  Rank rank = Rank::kExtra;
};

// What the scanners are told besides the bytes.
struct Reader {
  Dialect dialect;
  std::span<const TerminfoKey> terminfo;
  const std::optional<std::array<char32_t, 128>>& single_byte_charset;
};

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

constexpr KeyDown kUnnamed{scan::kUnnamedKey, 0, 0};

std::optional<KeyDown> Find(std::span<const KeyRow> table, int id) {
  for (const KeyRow& row : table) {
    if (row.id == id) return KeyDown{row.scan, row.ch, row.mods};
  }
  return std::nullopt;
}

// A character beyond ASCII: its code page 437 code, or '?'.
KeyDown KeyForCharacter(char32_t code_point) {
  const uint8_t code = Cp437HighFromUnicode(code_point);
  return KeyDown{0, code != 0 ? code : kUnknownChar, 0};
}

KeyDown KeyForAscii(uint8_t byte) {
  if (auto key = Find(kControlKeys, byte)) return *key;
  if (byte < 0x20) {
    const uint8_t letter = static_cast<uint8_t>(byte + 0x40);
    return KeyDown{kScanOfAscii[letter], byte, kCtrl};
  }
  return KeyDown{kScanOfAscii[byte & 0x7F], byte, 0};
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8); kitty's is the same for
// the first three, and its 8 (Super) is taken as Alt too; higher bits (lock keys) are ignored.
uint8_t ModifiersFrom(int parameter) {
  if (parameter < 1) return 0;
  const int bits = parameter - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= kShift;
  if (bits & (2 | 8)) mods |= kAlt;
  if (bits & 4) mods |= kCtrl;
  return mods;
}

// Adds modifiers to a key the way the PC keyboard would: Shift capitalises a letter, Ctrl turns a
// letter (or @ [ \ ] ^ _) into its control code, and an ASCII key with Alt has no character.
KeyDown WithModifiers(KeyDown key, uint8_t mods) {
  key.mods |= mods;
  const bool lower = key.ch >= 'a' && key.ch <= 'z';
  if ((mods & kShift) && lower) key.ch = static_cast<uint8_t>(key.ch - 0x20);
  const bool controllable = (key.ch >= '@' && key.ch <= '_') || (key.ch >= 'a' && key.ch <= 'z');
  if ((mods & kCtrl) && controllable) key.ch = static_cast<uint8_t>(key.ch & 0x1F);
  if ((mods & kAlt) && key.ch < 0x80 && key.scan != 0) key.ch = 0;
  return key;
}

// A key named by a Unicode code point: kitty's CSI u and xterm's modifyOtherKeys. kitty's
// private-use codes that no table names are ordinary keys of no PC meaning.
std::optional<KeyDown> KeyForCodepoint(int codepoint, uint8_t mods) {
  if (auto key = Find(kKittyKeys, codepoint)) {
    if (key->scan == kNoKeyDown) return std::nullopt;
    return WithModifiers(*key, mods);
  }
  if (codepoint >= kKittyPrivateFirst && codepoint <= kKittyPrivateLast) {
    return WithModifiers(kUnnamed, mods);
  }
  if (codepoint < 0 || codepoint > 0x10FFFF) return std::nullopt;
  if (codepoint < 0x80) return WithModifiers(KeyForAscii(static_cast<uint8_t>(codepoint)), mods);
  return WithModifiers(KeyForCharacter(static_cast<char32_t>(codepoint)), mods);
}

// CSI <number> ~ by family: a known key, or for any other number below the paste markers an
// ordinary key of no PC meaning.
std::optional<KeyDown> TildeKey(const Dialect& dialect, int number) {
  if (dialect.rxvt_shifted) {
    if (auto key = Find(kRxvtShiftedKeys, number)) return key;
  }
  if (auto key = Find(kTildeKeys, number)) return key;
  if (number >= 1 && number < kFirstPasteMarker) return kUnnamed;
  return std::nullopt;
}

// SS3 <final> by family: every SS3 sequence is a key, named or not (Num Lock puts nothing in
// the key buffer).
std::optional<KeyDown> Ss3Key(const Reader& reader, char final_byte) {
  if (reader.dialect.putty_ss3) {
    if (auto key = Find(kPuttySs3Keys, final_byte)) return key;
  }
  if (reader.dialect.keypad_top_row) {
    if (auto key = Find(kKeypadSs3Keys, final_byte)) {
      if (key->scan == kNoKeyDown) return std::nullopt;
      return key;
    }
  }
  return Find(kSs3Keys, final_byte).value_or(kUnnamed);
}

// ---------------------------------------------------------------------------------------------
// Parameters of CSI and SS3 sequences
// ---------------------------------------------------------------------------------------------

constexpr int kAbsent = -1;
constexpr int kNumberCap = 1'000'000;  // larger numbers name no key; the cap keeps int safe
constexpr int kReleaseEvent = 3;       // kitty's event type of a key release

// One ';'-separated parameter, with the first of its ':'-separated subparameters (kitty puts the
// event type there).
struct Field {
  int value = kAbsent;
  int sub = kAbsent;
};

struct Params {
  std::array<Field, 3> fields;
  size_t count = 0;  // fields present, including those past the three kept
  bool valid = true;
};

void AddDigit(int& number, char digit) {
  number = std::min(kNumberCap, (number == kAbsent ? 0 : number) * 10 + (digit - '0'));
}

Params ParseParams(std::string_view text) {
  Params params;
  if (text.empty()) return params;
  params.count = 1;
  bool in_sub = false;
  int subs_seen = 0;
  for (const char c : text) {
    Field& field = params.fields[std::min(params.count, params.fields.size()) - 1];
    if (c == ';') {
      ++params.count;
      in_sub = false;
      subs_seen = 0;
    } else if (c == ':') {
      in_sub = true;
      ++subs_seen;
    } else if (c < '0' || c > '9') {
      params.valid = false;
    } else if (params.count > params.fields.size()) {
      continue;
    } else if (!in_sub) {
      AddDigit(field.value, c);
    } else if (subs_seen == 1) {
      AddDigit(field.sub, c);
    }
  }
  return params;
}

const Field& FieldAt(const Params& params, size_t index) {
  static constexpr Field kMissing{};
  return index < std::min(params.count, params.fields.size()) ? params.fields[index] : kMissing;
}

// The key with the modifiers (and, for kitty, the event) of `field`; nothing for a release.
std::optional<KeyDown> WithModifierField(std::optional<KeyDown> key, const Field& field) {
  if (!key || field.sub == kReleaseEvent) return std::nullopt;
  return WithModifiers(*key, ModifiersFrom(field.value));
}

// ---------------------------------------------------------------------------------------------
// Decoding complete sequences
// ---------------------------------------------------------------------------------------------

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The finals of the replies a terminal sends with CSI and a letter, besides the cursor
// position report (CSI row;column R): device attributes (c), status (n), window reports (t),
// terminal parameters (x), mode reports (y), focus in and out (I, O), mouse reports (M, and
// xterm's highlight tracking T).
bool IsReplyFinal(char c) {
  return std::string_view("cntxyIOMT").find(c) != std::string_view::npos;
}

// CSI [1;m] <letter>: the first parameter, if any, is 1; the second is the modifier. CSI 1;m R
// is modified F3 where the terminal sends it so; every other CSI row;column R is a cursor
// position report. A letter the tables do not know, in a key's shape, is an ordinary key.
std::optional<KeyDown> DecodeCsiLetter(const Params& params, char final_byte,
                                       const Dialect& dialect) {
  if (params.count > 2) return std::nullopt;
  const int first = FieldAt(params, 0).value;
  const Field& modifier = FieldAt(params, 1);
  if (final_byte == 'R' && params.count == 2) {
    // No terminal sends F3 as CSI 1;1 R: that is a report of the cursor at home.
    if (first != 1 || modifier.value < 2 || !dialect.modified_f3) return std::nullopt;
    return WithModifierField(KeyDown{scan::kF3, 0, 0}, modifier);
  }
  const bool bare_function_key = params.count == 0 && final_byte >= 'P' && final_byte <= 'S';
  std::optional<KeyDown> key;
  if ((first == kAbsent || first == 1) && (!bare_function_key || dialect.bare_f1_to_f4)) {
    key = Find(kCsiLetterKeys, final_byte);
  }
  if (key) return WithModifierField(key, modifier);
  if (!IsLetter(final_byte) || IsReplyFinal(final_byte) || modifier.sub == kReleaseEvent) {
    return std::nullopt;
  }
  return kUnnamed;
}

// CSI <number> [;m[:event]] ~, and xterm's modifyOtherKeys form CSI 27;m;<code> ~.
std::optional<KeyDown> DecodeTilde(const Params& params, const Dialect& dialect) {
  constexpr int kModifyOtherKeys = 27;
  const int number = FieldAt(params, 0).value;
  if (number == kModifyOtherKeys && params.count == 3) {
    return KeyForCodepoint(FieldAt(params, 2).value, ModifiersFrom(FieldAt(params, 1).value));
  }
  if (params.count > 2) return std::nullopt;
  return WithModifierField(TildeKey(dialect, number), FieldAt(params, 1));
}

// rxvt/urxvt: CSI <number> $ (Shift), ^ (Ctrl), @ (Ctrl+Shift).
std::optional<KeyDown> DecodeRxvtSuffix(const Params& params, char final_byte,
                                        const Dialect& dialect) {
  if (params.count != 1) return std::nullopt;
  auto key = TildeKey(dialect, FieldAt(params, 0).value);
  if (!key) return std::nullopt;
  const uint8_t mods = final_byte == '$' ? kShift : final_byte == '^' ? kCtrl : kCtrl | kShift;
  return WithModifiers(*key, mods);
}

// kitty: CSI <code>[:alternates] [;mods[:event] [;text]] u.
std::optional<KeyDown> DecodeKittyU(const Params& params) {
  if (params.count > 3) return std::nullopt;
  const Field& modifier = FieldAt(params, 1);
  if (modifier.sub == kReleaseEvent) return std::nullopt;
  return KeyForCodepoint(FieldAt(params, 0).value, ModifiersFrom(modifier.value));
}

bool IsPrivateMarker(char c) {
  return c >= '<' && c <= '?';
}

std::optional<KeyDown> DecodeCsi(std::string_view params_text, std::string_view intermediates,
                                 char final_byte, const Reader& reader) {
  // Private markers and intermediates belong to terminal replies (CSI ? ... c, CSI ? ... $ y),
  // SGR mouse reports (CSI < ... M) and the like, never to a key.
  if (!intermediates.empty()) return std::nullopt;
  if (!params_text.empty() && IsPrivateMarker(params_text[0])) return std::nullopt;
  const Params params = ParseParams(params_text);
  if (!params.valid) return std::nullopt;
  if (params.count == 0 && reader.dialect.sco) {
    if (auto key = Find(kScoKeys, final_byte)) return key;
  }
  if (final_byte == '~') return DecodeTilde(params, reader.dialect);
  if (final_byte == 'u') return DecodeKittyU(params);
  if (final_byte == '$' || final_byte == '^' || final_byte == '@') {
    return DecodeRxvtSuffix(params, final_byte, reader.dialect);
  }
  return DecodeCsiLetter(params, final_byte, reader.dialect);
}

// SS3 <final>, with the modifier as SS3 m <final> (old xterm) or SS3 1;m <final>.
std::optional<KeyDown> DecodeSs3(std::string_view params_text, char final_byte,
                                 const Reader& reader) {
  const Params params = ParseParams(params_text);
  if (!params.valid || params.count > 2) return std::nullopt;
  if (params.count == 2 && FieldAt(params, 0).value != kAbsent && FieldAt(params, 0).value != 1) {
    return std::nullopt;
  }
  const Field& modifier = FieldAt(params, params.count == 2 ? 1 : 0);
  return WithModifierField(Ss3Key(reader, final_byte), modifier);
}

// ---------------------------------------------------------------------------------------------
// Scanners: each looks at the bytes at the front and answers complete (with the bytes consumed
// and perhaps a key), partial (more bytes could complete it) or not mine; the string scanner
// may also answer that every byte so far belongs to a string that goes on.
// ---------------------------------------------------------------------------------------------

enum class Match { kComplete, kPartial, kOpensString, kNoMatch };

struct Scan {
  Match match = Match::kNoMatch;
  size_t length = 0;
  std::optional<KeyDown> key;
  bool after_esc = false;  // kOpensString: the last byte was Esc, perhaps half of ST
  std::optional<KeyDecoder::CursorReport> report;     // kComplete: a cursor position report
  std::optional<KeyDecoder::ModeReport> mode_report;  // kComplete: a DEC private mode's report
};

const Scan kNotMine{};
const Scan kNeedMore{Match::kPartial, 0, std::nullopt, false, std::nullopt, std::nullopt};

Scan Consumed(size_t length, std::optional<KeyDown> key = std::nullopt) {
  return {Match::kComplete, length, key, false, std::nullopt, std::nullopt};
}

uint8_t Byte(std::string_view in, size_t i) {
  return static_cast<uint8_t>(in[i]);
}
bool StartsWithEsc(std::string_view in, char second) {
  return in.size() >= 2 && in[0] == kEsc && in[1] == second;
}
bool IsParameterByte(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediateByte(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinalByte(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// TERM's kf1..kf12, then its keypad strings, before the built-in tables: they may name what
// the tables read otherwise.
Scan ScanTerminfo(std::string_view in, const Reader& reader) {
  if (in.empty() || in[0] != kEsc) return kNotMine;
  for (const Rank rank : {Rank::kFunctionKey, Rank::kKeypad}) {
    for (const TerminfoKey& entry : reader.terminfo) {
      if (entry.rank == rank && in.starts_with(entry.bytes)) {
        return Consumed(entry.bytes.size(), entry.key);
      }
    }
  }
  return kNotMine;
}

// CSI row;column R, both numbers present.
std::optional<KeyDecoder::CursorReport> CursorReportOf(std::string_view params_text) {
  const size_t semicolon = params_text.find(';');
  if (semicolon == std::string_view::npos || !AllDigits(params_text.substr(0, semicolon)) ||
      !AllDigits(params_text.substr(semicolon + 1))) {
    return std::nullopt;
  }
  const Params params = ParseParams(params_text);
  return KeyDecoder::CursorReport{FieldAt(params, 0).value, FieldAt(params, 1).value};
}

// CSI ? mode ; state $ y, both numbers present.
std::optional<KeyDecoder::ModeReport> ModeReportOf(std::string_view params_text) {
  if (params_text.empty() || params_text[0] != '?') return std::nullopt;
  const std::optional<KeyDecoder::CursorReport> pair = CursorReportOf(params_text.substr(1));
  if (!pair) return std::nullopt;
  return KeyDecoder::ModeReport{pair->row, pair->column};
}

// Linux console F1..F5: CSI [ A .. CSI [ E.
Scan ScanConsoleFunctionKey(std::string_view in) {
  if (in.size() < 4) return kNeedMore;
  if (!IsFinalByte(Byte(in, 3))) return Consumed(3);
  return Consumed(4, Find(kConsoleKeys, in[3]));
}

// ESC [ params intermediates final. A byte that cannot continue the sequence ends it: what came
// before is dropped and that byte is read afresh.
Scan ScanCsi(std::string_view in, const Reader& reader) {
  if (!StartsWithEsc(in, '[')) return kNotMine;
  if (in.size() < 3) return kNeedMore;
  if (in[2] == '[') return ScanConsoleFunctionKey(in);
  constexpr size_t kX10MouseLength = 6;  // CSI M and three raw bytes
  if (in[2] == 'M') return in.size() < kX10MouseLength ? kNeedMore : Consumed(kX10MouseLength);
  size_t i = 2;
  while (i < in.size() && IsParameterByte(Byte(in, i))) ++i;
  const std::string_view params = in.substr(2, i - 2);
  // rxvt ends CSI <number> with '$', which elsewhere is an intermediate byte.
  if (i < in.size() && in[i] == '$' && AllDigits(params)) {
    return Consumed(i + 1, DecodeCsi(params, {}, '$', reader));
  }
  const size_t intermediates_begin = i;
  while (i < in.size() && IsIntermediateByte(Byte(in, i))) ++i;
  if (i == in.size()) return kNeedMore;
  if (!IsFinalByte(Byte(in, i))) return Consumed(i);
  const std::string_view intermediates = in.substr(intermediates_begin, i - intermediates_begin);
  Scan scan = Consumed(i + 1, DecodeCsi(params, intermediates, in[i], reader));
  if (in[i] == 'R' && intermediates.empty() && !scan.key) scan.report = CursorReportOf(params);
  if (in[i] == 'y' && intermediates == "$") scan.mode_report = ModeReportOf(params);
  return scan;
}

// ESC O params final.
Scan ScanSs3(std::string_view in, const Reader& reader) {
  if (!StartsWithEsc(in, 'O')) return kNotMine;
  size_t i = 2;
  while (i < in.size() && IsParameterByte(Byte(in, i))) ++i;
  if (i == in.size()) return kNeedMore;
  if (!IsFinalByte(Byte(in, i))) return Consumed(i);
  return Consumed(i + 1, DecodeSs3(in.substr(2, i - 2), in[i], reader));
}

bool IntroducesString(char c) {
  return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X';  // DCS OSC APC PM SOS
}

// Where a string's body ends in `body`: BEL or ST (ESC \) ends it, consumed; CAN or SUB cancels
// it, consumed; any other ESC ends it and begins what follows. `after_esc`: the byte before
// `body` was an ESC.
struct StringEnd {
  size_t length = 0;  // bytes of `body` that belong to the string
  bool ended = false;
  bool ended_by_earlier_esc = false;  // the ESC before `body` ends it and begins what follows
  bool after_esc = false;             // not ended, and the last byte is an ESC
};

StringEnd FindStringEnd(std::string_view body, bool after_esc) {
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (after_esc && c == '\\') return {i + 1, true};
    if (after_esc) return i == 0 ? StringEnd{0, true, true} : StringEnd{i - 1, true};
    if (c == '\a' || c == '\x18' || c == '\x1a') return {i + 1, true};
    after_esc = c == kEsc;
  }
  return {body.size(), false, false, after_esc};
}

// DCS, OSC, APC, PM and SOS strings. The introducer alone waits; once a byte of the body is
// there, the string is complete when its end is, and otherwise goes on (skipped, not held).
Scan ScanString(std::string_view in, const Reader&) {
  if (in.size() < 2 || in[0] != kEsc || !IntroducesString(in[1])) return kNotMine;
  if (in.size() == 2) return kNeedMore;
  const StringEnd end = FindStringEnd(in.substr(2), false);
  if (end.ended) return Consumed(2 + end.length);
  return {Match::kOpensString, in.size(), std::nullopt, end.after_esc, std::nullopt, std::nullopt};
}

Scan ScanAscii(std::string_view in, const Reader&) {
  if (in.empty() || in[0] == kEsc || Byte(in, 0) >= 0x80) return kNotMine;
  return Consumed(1, KeyForAscii(Byte(in, 0)));
}

// One UTF-8 character; a byte that cannot start one, or a lead byte not followed by its
// continuation bytes, is '?' on its own.
Scan ScanUtf8(std::string_view in) {
  const KeyDown unknown{0, kUnknownChar, 0};
  const uint8_t lead_byte = Byte(in, 0);
  const auto* lead = std::find_if(std::begin(kUtf8Leads), std::end(kUtf8Leads), [&](auto& l) {
    return lead_byte >= l.first && lead_byte <= l.last;
  });
  if (lead == std::end(kUtf8Leads)) return Consumed(1, unknown);
  uint32_t codepoint = lead_byte & lead->mask;
  for (size_t i = 1; i < lead->length; ++i) {
    if (i == in.size()) return kNeedMore;
    const uint8_t b = Byte(in, i);
    const uint8_t min = i == 1 ? lead->second_min : 0x80;
    const uint8_t max = i == 1 ? lead->second_max : 0xBF;
    if (b < min || b > max) return Consumed(1, unknown);
    codepoint = (codepoint << 6) | (b & 0x3F);
  }
  return Consumed(lead->length, KeyForCharacter(codepoint));
}

// A byte 0x80..0xFF: part of a UTF-8 character, or a character of the locale's single-byte set.
Scan ScanHighByte(std::string_view in, const Reader& reader) {
  if (in.empty() || Byte(in, 0) < 0x80) return kNotMine;
  if (!reader.single_byte_charset) return ScanUtf8(in);
  return Consumed(1, KeyForCharacter((*reader.single_byte_charset)[Byte(in, 0) - 0x80]));
}

using Scanner = Scan (*)(std::string_view, const Reader&);

Scan FirstMatch(std::span<const Scanner> scanners, std::string_view in, const Reader& reader) {
  for (const Scanner scanner : scanners) {
    Scan scan = scanner(in, reader);
    if (scan.match != Match::kNoMatch) return scan;
  }
  return kNotMine;
}

constexpr Scanner kSequenceScanners[] = {&ScanTerminfo, &ScanCsi, &ScanSs3, &ScanString};
constexpr Scanner kCharacterScanners[] = {&ScanAscii, &ScanHighByte};

bool BeginsSequence(char c) {
  return c == '[' || c == 'O' || IntroducesString(c);
}

// Esc followed by a key is that key with Alt: Esc + a character (Alt+x), Esc + Esc (Alt+Esc), or
// Esc + a whole sequence (Alt+Up as ESC ESC [ A, the rxvt way). A lone Esc waits.
Scan ScanEscPrefix(std::string_view in, const Reader& reader) {
  if (in.empty() || in[0] != kEsc) return kNotMine;
  if (in.size() == 1) return kNeedMore;
  if (BeginsSequence(in[1])) return kNotMine;
  const std::string_view rest = in.substr(1);
  Scan inner;
  if (rest[0] != kEsc) {
    inner = FirstMatch(kCharacterScanners, rest, reader);
  } else {
    inner = FirstMatch(kSequenceScanners, rest, reader);
    // The second Esc begins no sequence: it is the Esc key, unless it may still begin one.
    if (inner.match == Match::kNoMatch) {
      inner = rest.size() == 1 ? kNeedMore : Consumed(1, KeyForAscii(0x1B));
    }
  }
  if (inner.match == Match::kPartial) return inner;
  if (inner.key) inner.key = WithModifiers(*inner.key, kAlt);
  ++inner.length;
  return inner;
}

constexpr Scanner kScanners[] = {&ScanTerminfo,  &ScanCsi,   &ScanSs3,     &ScanString,
                                 &ScanEscPrefix, &ScanAscii, &ScanHighByte};

// ---------------------------------------------------------------------------------------------
// Held bytes and time
// ---------------------------------------------------------------------------------------------

// The held bytes without the Esc that makes them an Alt combination.
std::string_view WithoutAltEsc(std::string_view held) {
  if (held.size() >= 2 && held[0] == kEsc && held[1] == kEsc) held.remove_prefix(1);
  return held;
}

// Esc and a byte that begins an SS3 sequence or a string, and nothing more yet.
bool IsBareIntroducer(std::string_view held) {
  held = WithoutAltEsc(held);
  return held.size() == 2 && held[0] == kEsc && (held[1] == 'O' || IntroducesString(held[1]));
}

// CSI and a digit or ';': a key sequence under way, not Alt+[ typed.
bool HasBegunSequence(std::string_view held) {
  held = WithoutAltEsc(held);
  return held.size() >= 3 && StartsWithEsc(held, '[') && (IsDigit(held[2]) || held[2] == ';');
}

// What held bytes that never completed become once their time is up (see kEscapeTimeoutNs).
std::optional<KeyDown> ResolveTimedOut(std::string_view held) {
  uint8_t mods = 0;
  if (held.size() >= 2 && held[0] == kEsc && held[1] == kEsc) {
    mods = kAlt;
    held.remove_prefix(1);
  }
  std::optional<KeyDown> key;
  if (held.size() == 1 && held[0] == kEsc) {
    key = KeyForAscii(0x1B);
  } else if (held.size() >= 2 && held[0] == kEsc && Byte(held, 1) >= 0x80) {
    key = KeyDown{0, kUnknownChar, kAlt};  // Esc and an incomplete UTF-8 character
  } else if (held.size() == 2 && held[0] == kEsc) {
    key = WithModifiers(KeyForAscii(Byte(held, 1)), kAlt);  // Alt+[ and the like
  } else if (!held.empty() && Byte(held, 0) >= 0x80) {
    key = KeyDown{0, kUnknownChar, 0};  // an incomplete UTF-8 character
  }
  if (key) key = WithModifiers(*key, mods);
  return key;
}

int64_t Later(int64_t at_ns, int64_t wait_ns) {
  if (at_ns >= kNever - wait_ns) return kNever - 1;  // still a moment
  return at_ns + wait_ns;
}

// ---------------------------------------------------------------------------------------------
// TERM's key strings
// ---------------------------------------------------------------------------------------------

// N of "kfN" for N from 1 to 63; 0 for any other name.
int FunctionKeyNumber(std::string_view capname) {
  if (!capname.starts_with("kf") || capname.size() < 3 || capname.size() > 4) return 0;
  int number = 0;
  const auto [end, error] =
      std::from_chars(capname.data() + 2, capname.data() + capname.size(), number);
  if (error != std::errc{} || end != capname.data() + capname.size()) return 0;
  return number >= 1 && number <= 63 ? number : 0;
}

// F1..F24 by number; any other key of TERM's is unnamed.
KeyDown FunctionKey(int number) {
  constexpr uint8_t kScans[] = {scan::kF1,      scan::kF2,      scan::kF3,       scan::kF4,
                                scan::kF5,      scan::kF6,      scan::kF7,       scan::kF8,
                                scan::kF9,      scan::kF10,     scan::kF11,      scan::kF12,
                                scan::kF13,     scan::kF13 + 1, scan::kF13 + 2,  scan::kF13 + 3,
                                scan::kF13 + 4, scan::kF13 + 5, scan::kF13 + 6,  scan::kF13 + 7,
                                scan::kF13 + 8, scan::kF13 + 9, scan::kF13 + 10, scan::kF24};
  if (number < 1 || number > static_cast<int>(std::size(kScans))) return kUnnamed;
  return KeyDown{kScans[number - 1], 0, 0};
}

// CSI row;column R: a cursor position report, or where the row is 1 also modified F3.
std::optional<KeyDecoder::CursorReport> CursorReportShape(std::string_view bytes) {
  if (!StartsWithEsc(bytes, '[') || !bytes.ends_with('R')) return std::nullopt;
  return CursorReportOf(bytes.substr(2, bytes.size() - 3));
}

// One whole CSI or SS3 sequence, as the built-in scanners read it, and no report.
bool IsKeySequence(std::string_view bytes) {
  if (bytes.size() < 3 || (!StartsWithEsc(bytes, '[') && !StartsWithEsc(bytes, 'O'))) return false;
  if (bytes == "\x1b[M") return true;  // SCO's F1; elsewhere the start of an X10 mouse report
  static const std::optional<std::array<char32_t, 128>> kUtf8;
  const Reader plain{DialectOf(TerminalFamily::kXterm), {}, kUtf8};
  const Scan scan = bytes[1] == '[' ? ScanCsi(bytes, plain) : ScanSs3(bytes, plain);
  return scan.match == Match::kComplete && scan.length == bytes.size() && !CursorReportShape(bytes);
}

// The keypad key that an extended capability names, if it names one; kNoKeyDown for Num Lock.
std::optional<KeyDown> KeypadKeyNamed(std::string_view capname) {
  for (const KeypadName& name : kKeypadNames) {
    if (name.capname == capname) return KeyDown{name.scan, name.ch, 0};
  }
  return std::nullopt;
}

}  // namespace

struct KeyDecoder::TerminalKeys {
  explicit TerminalKeys(const KeyDecoderConfig& config);
  Dialect dialect;
  std::vector<TerminfoKey> terminfo;
};

KeyDecoder::TerminalKeys::TerminalKeys(const KeyDecoderConfig& config)
    : dialect(DialectOf(config.family)) {
  // An entry says which keyboard PuTTY has: SCO's only where it names F1 as CSI M (below).
  if (!config.terminfo_keys.empty()) dialect.sco = false;
  for (const auto& [capname, bytes] : config.terminfo_keys) {
    if (capname.empty() || capname[0] != 'k' || capname == "kmous") continue;
    if (const auto report = CursorReportShape(bytes)) {
      // xterm's kf15=\E[1;2R: the terminal sends CSI 1;m R for modified F3.
      if (report->row == 1 && FunctionKeyNumber(capname) != 0) dialect.modified_f3 = true;
      continue;
    }
    if (!IsKeySequence(bytes)) continue;
    // xterm-sco and putty-sco: F1 as CSI M says the rest of the SCO keyboard is there too.
    if (capname == "kf1" && bytes == "\x1b[M") dialect.sco = true;
    if (const auto keypad = KeypadKeyNamed(capname)) {
      std::optional<KeyDown> key;
      if (keypad->scan != kNoKeyDown) key = keypad;
      terminfo.push_back({bytes, key, Rank::kKeypad});
      continue;
    }
    const int number = FunctionKeyNumber(capname);
    const Rank rank = number >= 1 && number <= 12 ? Rank::kFunctionKey : Rank::kExtra;
    terminfo.push_back({bytes, FunctionKey(number), rank});
  }
}

namespace {

// A key string of TERM other than kf1..kf12 and the keypad's, for bytes the built-in tables
// read as no key.
std::optional<KeyDown> TerminfoExtra(std::span<const TerminfoKey> terminfo,
                                     std::string_view bytes) {
  for (const TerminfoKey& entry : terminfo) {
    if (entry.rank == Rank::kExtra && entry.bytes == bytes) return entry.key;
  }
  return std::nullopt;
}

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderConfig config)
    : config_(std::move(config)), keys_(std::make_shared<const TerminalKeys>(config_)) {}

void KeyDecoder::ExpectCursorReport(int row) {
  expected_report_row_ = row == 1 ? 0 : row;
  report_.reset();
}

std::optional<KeyDecoder::CursorReport> KeyDecoder::TakeCursorReport() {
  return std::exchange(report_, std::nullopt);
}

std::vector<KeyDecoder::ModeReport> KeyDecoder::TakeModeReports() {
  return std::exchange(mode_reports_, {});
}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ns, std::vector<KeyDown>& out) {
  Flush(now_ns, out);
  if (bytes.empty()) return;
  ResolveTypedApart(now_ns, out);
  last_feed_ns_ = now_ns;
  const bool fresh = held_.empty() && skip_.kind == SkipKind::kNone;
  const size_t fed = bytes.size();
  if (held_.empty()) held_since_ns_ = now_ns;
  bytes = SkipInto(bytes);
  held_.append(bytes);
  ScanHeld(now_ns, out);
  held_alone_ = fresh && held_.size() == fed;
}

// Esc and an SS3 or string introducer that came alone, then the next byte only much later: two
// keys typed. (An introducer at the end of a longer feed was cut off by the read; it waits.)
void KeyDecoder::ResolveTypedApart(int64_t now_ns, std::vector<KeyDown>& out) {
  if (!held_alone_ || !IsBareIntroducer(held_) || now_ns - last_feed_ns_ <= kTypedApartNs) return;
  if (auto key = ResolveTimedOut(held_)) out.push_back(*key);
  held_.clear();
}

// Passes over the bytes of the skip under way; returns those after its end.
std::string_view KeyDecoder::SkipInto(std::string_view bytes) {
  if (skip_.kind == SkipKind::kString) {
    const StringEnd end = FindStringEnd(bytes, skip_.after_esc);
    skip_.count += end.length;
    skip_.after_esc = end.after_esc;
    if (!end.ended) return {};
    skip_ = {};
    if (end.ended_by_earlier_esc) held_ = std::string(1, kEsc);
    return bytes.substr(end.length);
  }
  if (skip_.kind == SkipKind::kCsi) {
    size_t i = 0;
    while (i < bytes.size() &&
           (IsParameterByte(Byte(bytes, i)) || IsIntermediateByte(Byte(bytes, i))))
      ++i;
    skip_.count += i;
    if (i == bytes.size()) return {};
    skip_ = {};
    if (IsFinalByte(Byte(bytes, i))) ++i;  // the end of the sequence; any other byte is read afresh
    return bytes.substr(i);
  }
  return bytes;
}

void KeyDecoder::ScanHeld(int64_t now_ns, std::vector<KeyDown>& out) {
  const Reader reader{keys_->dialect, keys_->terminfo, config_.single_byte_charset};
  std::string_view rest = held_;
  while (!rest.empty()) {
    Scan scan = FirstMatch(kScanners, rest, reader);
    if (scan.match == Match::kPartial) break;
    if (scan.match == Match::kOpensString) {
      skip_ = {SkipKind::kString, scan.after_esc, scan.length};
      rest = {};
      break;
    }
    if ((!scan.key || scan.key->scan == scan::kUnnamedKey) && !scan.report) {
      if (auto key = TerminfoExtra(keys_->terminfo, rest.substr(0, scan.length))) scan.key = key;
    }
    if (scan.key) out.push_back(*scan.key);
    if (scan.report && expected_report_row_ != 0 && scan.report->row == expected_report_row_) {
      report_ = scan.report;
      expected_report_row_ = 0;
    }
    if (scan.mode_report && mode_reports_.size() < kMaxModeReports) {
      mode_reports_.push_back(*scan.mode_report);
    }
    rest.remove_prefix(std::clamp<size_t>(scan.length, 1, rest.size()));
    held_since_ns_ = now_ns;  // whatever is still held began in this feed
  }
  if (rest.size() > kMaxHeldBytes) {  // a CSI or SS3 sequence with parameters beyond reason
    skip_ = {SkipKind::kCsi, false, rest.size()};
    rest = {};
  }
  held_.erase(0, held_.size() - rest.size());
}

void KeyDecoder::Flush(int64_t now_ns, std::vector<KeyDown>& out) {
  if (now_ns < Deadline()) return;
  if (skip_.kind != SkipKind::kNone) {
    skip_ = {};
    return;
  }
  if (held_.empty()) return;
  if (auto key = ResolveTimedOut(held_)) out.push_back(*key);
  held_.clear();
}

int64_t KeyDecoder::Deadline() const {
  if (skip_.kind != SkipKind::kNone) return Later(last_feed_ns_, kSkipQuietNs);
  if (held_.empty()) return kNever;
  const bool begun = HasBegunSequence(held_);
  return Later(held_since_ns_, begun ? kBegunSequenceTimeoutNs : kEscapeTimeoutNs);
}

}  // namespace host
