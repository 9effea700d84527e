// Numeric templates and number text: pure functions from a value (and a template) to the text
// the screen shows. Writing that text to the screen is the runtime's FormatUsing. Both work from
// the exact decimal value the Single holds, never from a 7-digit rounded one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// A non-negative number held exactly as `units` x 10^-`scale` (scale 0 to 18): a product of
// amounts with cents, which a Single cannot hold above 524,288.
struct ExactAmount {
  int64_t units = 0;
  int scale = 0;
};

// The text FormatUsing writes for `value` through `numeric_template`: the literals before the
// field, the formatted field, the literals after it (up to where a second field would begin).
// Returns nullopt for an illegal call (empty template, no field, or a field wider than 24
// characters, the point counted when there are decimal places).
//
// The field begins at the first "#"; "#" and "," before the point are its P positions ("," also
// groups digits by three), "." followed by "#"s gives D decimal places. A lone "$" is a literal;
// "$$" directly before the first "#" adds two positions and writes "$" directly before the first
// digit. The value is rounded half up to 16 significant digits, then half away from zero to D
// places. A negative value (below zero, even when it rounds to 0) gets "-" before its first
// digit, taking a position. An integer part too wide for the field by 1 to 4 characters is
// written whole after "%"; a wider one as "%" and the exponent form of NumberText without its
// sign space ("%1.234568E+20", "%-1E+10"). A value that is not finite is an illegal call.
std::optional<std::string> FormatUsingText(std::string_view numeric_template, float value);
// The same for an exact amount: its own digits stand for the held value.
std::optional<std::string> FormatUsingText(std::string_view numeric_template, ExactAmount value);

// The plain text of a Single: a sign character (space or "-") and up to 7 significant digits in
// fixed or exponent form: " 1", " .5", " 123456.7", " 1.234568E+07", " 1E-08", "-5"; zero (and
// negative zero) is " 0". Values that are not finite give " INF", "-INF" or " NAN".
std::string NumberText(float value);

}  // namespace runtime
