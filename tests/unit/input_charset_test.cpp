// The locale's input character set as the key decoder is given it: UTF-8 as none, single-byte
// sets as a table of their characters, and sets whose bytes are no characters alone as zeros.
#include "host/terminal/input_charset.h"

#include <gtest/gtest.h>

namespace host {
namespace {

char32_t At(const std::array<char32_t, 128>& table, unsigned byte) {
  return table[byte - 0x80];
}

TEST(InputCharsetTest, Utf8NeedsNoTable) {
  EXPECT_EQ(SingleByteCharset("UTF-8"), std::nullopt);
  EXPECT_EQ(SingleByteCharset("utf8"), std::nullopt);
}

TEST(InputCharsetTest, SingleByteSetsMapEachByte) {
  const auto latin1 = SingleByteCharset("ISO-8859-1");
  ASSERT_TRUE(latin1.has_value());
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) EXPECT_EQ(At(*latin1, byte), byte);

  const auto latin9 = SingleByteCharset("ISO-8859-15");
  ASSERT_TRUE(latin9.has_value());
  EXPECT_EQ(At(*latin9, 0xA4), U'€');
  EXPECT_EQ(At(*latin9, 0xE9), U'é');

  const auto koi8 = SingleByteCharset("KOI8-R");
  ASSERT_TRUE(koi8.has_value());
  EXPECT_EQ(At(*koi8, 0xC1), U'а');
  EXPECT_EQ(At(*koi8, 0x80), U'─');
}

TEST(InputCharsetTest, BytesThatAreNoCharacterOnTheirOwnAreZero) {
  struct Row {
    const char* name;
    const char* codeset;
    unsigned byte;
  };
  const Row rows[] = {
      {"ASCII, the C locale's set", "ANSI_X3.4-1968", 0xE9},
      {"the lead byte of an EUC-JP character", "EUC-JP", 0xA4},
      {"a byte CP1252 leaves unassigned", "CP1252", 0x81},
      {"a set iconv does not know", "NO-SUCH-SET", 0xE9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto table = SingleByteCharset(row.codeset);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(At(*table, row.byte), 0U);
  }
  EXPECT_EQ(At(*SingleByteCharset("CP1252"), 0x80), U'€');
}

}  // namespace
}  // namespace host
