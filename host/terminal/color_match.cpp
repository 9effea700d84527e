/*
 * Finds which fixed 256-colour palette entry looks closest to an RGB colour. Each colour is
 * decoded to linear light, taken through XYZ to L*a*b*, and compared there, where distance follows
 * perception better than in RGB. The nearest-entry search measures the colour against entries 16
 * to 255 in turn. Nothing is cached or shared between calls.
 */
#include "host/terminal/color_match.h"

#include <array>
#include <cmath>
#include <numbers>

namespace host {
namespace {

double Linear(uint32_t channel) {
  const double c = static_cast<double>(channel) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LabCurve(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  // Both branches give 6/29 at the threshold, so the curve has no jump there.
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

// sRGB to CIE L*a*b* through XYZ, the D65 white point.
Lab ToLab(uint32_t rgb) {
  const double r = Linear((rgb >> 16) & 0xFF);
  const double g = Linear((rgb >> 8) & 0xFF);
  const double b = Linear(rgb & 0xFF);
  // Dividing by the white point makes white come out as x = y = z = 1, hence a and b near 0.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = LabCurve(x);
  const double fy = LabCurve(y);
  const double fz = LabCurve(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double Degrees(double radians) {
  return radians * 180.0 / std::numbers::pi;
}
double Radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

// The hue angle in degrees, 0 to 360; 0 for a grey.
double Hue(double b, double a) {
  if (a == 0 && b == 0) return 0;
  const double h = Degrees(std::atan2(b, a));
  return h < 0 ? h + 360 : h;
}

constexpr std::array<uint32_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

}  // namespace

// As Sharma, Wu and Dalal give it ("The CIEDE2000 Color-Difference Formula: Implementation
// Notes", 2005).
double Ciede2000(const Lab& one, const Lab& two) {
  const double c1 = std::hypot(one.a, one.b);
  const double c2 = std::hypot(two.a, two.b);
  const double c_mean = (c1 + c2) / 2;
  const double c7 = std::pow(c_mean, 7);
  // The 25^7 term keeps the divisor above zero when both colours are grey.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * one.a;
  const double a2 = (1 + g) * two.a;
  const double cp1 = std::hypot(a1, one.b);
  const double cp2 = std::hypot(a2, two.b);
  const double hp1 = Hue(one.b, a1);
  const double hp2 = Hue(two.b, a2);

  const double dl = two.l - one.l;
  const double dc = cp2 - cp1;
  double dh = 0;
  // A grey has no hue, so dh stays 0. Otherwise the turn goes the short way round: hues 350 and 10
  // give -340, then 20.
  if (cp1 * cp2 != 0) {
    dh = hp2 - hp1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(Radians(dh / 2));

  const double l_mean = (one.l + two.l) / 2;
  const double cp_mean = (cp1 + cp2) / 2;
  double hp_mean = hp1 + hp2;
  // With a grey its hue is 0, so the sum is already the other colour's hue and must not be halved.
  if (cp1 * cp2 != 0) {
    if (std::abs(hp1 - hp2) <= 180) {
      hp_mean /= 2;
    } else {
      // The mean must lie on the shorter arc: 340 and 10 sum to 350 and give 355, not 175.
      hp_mean = hp_mean < 360 ? (hp_mean + 360) / 2 : (hp_mean - 360) / 2;
    }
  }
  const double t =
      1 - 0.17 * std::cos(Radians(hp_mean - 30)) + 0.24 * std::cos(Radians(2 * hp_mean)) +
      0.32 * std::cos(Radians(3 * hp_mean + 6)) - 0.20 * std::cos(Radians(4 * hp_mean - 63));
  const double d_theta = 30 * std::exp(-std::pow((hp_mean - 275) / 25, 2));
  const double cp7 = std::pow(cp_mean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (l_mean - 50) * (l_mean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cp_mean;
  const double sh = 1 + 0.015 * cp_mean * t;
  const double rt = -std::sin(Radians(2 * d_theta)) * rc;
  return std::sqrt((dl / sl) * (dl / sl) + (dc / sc) * (dc / sc) + (dhh / sh) * (dhh / sh) +
                   rt * (dc / sc) * (dhh / sh));
}

double ColorDifference(uint32_t rgb_a, uint32_t rgb_b) {
  return Ciede2000(ToLab(rgb_a), ToLab(rgb_b));
}

uint32_t Palette256Rgb(int index) {
  if (index >= 232) {
    const auto grey = static_cast<uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  // Needs an index of at least 16, or the array subscripts go negative. The offset is read as
  // base-6 digits, red first: 208 gives 192, digits 5, 2, 0, so 0xFF8700.
  const int cube = index - 16;
  return kCubeLevels[cube / 36] << 16 | kCubeLevels[cube / 6 % 6] << 8 | kCubeLevels[cube % 6];
}

int Nearest256(uint32_t rgb) {
  int best = 16;
  double best_difference = ColorDifference(rgb, Palette256Rgb(16));
  for (int index = 17; index < 256; ++index) {
    const double difference = ColorDifference(rgb, Palette256Rgb(index));
    // Strictly less, so an equal later entry never replaces an earlier one.
    if (difference < best_difference) {
      best = index;
      best_difference = difference;
    }
  }
  return best;
}

}  // namespace host
