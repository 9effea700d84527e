#include "host/terminal/terminal_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <clocale>
#include <cstdint>
#include <limits>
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

// The clock readings around the last moment int64 nanoseconds hold (2262-04-11 23:47:16.854775807
// UTC): exact up to it, saturated past it, and the tick's expiry always a whole second later.
TEST(TerminalClockTest, ClockReadingsSaturateInsteadOfOverflowing) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr time_t kLastSecond = 9'223'372'036;  // kMax / 10^9
  struct Row {
    const char* name;
    timespec reading;
    int64_t nanos;
  };
  const Row rows[] = {
      {"the epoch", {0, 0}, 0},
      {"2026", {1'798'000'000, 5}, 1'798'000'000'000'000'005},
      {"the last nanosecond", {kLastSecond, 854'775'807}, kMax},
      {"one nanosecond later", {kLastSecond, 854'775'808}, kMax},
      {"a second later", {kLastSecond + 1, 0}, kMax},
      {"the year 3000", {32'503'680'000, 0}, kMax},
      {"the largest time_t", {std::numeric_limits<time_t>::max(), 999'999'999}, kMax},
      {"before the epoch", {-1, 500'000'000}, -500'000'000},
      {"the smallest time_t",
       {std::numeric_limits<time_t>::min(), 0},
       std::numeric_limits<int64_t>::min()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SaturatingNanos(row.reading), row.nanos);
    const timespec next = NextWholeSecond(row.reading);
    EXPECT_EQ(next.tv_nsec, 0);
    if (row.reading.tv_sec < std::numeric_limits<time_t>::max()) {
      EXPECT_EQ(next.tv_sec, row.reading.tv_sec + 1);
    } else {
      EXPECT_EQ(next.tv_sec, row.reading.tv_sec);
    }
  }
}

// Readings counted from an origin: exact across the borrow of a second, and small however far
// the clock's readings are from zero.
TEST(TerminalClockTest, ReadingsFromAnOriginStaySmall) {
  constexpr int64_t kHour = 3600LL * 1'000'000'000;
  EXPECT_EQ(NanosSince({100, 900'000'000}, {101, 100'000'000}, 0), 200'000'000);
  EXPECT_EQ(NanosSince({100, 0}, {100, 0}, kHour), kHour);
  EXPECT_EQ(NanosSince({100, 500}, {100, 400}, kHour), kHour - 100);
  EXPECT_EQ(NanosSince({100, 999'999'999}, {100, 0}, 1), -999'999'998);
  // A monotonic clock moved to 2263 with the wall clock, read a second after the origin.
  constexpr time_t k2263 = 9'246'000'000;
  EXPECT_EQ(NanosSince({k2263, 5}, {k2263 + 1, 5}, kHour), kHour + 1'000'000'000);
}

}  // namespace
}  // namespace host
