#include "runtime/clock.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "host/calendar.h"

namespace runtime {
namespace {

constexpr int kSecondsPerDay = 86400;
// Day 0 of the day serial.
constexpr int64_t kSerialOrigin = host::DaysFromCivil(1899, 12, 30);

std::string ZeroPadded(int value, size_t width) {
  std::string text = std::to_string(value);
  return text.size() < width ? std::string(width - text.size(), '0') + text : text;
}

bool HasFiveTs(std::string_view clock_template) {
  int run = 0;
  for (const char c : clock_template) {
    run = (c == 't' || c == 'T') ? run + 1 : 0;
    if (run == 5) return true;
  }
  return false;
}

// Whole seconds of the time of day of `serial`, to the nearest second. The fraction of a time
// built from whole seconds lies within far less than half a second of that second, so adding
// half a second and flooring can neither pull it down nor push it up.
int SecondOfDay(double serial) {
  const double fraction = serial - std::floor(serial);
  const auto seconds = static_cast<int>(std::floor(fraction * kSecondsPerDay + 0.5));
  return seconds >= kSecondsPerDay ? seconds - kSecondsPerDay : seconds;
}

}  // namespace

int64_t HundredthsOfDay(const pc::WallTime& t) {
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

float ClockReading(int64_t hundredths) {
  // The double quotient is within half a double ulp of the exact one, far finer than a Single's
  // rounding can tell, so rounding it to Single rounds the exact quotient once.
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

std::string DateTextOf(const pc::WallTime& t) {
  return ZeroPadded(t.month, 2) + "-" + ZeroPadded(t.day, 2) + "-" + ZeroPadded(t.year, 4);
}

double DaySerial(const pc::WallTime& t) {
  const int64_t days = host::DaysFromCivil(t.year, t.month, t.day) - kSerialOrigin;
  const double time_of_day = ((t.second / 60.0 + t.minute) / 60.0 + t.hour) / 24.0;
  return static_cast<double>(days) + time_of_day;
}

std::optional<std::string> FormatTimeText(double serial, std::string_view clock_template,
                                          const pc::ClockSettings& settings) {
  if (!HasFiveTs(clock_template)) return std::nullopt;
  const int second_of_day = SecondOfDay(serial);
  const int hour = second_of_day / 3600;
  const int minute = second_of_day / 60 % 60;
  const int second = second_of_day % 60;
  const int shown_hour = settings.convention == pc::ClockConvention::kTwentyFourHour
                             ? hour
                             : (hour % 12 == 0 ? 12 : hour % 12);
  std::string text = std::to_string(shown_hour) + settings.separator + ZeroPadded(minute, 2) +
                     settings.separator + ZeroPadded(second, 2);
  if (settings.convention == pc::ClockConvention::kTwelveHour) text += hour < 12 ? " AM" : " PM";
  return text;
}

}  // namespace runtime
