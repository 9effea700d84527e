// Every family's real key bytes, read as the program reads them: the decoder configured from
// TERM as the terminal host configures it (TERM's family and its terminfo entry as installed on
// this machine, or the family's defaults where the entry is not installed). Each key is the PC
// key it is, or where the bytes cannot say which key it was, an ordinary key; and no key of any
// terminal becomes F5 or a trapped key (F1, F3, F11, a lone Shift, Ctrl or Alt) it is not.
// This is the one table of what terminals send: a new terminal family, or a new mode of one, is
// a new entry of Families(); the decoder's rules for a hand-made configuration are
// key_decoder_test's KeysByConfig.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/terminal/terminal_caps.h"
#include "tests/support/key_decoding.h"

namespace host {
namespace {

using namespace pc;  // the PC's vocabulary: key-downs, scan codes
using testing_support::DecodeByteByByte;
using testing_support::DecodeWhole;
using testing_support::Keys;
using namespace std::string_view_literals;

// The wide form of both modifiers for the tables' Ctrl+Shift rows. A row's modifiers are compared
// for equality, so a press of both keys needs both bits here: a decoder that reports only Shift or
// only Ctrl fails the row.
constexpr uint8_t kShiftCtrl = kShift | kCtrl;

// What a key press must come out as: exactly these key-downs, or (ordinary) any keys that are
// not trapped, or nothing.
struct Expect {
  // Three cases share this field. A list with keys must be matched in full: order, scan code,
  // character and modifiers. An empty list means the bytes must give no key at all. nullopt means
  // the key is left open, and ExpectPress then only rules out trapped keys and more than one key.
  // An empty list and nullopt are therefore not interchangeable.
  std::optional<Keys> exactly;
};
// For keys that carry no character: function and cursor keys, and Alt with a letter. The character
// is fixed at 0, so a decoder that also reports a character fails the row. For example Is(0x2D,
// kAlt), the row for Alt+x, wants scan 0x2D, character 0 and Alt.
Expect Is(uint8_t scan, uint8_t mods = 0) {
  return {Keys{KeyDown{scan, 0, mods}}};
}
// The character comes first here and the scan code second, while KeyDown is filled with the scan
// code first. Both are uint8_t, so swapped arguments compile without a word. The scan code tells
// apart keys that share a character: '*' with 0x37 is the keypad's key in application mode, '*'
// with 0x09 is what a plain "*" byte gives.
Expect IsChar(uint8_t ch, uint8_t scan, uint8_t mods = 0) {
  return {Keys{KeyDown{scan, ch, mods}}};
}
// The optional is set and holds an empty list, so ExpectPress compares for equality and one stray
// key fails the row. It serves bytes that must be swallowed, such as the release of F1 in kitty's
// protocol or Num Lock in PuTTY's application keypad mode.
Expect Nothing() {
  return {Keys{}};
}
// For bytes that cannot say which key was pressed. On the Linux console, for instance, Shift+F3
// sends "\033[28~", and the row asks only that this does not come out as a trapped key.
const Expect kOrdinary{std::nullopt};

struct Press {
  // More than a label: ExpectPress searches this text for the name of any trapped key that comes
  // out. A row that yields F3 has to contain "F3" as a whole word, or it fails even when the key
  // equals its expectation.
  const char* key;  // the key pressed, as its keycap says
  // A view of a string literal, which outlives the table. It is built from a plain literal, so its
  // length ends at the first zero byte and a sequence holding one cannot be written this way. The
  // escapes are octal because an octal escape stops after three digits, whereas a hex one would
  // swallow hex digits that follow it.
  std::string_view bytes;
  Expect expect;
};

// One terminal in one mode, and the TERM that selects the decoder's configuration. Several entries
// may share a TERM: kitty's legacy keys and its keyboard protocol both run as xterm-kitty, so a
// single configuration has to read F1 from "\033OP" as well as from "\033[P". Two entries with the
// same TERM can therefore never expect different keys for the same bytes.
struct Family {
  const char* terminal;  // the terminal and the mode it is in
  const char* term;      // the TERM it runs the program with
  std::vector<Press> presses;
};

// The keys the program traps, and F5, which ends it: none may come from a press of another key.
bool IsTrapped(uint8_t scan) {
  // Only the scan code is looked at, so Shift+F3 or Ctrl+F1 counts as trapped just like the bare
  // key. A scan code added to this list needs its own case in TrappedName, which otherwise calls
  // it "Shift".
  for (const uint8_t trapped : {scan::kF1, scan::kF3, scan::kF5, scan::kF11, scan::kLeftShift,
                                scan::kRightShift, scan::kLeftCtrl, scan::kLeftAlt}) {
    if (scan == trapped) return true;
  }
  return false;
}

// Goes through the same two calls as a start of the program: the terminfo entry is read, then the
// decision is made, here with COLORTERM unset. The result depends on the entries installed on the
// machine. The check is an EXPECT because a function that returns a value cannot use ASSERT.
KeyDecoderConfig ConfigFor(const std::string& term) {
  const CapsDecision decision = DecideTerminalCaps({term, std::nullopt, ReadTerminfoEntry(term)});
  EXPECT_TRUE(decision.caps.has_value()) << term << ": " << decision.unusable;
  // A refused terminal has no capabilities to take keys from. The failure is already recorded
  // above, and the default configuration lets the remaining presses and families run instead of
  // dereferencing an empty optional.
  return decision.caps ? decision.caps->keys : KeyDecoderConfig{};
}

// The name of a trapped key as the keycaps say it.
std::string_view TrappedName(uint8_t scan) {
  // Meant for scan codes that IsTrapped accepts. The words must be spelled as the press names
  // spell them, because Says looks for them literally.
  switch (scan) {
    case scan::kF1:
      return "F1";
    case scan::kF3:
      return "F3";
    case scan::kF5:
      return "F5";
    case scan::kF11:
      return "F11";
    case scan::kLeftCtrl:
      return "Ctrl";
    case scan::kLeftAlt:
      return "Alt";
    // Left and right Shift both end here, since the names in the table speak of "Shift" for either
    // side.
    default:
      return "Shift";
  }
}

// Whether `name` says `word` whole ("F1" is not said by "F11").
bool Says(std::string_view name, std::string_view word) {
  // A match followed by a digit is only part of a longer key name, so the search goes on one
  // character further. For "Shift+F11" and the word "F1" the match is at 6 and ends at 8, where
  // another '1' stands; the search from 7 finds nothing more and the answer is false. "F1 release"
  // passes, because a space follows.
  for (size_t at = name.find(word); at != std::string_view::npos; at = name.find(word, at + 1)) {
    const size_t end = at + word.size();
    // The end of the name is tested first, which keeps name[end] within range. The cast is needed
    // because std::isdigit is undefined for negative values, which a plain char can hold for bytes
    // above 0x7F.
    if (end == name.size() || !std::isdigit(static_cast<unsigned char>(name[end]))) return true;
  }
  return false;
}

// Judges one decoding of a press in two stages. The first knows only the name of the key and holds
// for all rows; the second applies what the row expects. That way a mistaken expectation in the
// table cannot approve a trapped key by itself.
void ExpectPress(const Press& press, const Keys& got) {
  // Whatever the table says: a trapped key only from a press of that key.
  for (const KeyDown& key : got) {
    // An example of what this catches: rxvt's Shift+F1 sends F11's bytes, and a row named
    // "Shift+F1" that expects F11 would still fail, because the name does not say "F11". The check
    // is one-sided, though: "Shift+F3" also says "Shift", so a lone Shift from that press gets
    // past here and has to be caught by the comparison below.
    if (IsTrapped(key.scan)) {
      EXPECT_TRUE(Says(press.key, TrappedName(key.scan))) << testing::PrintToString(key);
    }
  }
  // True for an empty list as well, since it asks whether a list is given and not whether it has
  // keys. The return keeps the looser rules below away from rows with an exact answer, such as F1,
  // whose key is trapped on purpose.
  if (press.expect.exactly) {
    EXPECT_EQ(got, *press.expect.exactly);
    return;
  }
  // One key or none is accepted. The limit catches an unrecognised sequence that falls apart into
  // its characters: "\033[25~" read as Esc, [, 2, 5 and ~ would be five keys, none of them
  // trapped, and would pass without this line.
  EXPECT_LE(got.size(), 1u);
  for (const KeyDown& key : got) EXPECT_FALSE(IsTrapped(key.scan)) << testing::PrintToString(key);
}

// The bytes of each family, from its documentation and its terminfo entries (ncurses-term);
// every family where its keys are sent by one rule lists that rule's keys with Shift, Ctrl and
// Alt on F1, F3 and F5.
const std::vector<Family>& Families() {
  // Built on the first call and shared afterwards. The same bytes may stand in several entries
  // with different answers, since TERM decides: "\033OR" is F3 for xterm but the keypad's * for
  // linux and putty, and "\033[25~" is Shift+F3 for rxvt and putty but an ordinary key for xterm,
  // screen and linux. When adding a row, look for the same bytes under the same TERM first,
  // because one configuration can give only one answer.
  static const std::vector<Family> families = {
      {"xterm, PC-style function keys (its default)",
       "xterm-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F2", "\033OQ", Is(scan::kF2)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"F4", "\033OS", Is(scan::kF4)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"F6", "\033[17~", Is(scan::kF6)},
           {"F10", "\033[21~", Is(scan::kF10)},
           {"F11", "\033[23~", Is(scan::kF11)},
           {"F12", "\033[24~", Is(scan::kF12)},
           {"Shift+F1", "\033[1;2P", Is(scan::kF1, kShift)},
           {"Ctrl+F1", "\033[1;5P", Is(scan::kF1, kCtrl)},
           {"Alt+F1", "\033[1;3P", Is(scan::kF1, kAlt)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F3", "\033[1;5R", Is(scan::kF3, kCtrl)},
           {"Alt+F3", "\033[1;3R", Is(scan::kF3, kAlt)},
           {"Ctrl+Shift+F3", "\033[1;6R", Is(scan::kF3, kShiftCtrl)},
           {"Shift+F4", "\033[1;2S", Is(scan::kF4, kShift)},
           {"Shift+F5", "\033[15;2~", Is(scan::kF5, kShift)},
           {"Ctrl+F5", "\033[15;5~", Is(scan::kF5, kCtrl)},
           {"Shift+F11", "\033[23;2~", Is(scan::kF11, kShift)},
           {"Insert", "\033[2~", Is(scan::kInsert)},
           {"Delete", "\033[3~", Is(scan::kDelete)},
           {"Home", "\033[H", Is(scan::kHome)},
           {"End", "\033[F", Is(scan::kEnd)},
           {"Home in application cursor mode", "\033OH", Is(scan::kHome)},
           {"Page Up", "\033[5~", Is(scan::kPageUp)},
           {"Up", "\033[A", Is(scan::kUp)},
           {"Up in application cursor mode", "\033OA", Is(scan::kUp)},
           {"Ctrl+Up", "\033[1;5A", Is(scan::kUp, kCtrl)},
           {"Shift+Tab", "\033[Z", Is(scan::kTab, kShift)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
           {"keypad / in application mode", "\033Oo", IsChar('/', 0x35)},
           {"keypad - in application mode", "\033Om", IsChar('-', 0x4A)},
           {"keypad Enter in application mode", "\033OM", IsChar(13, scan::kEnter)},
           {"keypad 5 in application mode", "\033Ou", IsChar('5', 0x4C)},
           {"keypad * in numeric mode", "*", IsChar('*', 0x09)},
           {"Alt+x", "\033x", Is(0x2D, kAlt)},
           {"Backspace", "\x7f", IsChar(8, scan::kBackspace)},
           {"Alt+[ then o, at once", "\033[o", kOrdinary},
           {"Alt+[ then @, at once", "\033[@", kOrdinary},
           {"Alt+[ then k, at once", "\033[k", kOrdinary},
       }},
      {"xterm, legacy function keys (oldXtermFKeys)",
       "xterm-r6",
       {
           {"F1", "\033[11~", Is(scan::kF1)},
           {"F3", "\033[13~", Is(scan::kF3)},
           {"F4", "\033[14~", Is(scan::kF4)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"F11", "\033[23~", Is(scan::kF11)},
       }},
      {"xterm, VT220 keyboard",
       "xterm-vt220",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Shift+F3 (VT220 F13)", "\033[25~", kOrdinary},
           {"Shift+F5 (VT220 Help)", "\033[28~", kOrdinary},
           {"Home", "\033[1~", Is(scan::kHome)},
           {"End", "\033[4~", Is(scan::kEnd)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      {"xterm, SCO keyboard",
       "xterm-sco",
       {
           {"F1", "\033[M", Is(scan::kF1)},
           {"F2", "\033[N", Is(scan::kF2)},
           {"F3", "\033[O", Is(scan::kF3)},
           {"F4", "\033[P", Is(scan::kF4)},
           {"F5", "\033[Q", Is(scan::kF5)},
           {"F6", "\033[R", Is(scan::kF6)},
           {"F11", "\033[W", Is(scan::kF11)},
           {"F12", "\033[X", Is(scan::kF12)},
           {"Shift+F1", "\033[Y", Is(scan::kF1, kShift)},
           {"Shift+F2 (the bytes of Shift+Tab)", "\033[Z", kOrdinary},
           {"Shift+F3 (the bytes of rxvt's Shift+Up)", "\033[a", kOrdinary},
           {"Ctrl+F1", "\033[k", Is(scan::kF1, kCtrl)},
           {"Ctrl+F3", "\033[m", Is(scan::kF3, kCtrl)},
           {"Ctrl+F5", "\033[o", Is(scan::kF5, kCtrl)},
           {"Ctrl+Shift+F5", "\033[@", Is(scan::kF5, kShiftCtrl)},
           {"Home", "\033[H", Is(scan::kHome)},
           {"End", "\033[F", Is(scan::kEnd)},
           {"Insert", "\033[L", kOrdinary},
       }},
      {"xterm, Sun function keys",
       "xterm-sun",
       {
           {"F1", "\033[224z", Is(scan::kF1)},
           {"F3", "\033[226z", Is(scan::kF3)},
           {"F5", "\033[228z", Is(scan::kF5)},
           {"F11", "\033[192z", Is(scan::kF11)},
           {"Delete", "\033[3z", kOrdinary},
           {"Home", "\033[214z", kOrdinary},
           {"a Sun key the entry does not name", "\033[200z", kOrdinary},
       }},
      {"xterm, HP function keys",
       "xterm-hp",
       {
           {"F1 (the bytes of Alt+p)", "\033p", Is(0x19, kAlt)},
           {"F3 (the bytes of Alt+r)", "\033r", Is(0x13, kAlt)},
           {"F5 (the bytes of Alt+t)", "\033t", Is(0x14, kAlt)},
           {"Delete (the bytes of Alt+Shift+P)", "\033P", kOrdinary},
       }},
      {"VTE (GNOME Terminal)",
       "vte-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F3", "\033[1;5R", Is(scan::kF3, kCtrl)},
           {"Alt+F5", "\033[15;3~", Is(scan::kF5, kAlt)},
           {"keypad 5", "\033[E", Is(0x4C)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
           {"Home", "\033OH", Is(scan::kHome)},
       }},
      {"kitty, legacy keys",
       "xterm-kitty",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"Shift+F3 (Debian's kitty)", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F3", "\033[13;5~", Is(scan::kF3, kCtrl)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Shift+F1", "\033[1;2P", Is(scan::kF1, kShift)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      {"kitty, keyboard protocol",
       "xterm-kitty",
       {
           {"F1", "\033[P", Is(scan::kF1)},
           {"F2", "\033[Q", Is(scan::kF2)},
           {"F3", "\033[13~", Is(scan::kF3)},
           {"F4", "\033[S", Is(scan::kF4)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Shift+F3", "\033[13;2~", Is(scan::kF3, kShift)},
           {"Ctrl+F1 press", "\033[1;5:1P", Is(scan::kF1, kCtrl)},
           {"F1 release", "\033[1;1:3P", Nothing()},
           {"F1 as a code", "\033[57364u", Is(scan::kF1)},
           {"F11 as a code", "\033[57374u", Is(scan::kF11)},
           {"keypad *", "\033[57411u", IsChar('*', 0x37)},
           {"Play", "\033[57428u", kOrdinary},
           {"left Shift alone", "\033[57441;2u", Is(scan::kLeftShift, kShift)},
           {"Esc", "\033[27u", IsChar(27, scan::kEscape)},
       }},
      {"alacritty",
       "alacritty",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F3", "\033[1;5R", Is(scan::kF3, kCtrl)},
           {"Alt+F3", "\033[1;3R", Is(scan::kF3, kAlt)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      {"foot",
       "foot",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F5", "\033[15;5~", Is(scan::kF5, kCtrl)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      {"st",
       "st-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"Shift+F1", "\033[1;2P", Is(scan::kF1, kShift)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F3", "\033[1;5R", Is(scan::kF3, kCtrl)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Delete in numeric keypad mode", "\033[P", kOrdinary},
           {"Delete in application keypad mode", "\033[3~", Is(scan::kDelete)},
           {"Shift+Delete", "\033[2K", kOrdinary},
           {"Ctrl+Delete (the bytes of a mouse report's start)", "\033[M", kOrdinary},
           {"Insert", "\033[4h", kOrdinary},
           {"Shift+Insert", "\033[4l", kOrdinary},
           {"Ctrl+Insert", "\033[L", kOrdinary},
           {"Shift+Home", "\033[2J", kOrdinary},
           {"Ctrl+End", "\033[J", kOrdinary},
           {"Shift+End", "\033[K", kOrdinary},
           {"Home", "\033[H", Is(scan::kHome)},
           {"End", "\033[4~", Is(scan::kEnd)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      {"tmux",
       "tmux-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"Shift+F1", "\033[1;2P", Is(scan::kF1, kShift)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F3", "\033[1;5R", Is(scan::kF3, kCtrl)},
           {"Alt+F3", "\033[1;3R", Is(scan::kF3, kAlt)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Shift+F5, also what urxvt's Shift+F7 becomes", "\033[15;2~", Is(scan::kF5, kShift)},
           {"Home", "\033[1~", Is(scan::kHome)},
           {"End", "\033[4~", Is(scan::kEnd)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      {"GNU screen",
       "screen-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Shift+F3 passed on from xterm", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Shift+F1 passed on from the Linux console", "\033[25~", kOrdinary},
           {"Shift+F3 passed on from the Linux console", "\033[28~", kOrdinary},
           {"Home", "\033[1~", Is(scan::kHome)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      // Shift+F1 and Shift+F2 send F11's and F12's bytes: they are F11 and F12.
      {"rxvt-unicode",
       "rxvt-unicode-256color",
       {
           {"F1", "\033[11~", Is(scan::kF1)},
           {"F3", "\033[13~", Is(scan::kF3)},
           {"F4", "\033[14~", Is(scan::kF4)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"F11", "\033[23~", Is(scan::kF11)},
           {"Shift+F3", "\033[25~", Is(scan::kF3, kShift)},
           {"Shift+F5", "\033[28~", Is(scan::kF5, kShift)},
           {"Shift+F7", "\033[31~", Is(scan::kF7, kShift)},
           {"Shift+F11", "\033[23$", Is(scan::kF11, kShift)},
           {"Ctrl+F1", "\033[11^", Is(scan::kF1, kCtrl)},
           {"Ctrl+F3", "\033[13^", Is(scan::kF3, kCtrl)},
           {"Ctrl+F5", "\033[15^", Is(scan::kF5, kCtrl)},
           {"Ctrl+Shift+F3", "\033[25^", Is(scan::kF3, kShiftCtrl)},
           {"Alt+F1", "\033\033[11~", Is(scan::kF1, kAlt)},
           {"Home", "\033[7~", Is(scan::kHome)},
           {"End", "\033[8~", Is(scan::kEnd)},
           {"Shift+Up", "\033[a", Is(scan::kUp, kShift)},
           {"Ctrl+Up", "\033Oa", Is(scan::kUp, kCtrl)},
           {"keypad * in application mode", "\033Oj", IsChar('*', 0x37)},
       }},
      // Shift+F11 and Shift+F12 send nothing of their own in Debian's keymap.
      {"the Linux console with Debian's keymap",
       "linux",
       {
           {"F1", "\033[[A", Is(scan::kF1)},
           {"F3", "\033[[C", Is(scan::kF3)},
           {"F5", "\033[[E", Is(scan::kF5)},
           {"F6", "\033[17~", Is(scan::kF6)},
           {"F11", "\033[23~", Is(scan::kF11)},
           {"F12", "\033[24~", Is(scan::kF12)},
           {"Shift+F1", "\033[25~", kOrdinary},
           {"Shift+F2", "\033[26~", kOrdinary},
           {"Shift+F3", "\033[28~", kOrdinary},
           {"Shift+F4", "\033[29~", kOrdinary},
           {"Shift+F5", "\033[31~", kOrdinary},
           {"Shift+F8", "\033[34~", kOrdinary},
           {"Home", "\033[1~", Is(scan::kHome)},
           {"End", "\033[4~", Is(scan::kEnd)},
           {"keypad 5", "\033[G", Is(0x4C)},
           {"Num Lock in application keypad mode", "\033OP", Nothing()},
           {"keypad / in application mode", "\033OQ", IsChar('/', 0x35)},
           {"keypad * in application mode", "\033OR", IsChar('*', 0x37)},
           {"keypad - in application mode", "\033OS", IsChar('-', 0x4A)},
           {"keypad Enter in application mode", "\033OM", IsChar(13, scan::kEnter)},
           {"keypad 1 in application mode", "\033Oq", IsChar('1', scan::kEnd)},
           {"Alt+x", "\033x", Is(0x2D, kAlt)},
       }},
      // PuTTY's seven function key modes. Its default TERM is xterm; its keypad is numeric as
      // the program leaves it, so its own TERM (putty) is only needed where a mode sends bytes
      // that xterm's kin send for other keys. Shift+F1 and Shift+F2 send F11's and F12's bytes
      // in the modes of DEC's numbering.
      {"PuTTY, ESC[n~ mode (its default), TERM=xterm",
       "xterm",
       {
           {"F1", "\033[11~", Is(scan::kF1)},
           {"F3", "\033[13~", Is(scan::kF3)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"F11", "\033[23~", Is(scan::kF11)},
           {"Shift+F3", "\033[25~", kOrdinary},
           {"Shift+F5", "\033[28~", kOrdinary},
           {"Home", "\033[1~", Is(scan::kHome)},
           {"keypad * in numeric mode", "*", IsChar('*', 0x09)},
       }},
      {"PuTTY, ESC[n~ mode, TERM=putty",
       "putty",
       {
           {"F1", "\033[11~", Is(scan::kF1)},
           {"F3", "\033[13~", Is(scan::kF3)},
           {"Shift+F3", "\033[25~", Is(scan::kF3, kShift)},
           {"Shift+F5", "\033[28~", Is(scan::kF5, kShift)},
           {"Num Lock in application keypad mode", "\033OP", Nothing()},
           {"keypad / in application mode", "\033OQ", IsChar('/', 0x35)},
           {"keypad * in application mode", "\033OR", IsChar('*', 0x37)},
           {"keypad - in application mode", "\033OS", IsChar('-', 0x4A)},
           {"keypad + in application mode", "\033Ol", IsChar('+', 0x4E)},
           {"Alt+[ then o, at once", "\033[o", kOrdinary},
       }},
      {"PuTTY, Linux mode",
       "putty",
       {
           {"F1", "\033[[A", Is(scan::kF1)},
           {"F3", "\033[[C", Is(scan::kF3)},
           {"F5", "\033[[E", Is(scan::kF5)},
           {"F6", "\033[17~", Is(scan::kF6)},
           {"F11", "\033[23~", Is(scan::kF11)},
       }},
      {"PuTTY, Xterm R6 mode",
       "xterm",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"F4", "\033OS", Is(scan::kF4)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"F11", "\033[23~", Is(scan::kF11)},
       }},
      {"PuTTY, VT400 mode (the keypad's top row as SS3 P..S)",
       "putty",
       {
           {"F1", "\033[11~", Is(scan::kF1)},
           {"F3", "\033[13~", Is(scan::kF3)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Num Lock", "\033OP", Nothing()},
           {"keypad /", "\033OQ", IsChar('/', 0x35)},
           {"keypad *", "\033OR", IsChar('*', 0x37)},
           {"keypad -", "\033OS", IsChar('-', 0x4A)},
       }},
      {"PuTTY, VT100+ mode",
       "putty-vt100",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"F5", "\033OT", Is(scan::kF5)},
           {"F9", "\033OX", Is(scan::kF9)},
           {"F10", "\033OY", Is(scan::kF10)},
           {"F11", "\033OZ", Is(scan::kF11)},
           {"F12", "\033O[", Is(scan::kF12)},
           {"keypad * in numeric mode", "*", IsChar('*', 0x09)},
       }},
      {"PuTTY, SCO mode",
       "putty-sco",
       {
           {"F1", "\033[M", Is(scan::kF1)},
           {"F2", "\033[N", Is(scan::kF2)},
           {"F3", "\033[O", Is(scan::kF3)},
           {"F4", "\033[P", Is(scan::kF4)},
           {"F5", "\033[Q", Is(scan::kF5)},
           {"F6", "\033[R", Is(scan::kF6)},
           {"F11", "\033[W", Is(scan::kF11)},
           {"F12", "\033[X", Is(scan::kF12)},
           {"Shift+F1", "\033[Y", Is(scan::kF1, kShift)},
           {"Shift+F11", "\033[i", Is(scan::kF11, kShift)},
           {"Ctrl+F1", "\033[k", Is(scan::kF1, kCtrl)},
           {"Ctrl+F5", "\033[o", Is(scan::kF5, kCtrl)},
           {"Ctrl+Shift+F5", "\033[@", Is(scan::kF5, kShiftCtrl)},
           {"Ctrl+Shift+F12", "\033[{", Is(scan::kF12, kShiftCtrl)},
           {"Home", "\033[H", Is(scan::kHome)},
           {"End", "\033[F", Is(scan::kEnd)},
           {"Page Up (the bytes of focus in)", "\033[I", kOrdinary},
           {"Insert", "\033[L", kOrdinary},
       }},
      {"PuTTY, Xterm 216+ mode",
       "xterm",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"Shift+F1", "\033[1;2P", Is(scan::kF1, kShift)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Alt+F3", "\033[1;3R", Is(scan::kF3, kAlt)},
           {"Ctrl+F5", "\033[15;5~", Is(scan::kF5, kCtrl)},
       }},
      {"macOS Terminal",
       "xterm-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"F3", "\033OR", Is(scan::kF3)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Shift+F5", "\033[25~", kOrdinary},
           {"Shift+F6", "\033[26~", kOrdinary},
           {"Shift+F7", "\033[28~", kOrdinary},
           {"Shift+F8", "\033[29~", kOrdinary},
           {"Shift+F12", "\033[34~", kOrdinary},
           {"Option+x as Meta", "\033x", Is(0x2D, kAlt)},
       }},
      {"iTerm2",
       "xterm-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"Shift+F1", "\033[1;2P", Is(scan::kF1, kShift)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Shift+F5", "\033[15;2~", Is(scan::kF5, kShift)},
           {"Home", "\033OH", Is(scan::kHome)},
       }},
      {"Windows Terminal",
       "xterm-256color",
       {
           {"F1", "\033OP", Is(scan::kF1)},
           {"Alt+F1", "\033[1;3P", Is(scan::kF1, kAlt)},
           {"Shift+F3", "\033[1;2R", Is(scan::kF3, kShift)},
           {"Ctrl+F3", "\033[1;5R", Is(scan::kF3, kCtrl)},
           {"F5", "\033[15~", Is(scan::kF5)},
           {"Ctrl+F11", "\033[23;5~", Is(scan::kF11, kCtrl)},
       }},
  };
  return families;
}

// Takes the table through the decoder: the TERM of an entry gives a configuration, and the bytes
// of its presses are decoded with it and judged by ExpectPress. Failures are EXPECTs, so one run
// reports every row that is wrong.
TEST(TerminalKeysTest, EveryFamilysKeysAreTheKeysTheyAre) {
  for (const Family& family : Families()) {
    // Made once for the entry and used for its presses, so a TERM that is refused is reported once
    // here and not again for each key.
    const KeyDecoderConfig config = ConfigFor(family.term);
    for (const Press& press : family.presses) {
      SCOPED_TRACE(std::string(family.terminal) + " (TERM=" + family.term + "): " + press.key);
      // The bytes are decoded twice, at once and one at a time, and must give the same answer both
      // ways. A terminal's sequence may reach the program in pieces: "\033OP" has to be F1 even
      // when the decoder sees the ESC alone first, and not Esc followed by O and P.
      ExpectPress(press, DecodeWhole(press.bytes, config));
      ExpectPress(press, DecodeByteByByte(press.bytes, config));
    }
  }
}

// The bytes recorded from real emulators (tools/record_keys.py: each installed emulator on
// Xvfb, every key pressed with xdotool, the terminal in the program's modes): each row read as
// the program reads it with the TERM the emulator set. What a key must come out as follows from
// its name; the rows below say where an emulator's bytes mean another key, an ordinary key, or
// nothing because the emulator keeps the key for itself.
struct Recorded {
  // The fields in the order of the file's columns. The bytes are stored with their escapes already
  // resolved, and are empty where the emulator sent nothing. The version only appears in failure
  // messages; it plays no part in choosing a configuration or an exception.
  std::string emulator, version, term, key, bytes;
};

std::string Unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept. This test also guards the
    // branches below, which read text[i + 1].
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
    } else if (text[i + 1] == 'e') {
      bytes += '\x1b';
      ++i;
    } else if (text[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
      // Takes the two characters after the x, which must be hex digits because std::stoi throws
      // when it finds no number. For "\x7f" at i = 0 the size is 4, so i + 3 is still inside; "7f"
      // becomes the byte 0x7F, and i moves by 3 here and by 1 in the loop, past all four
      // characters.
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      // An escape that is not known, or an \x cut short, loses nothing: the backslash is copied
      // here, and the next turn of the loop copies the character after it.
      bytes += text[i];
    }
  }
  return bytes;
}

std::vector<Recorded> ReadRecordedKeys() {
  // The path starts from a directory set at compile time, so the test does not depend on where it
  // is run from. If the file cannot be opened the loop below does not run and the result is empty,
  // which the calling test reports.
  std::ifstream file(std::string(BRUNOMEL_SOURCE_DIR) + "/tests/fixtures/recorded_keys.tsv");
  std::vector<Recorded> rows;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t from = 0;
    // Cuts off four fields at the first four tabs and leaves `from` just past the fourth. What
    // remains is the bytes column, whole, even if it holds a tab. A row for a key that sent
    // nothing must still end with that fourth tab; `from` then equals the line's length, and
    // substr gives an empty string there.
    for (size_t tab = line.find('\t'); fields.size() < 4; tab = line.find('\t', from)) {
      if (tab == std::string::npos) break;
      fields.push_back(line.substr(from, tab - from));
      from = tab + 1;
    }
    if (fields.size() < 4) {
      // Fails the test but goes on reading, so the intact rows are still checked and further
      // broken ones are named in the same run.
      ADD_FAILURE() << "a broken row: " << line;
      continue;
    }
    rows.push_back({fields[0], fields[1], fields[2], fields[3], Unescape(line.substr(from))});
  }
  return rows;
}

// How strictly a recorded key is judged. kExactly compares the full list of keys. kCharacter wants
// one key with the right character and ignores its scan code and modifiers. kAnyOrdinary wants at
// least one key and no trapped one. kKept means that the emulator must have sent no bytes, so
// nothing is decoded.
enum class Outcome { kExactly, kCharacter, kAnyOrdinary, kKept };
struct Meaning {
  Outcome outcome;
  Keys keys = {};  // kExactly
  uint8_t ch = 0;  // kCharacter: one key with this character
};

// The key a name says: modifiers joined with "+", then the key; nullopt for a name not known.
std::optional<Meaning> MeaningOfName(std::string_view name) {
  uint8_t mods = 0;
  // Strips the modifiers from the front in this fixed order, each at most once. "Ctrl+Shift+F3"
  // does not start with Shift, loses "Ctrl+", and is left as "Shift+F3" for the second look at
  // Shift after the loop. A name with Alt before Ctrl would keep its "Ctrl+" and end as unknown.
  for (const auto& [prefix, mod] :
       {std::pair{"Shift+"sv, kShift}, std::pair{"Ctrl+"sv, kCtrl}, std::pair{"Alt+"sv, kAlt}}) {
    if (name.starts_with(prefix)) {
      mods |= mod;
      name.remove_prefix(prefix.size());
    }
  }
  // Ctrl+Shift+F3 says Ctrl first.
  if (name.starts_with("Shift+")) {
    mods |= kShift;
    name.remove_prefix(6);
  }
  static const std::map<std::string_view, uint8_t> kNamed = {
      {"F1", scan::kF1},         {"F2", scan::kF2},          {"F3", scan::kF3},
      {"F4", scan::kF4},         {"F5", scan::kF5},          {"F6", scan::kF6},
      {"F7", scan::kF7},         {"F8", scan::kF8},          {"F9", scan::kF9},
      {"F10", scan::kF10},       {"F11", scan::kF11},        {"F12", scan::kF12},
      {"Insert", scan::kInsert}, {"Delete", scan::kDelete},  {"Home", scan::kHome},
      {"End", scan::kEnd},       {"Page Up", scan::kPageUp}, {"Page Down", scan::kPageDown},
      {"Up", scan::kUp},         {"Down", scan::kDown},      {"Left", scan::kLeft},
      {"Right", scan::kRight},
  };
  // These keys have no character, so the modifiers can be passed on as they are, in whatever
  // combination the name gave. "Ctrl+Shift+F3" ends as scan kF3, character 0, Shift and Ctrl
  // together.
  if (const auto it = kNamed.find(name); it != kNamed.end()) {
    return Meaning{Outcome::kExactly, {KeyDown{it->second, 0, mods}}};
  }
  // Tab with Shift has a key-down of its own without a character, so it is compared exactly. Plain
  // Tab does have one, 9, and is found among the characters below.
  if (name == "Tab" && mods == kShift)
    return Meaning{Outcome::kExactly, {KeyDown{scan::kTab, 0, kShift}}};
  if (name == "x" && mods == kAlt) return Meaning{Outcome::kExactly, {KeyDown{0x2D, 0, kAlt}}};
  // Only the character is laid down for these, because the name does not settle the scan code:
  // "keypad *" is 0x37 when the keypad is in application mode, but a plain "*" byte, read as 0x09,
  // in numeric mode.
  static const std::map<std::string_view, uint8_t> kCharacters = {
      {"Tab", 9},        {"Enter", 13},     {"Escape", 27},       {"Backspace", 8},
      {"Space", ' '},    {"a", 'a'},        {"keypad *", '*'},    {"keypad /", '/'},
      {"keypad -", '-'}, {"keypad +", '+'}, {"keypad Enter", 13}, {"keypad * ", '*'},
  };
  // Modified keys whose character differs from the unmodified one, or which keep it, are listed
  // singly, since the map below is consulted only without modifiers. Ctrl+c gives 3, the letter's
  // code 0x63 with only its low five bits kept.
  if (mods == kShift && name == "a") return Meaning{Outcome::kCharacter, {}, 'A'};
  if (mods == kCtrl && name == "c") return Meaning{Outcome::kCharacter, {}, 3};
  if (mods == kCtrl && name == "keypad *") return Meaning{Outcome::kCharacter, {}, '*'};
  if (const auto it = kCharacters.find(name); mods == 0 && it != kCharacters.end()) {
    return Meaning{Outcome::kCharacter, {}, it->second};
  }
  // By default a turn of the wheel must send nothing. Emulators that send keys for it regardless
  // have their own rows in Exceptions().
  if (mods == 0 && (name == "Wheel up" || name == "Wheel down")) return Meaning{Outcome::kKept};
  return std::nullopt;
}

struct Exception {
  const char* emulator;
  const char* key;
  Meaning meaning;
  const char* why;
};
// Each row replaces the meaning taken from the name. Emulator and key must equal the recording's
// text exactly, and neither version nor TERM is compared, so an exception holds for all recordings
// of that emulator's key.
const std::vector<Exception>& Exceptions() {
  static const std::vector<Exception> exceptions = {
      {"urxvt", "Shift+F1", {Outcome::kExactly, {KeyDown{scan::kF11, 0, 0}}}, "F11's bytes"},
      {"xterm", "Alt+x", {Outcome::kAnyOrdinary}, "Meta sets the eighth bit: the character ø"},
      {"st", "Insert", {Outcome::kAnyOrdinary}, "CSI 4 h, a mode's bytes"},
      {"st", "Delete", {Outcome::kAnyOrdinary}, "CSI P, which is also kitty's F1: unnamed"},
      {"st", "Ctrl+Shift+F3", {Outcome::kKept}, "nothing for two modifiers"},
      {"st", "Wheel up", {Outcome::kAnyOrdinary}, "Ctrl+Y, whatever the modes"},
      {"st", "Wheel down", {Outcome::kAnyOrdinary}, "Ctrl+E, whatever the modes"},
      {"kitty", "Wheel up", {Outcome::kAnyOrdinary}, "Up keys, alternate scroll off or not"},
      {"kitty", "Wheel down", {Outcome::kAnyOrdinary}, "Down keys, alternate scroll off or not"},
      {"konsole", "F11", {Outcome::kKept}, "full screen"},
      {"konsole", "Shift+F1", {Outcome::kKept}, "kept"},
      {"konsole", "Ctrl+F1", {Outcome::kKept}, "kept"},
      {"konsole", "Ctrl+keypad *", {Outcome::kKept}, "splits the view"},
      {"gnome-terminal", "F10", {Outcome::kKept}, "opens the menu"},
      {"gnome-terminal", "F11", {Outcome::kKept}, "full screen"},
  };
  return exceptions;
}

TEST(TerminalKeysTest, TheBytesRecordedFromRealEmulatorsAreTheKeysPressed) {
  const std::vector<Recorded> rows = ReadRecordedKeys();
  // Without this, a missing or empty file would leave the loop with nothing to do and the test
  // would pass having checked nothing.
  ASSERT_FALSE(rows.empty()) << "no rows in tests/fixtures/recorded_keys.tsv";
  // Keyed by TERM, which is all that a configuration depends on here, so rows with the same TERM
  // read the terminfo entry once.
  std::map<std::string, KeyDecoderConfig> configs;
  for (const Recorded& row : rows) {
    // PrintToString writes control bytes as escapes, so a failure message shows the sequence
    // instead of sending it to the terminal of whoever runs the test.
    SCOPED_TRACE(row.emulator + " " + row.version + " (TERM=" + row.term + "): " + row.key +
                 " sent " + testing::PrintToString(row.bytes));
    std::optional<Meaning> meaning = MeaningOfName(row.key);
    // Looked up before the check for an unknown name, so an exception can also supply a meaning
    // for a name that MeaningOfName does not know.
    for (const Exception& e : Exceptions()) {
      if (row.emulator == e.emulator && row.key == e.key) meaning = e.meaning;
    }
    // An ASSERT leaves the whole test: rows after an unknown name are not checked until the name
    // is taught to MeaningOfName or given an exception.
    ASSERT_TRUE(meaning.has_value()) << "a key name the test does not know";
    // The test for presence has to come first, because operator[] would insert a default
    // configuration for a new TERM and the keys would then be read with that.
    if (!configs.contains(row.term)) configs[row.term] = ConfigFor(row.term);
    const KeyDecoderConfig& config = configs[row.term];
    // Fails when a newer recording holds bytes for a key that was thought to be kept, which means
    // its exception or meaning needs another look. The continue is needed because the checks below
    // expect decoded keys, and there is nothing to decode.
    if (meaning->outcome == Outcome::kKept) {
      EXPECT_EQ(row.bytes, "") << "the emulator no longer keeps this key";
      continue;
    }
    EXPECT_NE(row.bytes, "") << "the emulator sent nothing";
    // As with the table, the whole sequence and the single bytes must both give the right key.
    for (const Keys& got : {DecodeWhole(row.bytes, config), DecodeByteByByte(row.bytes, config)}) {
      switch (meaning->outcome) {
        case Outcome::kExactly:
          EXPECT_EQ(got, meaning->keys);
          break;
        case Outcome::kCharacter:
          // Must stop the test on failure, since got[0] on the next line would read past the end
          // of an empty list.
          ASSERT_EQ(got.size(), 1u) << testing::PrintToString(got);
          EXPECT_EQ(got[0].ch, meaning->ch) << testing::PrintToString(got);
          break;
        case Outcome::kAnyOrdinary:
        // Rows with this outcome have already left through the continue above; the label is here
        // so that the switch names every Outcome.
        case Outcome::kKept:
          // Looser than ExpectPress in number and stricter about silence: several keys may come
          // out, as when kitty turns one step of the wheel into Up keys, but bytes that were sent
          // must give at least one.
          EXPECT_FALSE(got.empty());
          for (const KeyDown& key : got)
            EXPECT_FALSE(IsTrapped(key.scan)) << testing::PrintToString(key);
          break;
      }
    }
  }
}

}  // namespace
}  // namespace host
