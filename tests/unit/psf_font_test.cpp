// The console-font reader behind the browser edition's font: PSF1 and PSF2 with their Unicode
// tables, and the code page 437 glyphs taken from Debian's VGA fonts.
#include "host/web/psf_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Gunzip(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return bytes;
  for (int c; (c = std::fgetc(pipe)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  pclose(pipe);
  return bytes;
}

host::PsfFont Load(const char* name) {
  std::string error;
  const auto font = host::ParsePsf(Gunzip(std::string("/usr/share/consolefonts/") + name), error);
  EXPECT_TRUE(font.has_value()) << name << ": " << error;
  return font.value_or(host::PsfFont{});
}

int FullRows(const host::Glyph& glyph) {
  int rows = 0;
  for (const uint8_t bits : glyph) rows += bits == 0xFF;
  return rows;
}

// A two-glyph PSF2 font of 8 x 16: glyph 0 draws 'A' (and the sequence "A" + U+0301, which is
// not a character of its own), glyph 1 draws U+2550 and U+00E9.
std::vector<uint8_t> TinyPsf2() {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86, 0,  0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                            2,    0,    0,    0,    16, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0};
  for (int i = 0; i < 16; ++i) b.push_back(0x11);
  for (int i = 0; i < 16; ++i) b.push_back(0xFF);
  const uint8_t table[] = {'A', 0xFE, 'A', 0xCC, 0x81, 0xFF, 0xE2, 0x95, 0x90, 0xC3, 0xA9, 0xFF};
  b.insert(b.end(), std::begin(table), std::end(table));
  return b;
}

TEST(PsfFontTest, ReadsPsf2AndItsUtf8Table) {
  std::string error;
  const auto font = host::ParsePsf(TinyPsf2(), error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->GlyphFor(U'A')->front(), 0x11);
  EXPECT_EQ(font->GlyphFor(U'\u2550')->front(), 0xFF);
  EXPECT_EQ(font->GlyphFor(U'\u00E9')->front(), 0xFF);
  EXPECT_FALSE(font->GlyphFor(U'\u0301')) << "a character only inside a sequence";
  EXPECT_FALSE(font->GlyphFor(U'B'));
}

TEST(PsfFontTest, RefusesWhatItCannotRead) {
  const std::vector<uint8_t> tiny = TinyPsf2();
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"empty", {}},
      {"another format", {'P', 'K', 3, 4, 0, 0, 0, 0}},
      {"PSF1 without a table", {0x36, 0x04, 0x00, 16}},
      {"PSF2 cut in its glyphs", {tiny.begin(), tiny.begin() + 40}},
      {"PSF2 cut in its table", {tiny.begin(), tiny.end() - 3}},
      {"PSF1 cut in its glyphs", {0x36, 0x04, 0x02, 16, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    EXPECT_FALSE(host::ParsePsf(row.bytes, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PsfFontTest, DebiansVgaFontsGiveEveryCodePage437Glyph) {
  const std::vector<host::PsfFont> fonts = {Load("FullGreek-VGA16.psf.gz"),
                                            Load("Lat15-VGA16.psf.gz")};
  std::vector<int> missing;
  const auto glyphs = host::Cp437Glyphs(fonts, missing);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front();
  EXPECT_EQ(FullRows(glyphs[196]), 1) << "─ is one line across the cell";
  EXPECT_EQ(FullRows(glyphs[205]), 2) << "═ is two lines across the cell";
  EXPECT_NE(glyphs[179], glyphs[186]) << "│ and ║ differ";
  EXPECT_EQ(glyphs[0], glyphs[32]) << "code 0 shows as a space";
  EXPECT_NE(glyphs['A'], glyphs[32]);
  EXPECT_NE(glyphs[16], glyphs[32]) << "► has a stand-in";
  EXPECT_NE(glyphs[134], glyphs[32]) << "å comes from the second font";
  // The box corners reach the cell's edges, so the boxes join their rules and sides.
  EXPECT_EQ(glyphs[213][15] & 0x18, 0x18) << "╒ goes down to the bottom row";
  EXPECT_NE(glyphs[213].back(), 0);
}

TEST(PsfFontTest, AFontWithSingleLinesForDoubleOnesIsTheWrongChoice) {
  // Uni2 draws ═ like ─: why the page takes FullGreek first.
  std::vector<int> missing;
  const auto glyphs = host::Cp437Glyphs({Load("Uni2-VGA16.psf.gz")}, missing);
  EXPECT_EQ(FullRows(glyphs[205]), FullRows(glyphs[196]));
}

}  // namespace
