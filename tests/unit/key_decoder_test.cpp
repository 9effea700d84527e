// The key decoder: each terminal family's sequences (fed whole and one byte at a time), ordinary
// and UTF-8 keys, the Esc timeout, and terminal replies that must produce nothing.
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Internal linkage, so another test file may print KeyDown its own way.
static void PrintTo(const KeyDown& key, std::ostream* os) {
  *os << "{scan 0x" << std::hex << int{key.scan} << ", ch " << std::dec << int{key.ch} << ", mods "
      << int{key.mods} << "}";
}

namespace {

using Keys = std::vector<KeyDown>;
using namespace std::string_view_literals;

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kTimeout = KeyDecoder::kEscapeTimeoutNs;

// A key without a character (function, cursor, editing keys; Alt combinations).
KeyDown Key(uint8_t scan, uint8_t mods = 0) {
  return KeyDown{scan, 0, mods};
}
// A key with a character.
KeyDown Char(uint8_t ch, uint8_t scan, uint8_t mods = 0) {
  return KeyDown{scan, ch, mods};
}

constexpr uint8_t kShiftCtrl = kShift | kCtrl;
constexpr uint8_t kAllMods = kShift | kCtrl | kAlt;

struct Row {
  const char* name;
  std::string_view bytes;
  Keys expected;
};

// All bytes in one feed, then a flush once any held bytes have timed out.
Keys DecodeWhole(std::string_view bytes) {
  KeyDecoder decoder;
  Keys out;
  decoder.Feed(bytes, 0, out);
  decoder.Flush(kTimeout, out);
  return out;
}

// One byte per feed, a microsecond apart (well inside the timeout), then a flush.
Keys DecodeByteByByte(std::string_view bytes) {
  KeyDecoder decoder;
  Keys out;
  int64_t now = 0;
  for (const char c : bytes) {
    decoder.Feed(std::string_view(&c, 1), now, out);
    now += 1000;
  }
  decoder.Flush(now + kTimeout, out);
  return out;
}

void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeWhole(row.bytes), row.expected);
    EXPECT_EQ(DecodeByteByByte(row.bytes), row.expected) << "fed one byte at a time";
  }
}

TEST(KeyDecoderTest, XtermAndVte) {
  ExpectRows({
      {"F1 as SS3 P", "\033OP", {Key(scan::kF1)}},
      {"F2 as SS3 Q", "\033OQ", {Key(scan::kF2)}},
      {"F3 as SS3 R", "\033OR", {Key(scan::kF3)}},
      {"F4 as SS3 S", "\033OS", {Key(scan::kF4)}},
      {"F1 as CSI P without parameters", "\033[P", {Key(scan::kF1)}},
      {"F3 as CSI R without parameters", "\033[R", {Key(scan::kF3)}},
      {"Shift+F1", "\033[1;2P", {Key(scan::kF1, kShift)}},
      {"Alt+F4", "\033[1;3S", {Key(scan::kF4, kAlt)}},
      {"Ctrl+F3 (not a cursor report)", "\033[1;5R", {Key(scan::kF3, kCtrl)}},
      {"Ctrl+Alt+Shift+F2", "\033[1;8Q", {Key(scan::kF2, kAllMods)}},
      {"Meta+F1 counts as Alt", "\033[1;9P", {Key(scan::kF1, kAlt)}},
      {"F5", "\033[15~", {Key(scan::kF5)}},
      {"F6", "\033[17~", {Key(scan::kF6)}},
      {"F7", "\033[18~", {Key(scan::kF7)}},
      {"F8", "\033[19~", {Key(scan::kF8)}},
      {"F9", "\033[20~", {Key(scan::kF9)}},
      {"F10", "\033[21~", {Key(scan::kF10)}},
      {"F11", "\033[23~", {Key(scan::kF11)}},
      {"F12", "\033[24~", {Key(scan::kF12)}},
      {"Shift+F5", "\033[15;2~", {Key(scan::kF5, kShift)}},
      {"Ctrl+F11", "\033[23;5~", {Key(scan::kF11, kCtrl)}},
      {"Ctrl+Shift+F12", "\033[24;6~", {Key(scan::kF12, kShiftCtrl)}},
      {"Up, Down, Right, Left",
       "\033[A\033[B\033[C\033[D",
       {Key(scan::kUp), Key(scan::kDown), Key(scan::kRight), Key(scan::kLeft)}},
      {"cursor keys in application mode", "\033OA\033OD", {Key(scan::kUp), Key(scan::kLeft)}},
      {"Home and End",
       "\033[H\033[F\033OH\033OF",
       {Key(scan::kHome), Key(scan::kEnd), Key(scan::kHome), Key(scan::kEnd)}},
      {"Ctrl+Up", "\033[1;5A", {Key(scan::kUp, kCtrl)}},
      {"Insert, Delete, PgUp, PgDn",
       "\033[2~\033[3~\033[5~\033[6~",
       {Key(scan::kInsert), Key(scan::kDelete), Key(scan::kPageUp), Key(scan::kPageDown)}},
      {"Shift+Delete", "\033[3;2~", {Key(scan::kDelete, kShift)}},
      {"Shift+Tab", "\033[Z", {Key(scan::kTab, kShift)}},
      {"keypad Enter and 0 in application keypad mode",
       "\033OM\033Op",
       {Char(13, scan::kEnter), Char('0', scan::kInsert)}},
      {"modifyOtherKeys Ctrl+a", "\033[27;5;97~", {Char(1, 0x1E, kCtrl)}},
  });
}

TEST(KeyDecoderTest, TmuxAndScreen) {
  ExpectRows({
      {"F1", "\033OP", {Key(scan::kF1)}},
      {"Shift+F1 as CSI 1;2P", "\033[1;2P", {Key(scan::kF1, kShift)}},
      {"Ctrl+F1 with the modifier in SS3", "\033O5P", {Key(scan::kF1, kCtrl)}},
      {"Shift+F3 as SS3 1;2R", "\033O1;2R", {Key(scan::kF3, kShift)}},
      {"F5", "\033[15~", {Key(scan::kF5)}},
      {"Alt+F5", "\033[15;3~", {Key(scan::kF5, kAlt)}},
      {"Home and End as 1~ and 4~", "\033[1~\033[4~", {Key(scan::kHome), Key(scan::kEnd)}},
      {"Ctrl+Right", "\033[1;5C", {Key(scan::kRight, kCtrl)}},
      {"Alt+Up as Esc and the sequence", "\033\033[A", {Key(scan::kUp, kAlt)}},
      {"Alt+F1 as Esc and the sequence", "\033\033OP", {Key(scan::kF1, kAlt)}},
  });
}

TEST(KeyDecoderTest, LinuxConsole) {
  ExpectRows({
      {"F1..F5",
       "\033[[A\033[[B\033[[C\033[[D\033[[E",
       {Key(scan::kF1), Key(scan::kF2), Key(scan::kF3), Key(scan::kF4), Key(scan::kF5)}},
      {"F6 and F10", "\033[17~\033[21~", {Key(scan::kF6), Key(scan::kF10)}},
      {"F11, also sent for Shift+F1", "\033[23~", {Key(scan::kF11)}},
      {"F12, also sent for Shift+F2", "\033[24~", {Key(scan::kF12)}},
      {"Shift+F3", "\033[25~", {Key(scan::kF3, kShift)}},
      {"Shift+F4", "\033[26~", {Key(scan::kF4, kShift)}},
      {"Shift+F5", "\033[28~", {Key(scan::kF5, kShift)}},
      {"Shift+F6", "\033[29~", {Key(scan::kF6, kShift)}},
      {"Shift+F7..F10",
       "\033[31~\033[32~\033[33~\033[34~",
       {Key(scan::kF7, kShift), Key(scan::kF8, kShift), Key(scan::kF9, kShift),
        Key(scan::kF10, kShift)}},
      {"Home, End", "\033[1~\033[4~", {Key(scan::kHome), Key(scan::kEnd)}},
      {"keypad 5", "\033[G", {Key(0x4C)}},
      {"Alt+x as Esc x", "\033x", {Key(0x2D, kAlt)}},
      {"Backspace as DEL", "\x7f", {Char(8, scan::kBackspace)}},
  });
}

TEST(KeyDecoderTest, RxvtAndUrxvt) {
  ExpectRows({
      {"F1..F4 as 11~..14~",
       "\033[11~\033[12~\033[13~\033[14~",
       {Key(scan::kF1), Key(scan::kF2), Key(scan::kF3), Key(scan::kF4)}},
      {"F5", "\033[15~", {Key(scan::kF5)}},
      {"Shift+F3 as F13", "\033[25~", {Key(scan::kF3, kShift)}},
      {"Shift+F11", "\033[23$", {Key(scan::kF11, kShift)}},
      {"Shift+F12", "\033[24$", {Key(scan::kF12, kShift)}},
      {"Ctrl+F1", "\033[11^", {Key(scan::kF1, kCtrl)}},
      {"Ctrl+F5", "\033[15^", {Key(scan::kF5, kCtrl)}},
      {"Ctrl+Shift+F3", "\033[25^", {Key(scan::kF3, kShiftCtrl)}},
      {"Ctrl+Shift+F11", "\033[23@", {Key(scan::kF11, kShiftCtrl)}},
      {"Home and End as 7~ and 8~", "\033[7~\033[8~", {Key(scan::kHome), Key(scan::kEnd)}},
      {"Shift+Insert", "\033[2$", {Key(scan::kInsert, kShift)}},
      {"Shift+Up", "\033[a", {Key(scan::kUp, kShift)}},
      {"Ctrl+Left", "\033Od", {Key(scan::kLeft, kCtrl)}},
      {"Alt+F1", "\033\033[11~", {Key(scan::kF1, kAlt)}},
      {"Alt+Shift+F11", "\033\033[23$", {Key(scan::kF11, kShift | kAlt)}},
  });
}

TEST(KeyDecoderTest, KittyLegacyAndCsiU) {
  ExpectRows({
      {"F1 legacy", "\033OP", {Key(scan::kF1)}},
      {"Shift+F1 legacy", "\033[1;2P", {Key(scan::kF1, kShift)}},
      {"F3 legacy as 13~", "\033[13~", {Key(scan::kF3)}},
      {"Ctrl+F3 legacy", "\033[13;5~", {Key(scan::kF3, kCtrl)}},
      {"Ctrl+F1 press event", "\033[1;5:1P", {Key(scan::kF1, kCtrl)}},
      {"F1 repeat counts as a key-down", "\033[1;1:2P", {Key(scan::kF1)}},
      {"F5 repeat", "\033[15;1:2~", {Key(scan::kF5)}},
      {"F1 in CSI u", "\033[57364u", {Key(scan::kF1)}},
      {"Shift+F3 in CSI u", "\033[57366;2u", {Key(scan::kF3, kShift)}},
      {"F5 in CSI u", "\033[57368u", {Key(scan::kF5)}},
      {"Ctrl+F11 press in CSI u", "\033[57374;5:1u", {Key(scan::kF11, kCtrl)}},
      {"Alt+F12 repeat in CSI u", "\033[57375;3:2u", {Key(scan::kF12, kAlt)}},
      {"Ctrl+a", "\033[97;5u", {Char(1, 0x1E, kCtrl)}},
      {"Ctrl+c", "\033[99;5u", {Char(3, 0x2E, kCtrl)}},
      {"Alt+a", "\033[97;3u", {Key(0x1E, kAlt)}},
      {"Shift+a with its shifted key", "\033[97:65;2u", {Char('A', 0x1E, kShift)}},
      {"Esc", "\033[27u", {Char(27, scan::kEscape)}},
      {"Enter", "\033[13u", {Char(13, scan::kEnter)}},
      {"Backspace", "\033[127u", {Char(8, scan::kBackspace)}},
      {"left Shift alone", "\033[57441;2u", {Key(scan::kLeftShift, kShift)}},
      {"e acute in code page 437", "\033[233u", {Char(0x82, 0)}},
  });
}

TEST(KeyDecoderTest, KittyReleasesProduceNothing) {
  ExpectRows({
      {"F1 release in CSI u", "\033[57364;1:3ux", {Char('x', 0x2D)}},
      {"Ctrl+F1 release legacy", "\033[1;5:3Px", {Char('x', 0x2D)}},
      {"F5 release", "\033[15;1:3~x", {Char('x', 0x2D)}},
      {"a release", "\033[97;1:3ux", {Char('x', 0x2D)}},
      {"press then release", "\033[57364;1:1u\033[57364;1:3u", {Key(scan::kF1)}},
  });
}

TEST(KeyDecoderTest, OrdinaryKeys) {
  ExpectRows({
      {"letters keep case", "aA", {Char('a', 0x1E), Char('A', 0x1E)}},
      {"digit, space, tilde", "1 ~", {Char('1', 0x02), Char(' ', 0x39), Char('~', 0x29)}},
      {"Enter as CR and as LF", "\r\n", {Char(13, scan::kEnter), Char(13, scan::kEnter)}},
      {"Tab", "\t", {Char(9, scan::kTab)}},
      {"Backspace as DEL and as BS",
       "\x7f\b",
       {Char(8, scan::kBackspace), Char(8, scan::kBackspace)}},
      {"Ctrl+A, Ctrl+C, Ctrl+Z",
       "\x01\x03\x1a",
       {Char(1, 0x1E, kCtrl), Char(3, 0x2E, kCtrl), Char(26, 0x2C, kCtrl)}},
      {"Alt+a", "\033a", {Key(0x1E, kAlt)}},
      {"Alt+Enter", "\033\r", {Key(scan::kEnter, kAlt)}},
      {"Alt+Esc", "\033\033", {Key(scan::kEscape, kAlt)}},
      {"Alt+Esc then x", "\033\033x", {Key(scan::kEscape, kAlt), Char('x', 0x2D)}},
  });
}

TEST(KeyDecoderTest, Utf8Characters) {
  ExpectRows({
      {"e acute", "\xc3\xa9", {Char(0x82, 0)}},
      {"u umlaut", "\xc3\xbc", {Char(0x81, 0)}},
      {"box piece", "\xe2\x94\x80", {Char(0xC4, 0)}},
      {"euro sign, not in code page 437", "\xe2\x82\xac", {Char('?', 0)}},
      {"four-byte emoji", "\xf0\x9f\x98\x80", {Char('?', 0)}},
      {"Alt+e acute", "\033\xc3\xa9", {Char(0x82, 0, kAlt)}},
      {"stray continuation byte", "\x80z", {Char('?', 0), Char('z', 0x2C)}},
      {"overlong NUL", "\xc0\x80", {Char('?', 0), Char('?', 0)}},
      {"lead byte then ASCII", "\xc3z", {Char('?', 0), Char('z', 0x2C)}},
      {"surrogate", "\xed\xa0\x80", {Char('?', 0), Char('?', 0), Char('?', 0)}},
      {"past U+10FFFF",
       "\xf4\x90\x80\x80",
       {Char('?', 0), Char('?', 0), Char('?', 0), Char('?', 0)}},
  });
}

// Each reply or unknown sequence is followed by "x", which must still come through alone.
TEST(KeyDecoderTest, RepliesAndUnknownSequencesProduceNothing) {
  const std::vector<std::string_view> replies = {
      "\033[?62;22c"sv,        // device attributes
      "\033[>1;10;0c"sv,       // secondary device attributes
      "\033[12;40R"sv,         // cursor position report
      "\033[1;1R"sv,           // cursor position report at home
      "\033[I"sv,              // focus in
      "\033[O"sv,              // focus out
      "\033[200~"sv,           // bracketed paste start
      "\033[201~"sv,           // bracketed paste end
      "\033[<0;10;5M"sv,       // SGR mouse press
      "\033[<0;10;5m"sv,       // SGR mouse release
      "\033[M !!"sv,           // X10 mouse
      "\033[M\xff\x1b\x7f"sv,  // X10 mouse with raw bytes that look like more
      "\033[32;10;5M"sv,       // urxvt mouse
      "\033]11;rgb:0000/0000/0000\a"sv,
      "\033]10;rgb:ffff/ffff/ffff\033\\"sv,
      "\033P1$r0m\033\\"sv,    // DCS reply
      "\033_Gi=1;OK\033\\"sv,  // APC reply
      "\033[?1u"sv,            // kitty keyboard flags
      "\033[?2026;2$y"sv,      // mode report
      "\033[99~"sv,            // unknown number
      "\033[1;5Y"sv,           // unknown final
      "\033Oz"sv,              // unknown SS3 final
      "\033[57400u"sv,         // kitty keypad key without a PC meaning here
      "\033[[Z"sv,             // unknown console form
  };
  for (const std::string_view reply : replies) {
    const std::string bytes = std::string(reply) + "x";
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(DecodeWhole(bytes), Keys{Char('x', 0x2D)});
    EXPECT_EQ(DecodeByteByByte(bytes), Keys{Char('x', 0x2D)});
  }
}

TEST(KeyDecoderTest, BrokenOffSequenceYieldsToWhatInterruptsIt) {
  ExpectRows({
      {"CSI interrupted by a sequence", "\033[1;5\033OP", {Key(scan::kF1)}},
      {"CSI interrupted by Ctrl+C", "\033[12\x03", {Char(3, 0x2E, kCtrl)}},
      {"OSC interrupted by a sequence", "\033]0;title\033[A", {Key(scan::kUp)}},
      {"SS3 interrupted by Enter", "\033O\r", {Char(13, scan::kEnter)}},
  });
}

TEST(KeyDecoderTest, PastedTextBetweenMarkersFlowsAsKeys) {
  EXPECT_EQ(DecodeWhole("\033[200~hi\033[201~"), (Keys{Char('h', 0x23), Char('i', 0x17)}));
}

class KeyDecoderTimeTest : public testing::Test {
 protected:
  Keys Feed(std::string_view bytes, int64_t now) {
    Keys out;
    decoder_.Feed(bytes, now, out);
    return out;
  }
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
  EXPECT_EQ(decoder_.Deadline(), kNever);
}

TEST_F(KeyDecoderTimeTest, LoneEscBecomesEscAtTheTimeoutNotBefore) {
  const int64_t start = 7 * kMs;
  EXPECT_EQ(Feed("\033", start), Keys{});
  EXPECT_EQ(decoder_.Deadline(), start + kTimeout);
  EXPECT_EQ(Flush(start + kTimeout - 1), Keys{});
  EXPECT_EQ(Flush(start + kTimeout), Keys{Char(27, scan::kEscape)});
  EXPECT_EQ(decoder_.Deadline(), kNever);
  EXPECT_EQ(Flush(start + 2 * kTimeout), Keys{});
}

TEST_F(KeyDecoderTimeTest, EscFollowedQuicklyByBracketAIsUp) {
  Feed("\033", 0);
  EXPECT_EQ(Feed("[A", 49 * kMs), Keys{Key(scan::kUp)});
  EXPECT_EQ(Flush(200 * kMs), Keys{});
}

TEST_F(KeyDecoderTimeTest, FeedResolvesATimedOutEscFirst) {
  Feed("\033", 0);
  EXPECT_EQ(Feed("[A", kTimeout),
            (Keys{Char(27, scan::kEscape), Char('[', 0x1A), Char('A', 0x1E)}));
}

TEST_F(KeyDecoderTimeTest, EmptyFeedAlsoResolves) {
  Feed("\033", 0);
  EXPECT_EQ(Feed("", kTimeout), Keys{Char(27, scan::kEscape)});
}

TEST_F(KeyDecoderTimeTest, IncompleteSequenceIsDroppedWholeAtTheTimeout) {
  Feed("\033[1;5", 0);
  EXPECT_EQ(Flush(kTimeout), Keys{});
  EXPECT_EQ(Feed("x", kTimeout), Keys{Char('x', 0x2D)});
}

TEST_F(KeyDecoderTimeTest, TheTimeoutCountsFromTheFirstByteOfTheSequence) {
  Feed("\033[1", 0);
  Feed(";5", 30 * kMs);
  EXPECT_EQ(decoder_.Deadline(), kTimeout);
  EXPECT_EQ(Feed("D", kTimeout), Keys{Char('D', 0x20)});
}

TEST_F(KeyDecoderTimeTest, HeldBytesAfterACompleteKeyStartTheirOwnTimeout) {
  Feed("\033[", 0);
  EXPECT_EQ(Feed("A\033", 40 * kMs), Keys{Key(scan::kUp)});
  EXPECT_EQ(decoder_.Deadline(), 40 * kMs + kTimeout);
}

TEST_F(KeyDecoderTimeTest, EscAndAnIntroducerAloneBecomeAltAtTheTimeout) {
  const std::vector<Row> rows = {
      {"Alt+[", "\033[", {Key(0x1A, kAlt)}},
      {"Alt+O", "\033O", {Key(0x18, kAlt)}},
      {"Alt+P", "\033P", {Key(0x19, kAlt)}},
      {"Alt+]", "\033]", {Key(0x1B, kAlt)}},
      {"Alt+Esc", "\033\033", {Key(scan::kEscape, kAlt)}},
      {"Alt+[ after Esc", "\033\033[", {Key(0x1A, kAlt)}},
      {"incomplete UTF-8", "\xe2\x94", {Char('?', 0)}},
      {"Alt and incomplete UTF-8", "\033\xc3", {Char('?', 0, kAlt)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder;
    Keys out;
    decoder.Feed(row.bytes, 0, out);
    EXPECT_EQ(out, Keys{});
    decoder.Flush(kTimeout, out);
    EXPECT_EQ(out, row.expected);
  }
}

TEST_F(KeyDecoderTimeTest, OverlongSequenceIsDroppedAndTheBufferStaysBounded) {
  EXPECT_EQ(Feed("\033]" + std::string(KeyDecoder::kMaxHeldBytes, 'a'), 0), Keys{});
  EXPECT_EQ(decoder_.HeldBytes(), 0U);
  EXPECT_EQ(Feed("x", 1), Keys{Char('x', 0x2D)});

  Feed("\033]", 2);
  for (int i = 0; i < 1000; ++i) {
    Feed("b", 3);
    ASSERT_LE(decoder_.HeldBytes(), KeyDecoder::kMaxHeldBytes);
  }
}

}  // namespace
}  // namespace host
