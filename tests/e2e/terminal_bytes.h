// Splits the raw bytes a program wrote to its terminal into escape sequences, control characters
// and printable text, so tests can say what was written (for example: only mode-restoring
// sequences after the last frame) without replaying it through an emulator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

enum class ByteTokenKind {
  kText,     // a run of printable bytes (UTF-8 included)
  kControl,  // one C0 control other than ESC, or DEL
  kCsi,      // ESC [ ... final byte
  kString,   // OSC, DCS, APC, PM or SOS, up to BEL or ESC backslash
  kEscape,   // any other ESC sequence (ESC 7, ESC ( B, ESC =)
};

struct ByteToken {
  ByteTokenKind kind;
  std::string bytes;
};

// A sequence cut off at the end of `bytes` becomes a token of its kind holding what is there.
std::vector<ByteToken> SplitTerminalBytes(std::string_view bytes);

// The bytes after the last sequence that leaves the alternate screen (CSI ? 1049 l, 1047 l or
// 47 l); all of `bytes` when there is none.
std::string_view AfterLastAltScreenExit(std::string_view bytes);

// Whether the last synchronized-update marker in `bytes` (CSI ? 2026 h or l) switches it on:
// a terminal that honours it would show nothing more.
bool LeavesSynchronizedUpdateOn(std::string_view bytes);

// The text and control tokens of `bytes`, joined: what would show as characters.
std::string NonEscapeBytes(std::string_view bytes);

// Shows bytes with controls and non-ASCII bytes as \xNN, for failure messages.
std::string Printable(std::string_view bytes);

}  // namespace e2e
