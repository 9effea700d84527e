#include "host/terminal/terminal_clock.h"

#include <cwchar>
#include <optional>
#include <string>

#include "host/cp437.h"

namespace host {
namespace {

constexpr std::u32string_view kFlags = U"-_0^#123456789";

bool OneOf(char32_t c, std::u32string_view set) {
  return set.find(c) != std::u32string_view::npos;
}

struct Conversion {
  char32_t letter = 0;
  size_t begin = 0;  // the '%'
  size_t end = 0;    // one past the letter
};

// The next conversion at or after `from`, skipping glibc flags, a width and the E/O modifiers;
// letter 0 when there is none.
Conversion NextConversion(std::u32string_view format, size_t from) {
  for (size_t i = format.find(U'%', from); i < format.size(); i = format.find(U'%', i)) {
    Conversion conversion;
    conversion.begin = i++;
    while (i < format.size() && OneOf(format[i], kFlags)) ++i;
    if (i < format.size() && (format[i] == U'E' || format[i] == U'O')) ++i;
    if (i >= format.size()) break;
    if (format[i] == U'%') {
      ++i;
      continue;
    }
    conversion.letter = format[i];
    conversion.end = i + 1;
    return conversion;
  }
  return {};
}

// The code page 437 byte that shows `c`, or nothing when code page 437 has none. Code 0 is left
// out: it shows as a space, which code 32 already is.
std::optional<char> OnScreen(char32_t c) {
  for (int code = 1; code < 256; ++code) {
    if (Cp437ToUnicode(static_cast<uint8_t>(code)) == c) return static_cast<char>(code);
  }
  return std::nullopt;
}

// The separator as the screen shows it: one or two characters, each one code page 437 has;
// anything else (a longer text, a character it lacks, bytes that did not decode) gives ":".
std::string SeparatorOnScreen(std::u32string_view separator) {
  if (separator.empty() || separator.size() > 2) return ":";
  std::string shown;
  for (const char32_t c : separator) {
    const std::optional<char> code = OnScreen(c);
    if (!code) return ":";
    shown += *code;
  }
  return shown;
}

}  // namespace

pc::ClockSettings ClockSettingsFromTimeFormat(std::u32string_view format) {
  pc::ClockSettings settings;
  Conversion hour;
  for (hour = NextConversion(format, 0); hour.letter != 0;
       hour = NextConversion(format, hour.end)) {
    if (OneOf(hour.letter, U"IlrHkTR")) break;
  }
  if (hour.letter == 0) return settings;
  settings.convention = OneOf(hour.letter, U"Ilr") ? pc::ClockConvention::kTwelveHour
                                                   : pc::ClockConvention::kTwentyFourHour;
  if (OneOf(hour.letter, U"rTR")) return settings;
  const Conversion minute = NextConversion(format, hour.end);
  if (minute.letter != U'M') return settings;
  // Decoded characters, not the locale's bytes: a two-byte character would otherwise show as two
  // glyphs of code page 437, and a character it lacks as nothing readable.
  settings.separator = SeparatorOnScreen(format.substr(hour.end, minute.begin - hour.end));
  return settings;
}

std::u32string DecodeInLocale(std::string_view bytes) {
  std::u32string text;
  std::mbstate_t state{};
  for (size_t i = 0; i < bytes.size();) {
    wchar_t wide = 0;
    const size_t used = std::mbrtowc(&wide, bytes.data() + i, bytes.size() - i, &state);
    if (used == 0 || used > bytes.size() - i) {  // a null byte, or a sequence that does not decode
      text += U'\uFFFD';
      state = std::mbstate_t{};
      ++i;
      continue;
    }
    text += static_cast<char32_t>(wide);  // glibc's wchar_t is the Unicode code point
    i += used;
  }
  return text;
}

}  // namespace host
