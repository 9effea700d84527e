// What the key decoder's tests share: feeding bytes the two ways a terminal's reads can split
// them, and how GoogleTest prints a key-down in a failed expectation.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "pc/pc.h"

namespace pc {

// Its scan code in hex, its character code and its modifiers; found by argument-dependent lookup.
inline void PrintTo(const KeyDown& key, std::ostream* os) {
  *os << "{scan 0x" << std::hex << int{key.scan} << ", ch " << std::dec << int{key.ch} << ", mods "
      << int{key.mods} << "}";
}

}  // namespace pc

namespace testing_support {

using Keys = std::vector<pc::KeyDown>;

// All bytes in one feed, then a flush once any held bytes have timed out.
inline Keys DecodeWhole(std::string_view bytes, const host::KeyDecoderConfig& config = {}) {
  host::KeyDecoder decoder(config);
  Keys out;
  decoder.Feed(bytes, 0, out);
  decoder.Flush(host::KeyDecoder::kSkipQuietNs, out);
  return out;
}

// One byte per feed, a microsecond apart (well inside every timeout), then a flush.
inline Keys DecodeByteByByte(std::string_view bytes, const host::KeyDecoderConfig& config = {}) {
  host::KeyDecoder decoder(config);
  Keys out;
  int64_t now = 0;
  for (const char c : bytes) {
    decoder.Feed(std::string_view(&c, 1), now, out);
    now += 1000;
  }
  decoder.Flush(now + host::KeyDecoder::kSkipQuietNs, out);
  return out;
}

}  // namespace testing_support
