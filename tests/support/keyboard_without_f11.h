// A host that passes everything through to another one but reports a keyboard without F11 and
// F12 (an older 84-key keyboard). Arming the F11 trap then ends the program with its fatal
// report, the one failure the program's own values can reach; the end-to-end tests run a test
// build of the program on it (without_f11_main.cpp) to see that ending on a real terminal.
#pragma once

#include "host/host.h"

namespace testing_support {

class KeyboardWithoutF11 final : public host::ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;

  bool HasF11() override { return false; }
};

}  // namespace testing_support
