#include "runtime/number_format.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace runtime {
namespace {

constexpr int kHeldSignificantDigits = 16;
constexpr int kTextSignificantDigits = 7;
constexpr int kMaxFieldWidth = 24;
constexpr int kMaxWrittenExcess = 4;

// A non-negative decimal number: `digits` (most significant first, no leading or trailing zeros;
// empty for zero) times ten to the power `exponent`.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

int Size(const Decimal& d) {
  return static_cast<int>(d.digits.size());
}

// The power of ten of the leading digit.
int TopPosition(const Decimal& d) {
  return d.exponent + Size(d) - 1;
}

// The digit of weight 10^position, '0' outside the stored digits.
char DigitAt(const Decimal& d, int position) {
  const int from_right = position - d.exponent;
  if (from_right < 0 || from_right >= Size(d)) return '0';
  return d.digits[d.digits.size() - 1 - static_cast<size_t>(from_right)];
}

void StripTrailingZeros(Decimal& d) {
  const size_t last = d.digits.find_last_not_of('0');
  if (last == std::string::npos) {
    d = Decimal{};
    return;
  }
  d.exponent += static_cast<int>(d.digits.size() - 1 - last);
  d.digits.resize(last + 1);
}

// Multiplies a little-endian array of decimal digits by `factor` (below 2^32).
void MultiplyDigits(std::vector<uint8_t>& little, uint64_t factor) {
  uint64_t carry = 0;
  for (uint8_t& digit : little) {
    const uint64_t product = digit * factor + carry;
    digit = static_cast<uint8_t>(product % 10);
    carry = product / 10;
  }
  for (; carry != 0; carry /= 10) little.push_back(static_cast<uint8_t>(carry % 10));
}

// Multiplies by base^count, in steps small enough that a digit times the step never overflows.
void MultiplyByPower(std::vector<uint8_t>& little, uint64_t base, int count) {
  const int per_step = base == 2 ? 30 : 13;  // 2^30 and 5^13 are below 2^31
  while (count > 0) {
    const int now = count < per_step ? count : per_step;
    uint64_t factor = 1;
    for (int i = 0; i < now; ++i) factor *= base;
    MultiplyDigits(little, factor);
    count -= now;
  }
}

// The exact decimal value of |value| for a finite float. A float is m * 2^e with m below 2^24;
// for e < 0 that equals (m * 5^-e) * 10^e, so the expansion is finite and integer work suffices.
Decimal ExactDecimal(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  uint32_t mantissa = bits & 0x7FFFFF;
  int exponent2 = -149;
  if (biased_exponent != 0) {
    mantissa |= 0x800000;
    exponent2 = biased_exponent - 150;
  }
  std::vector<uint8_t> little;
  for (uint32_t m = mantissa; m != 0; m /= 10) little.push_back(static_cast<uint8_t>(m % 10));
  MultiplyByPower(little, exponent2 >= 0 ? 2 : 5, std::abs(exponent2));
  Decimal d;
  for (auto it = little.rbegin(); it != little.rend(); ++it)
    d.digits.push_back(static_cast<char>('0' + *it));
  d.exponent = exponent2 < 0 ? exponent2 : 0;
  StripTrailingZeros(d);
  return d;
}

// Adds one unit of the last stored digit, with carry.
void IncrementLastDigit(Decimal& d) {
  size_t i = d.digits.size();
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i == 0) {
    d.digits.insert(d.digits.begin(), '1');
  } else {
    ++d.digits[i - 1];
  }
}

// Keeps the digits of weight 10^lowest and above; a first dropped digit of 5 or more rounds up.
void RoundAtPosition(Decimal& d, int lowest) {
  if (d.exponent >= lowest) return;
  const int drop = lowest - d.exponent;
  if (drop > Size(d)) {
    d = Decimal{};
    return;
  }
  const bool round_up = d.digits[d.digits.size() - static_cast<size_t>(drop)] >= '5';
  d.digits.resize(d.digits.size() - static_cast<size_t>(drop));
  d.exponent = lowest;
  if (round_up) IncrementLastDigit(d);
  StripTrailingZeros(d);
}

void RoundToSignificant(Decimal& d, int count) {
  if (d.digits.empty()) return;
  RoundAtPosition(d, TopPosition(d) - count + 1);
}

// The held value as both services see it: exact, then half up to 16 significant digits.
Decimal HeldValue(float value) {
  Decimal d = ExactDecimal(value);
  RoundToSignificant(d, kHeldSignificantDigits);
  return d;
}

std::string TwoDigitsAtLeast(int n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? "0" + text : text;
}

// "d.dddE+xx": the first digit, the others after a point if any, the exponent of the first
// digit with its sign in at least two digits. `d` is not zero.
std::string ExponentForm(const Decimal& d) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text += "." + d.digits.substr(1);
  const int exponent = TopPosition(d);
  text += exponent < 0 ? "E-" : "E+";
  return text + TwoDigitsAtLeast(std::abs(exponent));
}

// Fixed form of `d` with no leading zero: "123456.7", "810000", ".5", ".0000001".
std::string FixedForm(const Decimal& d) {
  const int integer_digits = Size(d) + d.exponent;
  if (integer_digits <= 0) {
    return "." + std::string(static_cast<size_t>(-integer_digits), '0') + d.digits;
  }
  if (d.exponent >= 0) return d.digits + std::string(static_cast<size_t>(d.exponent), '0');
  const auto split = static_cast<size_t>(integer_digits);
  return d.digits.substr(0, split) + "." + d.digits.substr(split);
}

// The number text's digits without the sign character; `d` is already at 7 digits.
std::string UnsignedNumberText(const Decimal& d) {
  if (d.digits.empty()) return "0";
  const int n = Size(d);
  const int e = d.exponent;
  if (e >= -7 && e <= 7 && n + e <= 7) return FixedForm(d);
  return ExponentForm(d);
}

Decimal SevenDigitValue(float value) {
  Decimal d = HeldValue(value);
  RoundToSignificant(d, kTextSignificantDigits);
  return d;
}

// The numeric field of a template: its place in the template and its shape.
struct Field {
  size_t begin = 0;
  size_t end = 0;
  int positions = 0;  // P: "#" and "," before the point, and a leading "$$"
  int decimals = 0;   // D
  bool grouping = false;
  bool floating_dollar = false;

  int Width() const { return positions + (decimals > 0 ? decimals + 1 : 0); }
};

std::optional<Field> FindField(std::string_view t, size_t from) {
  const size_t first_digit = t.find('#', from);
  if (first_digit == std::string_view::npos) return std::nullopt;
  Field field;
  field.begin = first_digit;
  if (first_digit >= from + 2 && t.substr(first_digit - 2, 2) == "$$") {
    field.begin = first_digit - 2;
    field.positions = 2;
    field.floating_dollar = true;
  }
  size_t i = first_digit;
  for (; i < t.size() && (t[i] == '#' || t[i] == ','); ++i) {
    ++field.positions;
    field.grouping = field.grouping || t[i] == ',';
  }
  if (i + 1 < t.size() && t[i] == '.' && t[i + 1] == '#') {
    for (++i; i < t.size() && t[i] == '#'; ++i) ++field.decimals;
  }
  field.end = i;
  return field;
}

// The integer digits of `d` (a single 0 below 1), with "," between groups of three when asked.
std::string IntegerPart(const Decimal& d, bool grouping) {
  const int top = d.digits.empty() ? 0 : TopPosition(d);
  std::string text;
  for (int position = top < 0 ? 0 : top; position >= 0; --position) {
    text += DigitAt(d, position);
    if (grouping && position > 0 && position % 3 == 0) text += ',';
  }
  return text;
}

// `held` is the value's magnitude as FormatUsing sees it.
std::string FieldText(const Field& field, const Decimal& held, bool negative) {
  Decimal d = held;
  RoundAtPosition(d, -field.decimals);
  std::string integer = IntegerPart(d, field.grouping);
  if (field.floating_dollar) integer.insert(0, "$");
  if (negative) integer.insert(0, "-");
  std::string fraction;
  if (field.decimals > 0) {
    fraction = ".";
    for (int position = -1; position >= -field.decimals; --position) {
      fraction += DigitAt(d, position);
    }
  }
  const int excess = static_cast<int>(integer.size()) - field.positions;
  if (excess <= 0) return std::string(static_cast<size_t>(-excess), ' ') + integer + fraction;
  if (excess <= kMaxWrittenExcess) return "%" + integer + fraction;
  Decimal seven_digits = held;
  RoundToSignificant(seven_digits, kTextSignificantDigits);
  return std::string(negative ? "%-" : "%") + ExponentForm(seven_digits);
}

std::optional<std::string> FormatHeld(std::string_view numeric_template, const Decimal& held,
                                      bool negative) {
  const std::optional<Field> field = FindField(numeric_template, 0);
  if (!field || field->Width() > kMaxFieldWidth) return std::nullopt;
  const std::optional<Field> next = FindField(numeric_template, field->end);
  const size_t literals_end = next ? next->begin : numeric_template.size();
  std::string text(numeric_template.substr(0, field->begin));
  text += FieldText(*field, held, negative);
  text += numeric_template.substr(field->end, literals_end - field->end);
  return text;
}

}  // namespace

std::optional<std::string> FormatUsingText(std::string_view numeric_template, float value) {
  if (!std::isfinite(value)) return std::nullopt;
  return FormatHeld(numeric_template, HeldValue(value), value < 0);
}

std::optional<std::string> FormatUsingText(std::string_view numeric_template, ExactAmount value) {
  if (value.units < 0 || value.scale < 0 || value.scale > 18) return std::nullopt;
  Decimal d{std::to_string(value.units), -value.scale};
  StripTrailingZeros(d);
  return FormatHeld(numeric_template, d, false);
}

std::string NumberText(float value) {
  const char sign = value < 0 ? '-' : ' ';
  if (std::isnan(value)) return " NAN";
  if (std::isinf(value)) return std::string(1, sign) + "INF";
  return sign + UnsignedNumberText(SevenDigitValue(value));
}

}  // namespace runtime
