// The character set the terminal's input bytes are in, as the locale says: UTF-8, or a
// single-byte set whose bytes 0x80..0xFF the key decoder maps through a table made here with
// iconv. Reads the locale (LC_CTYPE, as set by setlocale); keeps nothing.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "host/terminal/key_decoder.h"

namespace host {

// Whether a codeset name as nl_langinfo(CODESET) gives it names UTF-8.
bool IsUtf8Codeset(std::string_view codeset);

// For a codeset name as nl_langinfo(CODESET) gives it: nullopt for UTF-8; otherwise the Unicode
// character of each byte 0x80 + i in that set, 0 where the byte is no character on its own (a
// byte of a multibyte character, an unassigned byte, or a set iconv does not know).
std::optional<std::array<char32_t, 128>> SingleByteCharset(std::string_view codeset);

// `config` with the locale's input character set filled in.
KeyDecoderConfig WithLocaleCharset(KeyDecoderConfig config);

}  // namespace host
