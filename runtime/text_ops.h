// The text operations the program uses on its code page 437 byte strings. Each returns a new
// text; out-of-range counts give what fits (an empty text at worst), never a failure.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace runtime {

inline std::string Spaces(int n) {
  return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' ');
}

// n copies of the character with code `code`.
inline std::string RepeatChar(int n, int code) {
  return std::string(n > 0 ? static_cast<size_t>(n) : 0, static_cast<char>(code & 0xFF));
}
// n copies of the first character of `text`.
inline std::string RepeatChar(int n, std::string_view text) {
  return text.empty() ? std::string() : RepeatChar(n, static_cast<unsigned char>(text[0]));
}

inline int TextLength(std::string_view text) {
  return static_cast<int>(text.size());
}

// The last n characters.
inline std::string RightPart(std::string_view text, int n) {
  if (n <= 0) return {};
  const size_t count = std::min(text.size(), static_cast<size_t>(n));
  return std::string(text.substr(text.size() - count));
}

// n characters from the 1-based `start`.
inline std::string MidPart(std::string_view text, int start, int n) {
  if (start < 1 || n <= 0 || static_cast<size_t>(start) > text.size()) return {};
  return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

// The number a text begins with: leading blanks skipped, an optional sign, digits and a decimal
// fraction; reading stops at the first character that cannot continue the number ("09-02" is 9).
double LeadingNumber(std::string_view text);

}  // namespace runtime
