// The VGA's sixteen text colours, as 0xRRGGBB in the PC's order (the attribute's colour numbers):
// what the terminal asks for where it can show any colour, and what the page draws with.
#pragma once

#include <array>
#include <cstdint>

namespace host {

inline constexpr std::array<uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace host
