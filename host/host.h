// The seam between the program's services and whatever stands in for the PC: a real terminal
// (TerminalHost), a web page (WebHost) or a virtual one for tests (SimulatedHost). It owns time,
// input bytes and the display; it knows nothing of the text-screen writing rules, traps, ticks or
// the program. The values it passes are the PC's own (pc/pc.h).
#pragma once

#include <cstdint>
#include <limits>

#include "pc/pc.h"

namespace host {

// A deadline that never comes.
inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// What the sink wants after a key-down: the next one, or the rest held back until the next
// PumpInput or WaitUntil, as a keyboard hands over one key at a time.
enum class Delivery { kMore, kHold };

// Receives each decoded key-down as the host reads it.
class KeySink {
 public:
  virtual Delivery OnKeyDown(const pc::KeyDown& key) = 0;

 protected:
  ~KeySink() = default;
};

enum class WakeOnSecond { kNo, kYes };

class Host {
 public:
  virtual ~Host() = default;

  // Monotonic time in nanoseconds from an arbitrary origin; never goes back, never jumps with the
  // wall clock.
  virtual int64_t MonotonicNanos() = 0;
  // The local wall clock, with hundredths.
  virtual pc::WallTime LocalTime() = 0;
  // Read once at start by the clock service.
  virtual pc::ClockSettings ReadClockSettings() = 0;
  // Whether the keyboard has F11 and F12 (an enhanced keyboard).
  virtual bool HasF11() = 0;
  // Whether input and output are the console (not redirected); the fatal report waits for a key
  // only then.
  virtual bool ConsoleIsInteractive() = 0;

  // Hands the key-downs that have arrived to `sink`, oldest first, without waiting, until the
  // sink asks to hold the rest.
  virtual void PumpInput(KeySink& sink) = 0;
  // Makes the display show `cells`. Cheap when nothing changed.
  virtual void Present(const pc::Cells& cells) = 0;
  // Sleeps until monotonic time `deadline_ns`, until the next wall-clock second begins when
  // `wake` is kYes, or until input or a signal arrives, whichever is first; key-downs that
  // arrive are handed to `sink` before it returns. Returns at once while key-downs are held
  // back. May return early for no visible reason; callers loop.
  virtual void WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) = 0;
};

// A host that hands every call on to another one: a double that changes one answer derives from
// it and overrides that method alone, so a new method of Host is added here once, not in each
// double.
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& inner) : inner_(inner) {}

  int64_t MonotonicNanos() override { return inner_.MonotonicNanos(); }
  pc::WallTime LocalTime() override { return inner_.LocalTime(); }
  pc::ClockSettings ReadClockSettings() override { return inner_.ReadClockSettings(); }
  bool HasF11() override { return inner_.HasF11(); }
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
