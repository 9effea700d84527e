/*
 * Turns the bytes of a console font into bitmaps and a map from characters to glyph numbers, then
 * picks one glyph per code page 437 code from a list of such fonts. ParsePsf takes the layout from
 * the header, checks that the bitmaps fit in the input, and copies them before one of the two
 * table readers fills the map. Cp437Glyphs then queries each parsed font through GlyphFor.
 */
#include "host/web/psf_font.h"

#include <algorithm>

#include "host/cp437.h"

namespace host {
namespace {

constexpr uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t kPsf1Has512 = 0x01;
constexpr uint8_t kPsf1HasTable = 0x02;
constexpr uint32_t kPsf2HasTable = 0x01;

// Reads four bytes, lowest first, so 0x10 0x01 0x00 0x00 gives 272. The caller must make sure that
// `at + 4` lies within `b`.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// PSF1's table: per glyph, 16-bit characters, 0xFFFE opening the multi-character sequences
// (skipped here), 0xFFFF ending the glyph's entry.
bool ReadPsf1Table(const std::vector<uint8_t>& b, size_t at, int glyphs, PsfFont& font) {
  bool in_sequence = false;
  // Only an end mark advances `glyph`, so a table that stops before the last glyph's mark runs out
  // of bytes and fails.
  for (int glyph = 0; glyph < glyphs;) {
    if (at + 2 > b.size()) return false;
    const char32_t c = static_cast<char32_t>(b[at] | b[at + 1] << 8);
    at += 2;
    if (c == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (c == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      // emplace keeps an existing entry, so the lowest-numbered glyph wins when several list the
      // same character.
      font.glyph_of.emplace(c, glyph);
    }
  }
  return true;
}

// PSF2's table: per glyph, UTF-8 characters, 0xFE opening the sequences, 0xFF ending the entry.
bool ReadPsf2Table(const std::vector<uint8_t>& b, size_t at, int glyphs, PsfFont& font) {
  bool in_sequence = false;
  for (int glyph = 0; glyph < glyphs;) {
    if (at >= b.size()) return false;
    const uint8_t lead = b[at];
    // Both marks are tested before the length is worked out: they never occur in UTF-8 and would
    // otherwise count as four-byte leads.
    if (lead == 0xFF) {
      ++glyph;
      in_sequence = false;
      ++at;
      continue;
    }
    if (lead == 0xFE) {
      in_sequence = true;
      ++at;
      continue;
    }
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (at + static_cast<size_t>(length) > b.size()) return false;
    // The mask keeps the lead's payload bits. For 0xE2 0x96 0xBA the length is 3 and the mask
    // 0x0F, leaving 2; adding six bits from each following byte gives 0x96, then 0x25BA.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) c = c << 6 | (b[at + static_cast<size_t>(i)] & 0x3F);
    at += static_cast<size_t>(length);
    if (!in_sequence) font.glyph_of.emplace(c, glyph);
  }
  return true;
}

}  // namespace

std::optional<Glyph> PsfFont::GlyphFor(char32_t c) const {
  const auto found = glyph_of.find(c);
  // A font of another size counts as not having the character, so the caller moves on to the next
  // font.
  if (found == glyph_of.end() || width != 8 || height != 16) return std::nullopt;
  Glyph glyph{};
  const size_t first = static_cast<size_t>(found->second) * static_cast<size_t>(bytes_per_glyph);
  for (size_t row = 0; row < glyph.size(); ++row) glyph[row] = bitmaps[first + row];
  return glyph;
}

std::optional<PsfFont> ParsePsf(const std::vector<uint8_t>& b, std::string& error) {
  PsfFont font;
  int glyphs = 0;
  size_t data = 0;
  bool has_table = false;
  bool psf2 = false;
  if (b.size() >= 4 && b[0] == kPsf1Magic[0] && b[1] == kPsf1Magic[1]) {
    glyphs = (b[2] & kPsf1Has512) != 0 ? 512 : 256;
    has_table = (b[2] & kPsf1HasTable) != 0;
    font.width = 8;
    font.height = b[3];
    // PSF1 glyphs are 8 pixels wide, one byte per row, so the height is also the glyph's size in
    // bytes.
    font.bytes_per_glyph = b[3];
    data = 4;
  } else if (b.size() >= 32 &&
             std::equal(std::begin(kPsf2Magic), std::end(kPsf2Magic), b.begin())) {
    psf2 = true;
    data = Le32(b, 8);
    has_table = (Le32(b, 12) & kPsf2HasTable) != 0;
    glyphs = static_cast<int>(Le32(b, 16));
    font.bytes_per_glyph = static_cast<int>(Le32(b, 20));
    font.height = static_cast<int>(Le32(b, 24));
    font.width = static_cast<int>(Le32(b, 28));
    // Counts too large for an int turn negative and are refused here too. The limits keep the
    // product below at 2^28 or less.
    if (glyphs <= 0 || glyphs > 65536 || font.bytes_per_glyph <= 0 || font.bytes_per_glyph > 4096) {
      error = "implausible PSF2 header";
      return std::nullopt;
    }
  } else {
    error = "not a PSF1 or PSF2 font";
    return std::nullopt;
  }
  if (!has_table) {
    error = "the font has no Unicode table";
    return std::nullopt;
  }
  // The table starts right after the bitmaps: at 4 + 256 * 16 = 4100 for a PSF1 font of 256
  // glyphs, 16 rows high.
  const size_t table =
      data + static_cast<size_t>(glyphs) * static_cast<size_t>(font.bytes_per_glyph);
  if (table > b.size()) {
    error = "the glyphs are cut short";
    return std::nullopt;
  }
  font.bitmaps.assign(b.begin() + static_cast<std::ptrdiff_t>(data),
                      b.begin() + static_cast<std::ptrdiff_t>(table));
  const bool read =
      psf2 ? ReadPsf2Table(b, table, glyphs, font) : ReadPsf1Table(b, table, glyphs, font);
  if (!read) {
    error = "the Unicode table is cut short";
    return std::nullopt;
  }
  return font;
}

std::array<Glyph, 256> Cp437Glyphs(const std::vector<PsfFont>& fonts, std::vector<int>& missing) {
  const struct {
    char32_t wanted;
    char32_t stand_in;
  } kStandIns[] = {{U'\u25BA', U'\u25B6'}, {U'\u25C4', U'\u25C0'}};
  std::array<Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    std::vector<char32_t> tries = {Cp437ToUnicode(static_cast<uint8_t>(code))};
    for (const auto& s : kStandIns) {
      if (s.wanted == tries.front()) tries.push_back(s.stand_in);
    }
    std::optional<Glyph> glyph;
    for (const char32_t c : tries) {
      for (const PsfFont& font : fonts) {
        if (!glyph) glyph = font.GlyphFor(c);
      }
    }
    if (glyph) {
      glyphs[static_cast<size_t>(code)] = *glyph;
    } else {
      missing.push_back(code);
    }
  }
  return glyphs;
}

}  // namespace host
