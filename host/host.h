// The seam between the program's services and whatever stands in for the PC: a real terminal
// (TerminalHost) or a virtual one for tests (SimulatedHost). It owns time, input bytes and the
// display; it knows nothing of the text-screen writing rules, traps or the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace host {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// One character cell of the PC text screen: a code page 437 character and its attribute
// (foreground bits 0-3, background bits 4-6, blink bit 7).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The whole screen, row-major: index (row - 1) * 80 + (column - 1).
using Cells = std::array<Cell, size_t{kRows} * size_t{kColumns}>;

enum Modifier : uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

// Scan codes (PC set 1 make codes) that the program and the decoders name.
namespace scan {
inline constexpr uint8_t kEscape = 0x01;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kLeftCtrl = 0x1D;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kLeftAlt = 0x38;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr uint8_t kF2 = 0x3C;
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF4 = 0x3E;
inline constexpr uint8_t kF5 = 0x3F;
inline constexpr uint8_t kF6 = 0x40;
inline constexpr uint8_t kF7 = 0x41;
inline constexpr uint8_t kF8 = 0x42;
inline constexpr uint8_t kF9 = 0x43;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kNumLock = 0x45;
inline constexpr uint8_t kScrollLock = 0x46;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPageUp = 0x49;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPageDown = 0x51;
inline constexpr uint8_t kInsert = 0x52;
inline constexpr uint8_t kDelete = 0x53;
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;
inline constexpr uint8_t kLeftMeta = 0x5B;  // the Windows keys (Command on a Mac keyboard)
inline constexpr uint8_t kRightMeta = 0x5C;
}  // namespace scan

// One key going down. A key with a character has `ch` set (Enter 13, Esc 27, Ctrl+C 3, 'a' 97);
// keys without one (function, cursor and editing keys, Alt combinations) have ch 0 and a scan code.
// A modifier key alone (Shift, Ctrl, Alt, Meta) has ch 0, its own scan code and no other meaning.
struct KeyDown {
  uint8_t scan = 0;
  uint8_t ch = 0;
  uint8_t mods = 0;
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

// The pause key and Ctrl+Break as a host hands them over. The PC keyboard sends the Pause key as
// Ctrl followed by NumLock's make code, and Ctrl+Pause as Ctrl with ScrollLock's (Break's) make
// code, so Pause and Ctrl+NumLock are one key-down, and Ctrl+Pause and Ctrl+ScrollLock another.
inline constexpr KeyDown kPauseKey{scan::kNumLock, 0, kCtrl};
inline constexpr KeyDown kCtrlBreak{scan::kScrollLock, 0, kCtrl};
inline bool IsPauseKey(const KeyDown& key) {
  return key.scan == scan::kNumLock && key.ch == 0 && (key.mods & kCtrl) != 0;
}
inline bool IsCtrlBreak(const KeyDown& key) {
  return key.scan == scan::kScrollLock && key.ch == 0 && (key.mods & kCtrl) != 0;
}

// Local wall-clock time as the system reports it.
struct WallTime {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

enum class ClockConvention { kNone, kTwelveHour, kTwentyFourHour };

// The country settings that shape the clock text.
struct ClockSettings {
  std::string separator = ":";
  ClockConvention convention = ClockConvention::kNone;
};

// What the sink wants after a key-down: the next one, or the rest held back until the next
// PumpInput or WaitUntil, as a keyboard hands over one key at a time.
enum class Delivery { kMore, kHold };

// Receives each decoded key-down as the host reads it.
class KeySink {
 public:
  virtual Delivery OnKeyDown(const KeyDown& key) = 0;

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
  virtual WallTime LocalTime() = 0;
  // Read once at start by the clock service.
  virtual ClockSettings ReadClockSettings() = 0;
  // Whether the keyboard has F11 and F12 (an enhanced keyboard).
  virtual bool HasF11() = 0;
  // Whether input and output are the console (not redirected); the fatal report waits for a key
  // only then.
  virtual bool ConsoleIsInteractive() = 0;

  // Hands the key-downs that have arrived to `sink`, oldest first, without waiting, until the
  // sink asks to hold the rest.
  virtual void PumpInput(KeySink& sink) = 0;
  // Makes the display show `cells`. Cheap when nothing changed.
  virtual void Present(const Cells& cells) = 0;
  // Sleeps until monotonic time `deadline_ns`, until the next wall-clock second begins when
  // `wake` is kYes, or until input or a signal arrives, whichever is first; key-downs that
  // arrive are handed to `sink` before it returns. Returns at once while key-downs are held
  // back. May return early for no visible reason; callers loop.
  virtual void WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) = 0;
};

// Ticks of the PC system clock: 1,193,182 / 65,536 per second, tick k falling at
// k * 65536 / 1193182 seconds of monotonic time after `origin_ns`.
inline constexpr int64_t kTickNumerator = 65536LL * 1'000'000'000LL;  // ns per tick * 1193182
inline constexpr int64_t kTickDenominator = 1193182;

// The ticks counted `elapsed_ns` after the origin: floor(elapsed_ns * 1193182 / (65536 * 10^9)),
// 0 before the origin. Exact for every int64: the product would overflow after about 2 hours, so
// the whole seconds and the nanoseconds are multiplied apart (floor(floor(x) / n) is floor(x / n)).
inline constexpr int64_t TicksAt(int64_t elapsed_ns) {
  if (elapsed_ns < 0) return 0;
  constexpr int64_t kNanosPerSecond = 1'000'000'000;
  const int64_t seconds = elapsed_ns / kNanosPerSecond;
  const int64_t nanos = elapsed_ns % kNanosPerSecond;
  const int64_t tick_units =
      seconds * kTickDenominator + nanos * kTickDenominator / kNanosPerSecond;
  return tick_units / 65536;
}

// The first moment (ns after origin) at which TicksAt gives `tick`: ceil(tick * 65536 * 10^9 /
// 1193182). REQUIRES: 0 <= tick <= TicksAt(int64 max). Exact over that range: whole multiples of
// 1193182 ticks are whole multiples of 65536 seconds, and the rest is split the same way again.
inline constexpr int64_t TickStartNanos(int64_t tick) {
  constexpr int64_t kNanosPerSecond = 1'000'000'000;
  const int64_t whole_periods = tick / kTickDenominator;
  const int64_t rest = tick % kTickDenominator * 65536;  // below 65536 * 1193182
  const int64_t rest_seconds = rest / kTickDenominator;
  const int64_t rest_nanos =
      (rest % kTickDenominator * kNanosPerSecond + kTickDenominator - 1) / kTickDenominator;
  return whole_periods * kTickNumerator + rest_seconds * kNanosPerSecond + rest_nanos;
}

}  // namespace host
