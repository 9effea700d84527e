// Build tool: writes the C++ source of the page's code page 437 font, taken from console fonts.
//   make_cp437_font OUT.cpp FONT.psf [FONT.psf ...]   (decompressed; the first font drawing a
//   character gives its glyph). Fails when a font cannot be read or a code has no glyph.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/web/psf_font.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_cp437_font OUT.cpp FONT.psf...\n");
    return 2;
  }
  std::vector<host::PsfFont> fonts;
  std::string names;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::string error;
    std::optional<host::PsfFont> font = host::ParsePsf(bytes, error);
    if (!font) {
      std::fprintf(stderr, "make_cp437_font: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    fonts.push_back(*std::move(font));
    std::string name = argv[i];
    names += (names.empty() ? "" : ", ") + name.substr(name.find_last_of('/') + 1);
  }
  std::vector<int> missing;
  const std::array<host::Glyph, 256> glyphs = host::Cp437Glyphs(fonts, missing);
  if (!missing.empty()) {
    std::fprintf(stderr, "make_cp437_font: no glyph for code %d and %zu more\n", missing.front(),
                 missing.size() - 1);
    return 1;
  }
  std::ofstream out(argv[1]);
  out << "// Generated at build time by make_cp437_font from " << names << ".\n"
      << "#include \"host/web/cp437_font.h\"\n\nnamespace host {\n\n"
      << "const std::array<Glyph, 256> kCp437Font = {{\n";
  char byte[8];
  for (const host::Glyph& glyph : glyphs) {
    out << "    {{";
    for (size_t row = 0; row < glyph.size(); ++row) {
      std::snprintf(byte, sizeof byte, "0x%02X", glyph[row]);
      out << (row == 0 ? "" : ", ") << byte;
    }
    out << "}},\n";
  }
  out << "}};\n\n}  // namespace host\n";
  return out ? 0 : 1;
}
