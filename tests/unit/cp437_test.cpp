/*
 * Checks the translations between the PC's character codes and Unicode, ASCII and UTF-8. Tables of
 * known codes pin single results, and loops over the code range check what must hold for the whole
 * table: no character repeated, no control characters, and a way back for the high codes. The way
 * back is fed with the forward table's own output, so those two must be changed together. The
 * calls are independent of one another and need no order.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace host {
namespace {

TEST(Cp437Test, TableRows) {
  struct Row {
    const char* name;
    uint8_t code;
    char32_t expected;
  };
  const Row rows[] = {
      {"0 shows blank", 0, U' '},
      {"1 smiling face", 1, U'☺'},
      {"31 down triangle", 31, U'▼'},
      {"32 space", 32, U' '},
      {"65 A", 65, U'A'},
      {"126 tilde", 126, U'~'},
      {"127 house", 127, U'⌂'},
      {"128 C cedilla", 128, U'Ç'},
      {"179 light vertical", 179, U'│'},
      {"184 down single left double", 184, U'╕'},
      {"190 up single left double", 190, U'╛'},
      {"205 double horizontal", 205, U'═'},
      {"212 up single right double", 212, U'╘'},
      {"213 down single right double", 213, U'╒'},
      {"219 full block", 219, U'█'},
      {"224 alpha", 224, U'α'},
      {"255 no-break space", 255, U'\u00A0'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Cp437ToUnicode(row.code), row.expected);
  }
}

TEST(Cp437Test, EveryCodeHasItsOwnCharacterExceptZeroWhichIsBlank) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 shares the blank with code 32; the last check of the test covers
  // that pair.
  for (int code = 1; code < 256; ++code) {
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(cp).second)
        << "code " << code << " repeats U+" << std::hex << static_cast<uint32_t>(cp);
    // Shuts out U+0000 to U+001F, U+007F and U+0080 to U+009F, which a terminal would obey rather
    // than show. Code 255 passes just at the edge as U+00A0.
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp >= 0xA0)) << "control for " << code;
  }
  EXPECT_EQ(Cp437ToUnicode(0), Cp437ToUnicode(32));
}

// Input characters come back to their codes: every code 128-255 from its own character, and
// nothing from ASCII, from the glyphs of the control codes, or from a character the PC lacks.
TEST(Cp437Test, HighCodesFromTheirCharacters) {
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(Cp437HighFromUnicode(Cp437ToUnicode(static_cast<uint8_t>(code))), code);
  }
  // 0 means no high code. The smiling face and the house do have codes, 1 and 127, but these lie
  // below 128 and so give 0 too.
  for (const char32_t none : {U'A', U' ', U'☺', U'⌂', U'€', U'\U0001F600', U'\0'}) {
    EXPECT_EQ(Cp437HighFromUnicode(none), 0) << "U+" << std::hex << static_cast<uint32_t>(none);
  }
}

TEST(Cp437Test, AsciiStandInsArePrintable) {
  for (int code = 0; code < 256; ++code) {
    const char c = Cp437ToAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c <= 126) << "code " << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, static_cast<char>(code));
    }
  }
}

TEST(Cp437Test, AsciiStandInsForTheBoxPieces) {
  struct Row {
    const char* name;
    uint8_t code;
    char expected;
  };
  const Row rows[] = {
      {"179 vertical", 179, '|'},   {"186 double vertical", 186, '|'},
      {"196 horizontal", 196, '-'}, {"205 double horizontal", 205, '='},
      {"184 corner", 184, '+'},     {"190 corner", 190, '+'},
      {"212 corner", 212, '+'},     {"213 corner", 213, '+'},
      {"219 block", 219, '#'},      {"0 blank", 0, ' '},
      {"128 C cedilla", 128, 'C'},  {"255 no-break space", 255, ' '},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Cp437ToAscii(row.code), row.expected);
  }
}

TEST(Cp437Test, Utf8Encoding) {
  struct Row {
    const char* name;
    char32_t code_point;
    std::string expected;
  };
  const Row rows[] = {
      {"one byte", U'A', "A"},
      {"two bytes", U'\u00A0', "\xC2\xA0"},
      {"three bytes", U'═', "\xE2\x95\x90"},
      {"four bytes", U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new string for each row, since the function appends to what it is given.
    std::string out;
    AppendUtf8(row.code_point, out);
    EXPECT_EQ(out, row.expected);
  }
}

}  // namespace
}  // namespace host
