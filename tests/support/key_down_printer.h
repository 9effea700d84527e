// How GoogleTest prints a key-down in a failed expectation: its scan code in hex, its character
// code and its modifiers, found by argument-dependent lookup in the key-down's namespace.
#pragma once

#include <ostream>

#include "pc/pc.h"

namespace pc {

inline void PrintTo(const KeyDown& key, std::ostream* os) {
  *os << "{scan 0x" << std::hex << int{key.scan} << ", ch " << std::dec << int{key.ch} << ", mods "
      << int{key.mods} << "}";
}

}  // namespace pc
