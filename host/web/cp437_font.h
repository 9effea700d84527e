// The page's font: the glyph of each code page 437 code, 8 x 16 pixels, taken at build time from
// Debian's console fonts by make_cp437_font.
#pragma once

#include <array>

#include "host/web/psf_font.h"

namespace host {

// A declaration: the definition is generated, and constant.
extern const std::array<Glyph, 256> kCp437Font;  // NOLINT(bugprone-dynamic-static-initializers)

}  // namespace host
