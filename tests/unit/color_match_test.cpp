#include "host/terminal/color_match.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "host/terminal/renderer.h"

namespace host {
namespace {

// Pairs from the test data of Sharma, Wu and Dalal's implementation notes, which exercise the
// hue's wrap-around, the grey axis and the blue region's rotation term.
TEST(ColorMatchTest, Ciede2000MatchesThePublishedTestData) {
  struct Row {
    Lab one;
    Lab two;
    double difference;
  };
  const Row rows[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
      {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 7.1792},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Row& row : rows) {
    EXPECT_NEAR(Ciede2000(row.one, row.two), row.difference, 1e-4);
    EXPECT_NEAR(Ciede2000(row.two, row.one), row.difference, 1e-4);
  }
  EXPECT_EQ(ColorDifference(0xAA5500, 0xAA5500), 0.0);
  EXPECT_NEAR(ColorDifference(0x000000, 0xFFFFFF), 100.0, 1e-3);
}

TEST(ColorMatchTest, PaletteOf256IsXtermsCubeAndGreyRamp) {
  struct Row {
    int index;
    uint32_t rgb;
  };
  for (const Row row :
       {Row{16, 0x000000}, Row{17, 0x00005F}, Row{21, 0x0000FF}, Row{22, 0x005F00},
        Row{52, 0x5F0000}, Row{130, 0xAF5F00}, Row{196, 0xFF0000}, Row{231, 0xFFFFFF},
        Row{232, 0x080808}, Row{244, 0x808080}, Row{255, 0xEEEEEE}}) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(Palette256Rgb(row.index), row.rgb);
  }
}

// The renderer's table is what Nearest256 picks for each VGA colour, and no entry of the cube or
// grey ramp comes closer; each differs from its VGA colour by less than 4, where the xterm theme
// of sixteen shows brown as #cdcd00, 48 away.
TEST(ColorMatchTest, EachPcColourShowsAsItsNearestEntryOfThe256) {
  for (uint8_t pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(static_cast<int>(pc));
    const uint32_t vga = VgaRgb(pc);
    const int chosen = PcToPalette256(pc);
    EXPECT_EQ(chosen, Nearest256(vga));
    const double difference = ColorDifference(vga, Palette256Rgb(chosen));
    EXPECT_LT(difference, 4.0);
    for (int index = 16; index < 256; ++index) {
      EXPECT_GE(ColorDifference(vga, Palette256Rgb(index)), difference) << index;
    }
  }
  EXPECT_EQ(PcToPalette256(6), 130);  // brown: #AF5F00
  EXPECT_GT(ColorDifference(VgaRgb(6), 0xCDCD00), 40.0);
}

}  // namespace
}  // namespace host
