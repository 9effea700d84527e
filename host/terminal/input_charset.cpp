#include "host/terminal/input_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cstdint>
#include <string>

namespace host {
namespace {

// The one character `byte` converts to, or 0.
char32_t Convert(iconv_t converter, unsigned char byte) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for each byte
  char in = static_cast<char>(byte);
  char* in_at = &in;
  size_t in_left = 1;
  uint32_t out = 0;
  char* out_at = reinterpret_cast<char*>(&out);
  size_t out_left = sizeof out;
  const size_t converted = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  if (converted == static_cast<size_t>(-1) || in_left != 0 || out_left != 0) return 0;
  return out <= 0x10FFFF ? static_cast<char32_t>(out) : 0;
}

}  // namespace

bool IsUtf8Codeset(std::string_view codeset_view) {
  const std::string codeset(codeset_view);
  return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

std::optional<std::array<char32_t, 128>> SingleByteCharset(std::string_view codeset_view) {
  if (IsUtf8Codeset(codeset_view)) return std::nullopt;
  const std::string codeset(codeset_view);
  std::array<char32_t, 128> table{};
  // UTF-32 in the machine's byte order, without a byte-order mark.
  constexpr const char* kWide = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-32LE" : "UTF-32BE";
  const iconv_t converter = iconv_open(kWide, codeset.c_str());
  // (iconv_t)-1 is how iconv_open reports failure; there is no other way to spell it.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (converter == reinterpret_cast<iconv_t>(-1)) return table;
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = Convert(converter, static_cast<unsigned char>(0x80 + i));
  }
  iconv_close(converter);
  return table;
}

KeyDecoderConfig WithLocaleCharset(KeyDecoderConfig config) {
  config.single_byte_charset = SingleByteCharset(nl_langinfo(CODESET));
  return config;
}

}  // namespace host
