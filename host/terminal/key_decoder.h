// Turns the bytes a terminal sends into PC key-downs. Pure: bytes and the time in, key-downs
// out; no I/O, no clock and no locale of its own. Knows the sequences of each TerminalFamily
// (terminal_family.h lists them) and the key strings of TERM's terminfo entry. Owns nothing but the
// bytes of a sequence not yet complete (at most kMaxHeldBytes of them) and a count of skipped
// bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
//   F13..F24 likewise, with the make codes of the keyboards that have them (0x64..0x6E, 0x76);
// - a well-formed key sequence that names no PC key (a media key, a keypad key of no PC meaning,
//   a VT220 key number the tables lack): ch 0 and scan::kUnnamedKey, so it is an ordinary key;
// - printable ASCII: ch = the byte, scan = its US-layout key; Enter (CR or LF) 13, Tab 9,
//   Backspace (DEL or BS) 8, Ctrl+letter 1..26, Esc 27;
// - Esc followed by a key (a byte, a character or a whole sequence) is that key with Alt; an
//   Alt combination of an ASCII key has ch 0 and the key's scan code, as a PC keyboard gives it;
// - a character beyond ASCII (UTF-8, or a byte of the locale's single-byte character set): its
//   code page 437 code, or '?' when code page 437 has none; scan 0. A byte that cannot start or
//   continue UTF-8 is '?' on its own.
// Sequences whose meaning differs between families are read by the family (see
// KeyDecoderConfig); one whose meaning is not known for sure is never read as a trapped key
// (F1, F3, F5, F11): it becomes F13..F20 or an unnamed key. CSI 1;m R is F3 with modifiers
// where the family or TERM's entry sends it so (xterm's kin, tmux, screen, kitty, PuTTY); the
// program asks for one cursor position report only, on a row other than the first
// (ExpectCursorReport), so no report can be taken for it. Any other CSI row;column R is a report
// and never a key.
// What the decoder is told about the terminal it reads.
struct KeyDecoderConfig {
  // Decides the sequences whose meaning differs between families:
  // - CSI 25~..34~ are Shift+F3..Shift+F10 for rxvt and PuTTY, F13..F20 for everyone else (the
  //   Linux console's keymaps disagree: Debian's sends them for Shift+F1..F8, the kernel's for
  //   Shift+F3..F10);
  // - CSI 1;m R is modified F3 for every family but the Linux console and rxvt, which never
  //   send it;
  // - CSI P, Q, R, S without parameters are F1..F4 only for kitty (its keyboard protocol); st
  //   sends CSI P for Delete, PuTTY's SCO keyboard for F4;
  // - SS3 P, Q, R, S are the keypad's Num Lock, /, * and - in application keypad mode for the
  //   Linux console and PuTTY (whose F1..F4 are other bytes), F1..F4 for everyone else;
  // - SS3 X and SS3 [ are PuTTY's VT100+ F9 and F12 only for PuTTY, and CSI <letter> without
  //   parameters its SCO keyboard's keys only where TERM's entry names F1 as CSI M (xterm-sco,
  //   putty-sco), or for PuTTY when TERM has no entry.
  TerminalFamily family = TerminalFamily::kXterm;
  // The key strings of TERM's terminfo entry: {capability name ("kf1".."kf63", "kpMUL",
  // "khome" and so on), the bytes it names}. kf1..kf12 name F1..F12 whatever the built-in
  // tables say (TERM knows its terminal), and then the keypad's kpNUM, kpDIV, kpMUL, kpSUB,
  // kpADD, kpDOT, kpCMA and kpZRO name those keys; a CSI 1;m R among them makes CSI 1;m R
  // modified F3; every other key string is an ordinary key where the tables know its bytes as
  // nothing. Ignored: empty strings, strings that do not start with Esc or do not end as a
  // sequence ends, other cursor-report shapes, and kmous (a mouse report's start, not a key).
  std::vector<std::pair<std::string, std::string>> terminfo_keys;
  // The locale's character set for bytes 0x80..0xFF: empty for UTF-8; otherwise the Unicode
  // character each byte 0x80 + i stands for in a single-byte character set (0 where it stands
  // for none, which reads as '?').
  std::optional<std::array<char32_t, 128>> single_byte_charset;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderConfig config = {});

  // A cursor position report, in the terminal's own numbering from 1.
  struct CursorReport {
    int row = 0;
    int column = 0;
    friend bool operator==(const CursorReport&, const CursorReport&) = default;
  };

  // How long held bytes may wait, from their first byte, before they are resolved: a lone Esc
  // becomes the Esc key; Esc plus one byte that could begin a sequence (Esc [, Esc O, Esc P,
  // Esc ], Esc _, Esc ^, Esc X, Esc Esc) becomes Alt with that key; an incomplete UTF-8
  // character becomes '?'; any other incomplete sequence is dropped whole.
  static constexpr int64_t kEscapeTimeoutNs = 50'000'000;
  // The wait instead for a sequence that has clearly begun (CSI and a digit or ';'), so that a
  // key whose bytes a slow link splits still arrives whole.
  static constexpr int64_t kBegunSequenceTimeoutNs = 500'000'000;
  // Esc and a string or SS3 introducer that came in a feed of their own, and the next byte only
  // this much later: a terminal writes a whole sequence at once, so the two were keys typed one
  // after the other (Alt+Shift+P, then a letter), not one sequence.
  static constexpr int64_t kTypedApartNs = 2'000'000;
  // An OSC, DCS, APC, PM or SOS string, or a CSI sequence longer than kMaxHeldBytes, is skipped
  // (counted, not held) until its terminator, until a byte that cannot be inside it, or until
  // input has been quiet this long; the bytes after are keys again.
  static constexpr int64_t kSkipQuietNs = 1'000'000'000;
  // A sequence held longer than this is skipped as above, so no input can grow the buffer.
  static constexpr size_t kMaxHeldBytes = 256;

  // Feeds `bytes` that arrived at monotonic time `now_ns`; appends every key-down they complete
  // to `out`. Held bytes or a skip whose deadline has passed at `now_ns` are resolved first (as
  // by Flush). Terminal replies (device attributes, cursor reports, focus events, mouse
  // reports, OSC/DCS/APC/PM/SOS strings, bracketed paste markers) and key releases are consumed
  // whole and produce nothing (the cursor report asked for is kept for TakeCursorReport).
  // `now_ns` should not go back; if it does, nothing breaks.
  void Feed(std::string_view bytes, int64_t now_ns, std::vector<pc::KeyDown>& out);

  // Resolves the held bytes, or ends a skip, if its deadline has passed at `now_ns` (a lone Esc
  // becomes the Esc key); otherwise does nothing. Appends at most one key-down.
  void Flush(int64_t now_ns, std::vector<pc::KeyDown>& out);

  // When bytes are held or a skip is under way, the moment Flush would resolve it; kNever
  // otherwise. Never more than kSkipQuietNs after the last feed.
  int64_t Deadline() const;

  // The program has asked for the cursor's position while it stands on `row` (never 1, where
  // the report would have modified F3's bytes): the first report for that row is taken as the
  // answer, once. Reports for any other row, and any after the answer, are dropped.
  void ExpectCursorReport(int row);
  // The answer to ExpectCursorReport, once it has come; each answer is given out once.
  std::optional<CursorReport> TakeCursorReport();
  // Whether a report asked for is still due: asked, not answered and not forgotten.
  bool ExpectsCursorReport() const { return expected_report_row_ != 0; }
  // The answer is no longer due: a report that comes after is dropped like any other.
  void ForgetCursorReport() { expected_report_row_ = 0; }

  // A DEC private mode's report (DECRPM, CSI ? mode ; state $ y), the answer to DECRQM: state 0
  // the terminal does not know the mode, 1 set, 2 reset, 3 set for good, 4 reset for good.
  struct ModeReport {
    int mode = 0;
    int state = 0;
    friend bool operator==(const ModeReport&, const ModeReport&) = default;
  };
  // The mode reports that have come since the last call, oldest first; at most kMaxModeReports
  // are kept between calls, so no input can grow them.
  std::vector<ModeReport> TakeModeReports();
  static constexpr size_t kMaxModeReports = 8;

  // How many bytes are held (never more than kMaxHeldBytes); for tests and the fuzzer.
  size_t HeldBytes() const { return held_.size(); }
  // How many bytes the skip under way has passed over; 0 when none is. For tests and the fuzzer.
  size_t SkippedBytes() const { return skip_.kind == SkipKind::kNone ? 0 : skip_.count; }

 private:
  // The terminal's habits (from its family) and TERM's key strings, as the scanners read them;
  // defined in the .cpp, where they are used. Shared, so a decoder copies cheaply.
  struct TerminalKeys;
  enum class SkipKind { kNone, kString, kCsi };
  struct Skip {
    SkipKind kind = SkipKind::kNone;
    bool after_esc = false;  // a string's last byte was Esc: ST (Esc \) may be completing
    size_t count = 0;
  };

  void ResolveTypedApart(int64_t now_ns, std::vector<pc::KeyDown>& out);
  std::string_view SkipInto(std::string_view bytes);
  void ScanHeld(int64_t now_ns, std::vector<pc::KeyDown>& out);

  KeyDecoderConfig config_;
  std::shared_ptr<const TerminalKeys> keys_;
  int expected_report_row_ = 0;  // 0: no report asked for, or its answer came
  std::optional<CursorReport> report_;
  std::vector<ModeReport> mode_reports_;
  std::string held_;
  int64_t held_since_ns_ = 0;
  int64_t last_feed_ns_ = 0;
  bool held_alone_ = false;  // the held bytes are the whole of the last feed
  Skip skip_;
};

}  // namespace host
