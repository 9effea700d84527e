// What the key decoder's tests share: feeding bytes the two ways a terminal's reads can split
// them, and how GoogleTest prints a key-down in a failed expectation.
//
// Where a key's rows go: what a real terminal sends for a key it has (a new terminal family, a
// new mode of one) is a row of `Families()` in tests/unit/terminal_keys_test.cpp: the terminal,
// the TERM it runs with, the key as its keycap says, the bytes, the PC key. The decoder's own
// rules for a given configuration (a sequence whose meaning differs between families, a terminfo
// entry given by hand, an unknown family) are rows of `KeysByConfig` in
// tests/unit/key_decoder_test.cpp. Bytes recorded from an emulator installed here are rows of
// tests/fixtures/recorded_keys.tsv, written by tools/record_keys.py, which the same file reads;
// the hand-written rows stay for the terminals that cannot run here.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "pc/pc.h"

namespace pc {

// A key-down by name, as a failed expectation prints it: "F3+Ctrl", "Up+Shift", "'a' on A",
// "ch 1 on A+Ctrl", "unnamed key"; a make code no name is kept for prints in hex ("scan 0x2d").
// Found by argument-dependent lookup.
inline void PrintTo(const KeyDown& key, std::ostream* os) {
  struct Name {
    uint8_t scan;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {scan::kEscape, "Esc"},
      {scan::kEquals, "="},
      {scan::kBackspace, "Backspace"},
      {scan::kTab, "Tab"},
      {scan::kEnter, "Enter"},
      {scan::kLeftCtrl, "left Ctrl"},
      {scan::kA, "A"},
      {scan::kLeftShift, "left Shift"},
      {scan::kComma, ","},
      {scan::kKeypadSlash, "keypad /"},
      {scan::kRightShift, "right Shift"},
      {scan::kKeypadStar, "keypad *"},
      {scan::kLeftAlt, "left Alt"},
      {scan::kCapsLock, "Caps Lock"},
      {scan::kF1, "F1"},
      {scan::kF2, "F2"},
      {scan::kF3, "F3"},
      {scan::kF4, "F4"},
      {scan::kF5, "F5"},
      {scan::kF6, "F6"},
      {scan::kF7, "F7"},
      {scan::kF8, "F8"},
      {scan::kF9, "F9"},
      {scan::kF10, "F10"},
      {scan::kNumLock, "Num Lock"},
      {scan::kScrollLock, "Scroll Lock"},
      {scan::kHome, "Home"},
      {scan::kUp, "Up"},
      {scan::kPageUp, "PgUp"},
      {scan::kKeypadMinus, "keypad -"},
      {scan::kLeft, "Left"},
      {scan::kKeypad5, "keypad 5"},
      {scan::kRight, "Right"},
      {scan::kKeypadPlus, "keypad +"},
      {scan::kEnd, "End"},
      {scan::kDown, "Down"},
      {scan::kPageDown, "PgDn"},
      {scan::kInsert, "Insert"},
      {scan::kDelete, "Delete"},
      {scan::kF11, "F11"},
      {scan::kF12, "F12"},
      {scan::kUnnamedKey, "unnamed key"},
      {scan::kLeftMeta, "left Meta"},
      {scan::kRightMeta, "right Meta"},
      {scan::kF24, "F24"},
  };
  if (key.ch >= 0x20 && key.ch < 0x7F) {
    *os << "'" << static_cast<char>(key.ch) << "' on ";
  } else if (key.ch != 0) {
    *os << "ch " << int{key.ch} << " on ";
  }
  const Name* found = nullptr;
  for (const Name& name : kNames) {
    if (name.scan == key.scan) found = &name;
  }
  if (found != nullptr) {
    *os << found->name;
  } else if (key.scan >= scan::kF13 && key.scan <= scan::kF13 + 10) {
    *os << "F" << 13 + key.scan - scan::kF13;
  } else if (key.scan == 0) {
    *os << "no key";
  } else {
    *os << "scan 0x" << std::hex << int{key.scan} << std::dec;
  }
  if ((key.mods & kShift) != 0) *os << "+Shift";
  if ((key.mods & kCtrl) != 0) *os << "+Ctrl";
  if ((key.mods & kAlt) != 0) *os << "+Alt";
  if ((key.mods & ~(kShift | kCtrl | kAlt)) != 0)
    *os << "+mods 0x" << std::hex << int{key.mods} << std::dec;
}

}  // namespace pc

namespace testing_support {

using Keys = std::vector<pc::KeyDown>;

// All bytes in one feed, then a flush once any held bytes have timed out.
inline Keys DecodeWhole(std::string_view bytes, const host::KeyDecoderConfig& config = {}) {
  host::KeyDecoder decoder(config);
  Keys out;
  decoder.Feed(bytes, 0, out);
  decoder.Flush(host::KeyDecoder::kSkipQuietNs, out);
  return out;
}

// One byte per feed, a microsecond apart (well inside every timeout), then a flush.
inline Keys DecodeByteByByte(std::string_view bytes, const host::KeyDecoderConfig& config = {}) {
  host::KeyDecoder decoder(config);
  Keys out;
  int64_t now = 0;
  for (const char c : bytes) {
    decoder.Feed(std::string_view(&c, 1), now, out);
    now += 1000;
  }
  decoder.Flush(now + host::KeyDecoder::kSkipQuietNs, out);
  return out;
}

}  // namespace testing_support
