#include "host/terminal/terminal_clock.h"

#include <cstring>

namespace host {
namespace {

struct Conversion {
  char letter = 0;
  size_t begin = 0;  // the '%'
  size_t end = 0;    // one past the letter
};

// The next conversion at or after `from`, skipping glibc flags, a width and the E/O modifiers;
// letter 0 when there is none.
Conversion NextConversion(std::string_view format, size_t from) {
  for (size_t i = format.find('%', from); i < format.size(); i = format.find('%', i)) {
    Conversion conversion;
    conversion.begin = i++;
    while (i < format.size() && std::strchr("-_0^#123456789", format[i]) != nullptr) ++i;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    if (i >= format.size()) break;
    if (format[i] == '%') {
      ++i;
      continue;
    }
    conversion.letter = format[i];
    conversion.end = i + 1;
    return conversion;
  }
  return {};
}

}  // namespace

ClockSettings ClockSettingsFromTimeFormat(std::string_view format) {
  ClockSettings settings;
  Conversion hour;
  for (hour = NextConversion(format, 0); hour.letter != 0;
       hour = NextConversion(format, hour.end)) {
    if (std::strchr("IlrHkTR", hour.letter) != nullptr) break;
  }
  if (hour.letter == 0) return settings;
  settings.convention = std::strchr("Ilr", hour.letter) != nullptr
                            ? ClockConvention::kTwelveHour
                            : ClockConvention::kTwentyFourHour;
  if (std::strchr("rTR", hour.letter) != nullptr) return settings;
  const Conversion minute = NextConversion(format, hour.end);
  if (minute.letter != 'M') return settings;
  const size_t length = minute.begin - hour.end;
  if (length >= 1 && length <= 2) settings.separator = format.substr(hour.end, length);
  return settings;
}

}  // namespace host
