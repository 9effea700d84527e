#include "host/terminal/terminal_clock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace host {
namespace {

using namespace pc;  // the PC's vocabulary: key-downs, scan codes, cells

TEST(TerminalClockTest, ConventionAndSeparatorFromTheTimeFormat) {
  struct Row {
    const char* name;
    const char32_t* format;
    ClockConvention convention;
    const char* separator;
  };
  constexpr auto k12 = ClockConvention::kTwelveHour;
  constexpr auto k24 = ClockConvention::kTwentyFourHour;
  const Row rows[] = {
      {"C locale", U"%H:%M:%S", k24, ":"},
      {"12-hour with am/pm", U"%I:%M:%S %p", k12, ":"},
      {"%r is the 12-hour time", U"%r", k12, ":"},
      {"%T is the 24-hour time", U"%T", k24, ":"},
      {"%R is hours and minutes", U"%R", k24, ":"},
      {"dot separator", U"%H.%M.%S", k24, "."},
      {"three characters fall back", U"%H h %M", k24, ":"},
      {"two characters are kept", U"%Hh %M", k24, "h "},
      {"two, one of them not in code page 437", U"%Hh\u6642%M", k24, ":"},
      {"a character code page 437 has: its code", U"%H\u00B7%M", k24, "\xFA"},
      {"one code page 437 lacks falls back", U"%H\u6642%M\u5206", k24, ":"},
      {"an undecodable byte falls back", U"%H\uFFFD%M", k24, ":"},
      {"%k space-padded hour", U"%k:%M", k24, ":"},
      {"%l space-padded 12-hour", U"%l.%M %p", k12, "."},
      {"glibc flag and modifier", U"%-I:%M", k12, ":"},
      {"alternative digits", U"%OH,%OM", k24, ","},
      {"no separator at all", U"%H%M", k24, ":"},
      {"text before the hour", U"%p %I:%M", k12, ":"},
      {"literal percent skipped", U"%%H %H-%M", k24, "-"},
      {"empty", U"", ClockConvention::kNone, ":"},
      {"no hour", U"%M:%S", ClockConvention::kNone, ":"},
      {"dangling percent", U"%", ClockConvention::kNone, ":"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ClockSettings settings = ClockSettingsFromTimeFormat(row.format);
    EXPECT_EQ(settings.convention, row.convention);
    EXPECT_EQ(settings.separator, row.separator);
  }
}

// The locale's bytes decoded in its own character set: ja_JP.EUC-JP's "%H時%M分%S秒" comes as
// two bytes a character, UTF-8's as three; here, in C.UTF-8, the only other locale to be had.
TEST(TerminalClockTest, TimeFormatIsDecodedInTheLocalesCharacterSet) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(DecodeInLocale("%H\xE6\x99\x82%M"), U"%H\u6642%M");
  EXPECT_EQ(DecodeInLocale("%H\xC2\xB7%M"), U"%H\u00B7%M");
  EXPECT_EQ(DecodeInLocale("%H\xB7%M"), U"%H\uFFFD%M");
  EXPECT_EQ(DecodeInLocale("%H\xE6\x99"), U"%H\uFFFD\uFFFD");  // cut short
  EXPECT_EQ(ClockSettingsFromTimeFormat(DecodeInLocale("%H\xE6\x99\x82%M")).separator, ":");
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace host
