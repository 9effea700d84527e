// The key decoder: its reading of each sequence under a given configuration in one table (a
// family's defaults, a terminfo entry given by hand; fed whole and one byte at a time), ordinary,
// UTF-8 and single-byte keys, unknown keys, the timeouts, skipped strings, and terminal replies
// that must produce nothing. What a real terminal sends for its keys, read through its TERM, is
// terminal_keys_test's table: a new terminal family's rows go there (tests/support/key_decoding.h).
#include "host/terminal/key_decoder.h"
#include "tests/support/key_decoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

using namespace pc;  // the PC's vocabulary: key-downs, scan codes, cells

using testing_support::DecodeByteByByte;
using testing_support::DecodeWhole;
using testing_support::Keys;
using namespace std::string_view_literals;

// Times are in nanoseconds, so 49 * kMs is 49 milliseconds. The tests hand the decoder clock
// readings of their own choosing, so a timeout is reached without any real waiting.
constexpr int64_t kMs = 1'000'000;
// The waits are taken from the decoder, so checks at a limit and one nanosecond before it follow a
// change of the constants. Row names and gaps that give milliseconds outright do not follow.
constexpr int64_t kTimeout = KeyDecoder::kEscapeTimeoutNs;
constexpr int64_t kBegunTimeout = KeyDecoder::kBegunSequenceTimeoutNs;
constexpr int64_t kQuiet = KeyDecoder::kSkipQuietNs;

// A key without a character (function, cursor, editing keys; Alt combinations).
KeyDown Key(uint8_t scan, uint8_t mods = 0) {
  // KeyDown's fields run scan code, character, modifiers. A character of 0 means the key has none,
  // and then the scan code alone tells which key it was.
  return KeyDown{scan, 0, mods};
}
// A key with a character.
KeyDown Char(uint8_t ch, uint8_t scan, uint8_t mods = 0) {
  // The character comes first here, the other way round from KeyDown's own fields, so swapping the
  // arguments compiles and gives a wrong key. A scan code of 0 is used in the tables for
  // characters that no PC key is given for, such as Char('?', 0).
  return KeyDown{scan, ch, mods};
}
// F13..F24.
KeyDown F(int number, uint8_t mods = 0) {
  // F13 to F23 are counted up from kF13, so F(20) is kF13 + 7. F24 has a constant of its own
  // because the count does not reach it.
  return Key(number == 24 ? scan::kF24 : static_cast<uint8_t>(scan::kF13 + number - 13), mods);
}
// What a well-formed key sequence gives when it names no PC key: a key-down that still counts as a
// key press, with no character.
const KeyDown kUnnamed = Key(scan::kUnnamedKey);
// The marker key: many rows end their bytes with an x, to show that what came before it was
// consumed to its end and no further.
const KeyDown kX = Char('x', 0x2D);

constexpr uint8_t kShiftCtrl = kShift | kCtrl;
constexpr uint8_t kAllMods = kShift | kCtrl | kAlt;

// A configuration as the decoder is told of it, named for the terminal that would give it.
struct Terminal {
  const char* name;
  // Three parts: the terminal family, the terminfo capabilities by name, and the table for a
  // single-byte locale. The third is left empty for UTF-8, which is not the same as a table of
  // zeros (kAsciiLocale).
  KeyDecoderConfig config;
};

const Terminal kXterm{"xterm", {TerminalFamily::kXterm, {}, {}}};
// The same configuration as kXterm; the name only tells a failure's trace whose bytes the row
// holds. kMacTerminal is the same again.
const Terminal kVte{"VTE", {TerminalFamily::kXterm, {}, {}}};
const Terminal kMacTerminal{"macOS Terminal", {TerminalFamily::kXterm, {}, {}}};
const Terminal kTmux{"tmux", {TerminalFamily::kTmux, {}, {}}};
const Terminal kScreen{"screen", {TerminalFamily::kScreen, {}, {}}};
const Terminal kLinux{"Linux console", {TerminalFamily::kLinux, {}, {}}};
const Terminal kLinuxTerminfo{
    "Linux console with TERM=linux's entry",
    {TerminalFamily::kLinux,
     {{"kf1", "\033[[A"}, {"kf5", "\033[[E"}, {"kf13", "\033[25~"}, {"kf15", "\033[28~"}},
     {}}};
const Terminal kRxvt{"rxvt", {TerminalFamily::kRxvt, {}, {}}};
const Terminal kKitty{"kitty", {TerminalFamily::kKitty, {}, {}}};
const Terminal kPutty{"PuTTY", {TerminalFamily::kPutty, {}, {}}};
// PuTTY's bytes read under the xterm family. Some of its keys are still understood (SS3 T is F5),
// while those that clash with xterm's are not: SS3 X stays the keypad's = here and is F9 only
// under kPutty.
const Terminal kPuttyAsXterm{"PuTTY with TERM=xterm", {TerminalFamily::kXterm, {}, {}}};
// Several of these strings mean something else without the entry: CSI M begins a mouse report, CSI
// O is focus out and CSI P is kitty's F1. The entry has to win over those readings, but kf15 does
// not win over the table's Shift+Up for CSI a.
const Terminal kPuttySco{"PuTTY SCO with TERM=putty-sco's entry",
                         {TerminalFamily::kPutty,
                          {{"kf1", "\033[M"},
                           {"kf3", "\033[O"},
                           {"kf4", "\033[P"},
                           {"kf5", "\033[Q"},
                           {"kf6", "\033[R"},
                           {"kf11", "\033[W"},
                           {"kf15", "\033[a"},
                           {"kmous", "\033[<"}},
                          {}}};
// This entry mixes strings the tables already read, where the table's meaning stays (kf15 gives
// Shift+F3 and not F15), with strings they do not know, where the entry decides: kf23 gives F23
// and khlp an unnamed key.
const Terminal kXtermTerminfo{"xterm with TERM=xterm-256color's entry",
                              {TerminalFamily::kXterm,
                               {{"kf1", "\033OP"},
                                {"kf15", "\033[1;2R"},
                                {"kf17", "\033[15;2~"},
                                {"kf23", "\033[1;2X"},
                                {"khlp", "\033[1;5X"},
                                {"kmous", "\033[<"}},
                               {}}};
// The values here must not be taken as keys: the start of a longer sequence, the console's prefix,
// a whole OSC string, a plain letter and a cursor report. "colors" has a usable F5 string under a
// name that is no key. If kf5 were believed, CSI 1 would fire before the rest of F5's 15~ arrived.
const Terminal kOddTerminfo{"a TERM whose entry names nonsense",
                            {TerminalFamily::kUnknown,
                             {{"kf5", "\033[1"},
                              {"kf3", "\033[["},
                              {"kf1", "\033]0;x\a"},
                              {"kf11", "x"},
                              {"kf2", ""},
                              {"kf4", "\033[12;40R"},
                              {"colors", "\033[15~"}},
                             {}}};
// With nothing known of the terminal, the decoder still reads CSI 1;2 R as Shift+F3 and 25~ to 34~
// as F13 to F20, and not as rxvt's shifted keys.
const Terminal kUnknownFamily{"a TERM of no known family", {TerminalFamily::kUnknown, {}, {}}};

struct Row {
  // A reference, so the Terminal has to outlive the row. The shared ones are constants of this
  // file; a test may also use locals, as long as they live until ExpectRows returns.
  const Terminal& terminal;
  const char* name;
  // Made from a plain literal, the view ends at the first NUL, so a row's bytes cannot contain
  // one.
  std::string_view bytes;
  Keys expected;
};

void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // The trace names terminal and row, as the same bytes occur under several terminals with
    // different meanings.
    SCOPED_TRACE(std::string(row.terminal.name) + ": " + row.name);
    EXPECT_EQ(DecodeWhole(row.bytes, row.terminal.config), row.expected);
    // The second run cuts the input at every possible place, so it fails if a prefix of a sequence
    // is taken for a key too early or if held bytes are lost between feeds.
    EXPECT_EQ(DecodeByteByByte(row.bytes, row.terminal.config), row.expected)
        << "fed one byte at a time";
  }
}

TEST(KeyDecoderTest, KeysByConfig) {
  // A modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8: CSI 1;7 R has 7 - 1
  // = 6, Alt and Ctrl. In kitty's form a colon and an event follow, 1 for a press and 2 for a
  // repeat. The rows to watch when changing a table are those with equal bytes: 25~ is F13 for
  // xterm but Shift+F3 for rxvt and PuTTY, and 28~ is F15 or Shift+F5.
  ExpectRows({
      // xterm and VTE.
      {kXterm, "F1 as SS3 P", "\033OP", {Key(scan::kF1)}},
      {kXterm, "F2 as SS3 Q", "\033OQ", {Key(scan::kF2)}},
      {kXterm, "F3 as SS3 R", "\033OR", {Key(scan::kF3)}},
      {kXterm, "F4 as SS3 S", "\033OS", {Key(scan::kF4)}},
      {kVte, "CSI P without parameters is no F1 (st's Delete)", "\033[P", {kUnnamed}},
      {kVte, "CSI R without parameters is no F3", "\033[R", {kUnnamed}},
      {kXterm, "Shift+F3", "\033[1;2R", {Key(scan::kF3, kShift)}},
      {kXterm, "Ctrl+Alt+F3", "\033[1;7R", {Key(scan::kF3, kCtrl | kAlt)}},
      {kXterm, "Shift+F1", "\033[1;2P", {Key(scan::kF1, kShift)}},
      {kXterm, "Alt+F4", "\033[1;3S", {Key(scan::kF4, kAlt)}},
      {kXterm, "Ctrl+Alt+Shift+F2", "\033[1;8Q", {Key(scan::kF2, kAllMods)}},
      {kXterm, "Meta+F1 counts as Alt", "\033[1;9P", {Key(scan::kF1, kAlt)}},
      {kXterm, "F5", "\033[15~", {Key(scan::kF5)}},
      {kXterm, "F6", "\033[17~", {Key(scan::kF6)}},
      {kXterm, "F7", "\033[18~", {Key(scan::kF7)}},
      {kXterm, "F8", "\033[19~", {Key(scan::kF8)}},
      {kXterm, "F9", "\033[20~", {Key(scan::kF9)}},
      {kXterm, "F10", "\033[21~", {Key(scan::kF10)}},
      {kXterm, "F11", "\033[23~", {Key(scan::kF11)}},
      {kXterm, "F12", "\033[24~", {Key(scan::kF12)}},
      {kXterm, "Shift+F5", "\033[15;2~", {Key(scan::kF5, kShift)}},
      {kXterm, "Ctrl+F11", "\033[23;5~", {Key(scan::kF11, kCtrl)}},
      {kXterm, "Ctrl+Shift+F12", "\033[24;6~", {Key(scan::kF12, kShiftCtrl)}},
      {kXterm,
       "Up, Down, Right, Left",
       "\033[A\033[B\033[C\033[D",
       {Key(scan::kUp), Key(scan::kDown), Key(scan::kRight), Key(scan::kLeft)}},
      {kXterm,
       "cursor keys in application mode",
       "\033OA\033OD",
       {Key(scan::kUp), Key(scan::kLeft)}},
      {kXterm,
       "Home and End",
       "\033[H\033[F\033OH\033OF",
       {Key(scan::kHome), Key(scan::kEnd), Key(scan::kHome), Key(scan::kEnd)}},
      {kXterm, "Ctrl+Up", "\033[1;5A", {Key(scan::kUp, kCtrl)}},
      {kXterm,
       "Insert, Delete, PgUp, PgDn",
       "\033[2~\033[3~\033[5~\033[6~",
       {Key(scan::kInsert), Key(scan::kDelete), Key(scan::kPageUp), Key(scan::kPageDown)}},
      {kXterm, "Shift+Delete", "\033[3;2~", {Key(scan::kDelete, kShift)}},
      {kXterm, "Shift+Tab", "\033[Z", {Key(scan::kTab, kShift)}},
      {kXterm,
       "keypad Enter and 0 in application keypad mode",
       "\033OM\033Op",
       {Char(13, scan::kEnter), Char('0', scan::kInsert)}},
      {kXterm, "keypad = in application keypad mode", "\033OX", {Char('=', 0x0D)}},
      {kXterm, "modifyOtherKeys Ctrl+a", "\033[27;5;97~", {Char(1, 0x1E, kCtrl)}},
      {kXterm, "VT220 F13 (25~) is F13, not Shift+F3", "\033[25~", {F(13)}},
      {kXterm, "VT220 Help (28~) is F15, not Shift+F5", "\033[28~", {F(15)}},
      {kXterm, "VT220 F20 with Ctrl", "\033[34;5~", {F(20, kCtrl)}},
      {kMacTerminal, "Shift+F5 sends 25~: an ordinary key", "\033[25~", {F(13)}},
      {kMacTerminal, "Shift+F7 sends 28~: an ordinary key, never F5", "\033[28~", {F(15)}},
      {kUnknownFamily, "25~ to 34~ are F13 to F20", "\033[26~\033[33~", {F(14), F(19)}},
      // tmux and GNU screen.
      {kTmux, "F1", "\033OP", {Key(scan::kF1)}},
      {kTmux, "Shift+F1 as CSI 1;2P", "\033[1;2P", {Key(scan::kF1, kShift)}},
      {kTmux, "Ctrl+F1 with the modifier in SS3", "\033O5P", {Key(scan::kF1, kCtrl)}},
      {kScreen, "Shift+F4 as SS3 1;2S", "\033O1;2S", {Key(scan::kF4, kShift)}},
      {kScreen, "F5", "\033[15~", {Key(scan::kF5)}},
      {kTmux, "Alt+F5", "\033[15;3~", {Key(scan::kF5, kAlt)}},
      {kScreen, "Home and End as 1~ and 4~", "\033[1~\033[4~", {Key(scan::kHome), Key(scan::kEnd)}},
      {kTmux, "Ctrl+Right", "\033[1;5C", {Key(scan::kRight, kCtrl)}},
      {kTmux, "Alt+Up as Esc and the sequence", "\033\033[A", {Key(scan::kUp, kAlt)}},
      {kScreen, "Alt+F1 as Esc and the sequence", "\033\033OP", {Key(scan::kF1, kAlt)}},
      {kScreen, "Shift+F3 passed through from a console: F13", "\033[25~", {F(13)}},
      // The Linux console.
      {kLinux,
       "F1..F5",
       "\033[[A\033[[B\033[[C\033[[D\033[[E",
       {Key(scan::kF1), Key(scan::kF2), Key(scan::kF3), Key(scan::kF4), Key(scan::kF5)}},
      {kLinux, "F6 and F10", "\033[17~\033[21~", {Key(scan::kF6), Key(scan::kF10)}},
      {kLinux, "F11, also sent for Shift+F1 by the kernel's keymap", "\033[23~", {Key(scan::kF11)}},
      {kLinux, "F12, also sent for Shift+F2 by the kernel's keymap", "\033[24~", {Key(scan::kF12)}},
      {kLinux, "Shift+F1 (Debian) or Shift+F3 (kernel): F13", "\033[25~", {F(13)}},
      {kLinux, "Shift+F2 (Debian) or Shift+F4 (kernel): F14", "\033[26~", {F(14)}},
      {kLinux, "Shift+F3 (Debian) or Shift+F5 (kernel): F15, never F5", "\033[28~", {F(15)}},
      {kLinux, "Shift+F5 (Debian) or Shift+F7 (kernel): F17", "\033[31~", {F(17)}},
      {kLinux, "F18..F20", "\033[32~\033[33~\033[34~", {F(18), F(19), F(20)}},
      {kLinuxTerminfo, "F1 as its entry says", "\033[[A", {Key(scan::kF1)}},
      {kLinuxTerminfo, "kf15 (28~) stays F15", "\033[28~", {F(15)}},
      {kLinux, "Home, End", "\033[1~\033[4~", {Key(scan::kHome), Key(scan::kEnd)}},
      {kLinux, "keypad 5", "\033[G", {Key(0x4C)}},
      {kLinux, "Alt+x as Esc x", "\033x", {Key(0x2D, kAlt)}},
      {kLinux, "Backspace as DEL", "\x7f", {Char(8, scan::kBackspace)}},
      // rxvt and urxvt.
      {kRxvt,
       "F1..F4 as 11~..14~",
       "\033[11~\033[12~\033[13~\033[14~",
       {Key(scan::kF1), Key(scan::kF2), Key(scan::kF3), Key(scan::kF4)}},
      {kRxvt, "F5", "\033[15~", {Key(scan::kF5)}},
      {kRxvt, "Shift+F3 as 25~", "\033[25~", {Key(scan::kF3, kShift)}},
      {kRxvt, "Shift+F5 as 28~", "\033[28~", {Key(scan::kF5, kShift)}},
      {kRxvt, "Shift+F10 as 34~", "\033[34~", {Key(scan::kF10, kShift)}},
      {kRxvt, "Shift+F11", "\033[23$", {Key(scan::kF11, kShift)}},
      {kRxvt, "Shift+F12", "\033[24$", {Key(scan::kF12, kShift)}},
      {kRxvt, "Ctrl+F1", "\033[11^", {Key(scan::kF1, kCtrl)}},
      {kRxvt, "Ctrl+F5", "\033[15^", {Key(scan::kF5, kCtrl)}},
      {kRxvt, "Ctrl+Shift+F3", "\033[25^", {Key(scan::kF3, kShiftCtrl)}},
      {kRxvt, "Ctrl+Shift+F11", "\033[23@", {Key(scan::kF11, kShiftCtrl)}},
      {kRxvt, "Home and End as 7~ and 8~", "\033[7~\033[8~", {Key(scan::kHome), Key(scan::kEnd)}},
      {kRxvt, "Shift+Insert", "\033[2$", {Key(scan::kInsert, kShift)}},
      {kRxvt, "Shift+Up", "\033[a", {Key(scan::kUp, kShift)}},
      {kRxvt, "Ctrl+Left", "\033Od", {Key(scan::kLeft, kCtrl)}},
      {kRxvt, "Alt+F1", "\033\033[11~", {Key(scan::kF1, kAlt)}},
      {kRxvt, "Alt+Shift+F11", "\033\033[23$", {Key(scan::kF11, kShift | kAlt)}},
      // PuTTY.
      {kPutty, "F1 as 11~", "\033[11~", {Key(scan::kF1)}},
      {kPutty, "Shift+F3 as 25~", "\033[25~", {Key(scan::kF3, kShift)}},
      {kPutty, "Shift+F5 as 28~", "\033[28~", {Key(scan::kF5, kShift)}},
      {kPutty, "VT100+ F5 as SS3 T", "\033OT", {Key(scan::kF5)}},
      {kPutty, "VT100+ F8 as SS3 W", "\033OW", {Key(scan::kF8)}},
      {kPutty, "VT100+ F9 as SS3 X", "\033OX", {Key(scan::kF9)}},
      {kPutty, "VT100+ F11 as SS3 Z", "\033OZ", {Key(scan::kF11)}},
      {kPutty, "VT100+ F12 as SS3 [", "\033O[", {Key(scan::kF12)}},
      {kPuttyAsXterm, "VT100+ F5 as SS3 T", "\033OT", {Key(scan::kF5)}},
      {kPuttyAsXterm, "VT100+ F11 as SS3 Z", "\033OZ", {Key(scan::kF11)}},
      {kPuttyAsXterm, "SS3 X stays the keypad's =", "\033OX", {Char('=', 0x0D)}},
      {kPutty, "SCO F2 as CSI N", "\033[N", {Key(scan::kF2)}},
      {kPutty, "SCO F11 as CSI W", "\033[W", {Key(scan::kF11)}},
      {kPuttyAsXterm, "SCO F12 as CSI X: an ordinary key", "\033[X", {kUnnamed}},
      {kPutty, "SCO Shift+F1 as CSI Y", "\033[Y", {Key(scan::kF1, kShift)}},
      {kPutty, "SCO Shift+F11 as CSI i", "\033[i", {Key(scan::kF11, kShift)}},
      {kPutty, "SCO Ctrl+F1 as CSI k", "\033[k", {Key(scan::kF1, kCtrl)}},
      {kPutty, "SCO Ctrl+F5 as CSI o", "\033[o", {Key(scan::kF5, kCtrl)}},
      {kPutty, "SCO Ctrl+Shift+F5 as CSI @", "\033[@", {Key(scan::kF5, kShiftCtrl)}},
      {kPutty, "SCO Ctrl+Shift+F12 as CSI {", "\033[{", {Key(scan::kF12, kShiftCtrl)}},
      {kPutty, "SCO F5 (CSI Q) without TERM's word: an ordinary key", "\033[Q", {kUnnamed}},
      {kPuttySco,
       "F1 as CSI M, not a mouse report",
       "\033[Mab",
       {Key(scan::kF1), Char('a', 0x1E), Char('b', 0x30)}},
      {kPuttySco, "F3 as CSI O, not focus out", "\033[O", {Key(scan::kF3)}},
      {kPuttySco, "F4 as CSI P, not F1", "\033[P", {Key(scan::kF4)}},
      {kPuttySco, "F5 as CSI Q", "\033[Q", {Key(scan::kF5)}},
      {kPuttySco, "F6 as CSI R", "\033[R", {Key(scan::kF6)}},
      {kPuttySco, "F11 as CSI W", "\033[W", {Key(scan::kF11)}},
      {kPuttySco, "Alt+F5", "\033\033[Q", {Key(scan::kF5, kAlt)}},
      {kPuttySco, "kf15 (CSI a) keeps the table's Shift+Up", "\033[a", {Key(scan::kUp, kShift)}},
      {kPuttySco, "still F2 as 12~", "\033[12~", {Key(scan::kF2)}},
      // TERM's entries.
      {kXtermTerminfo, "kf15 as CSI 1;2 R is Shift+F3", "\033[1;2R", {Key(scan::kF3, kShift)}},
      {kXtermTerminfo,
       "kf17 Shift+F5 as the table reads it",
       "\033[15;2~",
       {Key(scan::kF5, kShift)}},
      {kXtermTerminfo, "kf23, unknown to the tables, is F23", "\033[1;2X", {F(23)}},
      {kXtermTerminfo, "another key string, unknown to the tables", "\033[1;5X", {kUnnamed}},
      {kOddTerminfo, "kf5 as a sequence's start is ignored", "\033[15~", {Key(scan::kF5)}},
      {kOddTerminfo, "kf3 as the console's prefix is ignored", "\033[[C", {Key(scan::kF3)}},
      {kOddTerminfo, "kf1 as a string is ignored", "\033]0;x\ax", {kX}},
      {kOddTerminfo, "kf11 as a letter is ignored", "x", {kX}},
      {kOddTerminfo, "kf4 as a cursor report is ignored", "\033[12;40R", {}},
      {kOddTerminfo, "a capability that is no key is ignored", "\033[15~", {Key(scan::kF5)}},
      // kitty.
      {kKitty, "F1 legacy", "\033OP", {Key(scan::kF1)}},
      {kKitty, "F1 in its keyboard protocol", "\033[P", {Key(scan::kF1)}},
      {kKitty, "F4 in its keyboard protocol", "\033[S", {Key(scan::kF4)}},
      {kKitty, "Shift+F1 legacy", "\033[1;2P", {Key(scan::kF1, kShift)}},
      {kKitty, "F3 legacy as 13~", "\033[13~", {Key(scan::kF3)}},
      {kKitty, "Ctrl+F3 legacy", "\033[13;5~", {Key(scan::kF3, kCtrl)}},
      {kKitty, "Ctrl+F1 press event", "\033[1;5:1P", {Key(scan::kF1, kCtrl)}},
      {kKitty, "F1 repeat counts as a key-down", "\033[1;1:2P", {Key(scan::kF1)}},
      {kKitty, "F5 repeat", "\033[15;1:2~", {Key(scan::kF5)}},
      {kKitty, "F1 in CSI u", "\033[57364u", {Key(scan::kF1)}},
      {kKitty, "Shift+F3 in CSI u", "\033[57366;2u", {Key(scan::kF3, kShift)}},
      {kKitty, "F5 in CSI u", "\033[57368u", {Key(scan::kF5)}},
      {kKitty, "Ctrl+F11 press in CSI u", "\033[57374;5:1u", {Key(scan::kF11, kCtrl)}},
      {kKitty, "Alt+F12 repeat in CSI u", "\033[57375;3:2u", {Key(scan::kF12, kAlt)}},
      {kKitty, "F13 and F24 in CSI u", "\033[57376u\033[57387u", {F(13), F(24)}},
      {kKitty, "F25 in CSI u: a key of no PC meaning", "\033[57388u", {kUnnamed}},
      {kKitty, "keypad 1", "\033[57400u", {Char('1', scan::kEnd)}},
      {kKitty, "keypad Enter", "\033[57414u", {Char(13, scan::kEnter)}},
      {kKitty, "keypad Begin", "\033[57427u", {Key(0x4C)}},
      {kKitty, "Play, a media key", "\033[57428u", {kUnnamed}},
      {kKitty, "Ctrl+Mute", "\033[57440;5u", {Key(scan::kUnnamedKey, kCtrl)}},
      {kKitty, "Menu", "\033[57363u", {kUnnamed}},
      {kKitty, "Caps Lock puts nothing in the key buffer", "\033[57358ux", {kX}},
      {kKitty, "Pause, not seen from a terminal", "\033[57362ux", {kX}},
      {kKitty, "Ctrl+a", "\033[97;5u", {Char(1, 0x1E, kCtrl)}},
      {kKitty, "Ctrl+c", "\033[99;5u", {Char(3, 0x2E, kCtrl)}},
      {kKitty, "Alt+a", "\033[97;3u", {Key(0x1E, kAlt)}},
      {kKitty, "Shift+a with its shifted key", "\033[97:65;2u", {Char('A', 0x1E, kShift)}},
      {kKitty, "Esc", "\033[27u", {Char(27, scan::kEscape)}},
      {kKitty, "Enter", "\033[13u", {Char(13, scan::kEnter)}},
      {kKitty, "Backspace", "\033[127u", {Char(8, scan::kBackspace)}},
      {kKitty, "left Shift alone", "\033[57441;2u", {Key(scan::kLeftShift, kShift)}},
      {kKitty,
       "left Super alone counts as Alt alone",
       "\033[57444;9u",
       {Key(scan::kLeftAlt, kAlt)}},
      {kKitty, "e acute in code page 437", "\033[233u", {Char(0x82, 0)}},
  });
}

// Well-formed key sequences that name no PC key are ordinary keys: a key-down with a scan code
// (so PollKey gives a text) that is no trapped key (F1, F3, F5, F11) and no lone modifier.
TEST(KeyDecoderTest, KeysTheTablesDoNotKnowAreOrdinaryKeys) {
  // The list takes in sequences with known names that are still ordinary to the program, such as
  // F13 and Shift+F24, beside numbers and letters that are in no table. Both must pass the same
  // checks.
  const std::vector<std::string_view> unknown_keys = {
      "\033[99~"sv,       // a VT-style key number no table names
      "\033[42;5~"sv,     // the same with Ctrl
      "\033[16~"sv,       // a number between F5 and F6
      "\033Oz"sv,         // an SS3 key no table names
      "\033O2I"sv,        // with a modifier
      "\033[57428u"sv,    // kitty: a media key
      "\033[63743u"sv,    // kitty: the last private-use code
      "\033[25~"sv,       // F13
      "\033[57387;2u"sv,  // kitty: Shift+F24
      "\033[1;5Y"sv,      // a CSI letter no table names
      "\033[3z"sv,        // the same with another number
  };
  for (const std::string_view bytes : unknown_keys) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    const Keys keys = DecodeWhole(bytes);
    // An assertion that ends the test, because keys[0] below would read past the end of an empty
    // result.
    ASSERT_EQ(keys.size(), 1U);
    const KeyDown key = keys[0];
    EXPECT_EQ(key.ch, 0);
    // A key-down with neither a character nor a scan code would say nothing about the key, so with
    // ch 0 the scan code has to be set.
    EXPECT_NE(key.scan, 0);
    for (const uint8_t trapped : {scan::kF1, scan::kF3, scan::kF5, scan::kF11, scan::kLeftShift,
                                  scan::kLeftCtrl, scan::kLeftAlt, uint8_t{0x36}}) {
      // Compared by scan code alone, so a modifier does not excuse a match: an unknown sequence
      // read as Ctrl+F5 would fail here just as F5 would.
      EXPECT_NE(key.scan, trapped);
    }
  }
}

TEST(KeyDecoderTest, KittyReleasesProduceNothing) {
  // Event 3 after the colon marks a release. It must give no key whatever form the sequence has
  // (CSI u, a letter or ~) and even when the key itself has no name, or one press would count
  // twice. The last row sends both events and expects a single F1.
  ExpectRows({
      {kKitty, "F1 release in CSI u", "\033[57364;1:3ux", {kX}},
      {kKitty, "Ctrl+F1 release legacy", "\033[1;5:3Px", {kX}},
      {kKitty, "F5 release", "\033[15;1:3~x", {kX}},
      {kKitty, "a release", "\033[97;1:3ux", {kX}},
      {kKitty, "a media key's release", "\033[57428;1:3ux", {kX}},
      {kKitty, "press then release", "\033[57364;1:1u\033[57364;1:3u", {Key(scan::kF1)}},
  });
}

TEST(KeyDecoderTest, OrdinaryKeys) {
  ExpectRows({
      {kXterm, "letters keep case", "aA", {Char('a', 0x1E), Char('A', 0x1E)}},
      {kXterm, "digit, space, tilde", "1 ~", {Char('1', 0x02), Char(' ', 0x39), Char('~', 0x29)}},
      {kXterm, "Enter as CR and as LF", "\r\n", {Char(13, scan::kEnter), Char(13, scan::kEnter)}},
      {kXterm, "Tab", "\t", {Char(9, scan::kTab)}},
      {kXterm,
       "Backspace as DEL and as BS",
       "\x7f\b",
       {Char(8, scan::kBackspace), Char(8, scan::kBackspace)}},
      {kXterm,
       "Ctrl+A, Ctrl+C, Ctrl+Z",
       "\x01\x03\x1a",
       {Char(1, 0x1E, kCtrl), Char(3, 0x2E, kCtrl), Char(26, 0x2C, kCtrl)}},
      {kXterm, "Alt+a", "\033a", {Key(0x1E, kAlt)}},
      {kXterm, "Alt+Enter", "\033\r", {Key(scan::kEnter, kAlt)}},
      {kXterm, "Alt+Esc", "\033\033", {Key(scan::kEscape, kAlt)}},
      {kXterm, "Alt+Esc then x", "\033\033x", {Key(scan::kEscape, kAlt), kX}},
  });
}

TEST(KeyDecoderTest, Utf8Characters) {
  // A valid character missing from code page 437 gives one '?', however many bytes it takes. Bytes
  // that form no character give one '?' each: the surrogate ED A0 80 gives three. A broken lead
  // byte does not swallow the ASCII byte after it. Alt+e acute keeps its character, unlike Alt+a,
  // since with a scan code of 0 nothing else would tell the key.
  ExpectRows({
      {kXterm, "e acute", "\xc3\xa9", {Char(0x82, 0)}},
      {kXterm, "u umlaut", "\xc3\xbc", {Char(0x81, 0)}},
      {kXterm, "box piece", "\xe2\x94\x80", {Char(0xC4, 0)}},
      {kXterm, "euro sign, not in code page 437", "\xe2\x82\xac", {Char('?', 0)}},
      {kXterm, "four-byte emoji", "\xf0\x9f\x98\x80", {Char('?', 0)}},
      {kXterm, "Alt+e acute", "\033\xc3\xa9", {Char(0x82, 0, kAlt)}},
      {kXterm, "stray continuation byte", "\x80z", {Char('?', 0), Char('z', 0x2C)}},
      {kXterm, "overlong NUL", "\xc0\x80", {Char('?', 0), Char('?', 0)}},
      {kXterm, "lead byte then ASCII", "\xc3z", {Char('?', 0), Char('z', 0x2C)}},
      {kXterm, "surrogate", "\xed\xa0\x80", {Char('?', 0), Char('?', 0), Char('?', 0)}},
      {kXterm,
       "past U+10FFFF",
       "\xf4\x90\x80\x80",
       {Char('?', 0), Char('?', 0), Char('?', 0), Char('?', 0)}},
  });
}

// ISO 8859-15: Latin-1 with the euro sign at 0xA4.
std::array<char32_t, 128> Latin9() {
  std::array<char32_t, 128> table{};
  // Entry i is the character of byte 0x80 + i, so byte 0xE9 is found at index 0x69 and gives
  // U+00E9, the e acute that code page 437 has at 0x82.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char32_t>(0x80 + i);
  table[0xA4 - 0x80] = U'€';
  return table;
}
const Terminal kLatin9{"xterm in a Latin-9 locale", {TerminalFamily::kXterm, {}, Latin9()}};
// Here a table is present and says that no high byte is a character, so such a byte becomes '?' at
// once. An empty third part would make the decoder read it as UTF-8.
const Terminal kAsciiLocale{"xterm in a locale whose high bytes are no characters",
                            {TerminalFamily::kXterm, {}, std::array<char32_t, 128>{}}};

TEST(KeyDecoderTest, SingleByteLocaleCharacters) {
  // C3 A9, e acute in UTF-8, must be two characters here, and both turn into '?' because code page
  // 437 has neither. The u umlaut literal is split in two because the a after \xfc would otherwise
  // be read as a further hex digit.
  ExpectRows({
      {kLatin9, "e acute", "\xe9", {Char(0x82, 0)}},
      {kLatin9,
       "u umlaut then a",
       "\xfc"
       "a",
       {Char(0x81, 0), Char('a', 0x1E)}},
      {kLatin9,
       "A tilde and copyright sign, UTF-8 elsewhere",
       "\xc3\xa9",
       {Char('?', 0), Char('?', 0)}},
      {kLatin9, "no-break space", "\xa0", {Char(0xFF, 0)}},
      {kLatin9, "euro sign, not in code page 437", "\xa4", {Char('?', 0)}},
      {kLatin9, "a C1 control", "\x85", {Char('?', 0)}},
      {kLatin9, "Alt+e acute", "\033\xe9", {Char(0x82, 0, kAlt)}},
      {kAsciiLocale, "a byte that is no character", "\xe9", {Char('?', 0)}},
  });
  // A single byte is a whole character: nothing waits for more.
  KeyDecoder decoder(kLatin9.config);
  Keys out;
  // In UTF-8 this lead byte would be held for the rest of its character, with a deadline set. With
  // a table the key is out at once and nothing is held.
  decoder.Feed("\xc3", 0, out);
  EXPECT_EQ(out, Keys{Char('?', 0)});
  EXPECT_EQ(decoder.Deadline(), kNever);
}

// Each reply or unknown sequence is followed by "x", which must still come through alone.
TEST(KeyDecoderTest, RepliesAndReportsProduceNothing) {
  // The raw mouse report shows why three bytes are counted off after CSI M without looking at
  // them: one of them is an Esc, which would otherwise begin a new sequence. Focus out and the
  // mouse prefix are keys under kPuttySco, so these expectations hold for the default
  // configuration.
  const std::vector<std::string_view> replies = {
      "\033[?62;22c"sv,        // device attributes
      "\033[>1;10;0c"sv,       // secondary device attributes
      "\033[12;40R"sv,         // cursor position report
      "\033[1;1R"sv,           // cursor position report at home
      "\033[?1;2;1R"sv,        // DEC's extended cursor position report
      "\033[I"sv,              // focus in
      "\033[O"sv,              // focus out
      "\033[200~"sv,           // bracketed paste start
      "\033[201~"sv,           // bracketed paste end
      "\033[999~"sv,           // no key number
      "\033[<0;10;5M"sv,       // SGR mouse press
      "\033[<0;10;5m"sv,       // SGR mouse release
      "\033[M !!"sv,           // X10 mouse
      "\033[M\xff\x1b\x7f"sv,  // X10 mouse with raw bytes that look like more
      "\033[32;10;5M"sv,       // urxvt mouse
      "\033]11;rgb:0000/0000/0000\a"sv,
      "\033]10;rgb:ffff/ffff/ffff\033\\"sv,
      "\033P1$r0m\033\\"sv,    // DCS reply
      "\033_Gi=1;OK\033\\"sv,  // APC reply
      "\033^a privacy message\033\\"sv,
      "\033Xa string\033\\"sv,
      "\033[?1u"sv,        // kitty keyboard flags
      "\033[?2026;2$y"sv,  // mode report
      "\033[8;25;80t"sv,   // window size report
      "\033[[Z"sv,         // unknown console form
  };
  for (const std::string_view reply : replies) {
    // The x catches errors on both sides: a reply ended too early leaves some of its bytes as
    // extra keys, and one ended too late swallows the x.
    const std::string bytes = std::string(reply) + "x";
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(DecodeWhole(bytes), Keys{kX});
    EXPECT_EQ(DecodeByteByByte(bytes), Keys{kX});
  }
}

TEST(KeyDecoderTest, BrokenOffSequenceYieldsToWhatInterruptsIt) {
  // An Esc inside an unfinished sequence drops it and begins a new one, and a control byte drops
  // it and is then a key itself, as Ctrl+C is. Strings differ for CAN and SUB, which end the
  // string and give no key, although 0x1A elsewhere is Ctrl+Z.
  ExpectRows({
      {kXterm, "CSI interrupted by a sequence", "\033[1;5\033OP", {Key(scan::kF1)}},
      {kXterm, "CSI interrupted by Ctrl+C", "\033[12\x03", {Char(3, 0x2E, kCtrl)}},
      {kXterm, "OSC interrupted by a sequence", "\033]0;title\033[A", {Key(scan::kUp)}},
      {kXterm, "DCS cancelled by CAN", "\033Pq#0\x18x", {kX}},
      {kXterm, "APC cancelled by SUB", "\033_G\x1ax", {kX}},
      {kXterm, "SS3 interrupted by Enter", "\033O\r", {Char(13, scan::kEnter)}},
  });
}

// CSI 1;m R is modified F3 only where the terminal sends it so: the family, or TERM's entry in a
// family that otherwise does not; SS3 P..S are the keypad's top row where the family or the
// entry says so, and F1..F4 where the entry names them so over its keypad strings.
TEST(KeyDecoderTest, ModifiedF3AndTheKeypadsTopRowByFamilyAndEntry) {
  // One entry of this form is taken as proof that the terminal sends modified F3 so: with kf15
  // naming only the shifted one, CSI 1;5 R is read as Ctrl+F3 too.
  const Terminal linux_with_xterm_keys{
      "Linux family with an entry that names kf15 as CSI 1;2 R",
      {TerminalFamily::kLinux, {{"kf1", "\033[[A"}, {"kf15", "\033[1;2R"}}, {}}};
  // The entry names F1 as 11~ and gives SS3 P to Num Lock, so SS3 P must not be F1 here. SS3 l
  // likewise becomes the keypad's + in place of the comma it is for xterm.
  const Terminal putty_entry{
      "PuTTY with TERM=putty's entry",
      {TerminalFamily::kPutty,
       {{"kf1", "\033[11~"}, {"kpNUM", "\033OP"}, {"kpMUL", "\033OR"}, {"kpADD", "\033Ol"}},
       {}}};
  // Two capabilities claim SS3 R. The function key has to win, or F3 would arrive as a '*'.
  const Terminal putty_vt100{
      "PuTTY with TERM=putty-vt100's entry",
      {TerminalFamily::kPutty, {{"kf1", "\033OP"}, {"kf3", "\033OR"}, {"kpMUL", "\033OR"}}, {}}};
  const Terminal unknown_with_keypad{"a TERM of no known family whose entry names keypad *",
                                     {TerminalFamily::kUnknown, {{"kpMUL", "\033OR"}}, {}}};
  // CSI 1;2 R can be Shift+F3 or a cursor report of row 1, column 2, so the family or the entry
  // has to decide. A second number of 1 would mean no modifier, and a first number other than 1 is
  // no F3 in any form, so CSI 1;1 R and CSI 2;5 R are taken as reports even for xterm.
  ExpectRows({
      {kLinux, "CSI 1;2 R: no key the console sends", "\033[1;2Rx", {kX}},
      {kRxvt, "CSI 1;5 R: no key rxvt sends", "\033[1;5Rx", {kX}},
      {linux_with_xterm_keys,
       "CSI 1;2 R as its entry names it",
       "\033[1;2R",
       {Key(scan::kF3, kShift)}},
      {linux_with_xterm_keys, "CSI 1;5 R then too", "\033[1;5R", {Key(scan::kF3, kCtrl)}},
      {kTmux, "Alt+Shift+F3", "\033[1;4R", {Key(scan::kF3, kShift | kAlt)}},
      {kScreen, "Ctrl+F3", "\033[1;5R", {Key(scan::kF3, kCtrl)}},
      {kUnknownFamily, "Shift+F3", "\033[1;2R", {Key(scan::kF3, kShift)}},
      {kXterm, "a report of row 1 without modifiers: no key", "\033[1;1Rx", {kX}},
      {kXterm, "a report of another row: no key", "\033[2;5Rx", {kX}},
      {kLinux, "keypad * in application mode", "\033OR", {Char('*', 0x37)}},
      {kLinux, "Num Lock in application mode: nothing", "\033OPx", {kX}},
      {kPutty, "keypad - in application mode", "\033OS", {Char('-', 0x4A)}},
      {putty_entry, "keypad * as kpMUL", "\033OR", {Char('*', 0x37)}},
      {putty_entry, "keypad + as kpADD, not xterm's comma", "\033Ol", {Char('+', 0x4E)}},
      {putty_entry, "Num Lock as kpNUM: nothing", "\033OPx", {kX}},
      {putty_entry,
       "SCO keys are not read with an entry that does not name them",
       "\033[o",
       {kUnnamed}},
      {putty_vt100, "F3 as kf3 wins over kpMUL", "\033OR", {Key(scan::kF3)}},
      {unknown_with_keypad, "keypad * as its entry names it", "\033OR", {Char('*', 0x37)}},
      {kXterm, "SS3 R stays F3", "\033OR", {Key(scan::kF3)}},
      {kXterm, "Alt+[ then o at once: an ordinary key", "\033[o", {kUnnamed}},
      {kXterm, "Alt+[ then @ at once: nothing", "\033[@x", {kX}},
      {kXterm, "a kitty release of an unknown letter: nothing", "\033[1;1:3zx", {kX}},
  });
}

// The one cursor report asked for is the answer, whatever comes around it; no other report is,
// and no report is ever a key.
// A DEC private mode's report is no key, whole or split; each is given out once, in order, and
// only the well-formed ones (CSI ? mode ; state $ y).
TEST(KeyDecoderTest, ModeReportsAreKeptAndProduceNoKeys) {
  struct Case {
    std::string_view bytes;
    std::vector<KeyDecoder::ModeReport> reports;
  };
  // The second case has two reports in one piece and checks that they are queued in order instead
  // of the later one replacing the earlier. The last three each lack one part of the form and have
  // to leave the list empty without producing a key.
  const Case cases[] = {
      {"\x1b[?1007;2$y", {{1007, 2}}},
      {"\x1b[?1007;1$y\x1b[?2026;0$y", {{1007, 1}, {2026, 0}}},
      {"\x1b[1007;2$y", {}},  // an ANSI mode's report, not a private one
      {"\x1b[?1007$y", {}},   // no state
      {"\x1b[?1007;2y", {}},  // no intermediate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    for (const bool split : {false, true}) {
      KeyDecoder decoder;
      Keys keys;
      if (split) {
        // The view points at the loop's own variable, so the decoder has to copy whatever it holds
        // before Feed returns. All bytes carry time 0, so no wait runs out between them.
        for (const char ch : c.bytes) decoder.Feed(std::string_view(&ch, 1), 0, keys);
      } else {
        decoder.Feed(c.bytes, 0, keys);
      }
      EXPECT_TRUE(keys.empty()) << testing::PrintToString(keys);
      EXPECT_EQ(decoder.TakeModeReports(), c.reports);
      // Taking the reports empties the list; a second call finding them again would hand the same
      // state out twice.
      EXPECT_TRUE(decoder.TakeModeReports().empty());
    }
  }
}

TEST(KeyDecoderTest, OnlyTheCursorReportAskedForIsTheAnswer) {
  struct Case {
    const char* name;
    int row_asked;  // 0: none asked for
    std::string_view bytes;
    std::optional<KeyDecoder::CursorReport> answer;
    Keys keys;
  };
  const KeyDecoder::CursorReport wide{2, 3};
  // Other rows' reports before the answer are dropped and the request stays open; after the answer
  // it is closed, so the second report of row 2 is dropped as well. Row 1 cannot be asked for with
  // success, because its reports look like modified F3: the request is made in that case and the
  // bytes still give the key. An Esc before the answer adds no key.
  const Case cases[] = {
      {"the answer", 2, "\033[2;3R", wide, {}},
      {"keys before and after it", 2, "x\033[2;3R\033OR", wide, {kX, Key(scan::kF3)}},
      {"a report of another row first", 2, "\033[5;3R\033[2;3R", wide, {}},
      {"only the first answer", 2, "\033[2;3R\033[2;9R", wide, {}},
      {"not asked for", 0, "\033[2;3Rx", std::nullopt, {kX}},
      {"row 1 is never asked for: modified F3 stays a key",
       1,
       "\033[1;2R",
       std::nullopt,
       {Key(scan::kF3, kShift)}},
      {"DEC's private form is not the answer", 2, "\033[?2;3Rx", std::nullopt, {kX}},
      {"with Alt's Esc before it", 2, "\033\033[2;3R", wide, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    for (const bool byte_by_byte : {false, true}) {
      KeyDecoder decoder;
      // With 0 the request is not made at all, so the same report that is an answer in the other
      // cases must vanish like any unasked one.
      if (row.row_asked != 0) decoder.ExpectCursorReport(row.row_asked);
      Keys out;
      if (byte_by_byte) {
        for (const char c : row.bytes) decoder.Feed(std::string_view(&c, 1), 0, out);
      } else {
        decoder.Feed(row.bytes, 0, out);
      }
      // Time moves past the waits so that bytes wrongly still held would come out as keys and fail
      // the comparison.
      decoder.Flush(kQuiet, out);
      EXPECT_EQ(out, row.keys);
      EXPECT_EQ(decoder.TakeCursorReport(), row.answer);
      // The answer can be taken once; afterwards it is as if none had come.
      EXPECT_EQ(decoder.TakeCursorReport(), std::nullopt) << "given out twice";
    }
  }
}

TEST(KeyDecoderTest, PastedTextBetweenMarkersFlowsAsKeys) {
  // The markers go and the text between them is decoded like typed keys, so pasted letters carry
  // their scan codes too.
  EXPECT_EQ(DecodeWhole("\033[200~hi\033[201~"), (Keys{Char('h', 0x23), Char('i', 0x17)}));
}

class KeyDecoderTimeTest : public testing::Test {
 protected:
  // Gives back just the keys this call produced, not those of earlier calls, so an expectation
  // shows at which moment a key came out. `now` must not go backwards within a test.
  Keys Feed(std::string_view bytes, int64_t now) {
    Keys out;
    decoder_.Feed(bytes, now, out);
    return out;
  }
  // Stands for a wake-up at `now` without new input, the moment at which held bytes may turn into
  // keys.
  Keys Flush(int64_t now) {
    Keys out;
    decoder_.Flush(now, out);
    return out;
  }
  KeyDecoder decoder_;
};

TEST_F(KeyDecoderTimeTest, NothingHeldMeansNoDeadline) {
  EXPECT_EQ(decoder_.Deadline(), kNever);
  Feed("a", 0);
  // A key that is complete leaves nothing behind, so a caller that sleeps until the deadline is
  // not woken for it.
  EXPECT_EQ(decoder_.Deadline(), kNever);
}

TEST_F(KeyDecoderTimeTest, LoneEscBecomesEscAtTheTimeoutNotBefore) {
  // Starting at 7 ms and not at 0 shows that the deadline is counted from the time of the feed.
  const int64_t start = 7 * kMs;
  EXPECT_EQ(Feed("\033", start), Keys{});
  EXPECT_EQ(decoder_.Deadline(), start + kTimeout);
  // One nanosecond early the Esc is still held, as an arrow key's remaining bytes could yet
  // follow. The limit itself belongs to the timeout, and the later flush shows the key is not
  // given twice.
  EXPECT_EQ(Flush(start + kTimeout - 1), Keys{});
  EXPECT_EQ(Flush(start + kTimeout), Keys{Char(27, scan::kEscape)});
  EXPECT_EQ(decoder_.Deadline(), kNever);
  EXPECT_EQ(Flush(start + 2 * kTimeout), Keys{});
}

TEST_F(KeyDecoderTimeTest, EscFollowedQuicklyByBracketAIsUp) {
  Feed("\033", 0);
  // At 49 ms the wait is still running, so the bytes join the Esc. The late flush then finds
  // nothing held that could still become an Esc key.
  EXPECT_EQ(Feed("[A", 49 * kMs), Keys{Key(scan::kUp)});
  EXPECT_EQ(Flush(200 * kMs), Keys{});
}

TEST_F(KeyDecoderTimeTest, FeedResolvesATimedOutEscFirst) {
  Feed("\033", 0);
  // The time is looked at before the new bytes are added. Esc has already run out, so [ and A are
  // typed keys, even though no flush came in between.
  EXPECT_EQ(Feed("[A", kTimeout),
            (Keys{Char(27, scan::kEscape), Char('[', 0x1A), Char('A', 0x1E)}));
}

TEST_F(KeyDecoderTimeTest, EmptyFeedAlsoResolves) {
  Feed("\033", 0);
  EXPECT_EQ(Feed("", kTimeout), Keys{Char(27, scan::kEscape)});
}

TEST_F(KeyDecoderTimeTest, HeldBytesAfterACompleteKeyStartTheirOwnTimeout) {
  Feed("\033[", 0);
  EXPECT_EQ(Feed("A\033", 40 * kMs), Keys{Key(scan::kUp)});
  // The deadline belongs to the Esc that came at 40 ms. Counting from the first Esc at 0 would cut
  // the new sequence's wait short by those 40 ms.
  EXPECT_EQ(decoder_.Deadline(), 40 * kMs + kTimeout);
}

TEST_F(KeyDecoderTimeTest, EscAndAnIntroducerAloneBecomeAltAtTheTimeout) {
  // An introducer with nothing after it is what Alt and that character send, so at the timeout it
  // is read that way. In the row with two Escs the first adds nothing beyond Alt. A cut-off UTF-8
  // character waits just as long and then gives a single '?', with Alt if an Esc came before it.
  const std::vector<Row> rows = {
      {kXterm, "Alt+[", "\033[", {Key(0x1A, kAlt)}},
      {kXterm, "Alt+O", "\033O", {Key(0x18, kAlt)}},
      {kXterm, "Alt+P", "\033P", {Key(0x19, kAlt)}},
      {kXterm, "Alt+]", "\033]", {Key(0x1B, kAlt)}},
      {kXterm, "Alt+_", "\033_", {Key(0x0C, kAlt)}},
      {kXterm, "Alt+^", "\033^", {Key(0x07, kAlt)}},
      {kXterm, "Alt+X", "\033X", {Key(0x2D, kAlt)}},
      {kXterm, "Alt+Esc", "\033\033", {Key(scan::kEscape, kAlt)}},
      {kXterm, "Alt+[ after Esc", "\033\033[", {Key(0x1A, kAlt)}},
      {kXterm, "incomplete UTF-8", "\xe2\x94", {Char('?', 0)}},
      {kXterm, "Alt and incomplete UTF-8", "\033\xc3", {Char('?', 0, kAlt)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder;
    Keys out;
    decoder.Feed(row.bytes, 0, out);
    EXPECT_EQ(out, Keys{});
    EXPECT_EQ(decoder.Deadline(), kTimeout);
    decoder.Flush(kTimeout, out);
    EXPECT_EQ(out, row.expected);
  }
}

// CSI and a digit or ';' is a key on its way: it waits kBegunSequenceTimeoutNs from its first
// byte, so an F5 split by a slow link still arrives; CSI alone is Alt+[ after the short wait.
TEST_F(KeyDecoderTimeTest, ABegunSequenceWaitsLongerForItsEnd) {
  struct Split {
    const char* name;
    std::string_view first, second;
    int64_t gap;
    Keys expected;
  };
  // The 500 ms row sits on the limit: CSI 1 is dropped without a key, and the late 5 and ~ are
  // typed on their own. In the last row CSI has no digit yet, so the short wait applies and Alt+[
  // is out long before the rest arrives at 200 ms.
  const Split splits[] = {
      {"F5 split after its first digit, 200 ms", "\033[1", "5~", 200 * kMs, {Key(scan::kF5)}},
      {"F5 split before its ~, 499 ms", "\033[15", "~", kBegunTimeout - 1, {Key(scan::kF5)}},
      {"Ctrl+F1 split after ;", "\033[1;", "5P", 300 * kMs, {Key(scan::kF1, kCtrl)}},
      {"Alt+F5 split after Esc Esc [ 1", "\033\033[1", "5~", 300 * kMs, {Key(scan::kF5, kAlt)}},
      {"F5 split 500 ms: dropped, the rest typed",
       "\033[1",
       "5~",
       kBegunTimeout,
       {Char('5', 0x06), Char('~', 0x29)}},
      {"F5 split after CSI, 200 ms: Alt+[ and typed keys",
       "\033[",
       "15~",
       200 * kMs,
       {Key(0x1A, kAlt), Char('1', 0x02), Char('5', 0x06), Char('~', 0x29)}},
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(split.name);
    KeyDecoder decoder;
    Keys out;
    decoder.Feed(split.first, 0, out);
    // The flush just before the second piece stands for a caller waking up in the gap; it must not
    // give up a sequence whose wait still has a nanosecond to run.
    decoder.Flush(split.gap - 1, out);
    decoder.Feed(split.second, split.gap, out);
    decoder.Flush(split.gap + kQuiet, out);
    EXPECT_EQ(out, split.expected);
  }
}

TEST_F(KeyDecoderTimeTest, TheBegunWaitCountsFromTheFirstByteOfTheSequence) {
  Feed("\033[", 0);
  EXPECT_EQ(decoder_.Deadline(), kTimeout);
  Feed("1", 30 * kMs);
  // The digit turns the short wait into the long one, but both count from the CSI at time 0, so
  // the 30 ms are not added. The ;5 at 300 ms does not extend it either, which keeps a trickle of
  // bytes from holding keys back without end.
  EXPECT_EQ(decoder_.Deadline(), kBegunTimeout);
  Feed(";5", 300 * kMs);
  EXPECT_EQ(decoder_.Deadline(), kBegunTimeout);
  // In time, this D would have completed Ctrl+Left. At the limit the sequence is dropped first,
  // and the D is an ordinary letter.
  EXPECT_EQ(Feed("D", kBegunTimeout), Keys{Char('D', 0x20)});
}

// A terminal writes a whole sequence at once: Esc and an SS3 or string introducer, then the
// next byte only kTypedApartNs later, are two keys typed one after the other.
TEST_F(KeyDecoderTimeTest, AnIntroducerThenAKeyTypedApartAreTwoKeys) {
  struct Typed {
    const char* name;
    std::string_view first, second;
    int64_t gap;
    Keys expected;
  };
  // One nanosecond over the limit is the shortest gap that counts as typed apart; a gap of exactly
  // kTypedApartNs still belongs to one sequence, as the SS3 P case below shows.
  const int64_t apart = KeyDecoder::kTypedApartNs + 1;
  // The gaps used are all shorter than the Esc timeout, so it is the pause before the second piece
  // that separates the keys, not a flush. The "ab" case is the exception: when other bytes came in
  // the same read, the introducer may just be where the read was cut, so 10 ms do not split it and
  // F1 comes out.
  const Typed cases[] = {
      {"Alt+Shift+O then p, not the keypad's 0",
       "\033O",
       "p",
       apart,
       {Key(0x18, kAlt), Char('p', 0x19)}},
      {"Alt+Shift+O then Shift+R, not F3",
       "\033O",
       "R",
       5 * kMs,
       {Key(0x18, kAlt), Char('R', 0x13)}},
      {"Alt+Shift+O then Shift+T, not PuTTY's F5",
       "\033O",
       "T",
       9 * kMs,
       {Key(0x18, kAlt), Char('T', 0x14)}},
      {"Alt+Shift+P then letters, none swallowed",
       "\033P",
       "abc",
       apart,
       {Key(0x19, kAlt), Char('a', 0x1E), Char('b', 0x30), Char('c', 0x2E)}},
      {"Alt+] then a sequence", "\033]", "\033OP", 20 * kMs, {Key(0x1B, kAlt), Key(scan::kF1)}},
      {"Alt+Alt+Shift+O then x", "\033\033O", "x", 20 * kMs, {Key(0x18, kAlt), kX}},
      {"SS3 P split within the same moment is F1",
       "\033O",
       "P",
       KeyDecoder::kTypedApartNs,
       {Key(scan::kF1)}},
      {"an SS3 introducer cut off at the end of a read waits for its final byte",
       "ab\033O",
       "P",
       10 * kMs,
       {Char('a', 0x1E), Char('b', 0x30), Key(scan::kF1)}},
      {"a DCS whose body follows at once is skipped", "\033P", "1$r0m\033\\x", 1 * kMs, {kX}},
  };
  for (const Typed& typed : cases) {
    SCOPED_TRACE(typed.name);
    KeyDecoder decoder;
    Keys out;
    decoder.Feed(typed.first, 0, out);
    decoder.Feed(typed.second, typed.gap, out);
    decoder.Flush(typed.gap + kQuiet, out);
    EXPECT_EQ(out, typed.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Skipping strings and overlong sequences
// ---------------------------------------------------------------------------------------------

// A 10 kB OSC 52 in 100-byte pieces 100 ms apart: nothing of it is held or typed, and the key
// after its terminator comes through.
TEST_F(KeyDecoderTimeTest, ALongSlowStringIsSkippedWithoutHoldingIt) {
  const std::string body = "52;c;" + std::string(10'000, 'Q');
  // The string is 10,009 bytes long: the introducer's 2, the body's 10,006 and the BEL. That makes
  // 101 pieces, the last of 9 bytes.
  const std::string string = "\033]" + body + "\a";
  int64_t now = 0;
  for (size_t at = 0; at < string.size(); at += 100) {
    EXPECT_EQ(Feed(std::string_view(string).substr(at, 100), now), Keys{}) << "at byte " << at;
    EXPECT_EQ(decoder_.HeldBytes(), 0U);
    if (at + 100 < string.size()) {
      // Each piece starts the quiet period afresh. The whole string takes ten seconds to arrive,
      // so a limit counted from its beginning would end the skip midway and type the remaining Qs
      // as keys.
      EXPECT_EQ(decoder_.Deadline(), now + kQuiet);
    }
    now += 100 * kMs;
  }
  // BEL ends the skip at once, so there is no quiet period left to wait for.
  EXPECT_EQ(decoder_.Deadline(), kNever);
  EXPECT_EQ(Feed("x", now), Keys{kX});
}

TEST_F(KeyDecoderTimeTest, EveryStringKindAndEveryEndOfOne) {
  struct Case {
    const char* name;
    std::vector<std::string_view> pieces;  // fed 300 ms apart
    Keys expected;
  };
  // Pieces come 300 ms apart, longer than the Esc timeout and shorter than the quiet period. So an
  // Esc at the end of a piece must not become an Esc key inside a string: it waits to see whether
  // a backslash makes it the terminator or something else makes it the start of a new sequence, as
  // with [A.
  const Case cases[] = {
      {"OSC ended by BEL", {"\033]0;", "title", "\ax"}, {kX}},
      {"OSC ended by ST split over two pieces", {"\033]0;ti", "tle\033", "\\x"}, {kX}},
      {"DCS ended by ST", {"\033Pq", "#0;2;0;0;0", "\033\\x"}, {kX}},
      {"APC ended by ST", {"\033_Gi=31", ";OK\033\\", "x"}, {kX}},
      {"PM ended by ST", {"\033^pri", "vacy\033\\x"}, {kX}},
      {"SOS ended by ST", {"\033Xst", "ring\033\\x"}, {kX}},
      {"cancelled by CAN", {"\033]0;", "ti\x18x"}, {kX}},
      {"cancelled by SUB", {"\033Pq", "\x1ax"}, {kX}},
      {"an Esc split off ends it and begins Up", {"\033]0;title\033", "[A"}, {Key(scan::kUp)}},
      {"an Esc in the next piece ends it and begins F5",
       {"\033]0;title", "\033[15~"},
       {Key(scan::kF5)}},
      {"control bytes and UTF-8 stay inside", {"\033]0;", "\r\n\t\xc3\xa9", "\ax"}, {kX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    Keys out;
    int64_t now = 0;
    for (const std::string_view piece : c.pieces) {
      decoder.Feed(piece, now, out);
      // The one byte that may be held is that undecided Esc; the string's own bytes are counted
      // and thrown away.
      EXPECT_LE(decoder.HeldBytes(), 1U);
      now += 300 * kMs;
    }
    decoder.Flush(now + kQuiet, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(KeyDecoderTimeTest, TheEscThatEndsAStringWaitsFromWhenItsSequenceGoesOn) {
  Feed("\033]0;title\033", 0);
  EXPECT_EQ(Feed("[", 400 * kMs), Keys{});
  // For 400 ms the Esc was part of the string and no key on its way. Counted from time 0, its wait
  // would be over already and [ would be typed as a letter.
  EXPECT_EQ(decoder_.Deadline(), 400 * kMs + kTimeout);
  EXPECT_EQ(Feed("A", 420 * kMs), Keys{Key(scan::kUp)});
}

TEST_F(KeyDecoderTimeTest, AQuietSecondEndsASkipAndWhatFollowsIsKeys) {
  Feed("\033]0;never ended", 0);
  // The introducer counts too: Esc, ], 0 and ; are 4 bytes and "never ended" 11. The 16 bytes of
  // the next piece bring it to 31.
  EXPECT_EQ(decoder_.SkippedBytes(), 15U);
  EXPECT_EQ(Feed(" still the title", kQuiet - 1), Keys{});
  // The piece came one nanosecond before the quiet period was over, so the new period runs from
  // kQuiet - 1 and ends at 2 * kQuiet - 1.
  EXPECT_EQ(decoder_.Deadline(), 2 * kQuiet - 1);
  EXPECT_EQ(Flush(2 * kQuiet - 2), Keys{});
  EXPECT_EQ(decoder_.SkippedBytes(), 31U);
  EXPECT_EQ(Flush(2 * kQuiet - 1), Keys{});
  // The count returns to 0 when the skip ends, and the unfinished string gives no key, not even an
  // Alt+].
  EXPECT_EQ(decoder_.SkippedBytes(), 0U);
  EXPECT_EQ(decoder_.Deadline(), kNever);
  EXPECT_EQ(Feed("x", 2 * kQuiet), Keys{kX});
}

TEST_F(KeyDecoderTimeTest, ACsiWithTooManyParametersIsSkippedToItsFinalByte) {
  Feed("\033[", 0);
  int64_t now = 0;
  for (int i = 0; i < 100; ++i) {  // 100,000 digits, 10 ms apart
    // The digits go on for a full second, longer than a begun sequence may wait. Once the held
    // bytes pass their limit the sequence is skipped instead, and the wait for a begun key no
    // longer applies.
    EXPECT_EQ(Feed(std::string(1000, '7'), now += 10 * kMs), Keys{});
    // Ends the test at the first piece that breaks the limit, rather than failing again for the
    // pieces after it.
    ASSERT_LE(decoder_.HeldBytes(), KeyDecoder::kMaxHeldBytes);
  }
  EXPECT_GT(decoder_.SkippedBytes(), 99'000U);
  // The skip goes on to the final byte ~, so the parameters end there. The overlong sequence gives
  // no key, though ;5~ looks like the end of one.
  EXPECT_EQ(Feed(";5~x", now), Keys{kX});

  // With the two bytes of CSI in front, this is kMaxHeldBytes + 2 bytes, just over the limit, so
  // the sequence is already being skipped and nothing is held.
  Feed("\033[" + std::string(KeyDecoder::kMaxHeldBytes, '1'), now);
  EXPECT_EQ(decoder_.HeldBytes(), 0U);
  EXPECT_EQ(Feed("2\x03", now), Keys{Char(3, 0x2E, kCtrl)}) << "a byte no CSI holds ends it";
}

}  // namespace
}  // namespace host
