// A host for tests: virtual monotonic and wall time that move only when the program waits,
// key-downs scripted at virtual times, and the presented frames recorded with their times.
// Timers of minutes run in microseconds of real time. In its reference mode every wait is a
// fixed step of virtual time, so the program runs as a plain polling loop would.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/host.h"

namespace host {

// Thrown out of WaitUntil when virtual time reaches the stop time set by the test.
struct SimulationStopped {};

// Thrown when the program polls a million times without ever waiting: a busy loop.
struct SimulationSpinning : std::runtime_error {
  SimulationSpinning() : std::runtime_error("the program polled without ever waiting") {}
};

class SimulatedHost final : public Host {
 public:
  struct Frame {
    int64_t at_ns;
    pc::Cells cells;
  };
  struct Options {
    pc::WallTime start{2002, 9, 2, 10, 0, 0, 0};
    pc::ClockSettings clock{":", pc::ClockConvention::kTwelveHour};
    bool has_f11 = true;
    bool interactive = true;
    bool record_frames = true;
    // Reference mode when above 0: every WaitUntil returns at once after moving virtual time on
    // to the next multiple of this quantum, whatever its deadline and wake, as if the program
    // polled at that fixed speed and never slept.
    int64_t reference_quantum_ns = 0;
    // Called with every presented frame as it is presented, before it is recorded.
    std::function<void(int64_t at_ns, const pc::Cells& cells)> on_present;
  };

  SimulatedHost() : SimulatedHost(Options{}) {}
  explicit SimulatedHost(Options options) : options_(std::move(options)) {}

  // Script: `key` goes down at virtual time `at_ns` (keys at the same time keep their order).
  void KeyDownAt(int64_t at_ns, pc::KeyDown key);
  // Virtual time at which the run is stopped (SimulationStopped is thrown from the wait).
  void StopAt(int64_t at_ns) { stop_ns_ = at_ns; }
  // Script: the first wait that reaches virtual time `at_ns` ends `by_ns` later instead, both
  // clocks moved on together, as if that long passed with nothing to do (days of uptime in one
  // step). Keys scripted inside the leap arrive when it ends.
  void LeapAt(int64_t at_ns, int64_t by_ns) {
    leap_at_ns_ = at_ns;
    leap_by_ns_ = by_ns;
  }

  int64_t now_ns() const { return now_ns_; }
  const std::vector<Frame>& frames() const { return frames_; }
  const pc::Cells& last_frame() const { return last_; }
  int64_t frames_presented() const { return presented_; }
  int64_t waits() const { return waits_; }
  // The wall-clock time at virtual time `at_ns`.
  pc::WallTime WallAt(int64_t at_ns) const;

  int64_t MonotonicNanos() override { return now_ns_; }
  pc::WallTime LocalTime() override { return WallAt(now_ns_); }
  pc::ClockSettings ReadClockSettings() override { return options_.clock; }
  bool HasF11() override { return options_.has_f11; }
  bool ConsoleIsInteractive() override { return options_.interactive; }
  void PumpInput(KeySink& sink) override;
  void Present(const pc::Cells& cells) override;
  void WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) override;

 private:
  struct Scripted {
    int64_t at_ns;
    pc::KeyDown key;
  };
  int64_t NextWallSecond() const;
  void Deliver(KeySink& sink);
  bool KeysHeld() const;

  Options options_;
  std::vector<Scripted> script_;  // sorted by time
  size_t next_key_ = 0;
  int64_t now_ns_ = 0;
  int64_t stop_ns_ = kNever;
  int64_t leap_at_ns_ = kNever;
  int64_t leap_by_ns_ = 0;
  std::vector<Frame> frames_;
  pc::Cells last_{};
  int64_t presented_ = 0;
  int64_t waits_ = 0;
  int64_t polls_without_wait_ = 0;
};

}  // namespace host
