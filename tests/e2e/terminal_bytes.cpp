#include "tests/e2e/terminal_bytes.h"

#include <cstdio>

namespace e2e {
namespace {

constexpr char kEsc = '\x1b';

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Length of the CSI sequence starting at `start` (ESC [): parameters and intermediates up to a
// final byte 0x40-0x7E. An ESC before the final byte ends the sequence unfinished, as terminals
// take it: it begins the next one (a frame cut off inside a colour, then the restoring bytes).
size_t CsiLength(std::string_view bytes, size_t start) {
  size_t i = start + 2;
  while (i < bytes.size()) {
    if (bytes[i] == kEsc) break;
    const auto c = static_cast<unsigned char>(bytes[i++]);
    if (c >= 0x40 && c <= 0x7E) break;
  }
  return i - start;
}

// Length of a string sequence (ESC ] etc.) ending with BEL or ESC backslash.
size_t StringLength(std::string_view bytes, size_t start) {
  size_t i = start + 2;
  while (i < bytes.size()) {
    if (bytes[i] == '\a') return i + 1 - start;
    if (bytes[i] == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '\\') return i + 2 - start;
    ++i;
  }
  return i - start;
}

// Length of ESC, any intermediates 0x20-0x2F, and one final byte.
size_t EscapeLength(std::string_view bytes, size_t start) {
  size_t i = start + 1;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i < bytes.size()) ++i;
  return i - start;
}

ByteToken EscapeToken(std::string_view bytes, size_t start) {
  const char introducer = start + 1 < bytes.size() ? bytes[start + 1] : '\0';
  if (introducer == '[') {
    return {ByteTokenKind::kCsi, std::string(bytes.substr(start, CsiLength(bytes, start)))};
  }
  if (introducer == ']' || introducer == 'P' || introducer == '_' || introducer == '^' ||
      introducer == 'X') {
    return {ByteTokenKind::kString, std::string(bytes.substr(start, StringLength(bytes, start)))};
  }
  return {ByteTokenKind::kEscape, std::string(bytes.substr(start, EscapeLength(bytes, start)))};
}

}  // namespace

std::vector<ByteToken> SplitTerminalBytes(std::string_view bytes) {
  std::vector<ByteToken> tokens;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == kEsc) {
      tokens.push_back(EscapeToken(bytes, i));
    } else if (IsControl(c)) {
      tokens.push_back({ByteTokenKind::kControl, std::string(1, bytes[i])});
    } else {
      size_t end = i;
      while (end < bytes.size() && !IsControl(static_cast<unsigned char>(bytes[end]))) ++end;
      tokens.push_back({ByteTokenKind::kText, std::string(bytes.substr(i, end - i))});
    }
    i += tokens.back().bytes.size();
  }
  return tokens;
}

std::string_view AfterLastAltScreenExit(std::string_view bytes) {
  size_t offset = 0;
  size_t position = 0;
  for (const ByteToken& token : SplitTerminalBytes(bytes)) {
    position += token.bytes.size();
    if (token.kind != ByteTokenKind::kCsi) continue;
    if (token.bytes == "\x1b[?1049l" || token.bytes == "\x1b[?1047l" ||
        token.bytes == "\x1b[?47l") {
      offset = position;
    }
  }
  return bytes.substr(offset);
}

bool LeavesSynchronizedUpdateOn(std::string_view bytes) {
  bool on = false;
  for (const ByteToken& token : SplitTerminalBytes(bytes)) {
    if (token.kind != ByteTokenKind::kCsi) continue;
    if (token.bytes == "\x1b[?2026h") on = true;
    if (token.bytes == "\x1b[?2026l") on = false;
  }
  return on;
}

std::string NonEscapeBytes(std::string_view bytes) {
  std::string out;
  for (const ByteToken& token : SplitTerminalBytes(bytes)) {
    if (token.kind == ByteTokenKind::kText || token.kind == ByteTokenKind::kControl) {
      out += token.bytes;
    }
  }
  return out;
}

std::string Printable(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += ch;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    out += escaped;
  }
  return out;
}

}  // namespace e2e
