// A host that passes everything through to another one but reports a keyboard without F11 and
// F12 (an older 84-key keyboard). Arming the F11 trap then ends the program with its fatal
// report, the one failure the program's own values can reach; the end-to-end tests run a build
// of the program on it to see that ending on a real terminal.
#pragma once

#include "host/host.h"

namespace host {

class KeyboardWithoutF11 final : public Host {
 public:
  explicit KeyboardWithoutF11(Host& inner) : inner_(inner) {}

  int64_t MonotonicNanos() override { return inner_.MonotonicNanos(); }
  pc::WallTime LocalTime() override { return inner_.LocalTime(); }
  pc::ClockSettings ReadClockSettings() override { return inner_.ReadClockSettings(); }
  bool HasF11() override { return false; }
  bool ConsoleIsInteractive() override { return inner_.ConsoleIsInteractive(); }
  void PumpInput(KeySink& sink) override { inner_.PumpInput(sink); }
  void Present(const pc::Cells& cells) override { inner_.Present(cells); }
  void WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) override {
    inner_.WaitUntil(deadline_ns, wake, sink);
  }

 private:
  Host& inner_;
};

}  // namespace host
