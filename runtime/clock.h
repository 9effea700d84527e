// Clock, calendar and random numbers, as pure pieces the runtime builds its services from:
// the clock reading, the date text, the day serial, the clock text of "ttttt", and the
// program's linear congruential generator. Reading the host's clock is the runtime's job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace runtime {

// hours * 3600 + minutes * 60 + seconds + hundredths / 100, the exact sum rounded once to Single
// (23:59:59.99 gives 86399.99f).
float ClockReading(const host::WallTime& t);

// "mm-dd-yyyy", leading zeros kept (2 September 2002 gives "09-02-2002").
std::string DateTextOf(const host::WallTime& t);

// Days since 30 December 1899 (day 0; 1 January 2000 is 36526) plus the time of day as the
// fraction ((seconds / 60 + minutes) / 60 + hours) / 24, from whole seconds (hundredths dropped).
// Gregorian calendar, any year the system can give; a day before day 0 is negative and its time
// still adds (29 December 1899 at 6:00 is -0.75).
double DaySerial(const host::WallTime& t);

// The clock text of `serial` for `clock_template`; nullopt for a template without five t in a
// row (an illegal call). Only "ttttt" is given by the program; any template holding five t (either
// case) in a row gives just the clock text. The time of day (serial minus its floor) is taken to
// the nearest second, 23:59:59.5 and later giving midnight, and written by `settings`:
// 12-hour "9:05:07 PM", 24-hour "21:05:07", none "9:05:07" (hour 1 to 12, no marker).
std::optional<std::string> FormatTimeText(double serial, std::string_view clock_template,
                                          const host::ClockSettings& settings);

// Where the runtime's random numbers come from: the program's generator, or one a test puts in
// its place.
class RandomSource {
 public:
  virtual void Seed(double seed) = 0;
  // The next number in [0, 1).
  virtual float Next() = 0;

 protected:
  ~RandomSource() = default;
};

// The program's random-number generator: 24 bits of state, 327680 at start.
class RandomGenerator final : public RandomSource {
 public:
  // The xor of the two most significant 16-bit words of the seed's IEEE 754 double pattern
  // replaces bits 8..23 of the state; bits 0..7 stay.
  void Seed(double seed) override;
  // state = (state * 16598013 + 12820163) mod 2^24; returns state / 2^24.
  float Next() override;
  uint32_t state() const { return state_; }

 private:
  uint32_t state_ = 327680;
};

// The largest whole number not above x.
double Floor(double x);

}  // namespace runtime
