// Code page 437, the PC's character set, as a terminal can show it: the Unicode character each of
// the 256 codes stands for, a plain ASCII stand-in for terminals without UTF-8, and UTF-8 encoding.
// Pure tables; no locale lookups here.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The Unicode character the PC shows for `code`. Code 0 shows as a space (U+0020), like 32;
// codes 1-31 and 127 are the PC's graphic glyphs, not controls.
char32_t Cp437ToUnicode(uint8_t code);

// A printable ASCII character (32..126) that stands in for `code`: box pieces become '|', '-',
// '=' or '+', shades and blocks '#', accented letters their base letter, the rest '?'.
char Cp437ToAscii(uint8_t code);

// The code 128..255 that shows `code_point`, or 0 when none does. ASCII and the glyphs of codes
// 1-31 and 127 are not looked for: input of those characters is not read as those codes.
uint8_t Cp437HighFromUnicode(char32_t code_point);

// Appends `code_point` (at most U+10FFFF) to `out` as UTF-8.
void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace host
