// The event traps: one key trap per key number and one timer trap, their states, the pending
// flags and marks the key and tick sources set, EventPending and the ServiceQueue. Decides which
// trap is due; entering and ending handlers is Program's. Also the key and tick source itself
// (the runtime's KeyHook): it runs only inside runtime calls and only sets marks and flags.
//
// Terminals do not report Shift, Ctrl or Alt pressed alone (that needs the kitty keyboard
// protocol, which this program leaves off so that a killed program cannot leave a terminal that
// reports Enter as an escape code). Those key-downs therefore come only from the simulated host.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "runtime/runtime.h"

namespace app {

enum class TrapState { kOff, kOn, kStopped };

// The routines a trap can run.
enum class Handler {
  kNone,
  kShowBigProblem,
  kShowLowTables,
  kShowHighTables,
  kQuitProgram,
  kShowCredits
};

// Trap ids: 0 is the timer, 1..31 the key numbers (F1..F10 are 1..10, F11 30, F12 31).
using TrapId = int;
inline constexpr TrapId kTimer = 0;
inline constexpr int kF11Key = 30;
inline constexpr int kF12Key = 31;
inline constexpr int kMaxKey = kF12Key;

// 18 ticks a second and one more every fifth second, plus one when n mod 5 is 3 or 4.
int64_t SecondsToTicks(int32_t seconds);

// The key number of a function key's make code, or 0.
int KeyNumberOf(uint8_t scan);

class Traps final : public runtime::KeyHook {
 public:
  explicit Traps(runtime::Runtime& rt) : rt_(rt) {}

  // The whole cost of an EventCheck when nothing has happened.
  bool event_pending() const { return event_pending_; }

  // EventCheck's collecting and queueing: returns the trap whose handler is to run now (already
  // Stopped, its pending flag cleared), or nothing.
  std::optional<TrapId> Collect();
  Handler HandlerOf(TrapId trap) const { return traps_[static_cast<size_t>(trap)].handler; }
  TrapState StateOf(TrapId trap) const { return traps_[static_cast<size_t>(trap)].state; }
  bool IsPending(TrapId trap) const { return traps_[static_cast<size_t>(trap)].pending; }

  void ArmTimerTrap(int32_t seconds, Handler handler);
  void TimerTrapOn();
  void TimerTrapOff();
  void KeyTrapOn(int key);
  void SetKeyHandler(int key, Handler handler);
  // A handler of `trap` was left without returning (its routine abandoned): its trap goes from
  // Stopped back to On and a pending occurrence is queued.
  void Resume(TrapId trap);
  // Every trap back to Off, without handler, not pending; the queue empty, the flag clear.
  void Reset();

  // The key and tick source.
  runtime::KeyFate OnKeyDown(const pc::KeyDown& key) override;
  bool OnTicks(int64_t tick) override;
  int64_t NextTick() const override;
  void RequestBoundary() override { event_pending_ = true; }

 private:
  struct Trap {
    Handler handler = Handler::kNone;
    TrapState state = TrapState::kOff;
    bool pending = false;
    bool mark = false;  // pressed mark of a key trap, expired mark of the timer
  };
  void Occur(TrapId trap);
  void Enqueue(TrapId trap);
  void CheckKeyNumber(int key);

  runtime::Runtime& rt_;
  std::array<Trap, kMaxKey + 1> traps_{};
  std::deque<TrapId> queue_;
  bool event_pending_ = false;
  int64_t period_ticks_ = 0;
  bool countdown_running_ = false;
  int64_t next_expiry_tick_ = 0;
};

}  // namespace app
