// How the locale writes the time of day, read from its time format (the strftime pattern of
// nl_langinfo(T_FMT)): the 12- or 24-hour convention and the hour-minute separator.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace host {

// 12-hour when the first hour conversion is %I, %l or %r; 24-hour for %H, %k, %T or %R; kNone
// when there is none. The separator is the text between the hour and the %M that follows when
// it is one or two characters that code page 437 has (given as code page 437 bytes), ":" otherwise
// (and for %r, %T and %R). `format` is the locale's pattern already decoded to Unicode.
pc::ClockSettings ClockSettingsFromTimeFormat(std::u32string_view format);

// `bytes` in the character set of the current locale (LC_CTYPE), decoded; a byte that does not
// decode becomes U+FFFD.
std::u32string DecodeInLocale(std::string_view bytes);

}  // namespace host
