// Reads terminal input as scanners that each answer complete, partial or not mine for the bytes at
// the front, and constexpr tables, one block per terminal family, that name the keys.
#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace host {
namespace {

constexpr char kEsc = '\x1b';
constexpr uint8_t kKeypad5 = 0x4C;  // the keypad's middle key ("begin")
constexpr uint8_t kKeypadMinus = 0x4A;
constexpr uint8_t kKeypadPlus = 0x4E;
constexpr uint8_t kKeypadStar = 0x37;
constexpr uint8_t kKeypadSlash = 0x35;
using scan::kRightShift;
constexpr uint8_t kUnknownChar = '?';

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
    // xterm, VTE, kitty: F1..F4 as CSI 1;m P..S; VTE also without parameters.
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

// SS3 [m] <final> (ESC O).
// Columns: final byte, scan code, character, modifiers the sequence implies.
constexpr KeyRow kSs3Keys[] = {
    // xterm, VTE, tmux, screen, kitty: F1..F4, and cursor keys in application cursor mode.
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
    // rxvt/urxvt: Ctrl+cursor keys.
    {'a', scan::kUp, 0, kCtrl},
    {'b', scan::kDown, 0, kCtrl},
    {'c', scan::kRight, 0, kCtrl},
    {'d', scan::kLeft, 0, kCtrl},
    // xterm, VTE, rxvt, screen: the keypad in application keypad mode.
    {'M', scan::kEnter, 13, 0},
    {'X', 0x0D, '=', 0},
    {'j', kKeypadStar, '*', 0},
    {'k', kKeypadPlus, '+', 0},
    {'l', 0x33, ',', 0},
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

// CSI <number> [;m] ~ and rxvt's CSI <number> $ / ^ / @.
// Columns: number, scan code, character, modifiers the sequence implies.
// (CSI 200~ and 201~, the bracketed paste markers, are in no table and so produce nothing.)
constexpr KeyRow kTildeKeys[] = {
    // VT220 editing keys: xterm, VTE, tmux, screen, kitty, rxvt, Linux console.
    {1, scan::kHome, 0, 0},  // "Find": Home on the Linux console, screen and rxvt
    {2, scan::kInsert, 0, 0},
    {3, scan::kDelete, 0, 0},
    {4, scan::kEnd, 0, 0},  // "Select": End on the Linux console, screen and rxvt
    {5, scan::kPageUp, 0, 0},
    {6, scan::kPageDown, 0, 0},
    // rxvt/urxvt: Home and End.
    {7, scan::kHome, 0, 0},
    {8, scan::kEnd, 0, 0},
    // rxvt/urxvt, old xterm; kitty sends F3 as CSI 13~ (CSI 1;mR would read as a cursor report).
    {11, scan::kF1, 0, 0},
    {12, scan::kF2, 0, 0},
    {13, scan::kF3, 0, 0},
    {14, scan::kF4, 0, 0},
    // xterm, VTE, tmux, screen, kitty, rxvt, Linux console: F5..F12.
    {15, scan::kF5, 0, 0},
    {17, scan::kF6, 0, 0},
    {18, scan::kF7, 0, 0},
    {19, scan::kF8, 0, 0},
    {20, scan::kF9, 0, 0},
    {21, scan::kF10, 0, 0},
    {23, scan::kF11, 0, 0},  // also Shift+F1 on the Linux console and rxvt
    {24, scan::kF12, 0, 0},  // also Shift+F2 on the Linux console and rxvt
    // Linux console and rxvt/urxvt: Shift+F3..Shift+F10 (their F13..F20).
    {25, scan::kF3, 0, kShift},
    {26, scan::kF4, 0, kShift},
    {28, scan::kF5, 0, kShift},
    {29, scan::kF6, 0, kShift},
    {31, scan::kF7, 0, kShift},
    {32, scan::kF8, 0, kShift},
    {33, scan::kF9, 0, kShift},
    {34, scan::kF10, 0, kShift},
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
    {57414, scan::kEnter, 13, 0},  // keypad Enter
    // The modifier keys themselves, reported when all keys are asked for as escape codes.
    {57441, scan::kLeftShift, 0, 0},
    {57442, scan::kLeftCtrl, 0, 0},
    {57443, scan::kLeftAlt, 0, 0},
    {57447, kRightShift, 0, 0},
    {57448, scan::kLeftCtrl, 0, 0},  // right Ctrl: same make code, E0 prefix on the PC
    {57449, scan::kLeftAlt, 0, 0},   // right Alt: likewise
};
constexpr int kKittyPrivateFirst = 57344;  // kitty's other key codes (keypad, media, ...)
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

// Code page 437 codes 128..255 as Unicode code points.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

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

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

std::optional<KeyDown> Find(std::span<const KeyRow> table, int id) {
  for (const KeyRow& row : table) {
    if (row.id == id) return KeyDown{row.scan, row.ch, row.mods};
  }
  return std::nullopt;
}

uint8_t Cp437FromCodepoint(uint32_t codepoint) {
  for (size_t i = 0; i < kCp437High.size(); ++i) {
    if (kCp437High[i] == codepoint) return static_cast<uint8_t>(0x80 + i);
  }
  return kUnknownChar;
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

// A key named by a Unicode code point: kitty's CSI u and xterm's modifyOtherKeys.
std::optional<KeyDown> KeyForCodepoint(int codepoint, uint8_t mods) {
  if (auto key = Find(kKittyKeys, codepoint)) return WithModifiers(*key, mods);
  if (codepoint >= kKittyPrivateFirst && codepoint <= kKittyPrivateLast) return std::nullopt;
  if (codepoint < 0 || codepoint > 0x10FFFF) return std::nullopt;
  if (codepoint < 0x80) return WithModifiers(KeyForAscii(static_cast<uint8_t>(codepoint)), mods);
  const KeyDown key{0, Cp437FromCodepoint(static_cast<uint32_t>(codepoint)), 0};
  return WithModifiers(key, mods);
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

// CSI [1;m] <letter>: the first parameter, if any, is 1; the second is the modifier.
std::optional<KeyDown> DecodeCsiLetter(const Params& params, char final_byte) {
  if (params.count > 2) return std::nullopt;
  const int first = FieldAt(params, 0).value;
  if (first != kAbsent && first != 1) return std::nullopt;
  const Field& modifier = FieldAt(params, 1);
  // A cursor position report looks like CSI row;column R; xterm's modified F3 is CSI 1;m R.
  if (final_byte == 'R' && params.count == 2 && (modifier.value < 2 || modifier.value > 16)) {
    return std::nullopt;
  }
  return WithModifierField(Find(kCsiLetterKeys, final_byte), modifier);
}

// CSI <number> [;m[:event]] ~, and xterm's modifyOtherKeys form CSI 27;m;<code> ~.
std::optional<KeyDown> DecodeTilde(const Params& params) {
  constexpr int kModifyOtherKeys = 27;
  const int number = FieldAt(params, 0).value;
  if (number == kModifyOtherKeys && params.count == 3) {
    return KeyForCodepoint(FieldAt(params, 2).value, ModifiersFrom(FieldAt(params, 1).value));
  }
  if (params.count > 2) return std::nullopt;
  return WithModifierField(Find(kTildeKeys, number), FieldAt(params, 1));
}

// rxvt/urxvt: CSI <number> $ (Shift), ^ (Ctrl), @ (Ctrl+Shift).
std::optional<KeyDown> DecodeRxvtSuffix(const Params& params, char final_byte) {
  if (params.count != 1) return std::nullopt;
  auto key = Find(kTildeKeys, FieldAt(params, 0).value);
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
                                 char final_byte) {
  // Private markers and intermediates belong to terminal replies (CSI ? ... c, CSI ? ... $ y),
  // SGR mouse reports (CSI < ... M) and the like, never to a key.
  if (!intermediates.empty()) return std::nullopt;
  if (!params_text.empty() && IsPrivateMarker(params_text[0])) return std::nullopt;
  const Params params = ParseParams(params_text);
  if (!params.valid) return std::nullopt;
  if (final_byte == '~') return DecodeTilde(params);
  if (final_byte == 'u') return DecodeKittyU(params);
  if (final_byte == '$' || final_byte == '^' || final_byte == '@') {
    return DecodeRxvtSuffix(params, final_byte);
  }
  return DecodeCsiLetter(params, final_byte);
}

// SS3 <final>, with the modifier as SS3 m <final> (old xterm) or SS3 1;m <final>.
std::optional<KeyDown> DecodeSs3(std::string_view params_text, char final_byte) {
  const Params params = ParseParams(params_text);
  if (!params.valid || params.count > 2) return std::nullopt;
  if (params.count == 2 && FieldAt(params, 0).value != kAbsent && FieldAt(params, 0).value != 1) {
    return std::nullopt;
  }
  const Field& modifier = FieldAt(params, params.count == 2 ? 1 : 0);
  return WithModifierField(Find(kSs3Keys, final_byte), modifier);
}

// ---------------------------------------------------------------------------------------------
// Scanners: each looks at the bytes at the front and answers complete (with the bytes consumed
// and perhaps a key), partial (more bytes could complete it) or not mine.
// ---------------------------------------------------------------------------------------------

enum class Match { kComplete, kPartial, kNoMatch };

struct Scan {
  Match match = Match::kNoMatch;
  size_t length = 0;
  std::optional<KeyDown> key;
};

const Scan kNotMine{};
const Scan kNeedMore{Match::kPartial, 0, std::nullopt};

Scan Consumed(size_t length, std::optional<KeyDown> key = std::nullopt) {
  return {Match::kComplete, length, key};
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
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Linux console F1..F5: CSI [ A .. CSI [ E.
Scan ScanConsoleFunctionKey(std::string_view in) {
  if (in.size() < 4) return kNeedMore;
  if (!IsFinalByte(Byte(in, 3))) return Consumed(3);
  return Consumed(4, Find(kConsoleKeys, in[3]));
}

// ESC [ params intermediates final. A byte that cannot continue the sequence ends it: what came
// before is dropped and that byte is read afresh.
Scan ScanCsi(std::string_view in) {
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
    return Consumed(i + 1, DecodeCsi(params, {}, '$'));
  }
  const size_t intermediates_begin = i;
  while (i < in.size() && IsIntermediateByte(Byte(in, i))) ++i;
  if (i == in.size()) return kNeedMore;
  if (!IsFinalByte(Byte(in, i))) return Consumed(i);
  const std::string_view intermediates = in.substr(intermediates_begin, i - intermediates_begin);
  return Consumed(i + 1, DecodeCsi(params, intermediates, in[i]));
}

// ESC O params final.
Scan ScanSs3(std::string_view in) {
  if (!StartsWithEsc(in, 'O')) return kNotMine;
  size_t i = 2;
  while (i < in.size() && IsParameterByte(Byte(in, i))) ++i;
  if (i == in.size()) return kNeedMore;
  if (!IsFinalByte(Byte(in, i))) return Consumed(i);
  return Consumed(i + 1, DecodeSs3(in.substr(2, i - 2), in[i]));
}

// DCS (ESC P), OSC (ESC ]) and APC (ESC _) strings, ended by BEL or ST (ESC \). Another ESC ends
// the string too (and is read afresh), as does CAN or SUB (consumed).
Scan ScanString(std::string_view in) {
  if (!StartsWithEsc(in, 'P') && !StartsWithEsc(in, ']') && !StartsWithEsc(in, '_')) {
    return kNotMine;
  }
  for (size_t i = 2; i < in.size(); ++i) {
    if (in[i] == '\a' || in[i] == '\x18' || in[i] == '\x1a') return Consumed(i + 1);
    if (in[i] != kEsc) continue;
    if (i + 1 == in.size()) return kNeedMore;
    return Consumed(in[i + 1] == '\\' ? i + 2 : i);
  }
  return kNeedMore;
}

Scan ScanAscii(std::string_view in) {
  if (in.empty() || in[0] == kEsc || Byte(in, 0) >= 0x80) return kNotMine;
  return Consumed(1, KeyForAscii(Byte(in, 0)));
}

// One UTF-8 character; a byte that cannot start one, or a lead byte not followed by its
// continuation bytes, is '?' on its own.
Scan ScanUtf8(std::string_view in) {
  if (in.empty() || Byte(in, 0) < 0x80) return kNotMine;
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
  return Consumed(lead->length, KeyDown{0, Cp437FromCodepoint(codepoint), 0});
}

using Scanner = Scan (*)(std::string_view);

Scan FirstMatch(std::span<const Scanner> scanners, std::string_view in) {
  for (const Scanner scanner : scanners) {
    Scan scan = scanner(in);
    if (scan.match != Match::kNoMatch) return scan;
  }
  return kNotMine;
}

constexpr Scanner kSequenceScanners[] = {&ScanCsi, &ScanSs3, &ScanString};
constexpr Scanner kCharacterScanners[] = {&ScanAscii, &ScanUtf8};

bool BeginsSequence(char c) {
  return c == '[' || c == 'O' || c == 'P' || c == ']' || c == '_';
}

// Esc followed by a key is that key with Alt: Esc + a character (Alt+x), Esc + Esc (Alt+Esc), or
// Esc + a whole sequence (Alt+Up as ESC ESC [ A, the rxvt way). A lone Esc waits.
Scan ScanEscPrefix(std::string_view in) {
  if (in.empty() || in[0] != kEsc) return kNotMine;
  if (in.size() == 1) return kNeedMore;
  if (BeginsSequence(in[1])) return kNotMine;
  const std::string_view rest = in.substr(1);
  Scan inner;
  if (rest[0] != kEsc) {
    inner = FirstMatch(kCharacterScanners, rest);
  } else {
    inner = FirstMatch(kSequenceScanners, rest);
    // The second Esc begins no sequence: it is the Esc key, unless it may still begin one.
    if (inner.match == Match::kNoMatch) {
      inner = rest.size() == 1 ? kNeedMore : Consumed(1, KeyForAscii(0x1B));
    }
  }
  if (inner.match != Match::kComplete) return inner;
  if (inner.key) inner.key = WithModifiers(*inner.key, kAlt);
  return Consumed(inner.length + 1, inner.key);
}

constexpr Scanner kScanners[] = {&ScanCsi,       &ScanSs3,   &ScanString,
                                 &ScanEscPrefix, &ScanAscii, &ScanUtf8};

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

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ns, std::vector<KeyDown>& out) {
  Flush(now_ns, out);
  if (bytes.empty()) return;
  if (held_.empty()) held_since_ns_ = now_ns;
  held_.append(bytes);
  std::string_view rest = held_;
  while (!rest.empty()) {
    const Scan scan = FirstMatch(kScanners, rest);
    if (scan.match == Match::kPartial) break;
    if (scan.key) out.push_back(*scan.key);
    rest.remove_prefix(std::clamp<size_t>(scan.length, 1, rest.size()));
    held_since_ns_ = now_ns;  // whatever is still held began in this feed
  }
  if (rest.size() > kMaxHeldBytes) rest = {};
  held_.erase(0, held_.size() - rest.size());
}

void KeyDecoder::Flush(int64_t now_ns, std::vector<KeyDown>& out) {
  if (held_.empty() || now_ns < Deadline()) return;
  if (auto key = ResolveTimedOut(held_)) out.push_back(*key);
  held_.clear();
}

int64_t KeyDecoder::Deadline() const {
  if (held_.empty()) return kNever;
  if (held_since_ns_ >= kNever - kEscapeTimeoutNs) return kNever - 1;  // still a moment
  return held_since_ns_ + kEscapeTimeoutNs;
}

}  // namespace host
