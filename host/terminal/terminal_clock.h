// How the locale writes the time of day, read from its time format (the strftime pattern of
// nl_langinfo(T_FMT)): the 12- or 24-hour convention and the hour-minute separator.
#pragma once

#include <string_view>

#include "host/host.h"

namespace host {

// 12-hour when the first hour conversion is %I, %l or %r; 24-hour for %H, %k, %T or %R; kNone
// when there is none. The separator is the text between the hour and the %M that follows when
// it is 1 or 2 characters long, ":" otherwise (and for %r, %T and %R).
ClockSettings ClockSettingsFromTimeFormat(std::string_view format);

}  // namespace host
