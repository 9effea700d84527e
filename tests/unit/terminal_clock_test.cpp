#include "host/terminal/terminal_clock.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(TerminalClockTest, ConventionAndSeparatorFromTheTimeFormat) {
  struct Row {
    const char* name;
    const char* format;
    ClockConvention convention;
    const char* separator;
  };
  constexpr auto k12 = ClockConvention::kTwelveHour;
  constexpr auto k24 = ClockConvention::kTwentyFourHour;
  const Row rows[] = {
      {"C locale", "%H:%M:%S", k24, ":"},
      {"12-hour with am/pm", "%I:%M:%S %p", k12, ":"},
      {"%r is the 12-hour time", "%r", k12, ":"},
      {"%T is the 24-hour time", "%T", k24, ":"},
      {"%R is hours and minutes", "%R", k24, ":"},
      {"dot separator", "%H.%M.%S", k24, "."},
      {"three characters fall back", "%H h %M", k24, ":"},
      {"two characters kept", "%Hh %M", k24, "h "},
      {"%k space-padded hour", "%k:%M", k24, ":"},
      {"%l space-padded 12-hour", "%l.%M %p", k12, "."},
      {"glibc flag and modifier", "%-I:%M", k12, ":"},
      {"alternative digits", "%OH,%OM", k24, ","},
      {"no separator at all", "%H%M", k24, ":"},
      {"text before the hour", "%p %I:%M", k12, ":"},
      {"literal percent skipped", "%%H %H-%M", k24, "-"},
      {"empty", "", ClockConvention::kNone, ":"},
      {"no hour", "%M:%S", ClockConvention::kNone, ":"},
      {"dangling percent", "%", ClockConvention::kNone, ":"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ClockSettings settings = ClockSettingsFromTimeFormat(row.format);
    EXPECT_EQ(settings.convention, row.convention);
    EXPECT_EQ(settings.separator, row.separator);
  }
}

}  // namespace
}  // namespace host
