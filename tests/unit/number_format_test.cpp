// Numeric templates and number text: the worked cases of the templates the program uses, the
// edges of rounding, overflow and illegal templates, and a property check of both services
// against a reference computed from the float's exact binary value with 128-bit integers.
#include "runtime/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace runtime {
namespace {

// The template is a std::string rather than a char pointer so that rows can build long ones, such
// as std::string(24, '#'). The name goes only to the trace of a failing row.
struct FormatRow {
  const char* name;
  std::string numeric_template;
  float value;
  std::string expected;
};

// Commas count as positions, so "#,######" is 8 wide: 810,000 takes 7 of them and leaves one space
// after the three literal ones. Rounding starts from the value the float stores, not from the
// decimal in the source: 1.005f is held just below the tie and gives 1.00, while 2.125f is exact
// and goes up to 2.13.
TEST(FormatUsingText, WritesTheProgramsTemplates) {
  const std::vector<FormatRow> rows = {
      {"three digits", "###", 7, "  7"},
      {"three digits full", "###", 180, "180"},
      {"tie goes up: 0.5 -> 1 (RoundToInt would give 0)", "###", 0.5f, "  1"},
      {"tie goes up: 2.5 -> 3 (RoundToInt would give 2)", "###", 2.5f, "  3"},
      {"below a tie goes down", "###", 2.4999998f, "  2"},
      {"below 1 rounds to a single 0", "###", 0.25f, "  0"},
      {"grouped, one digit", "   #,######", 7, "          7"},
      {"grouped, 810000 -> 810,000", "   #,######", 810000, "    810,000"},
      {"grouped, below a thousand", " x #,######", 900, " x      900"},
      {"grouped, 1000 -> 1,000", "    #,######", 1000, "       1,000"},
      {"grouped, six digits fill the field less one", "   #,######", 999999, "    999,999"},
      {"money: $ stays left, spaces before 1.00", "   $##,######.##", 1, "   $        1.00"},
      {"money with a x", " x $##,######.##", 12.5f, " x $       12.50"},
      {"money: stored 123.45600128 -> 123.46", "   $##,######.##", 123.456f, "   $      123.46"},
      {"money: stored 900.9990234 -> 901.00", "   $##,######.##", 900.999f, "   $      901.00"},
      {"money: exact tie 811799.125 -> .13", "    $##,######.##", 811799.125f, "    $  811,799.13"},
      {"money: stored 123456.7890625 -> .79", "   $##,######.##", 123456.789f, "   $  123,456.79"},
      {"money: 2.125 is a tie and goes up", "   $##,######.##", 2.125f, "   $        2.13"},
      {"money: stored 1.00499999523 -> 1.00", "   $##,######.##", 1.005f, "   $        1.00"},
      {"money: carry through the point and a group", "   $##,######.##", 999.999f,
       "   $    1,000.00"},
      {"money: stored 999.99499512 -> 999.99", "   $##,######.##", 999.995f, "   $      999.99"},
      {"money: zero", "   $##,######.##", 0, "   $        0.00"},
      {"money: below a cent rounds to 0.00", "   $##,######.##", 0.004f, "   $        0.00"},
  };
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.name);
    // FormatUsingText gives an optional, and an empty optional never equals a string, so a refused
    // template also fails the row.
    EXPECT_EQ(FormatUsingText(row.numeric_template, row.value), row.expected);
  }
}

// The sign comes from the value before rounding: -0.25 prints "-0", but -0.0 compares equal to
// zero and prints none. The minus uses up a position, so -123 needs 4 in a field of 3 and
// overflows.
TEST(FormatUsingText, NegativeValuesTakeAPositionForTheirSign) {
  const std::vector<FormatRow> rows = {
      {"minus before the first digit", "###", -7, " -7"},
      {"minus fills the field", "###", -12, "-12"},
      {"minus overflows by one", "###", -123, "%-123"},
      {"minus with grouping", "#,######", -1000, "  -1,000"},
      {"minus with decimals", "$##,######.##", -12.5f, "$      -12.50"},
      {"a negative that rounds to 0 keeps its sign", "###", -0.25f, " -0"},
      {"negative zero is zero", "###", -0.0f, "  0"},
  };
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatUsingText(row.numeric_template, row.value), row.expected);
  }
}

// The excess is the width of the rounded integer part, with its commas and minus, less the
// positions of the field. Up to 4 the number is written whole after the percent sign: 1234567 in
// "###" has 7 - 3 = 4. From 5 on the exponent form replaces it, as for 12345678.
TEST(FormatUsingText, OverflowWritesPercentAndTheWholeNumber) {
  const std::vector<FormatRow> rows = {
      {"excess 1: 1000000 in #,######", "#,######", 1000000, "%1,000,000"},
      {"excess 1 in ###", "###", 1000, "%1000"},
      {"rounding makes the excess", "###", 999.5f, "%1000"},
      {"excess 4 in ###", "###", 1234567, "%1234567"},
      {"decimals follow the whole integer part", "##.##", 123.456f, "%123.46"},
      {"literals around an overflow", "<###>", 12345, "<%12345>"},
      {"excess 5 gives an exponent form", "###", 12345678, "%1.234568E+07"},
      {"exponent form drops trailing zeros", "#", 1e10f, "%1E+10"},
      {"negative exponent form", "#", -1e10f, "%-1E+10"},
  };
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatUsingText(row.numeric_template, row.value), row.expected);
  }
}

// A single $ is copied as a literal, but $$ belongs to the field: "$$###" is 5 wide, and the
// dollar takes one position directly before the first digit, after any minus. The limit of 24
// includes the point and the decimals, so 21 + 1 + 2 is the widest legal shape with two decimals.
TEST(FormatUsingText, TemplateShapes) {
  const std::vector<FormatRow> rows = {
      {"a comma anywhere in the field groups", "######,#", 123456, " 123,456"},
      {"a comma counts as a position", "#,##", 12, "  12"},
      {"a point without # after it is a literal", "##.", 12.7f, "13."},
      {"literals after the field are written", "## units", 5, " 5 units"},
      {"literals stop where a second field would begin", "##a##", 5, " 5a"},
      {"a lone $ is a literal", "$###", 5, "$  5"},
      {"$$ floats the dollar before the first digit", "$$###", 5, "   $5"},
      {"$$ takes one of its two positions", "$$##", 123, "$123"},
      {"$$ with a minus", "$$###", -5, "  -$5"},
      {"24 positions is legal", std::string(24, '#'), 1, std::string(23, ' ') + "1"},
      {"21 + point + 2 decimals is legal", std::string(21, '#') + ".##", 1,
       std::string(20, ' ') + "1.00"},
  };
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatUsingText(row.numeric_template, row.value), row.expected);
  }
}

// An ExactAmount is a whole count and its number of decimal places: {69998522, 2} is 699985.22.
// Floats between 2^19 and 2^20 are 0.0625 apart, so a float would hold 699985.25 instead and print
// the wrong cents.
TEST(FormatUsingText, ExactAmountsKeepDigitsASingleCannotHold) {
  const struct {
    const char* name;
    const char* numeric_template;
    ExactAmount value;
    const char* expected;
  } rows[] = {
      {"cents above 2^19", "    $##,######.##", {69998522, 2}, "    $  699,985.22"},
      {"largest money product", "    $##,######.##", {81180100, 2}, "    $  811,801.00"},
      {"more places than the field: half up", "$##,######.##", {69998522500, 5}, "$  699,985.23"},
      {"below one", "$##,######.##", {7, 2}, "$        0.07"},
      {"zero", "#,######", {0, 0}, "       0"},
      {"whole number", "    #,######", {810000, 0}, "     810,000"},
      {"too wide", "###", {123456, 0}, "%123456"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatUsingText(row.numeric_template, row.value), row.expected);
  }
  // A negative exact amount is refused, unlike a negative float, and an empty template is refused
  // on this overload too.
  EXPECT_EQ(FormatUsingText("###", ExactAmount{-1, 0}), std::nullopt);
  EXPECT_EQ(FormatUsingText("", ExactAmount{1, 0}), std::nullopt);
}

TEST(FormatUsingText, IllegalCallsGiveNothing) {
  struct Row {
    const char* name;
    std::string numeric_template;
    float value;
  };
  const std::vector<Row> rows = {
      {"empty template", "", 1},
      {"no field", "abc", 1},
      {"only literals that look like a field", "$,.", 1},
      {"25 positions", std::string(25, '#'), 1},
      {"22 + point + 2 decimals", std::string(22, '#') + ".##", 1},
      {"infinity", "###", std::numeric_limits<float>::infinity()},
      {"not a number", "###", std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatUsingText(row.numeric_template, row.value), std::nullopt);
  }
}

struct NumberTextRow {
  const char* name;
  float value;
  std::string expected;
};

TEST(NumberText, WorkedExamples) {
  const std::vector<NumberTextRow> rows = {
      {"one", 1, " 1"},
      {"zero", 0, " 0"},
      {"negative zero", -0.0f, " 0"},
      {"six digits", 810000, " 810000"},
      {"stored 123456.7", 123456.7f, " 123456.7"},
      {"stored 811799.1", 811799.1f, " 811799.1"},
      {"stored 135241.23", 135241.23f, " 135241.2"},
      {"811799.125 gives 9 characters", 811799.125f, " 811799.1"},
      {"524288.25 rounds half up", 524288.25f, " 524288.3"},
      {"500000.03125 has no point", 500000.03125f, " 500000"},
      {"half has no leading zero", 0.5f, " .5"},
      {"eight digits take the exponent form", 12345678, " 1.234568E+07"},
      {"ten million", 10000000, " 1E+07"},
      {"seven digits stay fixed", 1000000, " 1000000"},
      {"seven nines stay fixed", 9999999, " 9999999"},
      {"negative", -5, "-5"},
      {"negative fraction", -0.25f, "-.25"},
      {"1e-7 is fixed with zeros after the point", 1e-7f, " .0000001"},
      {"1e-8 takes the exponent form", 1e-8f, " 1E-08"},
      {"seven fraction digits", 0.1234567f, " .1234567"},
      {"too small an exponent for the fixed form", 0.000123456789f, " 1.234568E-04"},
      {"largest float", std::numeric_limits<float>::max(), " 3.402823E+38"},
      {"smallest float, exponent of two digits", std::numeric_limits<float>::denorm_min(),
       " 1.401298E-45"},
      {"infinity", -std::numeric_limits<float>::infinity(), "-INF"},
  };
  for (const NumberTextRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NumberText(row.value), row.expected);
  }
}

// ---- Reference: exact binary value, 128-bit integer arithmetic ----

__extension__ typedef unsigned __int128 Wide;

// The largest power that fits in 128 bits is 10^38; a larger n wraps around silently. A zero or
// negative n gives 1.
Wide PowerOfTen(int n) {
  Wide result = 1;
  for (int i = 0; i < n; ++i) result *= 10;
  return result;
}

// Zero counts as one digit, which matches the text WideText writes for it.
int DigitCount(Wide n) {
  int count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// std::to_string has no overload for 128-bit integers, so digits are put in front one by one,
// lowest first. The loop tests at its end so that 0 gives "0" and not an empty string.
std::string WideText(Wide n) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return text;
}

// n / 10^drop, a remainder of half or more rounding up.
Wide DivideHalfUp(Wide n, int drop) {
  // With drop 0 the divisor is 1 and n comes back unchanged. The remainder is doubled because
  // halving a divisor of 1 would give 0 and round every exact value up. Example: 12345 with drop 1
  // leaves remainder 5, 10 >= 10, so 1235. A carry can add a digit: 9996 with drop 1 becomes 1000.
  const Wide divisor = PowerOfTen(drop);
  const Wide quotient = n / divisor;
  return (n % divisor) * 2 >= divisor ? quotient + 1 : quotient;
}

// |x| rounded half up to 16 significant digits: value = digits * 10^exponent.
struct Sixteen {
  // May have fewer than 16 digits for a whole number, and is 10^16, with 17 digits, when rounding
  // carries all the way. Users must count the digits instead of assuming 16.
  Wide digits;
  int exponent;
};

// Works from |x| = m / 2^s with m a 24-bit integer, as frexp gives it. Needs 1e-12 < |x| < 1e30.
Sixteen SixteenDigits(float x) {
  int binary_exponent = 0;
  // Float to double is exact, and the fraction lies in [0.5, 1), so multiplying by 2^24 loses
  // nothing. Example: 2.5 = 0.625 * 2^2 gives m = 10485760 and s = 22, and 10485760 / 2^22 is 2.5
  // again.
  const double fraction = std::frexp(std::fabs(static_cast<double>(x)), &binary_exponent);
  const auto m = static_cast<Wide>(std::ldexp(fraction, 24));
  const int s = 24 - binary_exponent;
  if (s <= 0) {  // a whole number m * 2^-s
    const Wide whole = m << -s;
    // Whole numbers reach here from 2^23 up, so they have at least 7 digits; those of 16 or fewer
    // are kept exactly. 1e20f is stored as 100000002004087734272, 21 digits, so 5 are dropped.
    const int drop = DigitCount(whole) > 16 ? DigitCount(whole) - 16 : 0;
    return {DivideHalfUp(whole, drop), drop};
  }
  // Scale by 10^k so that the integer part has exactly 16 digits, then round the remainder.
  int k = 16 - static_cast<int>(std::floor(std::log10(std::fabs(x))));
  while ((m * PowerOfTen(k)) >> s >= PowerOfTen(16)) --k;
  while ((m * PowerOfTen(k)) >> s < PowerOfTen(15)) ++k;
  // For 2.5 the search starts at k = 16, where the integer part has 17 digits, and steps down to
  // 15, giving 2500000000000000. The lower limit on |x| keeps k at 28 or less, so a 24-bit m times
  // 10^k stays within 128 bits.
  const Wide scaled = m * PowerOfTen(k);
  const Wide whole = scaled >> s;
  // The s bits below the binary point, kept as an integer so that the tie test is exact.
  const Wide remainder = scaled - (whole << s);
  const bool up = remainder * 2 >= (Wide{1} << s);
  return {up ? whole + 1 : whole, -k};
}

// Describes the template by hand so that the reference never parses it: numeric_template goes only
// to FormatUsingText and the failure message. The positions are those before the point, commas
// included, so "##,######.##" has 9.
struct TemplateShape {
  std::string numeric_template;
  std::string literals;
  int positions;
  int decimals;
  bool grouping;
};

// Every group but the leading one is padded to three digits. 1000050 gives "050", then "000", then
// "1", joined as 1,000,050.
std::string GroupedThousands(Wide n) {
  std::string text = std::to_string(static_cast<uint64_t>(n % 1000));
  if (n < 1000) return text;
  text = std::string(3 - text.size(), '0') + text;
  return GroupedThousands(n / 1000) + "," + text;
}

// What the field shows, or nullopt when the overflow is too wide for the whole-number form.
std::optional<std::string> ReferenceFormat(const TemplateShape& shape, float x) {
  std::string out = shape.literals;
  // Zero has no logarithm, so it must not reach SixteenDigits. Negative zero also takes this path
  // and so shows no minus.
  if (x == 0) {
    return out + std::string(static_cast<size_t>(shape.positions - 1), ' ') + "0" +
           (shape.decimals > 0 ? "." + std::string(static_cast<size_t>(shape.decimals), '0') : "");
  }
  const Sixteen held = SixteenDigits(x);
  // The value times 10^D, rounded half up.
  const int shift = held.exponent + shape.decimals;
  // For 2.125 with two decimals the digits are 2125000000000000 and the exponent -15, so shift is
  // -13. Dividing by 10^13 leaves exactly half and gives 213, which unit splits into 2 and 13.
  const Wide scaled =
      shift >= 0 ? held.digits * PowerOfTen(shift) : DivideHalfUp(held.digits, -shift);
  const Wide unit = PowerOfTen(shape.decimals);
  std::string integer = shape.grouping ? GroupedThousands(scaled / unit) : WideText(scaled / unit);
  // The minus is added before the width is measured, since it takes a position. It depends on x
  // and not on the rounded digits, so -0.25 becomes "-0".
  if (x < 0) integer = "-" + integer;
  const int excess = static_cast<int>(integer.size()) - shape.positions;
  if (excess > 4) return std::nullopt;
  // An exact fit gives an empty string here, neither padding nor percent sign.
  out += excess > 0 ? "%" : std::string(static_cast<size_t>(-excess), ' ');
  out += integer;
  if (shape.decimals > 0) {
    const std::string fraction = WideText(scaled % unit + unit);  // a leading 1 keeps the zeros
    out += "." + fraction.substr(1);
  }
  return out;
}

std::string ReferenceNumberText(float x) {
  // Besides having no logarithm, zero would keep the loop that strips trailing zeros running
  // forever.
  if (x == 0) return " 0";
  const Sixteen held = SixteenDigits(x);
  // Never negative, as SixteenDigits returns at least 7 digits.
  const int drop = DigitCount(held.digits) - 7;
  Wide digits = DivideHalfUp(held.digits, drop);
  int e = held.exponent + drop;
  // 810000 arrives as 8100000 with e = -1 and leaves as 81 with e = 4. The fixed-form test below
  // depends on this shortest form, and it also removes the extra digit of a carry to 10000000.
  while (digits % 10 == 0) {
    digits /= 10;
    ++e;
  }
  const std::string text = WideText(digits);
  const int n = static_cast<int>(text.size());
  const std::string sign = x < 0 ? "-" : " ";
  // The sum n + e is the count of digits before the point. 1000000 has n = 1 and e = 6, which
  // makes 7 and stays fixed; 10000000 makes 8 and does not. 0.000123456789 keeps seven digits with
  // e = -10, too low for the fixed form.
  if (e >= -7 && e <= 7 && n + e <= 7) {
    if (e >= 0) return sign + text + std::string(static_cast<size_t>(e), '0');
    if (n + e > 0) {
      const auto integer_digits = static_cast<size_t>(n + e);
      return sign + text.substr(0, integer_digits) + "." + text.substr(integer_digits);
    }
    // For 1e-7, n + e is -6, so six zeros stand between the point and the 1.
    return sign + "." + std::string(static_cast<size_t>(-(n + e)), '0') + text;
  }
  // Moving the point behind the first digit adds n - 1 to the exponent: 12345678 is 1234568 with e
  // = 1, so the power is 7.
  const int power = e + n - 1;
  const std::string mantissa = n > 1 ? text.substr(0, 1) + "." + text.substr(1) : text;
  const std::string power_text = std::to_string(std::abs(power));
  return sign + mantissa + (power < 0 ? "E-" : "E+") + (power_text.size() < 2 ? "0" : "") +
         power_text;
}

// Random floats over [1e-3, 1e7) by magnitude, plus values at and near the ties of both
// roundings: k + 0.5, k / 100 + 0.005, k + j / 8; one in eight negative.
std::vector<float> SampleValues(std::mt19937& random, double low, double high) {
  // Uniform in the logarithm, so each decade gets about the same share of samples. The limits low
  // and high bound only this kind of value; the other three have fixed ranges.
  std::uniform_real_distribution<double> magnitude(std::log10(low), std::log10(high));
  std::uniform_int_distribution<int> whole(0, 4'000'000);
  std::uniform_int_distribution<int> cents(0, 99'999'999);
  std::uniform_int_distribution<int> eighth(0, 7);
  std::uniform_int_distribution<int> sign(0, 7);
  std::vector<float> values;
  for (int i = 0; i < 3000; ++i) {
    values.push_back(static_cast<float>(std::pow(10.0, magnitude(random))));
    // Stays below 2^22, where floats are at most 0.25 apart, so the half is stored exactly and the
    // value is a true tie for templates without decimals.
    values.push_back(static_cast<float>(whole(random)) + 0.5f);
    // Conversion to float usually moves these slightly off the tie, to either side.
    values.push_back(static_cast<float>(cents(random) / 100.0 + 0.005));
    // Exact in a float up to the maximum near 1000000. Odd eighths such as .125 are true ties at
    // two decimals, and zero can occur as well.
    values.push_back(static_cast<float>(whole(random) / 4 + eighth(random) / 8.0));
  }
  for (float& value : values) {
    if (sign(random) == 0) value = -value;
  }
  return values;
}

TEST(FormatUsingText, AgreesWithExactReferenceOnTheProgramsTemplates) {
  const std::vector<TemplateShape> shapes = {
      {"###", "", 3, 0, false},
      {"   #,######", "   ", 8, 0, true},
      {" x #,######", " x ", 8, 0, true},
      {"    #,######", "    ", 8, 0, true},
      {"   $##,######.##", "   $", 9, 2, true},
      {" x $##,######.##", " x $", 9, 2, true},
      {"    $##,######.##", "    $", 9, 2, true},
  };
  // The fixed seed repeats the same values on each run, but the standard leaves the distribution
  // algorithms open, so another standard library may draw different ones.
  std::mt19937 random(20240611);
  const std::vector<float> values = SampleValues(random, 1e-3, 1e7);
  for (const TemplateShape& shape : shapes) {
    for (const float value : values) {
      const std::optional<std::string> expected = ReferenceFormat(shape, value);
      const std::optional<std::string> actual = FormatUsingText(shape.numeric_template, value);
      // All samples are finite and all shapes legal, so even an overflow must produce text.
      ASSERT_TRUE(actual.has_value());
      if (!expected) {
        // The reference does not model the exponent form, so only the literals and the percent
        // sign are compared, as for 12345678 in "###".
        ASSERT_EQ(actual->substr(0, shape.literals.size() + 1), shape.literals + "%");
        continue;
      }
      ASSERT_EQ(*actual, *expected)
          << shape.numeric_template << " value " << static_cast<double>(value);
    }
  }
}

TEST(NumberText, AgreesWithExactReference) {
  std::mt19937 random(77);
  // These limits keep samples inside the range SixteenDigits accepts while reaching the exponent
  // form at both ends. A zero sample is answered before that function is called.
  const std::vector<float> values = SampleValues(random, 1e-11, 1e29);
  for (const float value : values) {
    ASSERT_EQ(NumberText(value), ReferenceNumberText(value)) << static_cast<double>(value);
  }
}

}  // namespace
}  // namespace runtime
