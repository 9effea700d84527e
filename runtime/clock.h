// Clock and calendar as pure pieces the runtime builds its services from: the clock reading, the
// date text, the day serial, the clock text of "ttttt", and the ticks of the PC system clock
// counted from monotonic time. Reading the host's clocks is the runtime's job.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "pc/pc.h"

namespace runtime {

// Hundredths of a second since midnight: ((hours * 60 + minutes) * 60 + seconds) * 100 +
// hundredths (23:59:59.99 gives 8639999).
int64_t HundredthsOfDay(const pc::WallTime& t);

// The clock reading `hundredths` after midnight, in seconds: the exact quotient hundredths / 100
// rounded once to Single (8639999 gives 86399.99f). Also past one day (the runtime's reading
// grows past midnight until it is folded back); a Single holds it to the hundredth below 131072.
float ClockReading(int64_t hundredths);

// "mm-dd-yyyy", leading zeros kept (2 September 2002 gives "09-02-2002").
std::string DateTextOf(const pc::WallTime& t);

// Days since 30 December 1899 (day 0; 1 January 2000 is 36526) plus the time of day as the
// fraction ((seconds / 60 + minutes) / 60 + hours) / 24, from whole seconds (hundredths dropped).
// Gregorian calendar, any year the system can give; a day before day 0 is negative and its time
// still adds (29 December 1899 at 6:00 is -0.75).
double DaySerial(const pc::WallTime& t);

// The clock text of `serial` for `clock_template`; nullopt for a template without five t in a
// row (an illegal call). Only "ttttt" is given by the program; any template holding five t (either
// case) in a row gives just the clock text. The time of day (serial minus its floor) is taken to
// the nearest second, 23:59:59.5 and later giving midnight, and written by `settings`:
// 12-hour "9:05:07 PM", 24-hour "21:05:07", none "9:05:07" (hour 1 to 12, no marker).
std::optional<std::string> FormatTimeText(double serial, std::string_view clock_template,
                                          const pc::ClockSettings& settings);

// No tick: a trap with nothing to count, a wait without limit.
inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Ticks of the PC system clock: 1,193,182 / 65,536 per second, tick k falling at
// k * 65536 / 1193182 seconds of monotonic time after the runtime's origin.
inline constexpr int64_t kTickNumerator = 65536LL * 1'000'000'000LL;  // ns per tick * 1193182
inline constexpr int64_t kTickDenominator = 1193182;

// The ticks counted `elapsed_ns` after the origin: floor(elapsed_ns * 1193182 / (65536 * 10^9)),
// 0 before the origin. Exact for every int64: the product would overflow after about 2 hours, so
// the whole seconds and the nanoseconds are multiplied apart (floor(floor(x) / n) is floor(x / n)).
inline constexpr int64_t TicksAt(int64_t elapsed_ns) {
  if (elapsed_ns < 0) return 0;
  constexpr int64_t kNanosPerSecond = 1'000'000'000;
  const int64_t seconds = elapsed_ns / kNanosPerSecond;
  const int64_t nanos = elapsed_ns % kNanosPerSecond;
  const int64_t tick_units =
      seconds * kTickDenominator + nanos * kTickDenominator / kNanosPerSecond;
  return tick_units / 65536;
}

// The first moment (ns after origin) at which TicksAt gives `tick`: ceil(tick * 65536 * 10^9 /
// 1193182). REQUIRES: 0 <= tick <= TicksAt(int64 max). Exact over that range: whole multiples of
// 1193182 ticks are whole multiples of 65536 seconds, and the rest is split the same way again.
inline constexpr int64_t TickStartNanos(int64_t tick) {
  constexpr int64_t kNanosPerSecond = 1'000'000'000;
  const int64_t whole_periods = tick / kTickDenominator;
  const int64_t rest = tick % kTickDenominator * 65536;  // below 65536 * 1193182
  const int64_t rest_seconds = rest / kTickDenominator;
  const int64_t rest_nanos =
      (rest % kTickDenominator * kNanosPerSecond + kTickDenominator - 1) / kTickDenominator;
  return whole_periods * kTickNumerator + rest_seconds * kNanosPerSecond + rest_nanos;
}

}  // namespace runtime
