// A host that passes everything through to another one but reports a keyboard without F11 and
// F12 (an older 84-key keyboard). Arming the F11 trap then ends the program with its fatal
// report, the one failure the program's own values can reach; the end-to-end tests run a test
// build of the program on it (without_f11_main.cpp) to see that ending on a real terminal.
#pragma once

#include "host/host.h"

namespace testing_support {

class KeyboardWithoutF11 final : public host::Host {
 public:
  explicit KeyboardWithoutF11(host::Host& inner) : inner_(inner) {}

  int64_t MonotonicNanos() override { return inner_.MonotonicNanos(); }
  pc::WallTime LocalTime() override { return inner_.LocalTime(); }
  pc::ClockSettings ReadClockSettings() override { return inner_.ReadClockSettings(); }
  bool HasF11() override { return false; }
  bool ConsoleIsInteractive() override { return inner_.ConsoleIsInteractive(); }
  void PumpInput(host::KeySink& sink) override { inner_.PumpInput(sink); }
  void Present(const pc::Cells& cells) override { inner_.Present(cells); }
  void WaitUntil(int64_t deadline_ns, host::WakeOnSecond wake, host::KeySink& sink) override {
    inner_.WaitUntil(deadline_ns, wake, sink);
  }

 private:
  host::Host& inner_;
};

}  // namespace testing_support
