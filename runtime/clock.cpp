#include "runtime/clock.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/calendar.h"

namespace runtime {
namespace {

constexpr int kSecondsPerDay = 86400;
// Day 0 of the day serial.
constexpr int64_t kSerialOrigin = host::DaysFromCivil(1899, 12, 30);

// The clock's and the date's texts are built in place: the string is made once at its full
// length and filled by code that cannot throw, so the browser edition's once-a-second pass makes
// no exception trampolines here.

// `value` in decimal (a minus sign first if negative), as std::to_string writes it, put at `out`;
// returns the end.
char* PutDecimal(char* out, int value) noexcept {
  char digits[12];
  int count = 0;
  auto magnitude = static_cast<uint32_t>(value < 0 ? -static_cast<int64_t>(value) : value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = '-';
  while (count > 0) *out++ = digits[--count];
  return out;
}

// How many characters PutDecimal writes for `value`.
size_t DecimalLength(int value) noexcept {
  char scratch[12];
  return static_cast<size_t>(PutDecimal(scratch, value) - scratch);
}

// `value` in decimal with zeros before it up to `width` characters (before any minus sign, as
// padding its text on the left does).
char* PutZeroPadded(char* out, int value, size_t width) noexcept {
  for (size_t length = DecimalLength(value); length < width; ++length) *out++ = '0';
  return PutDecimal(out, value);
}

size_t ZeroPaddedLength(int value, size_t width) noexcept {
  const size_t length = DecimalLength(value);
  return length < width ? width : length;
}

char* PutText(char* out, std::string_view text) noexcept {
  for (const char c : text) *out++ = c;
  return out;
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
  std::string text(ZeroPaddedLength(t.month, 2) + 1 + ZeroPaddedLength(t.day, 2) + 1 +
                       ZeroPaddedLength(t.year, 4),
                   '-');
  char* out = PutZeroPadded(text.data(), t.month, 2);
  out = PutZeroPadded(out + 1, t.day, 2);
  PutZeroPadded(out + 1, t.year, 4);
  return text;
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
  const std::string_view separator = settings.separator;
  const std::string_view half = settings.convention != pc::ClockConvention::kTwelveHour ? ""
                                : hour < 12                                             ? " AM"
                                                                                        : " PM";
  std::optional<std::string> text(std::in_place,
                                  DecimalLength(shown_hour) + 2 * separator.size() +
                                      ZeroPaddedLength(minute, 2) + ZeroPaddedLength(second, 2) +
                                      half.size(),
                                  ' ');
  char* out = PutDecimal(text->data(), shown_hour);
  out = PutText(out, separator);
  out = PutZeroPadded(out, minute, 2);
  out = PutText(out, separator);
  out = PutZeroPadded(out, second, 2);
  PutText(out, half);
  return text;
}

}  // namespace runtime
