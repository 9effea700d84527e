// Floor as the program's routines call it, for the whole-number parts of their draws and amounts.
#pragma once

#include <cmath>

namespace runtime {

// The largest whole number not above x.
inline double Floor(double x) {
  return std::floor(x);
}

}  // namespace runtime
