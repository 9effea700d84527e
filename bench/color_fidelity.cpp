// make bench: how close each colour mode comes to the PC's VGA palette, as the worst CIEDE2000
// difference (ΔE00) over the sixteen colours, and which colour it is. About 1 is the least
// difference a viewer sees side by side; above 10 the colour reads as another.
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/terminal/color_match.h"
#include "host/terminal/renderer.h"

namespace {

// xterm's own sixteen colours, by ANSI number: the theme the sixteen-colour mode shows where the
// terminal keeps its defaults (plain xterm without COLORTERM showed brown as #CDCD00).
constexpr uint32_t kXtermTheme[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                      0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

const char* const kNames[16] = {"black",     "blue",          "green",       "cyan",
                                "red",       "magenta",       "brown",       "light grey",
                                "dark grey", "light blue",    "light green", "light cyan",
                                "light red", "light magenta", "yellow",      "white"};

template <typename Shown>
void Report(const char* mode, Shown shown) {
  double worst = -1;
  int worst_pc = 0;
  for (uint8_t pc = 0; pc < 16; ++pc) {
    const double difference = host::ColorDifference(host::VgaRgb(pc), shown(pc));
    if (difference > worst) {
      worst = difference;
      worst_pc = pc;
    }
  }
  const auto pc = static_cast<uint8_t>(worst_pc);
  std::printf("  %-44s %6.2f   %s #%06X as #%06X\n", mode, worst, kNames[worst_pc],
              static_cast<unsigned>(host::VgaRgb(pc)), static_cast<unsigned>(shown(pc)));
}

}  // namespace

int main() {
  std::printf("Worst colour difference against the VGA palette (CIEDE2000 over the 16 colours)\n");
  Report("24-bit (RGB or Tc, or a trusted COLORTERM)", [](uint8_t pc) { return host::VgaRgb(pc); });
  Report("256 colours (nearest of cube and grey ramp)",
         [](uint8_t pc) { return host::Palette256Rgb(host::PcToPalette256(pc)); });
  Report("16 colours, xterm's default theme",
         [](uint8_t pc) { return kXtermTheme[host::PcToAnsiColor(pc)]; });
  return 0;
}
