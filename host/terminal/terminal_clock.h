// The terminal edition's clocks: how the locale writes the time of day, read from its time
// format (the strftime pattern of nl_langinfo(T_FMT)): the 12- or 24-hour convention and the
// hour-minute separator; and the system clocks' readings as the host counts them.
#pragma once

#include <time.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host {

// 12-hour when the first hour conversion is %I, %l or %r; 24-hour for %H, %k, %T or %R; kNone
// when there is none. The separator is the text between the hour and the %M that follows when
// it is one or two characters that code page 437 has (given as code page 437 bytes), ":" otherwise
// (and for %r, %T and %R). `format` is the locale's pattern already decoded to Unicode.
pc::ClockSettings ClockSettingsFromTimeFormat(std::u32string_view format);

// The nanoseconds of a clock reading, saturated at the limits of int64 rather than wrapped: a
// wall clock made to read 2262-04-11 23:47:17 UTC or later (by a tool such as libfaketime) holds
// more. Async-signal-safe.
constexpr int64_t SaturatingNanos(timespec reading) {
  constexpr int64_t kNanosPerSecond = 1'000'000'000;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const auto seconds = static_cast<int64_t>(reading.tv_sec);
  const auto nanos = static_cast<int64_t>(reading.tv_nsec);
  if (seconds > (kMax - nanos) / kNanosPerSecond) return kMax;
  if (seconds < kMin / kNanosPerSecond + 1) return kMin;
  return seconds * kNanosPerSecond + nanos;
}

// The nanoseconds from `origin` to `now`, plus `head_start_ns`, saturated as above: a clock read
// from an origin of its own never nears the int64 limits, however far its readings are from zero
// (libfaketime moves the monotonic clock to a far date with the wall clock). Async-signal-safe.
constexpr int64_t NanosSince(timespec origin, timespec now, int64_t head_start_ns) {
  constexpr int64_t kNanosPerSecond = 1'000'000'000;
  const int64_t seconds = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(origin.tv_sec) +
                          head_start_ns / kNanosPerSecond;
  const int64_t nanos = static_cast<int64_t>(now.tv_nsec) - static_cast<int64_t>(origin.tv_nsec) +
                        head_start_ns % kNanosPerSecond;
  const int64_t carry = nanos < 0 ? -1 : nanos / kNanosPerSecond;
  return SaturatingNanos(
      {static_cast<time_t>(seconds + carry), static_cast<long>(nanos - carry * kNanosPerSecond)});
}

// When the once-a-second tick of the wall clock falls next after `now`: the next whole second,
// kept in seconds so that no date overflows it, saturated at the last second time_t holds.
constexpr timespec NextWholeSecond(timespec now) {
  const time_t last = std::numeric_limits<time_t>::max();
  return {now.tv_sec < last ? now.tv_sec + 1 : last, 0};
}

// `bytes` in the character set of the current locale (LC_CTYPE), decoded; a byte that does not
// decode becomes U+FFFD.
std::u32string DecodeInLocale(std::string_view bytes);

}  // namespace host
