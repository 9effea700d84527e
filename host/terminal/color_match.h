// How close a terminal's colours come to the PC's: the CIEDE2000 colour difference, the colours
// of xterm's 256-colour cube and grey ramp, and the entry of those nearest to a colour. Pure.
#pragma once

#include <cstdint>

namespace host {

// A colour in CIE L*a*b*.
struct Lab {
  double l;
  double a;
  double b;
};

// The CIEDE2000 difference between two L*a*b* colours (kL = kC = kH = 1).
double Ciede2000(const Lab& one, const Lab& two);

// The CIEDE2000 difference (ΔE00) between two sRGB colours given as 0xRRGGBB, under D65: about 1
// is the least difference a viewer sees side by side, 0 for the same colour.
double ColorDifference(uint32_t rgb_a, uint32_t rgb_b);

// The colour of entry `index` (16 to 255) of the 256-colour palette as xterm defines it and
// terminals follow: a 6 x 6 x 6 cube of levels 0, 95, 135, 175, 215, 255 (16 to 231), then 24
// greys from 8 to 238 (232 to 255). The entries below 16 are the terminal's theme, left out.
uint32_t Palette256Rgb(int index);

// The entry of the cube or grey ramp (16 to 255) with the least ColorDifference to `rgb`, the
// lower index on a tie.
int Nearest256(uint32_t rgb);

}  // namespace host
