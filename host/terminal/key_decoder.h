// Turns the bytes a terminal sends into PC key-downs. Pure: bytes and the time in, key-downs
// out; no I/O, no clock of its own. Knows the sequences of xterm and VTE, tmux and screen, the
// Linux console, rxvt/urxvt and kitty (legacy and CSI u forms). Owns nothing but the bytes of a
// sequence not yet complete (at most kMaxHeldBytes of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/terminal/terminal_family.h"

namespace host {

// What a key-down looks like:
// - function keys F1..F12 and the cursor and editing keys: ch 0, their set-1 make code, and the
//   Shift/Ctrl/Alt state the terminal reported (xterm's Meta and kitty's Super count as Alt);
// - printable ASCII: ch = the byte, scan = its US-layout key; Enter (CR or LF) 13, Tab 9,
//   Backspace (DEL or BS) 8, Ctrl+letter 1..26, Esc 27;
// - Esc followed by a key (a byte, a character or a whole sequence) is that key with Alt; an
//   Alt combination of an ASCII key has ch 0 and the key's scan code, as on the PC;
// - a UTF-8 character: its code page 437 code, or '?' when code page 437 has none; scan 0. A byte
//   that cannot start or continue UTF-8 is '?' on its own.
// Shift+F1 and Shift+F2 of the Linux console and rxvt send the very bytes of F11 and F12 and so
// arrive as F11 and F12; their Shift+F3..Shift+F10 (CSI 25~ .. CSI 34~) arrive as shifted F3..F10.
// A cursor position report for row 1, column 2..16 reads as a modified F3 (xterm sends the same
// bytes); ask for cursor reports with the private form (CSI ? 6 n) if at all.
// What the decoder is told about the terminal it reads.
struct KeyDecoderConfig {
  TerminalFamily family = TerminalFamily::kXterm;
  // The key strings of TERM's terminfo entry: {capability name ("kf1".."kf24", "kf13" and so
  // on), the bytes it names}. Entries that are empty or not keys are ignored.
  std::vector<std::pair<std::string, std::string>> terminfo_keys;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderConfig config = {}) : config_(std::move(config)) {}

  // How long a sequence may take from its first byte to its last before it is resolved: a lone
  // Esc becomes the Esc key; Esc plus one byte that could begin a sequence (Esc [, Esc O, Esc P,
  // Esc ], Esc _, Esc Esc) becomes Alt with that key; an incomplete UTF-8 character becomes '?';
  // any other incomplete sequence is dropped whole.
  static constexpr int64_t kEscapeTimeoutNs = 50'000'000;
  // An incomplete sequence longer than this is dropped whole, so no input can grow the buffer.
  static constexpr size_t kMaxHeldBytes = 256;

  // Feeds `bytes` that arrived at monotonic time `now_ns`; appends every key-down they complete
  // to `out`. Held bytes whose deadline has passed at `now_ns` are resolved first (as by Flush).
  // Unknown sequences, terminal replies (device attributes, cursor reports, focus events, mouse
  // reports, OSC/DCS/APC strings, bracketed paste markers) and key releases are consumed whole and
  // produce nothing. `now_ns` should not go back; if it does, nothing breaks.
  void Feed(std::string_view bytes, int64_t now_ns, std::vector<KeyDown>& out);

  // Resolves the held bytes if their deadline has passed at `now_ns` (a lone Esc becomes the Esc
  // key); otherwise does nothing. Appends at most one key-down.
  void Flush(int64_t now_ns, std::vector<KeyDown>& out);

  // When bytes are held, the moment Flush would resolve them; kNever otherwise.
  int64_t Deadline() const;

  // How many bytes are held (never more than kMaxHeldBytes); for tests and the fuzzer.
  size_t HeldBytes() const { return held_.size(); }

 private:
  KeyDecoderConfig config_;
  std::string held_;
  int64_t held_since_ns_ = 0;
};

}  // namespace host
