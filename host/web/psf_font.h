// Console fonts in the PC Screen Font formats that Linux consoles load (PSF1 and PSF2): the glyph
// bitmaps and the Unicode table that says which characters each glyph draws; and from them the
// 256 glyphs of code page 437. Works on bytes already decompressed; reads no files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

// An 8 x 16 glyph: one byte per row, top row first, bit 7 the leftmost pixel.
using Glyph = std::array<uint8_t, 16>;

struct PsfFont {
  int width = 0;
  int height = 0;
  int bytes_per_glyph = 0;
  std::vector<uint8_t> bitmaps;                // glyph after glyph
  std::unordered_map<char32_t, int> glyph_of;  // the first glyph the table names for a character

  // The glyph drawing `c`, when the font has one and is 8 x 16.
  std::optional<Glyph> GlyphFor(char32_t c) const;
};

// Parses a PSF1 or PSF2 font with a Unicode table. Returns nothing, with `error` set, for
// anything else (no table, truncated, another format).
std::optional<PsfFont> ParsePsf(const std::vector<uint8_t>& bytes, std::string& error);

// The glyph of every code page 437 code, each taken from the first font in `fonts` that draws its
// character. ► and ◄, which no VGA console font draws, fall back to ▶ and ◀. Codes no font
// draws are listed in `missing` and left blank.
std::array<Glyph, 256> Cp437Glyphs(const std::vector<PsfFont>& fonts, std::vector<int>& missing);

}  // namespace host
