/*
 * Turns key presses and clock ticks into trap occurrences and hands them out one at a time.
 * OnKeyDown and OnTicks only set marks; Collect later turns marks into pending flags and queue
 * entries, stops the trap at the front and returns it, and Resume switches it back on. All of them
 * share event_pending_, which must be set whenever Collect may have work.
 */
#include "app/traps.h"

#include <algorithm>

namespace app {

int64_t SecondsToTicks(int32_t seconds) {
  const int64_t n = seconds;
  const int64_t extra = (n % 5 == 3 || n % 5 == 4) ? 1 : 0;
  return 18 * n + n / 5 + extra;
}

int KeyNumberOf(uint8_t scan) {
  if (scan >= pc::scan::kF1 && scan <= pc::scan::kF10) return scan - pc::scan::kF1 + 1;
  if (scan == pc::scan::kF11) return kF11Key;
  if (scan == pc::scan::kF12) return kF12Key;
  return 0;
}

std::optional<TrapId> Traps::Collect() {
  event_pending_ = false;
  Trap& timer = traps_[kTimer];
  if (countdown_running_ && timer.mark) {
    timer.mark = false;
    Occur(kTimer);
  }
  for (TrapId key = 1; key <= kMaxKey; ++key) {
    if (!traps_[static_cast<size_t>(key)].mark) continue;
    traps_[static_cast<size_t>(key)].mark = false;
    Occur(key);
  }
  if (queue_.empty()) return std::nullopt;
  // Set again because more traps may be queued behind this one; a later call that finds the queue
  // empty leaves it clear.
  event_pending_ = true;
  const TrapId due = queue_.front();
  queue_.pop_front();
  Trap& trap = traps_[static_cast<size_t>(due)];
  trap.pending = false;
  // While Stopped, a new occurrence becomes pending but is not queued, so the handler is not
  // entered again before Resume.
  trap.state = TrapState::kStopped;
  return due;
}

// One occurrence of a trap: dropped while Off, merged into a pending one, queued while On.
void Traps::Occur(TrapId id) {
  Trap& trap = traps_[static_cast<size_t>(id)];
  if (trap.state == TrapState::kOff || trap.pending) return;
  trap.pending = true;
  // Without a handler the occurrence stays pending, and setting one later queues it.
  if (trap.state == TrapState::kOn && trap.handler != Handler::kNone) Enqueue(id);
}

void Traps::Enqueue(TrapId id) {
  if (std::find(queue_.begin(), queue_.end(), id) == queue_.end()) queue_.push_back(id);
  event_pending_ = true;
}

void Traps::ArmTimerTrap(int32_t seconds, Handler handler) {
  if (seconds < 1 || seconds > 86400) {
    rt_.IllegalFunctionCall(runtime::Service::kTimerTrap);
  }
  // Ticks already due are counted with the old period. A running countdown keeps its next expiry;
  // the new period applies after that.
  rt_.PumpSources();
  period_ticks_ = SecondsToTicks(seconds);
  Trap& timer = traps_[kTimer];
  timer.handler = handler;
  if (timer.state == TrapState::kOn && timer.pending) Enqueue(kTimer);
}

// Only a timer that is Off starts a fresh countdown. ArmTimerTrap must have set the period first,
// since OnTicks divides by it.
void Traps::TimerTrapOn() {
  rt_.PumpSources();
  Trap& timer = traps_[kTimer];
  if (timer.state == TrapState::kOff) {
    next_expiry_tick_ = rt_.ticks() + period_ticks_;
    countdown_running_ = true;
    timer.state = TrapState::kOn;
  }
  event_pending_ = true;
}

void Traps::TimerTrapOff() {
  rt_.PumpSources();
  countdown_running_ = false;
  Trap& timer = traps_[kTimer];
  timer.mark = false;
  timer.pending = false;
  timer.state = TrapState::kOff;
  // A queued entry would otherwise still be handed out by Collect, which does not look at the
  // state again.
  queue_.erase(std::remove(queue_.begin(), queue_.end(), kTimer), queue_.end());
}

// Key numbers 1 to 25 are always accepted; F11 and F12 only on a keyboard that has them.
void Traps::CheckKeyNumber(int key) {
  const bool accepted =
      (key >= 1 && key <= 25) || ((key == kF11Key || key == kF12Key) && rt_.KeyboardHasF11());
  if (!accepted) rt_.IllegalFunctionCall(runtime::Service::kKeyTrap, static_cast<uint16_t>(key));
}

void Traps::KeyTrapOn(int key) {
  CheckKeyNumber(key);
  rt_.PumpSources();  // keys typed before this moment stay ordinary keys
  Trap& trap = traps_[static_cast<size_t>(key)];
  if (trap.state == TrapState::kOff) trap.state = TrapState::kOn;
  event_pending_ = true;
}

void Traps::SetKeyHandler(int key, Handler handler) {
  CheckKeyNumber(key);
  rt_.PumpSources();
  Trap& trap = traps_[static_cast<size_t>(key)];
  trap.handler = handler;
  if (trap.state == TrapState::kOn && trap.pending) Enqueue(key);
}

void Traps::Resume(TrapId id) {
  Trap& trap = traps_[static_cast<size_t>(id)];
  // A trap that its own handler switched Off stays Off.
  if (trap.state != TrapState::kStopped) return;
  trap.state = TrapState::kOn;
  if (trap.pending && trap.handler != Handler::kNone) Enqueue(id);
}

void Traps::Reset() {
  traps_ = {};
  queue_.clear();
  event_pending_ = false;
  period_ticks_ = 0;
  countdown_running_ = false;
  next_expiry_tick_ = 0;
}

runtime::KeyFate Traps::OnKeyDown(const pc::KeyDown& key) {
  const int number = KeyNumberOf(key.scan);
  if (number == 0) return runtime::KeyFate::kPassed;
  Trap& trap = traps_[static_cast<size_t>(number)];
  // A Stopped trap still takes the key, so the press is remembered until Resume.
  if (trap.state == TrapState::kOff) return runtime::KeyFate::kPassed;
  trap.mark = true;
  event_pending_ = true;
  return trap.state == TrapState::kOn ? runtime::KeyFate::kTakenOn
                                      : runtime::KeyFate::kTakenStopped;
}

// The countdown restarts at the full period the moment it runs out, so occurrences fall every
// period from TimerTrapOn whatever the handlers do; several missed ones merge into one mark.
bool Traps::OnTicks(int64_t tick) {
  if (!countdown_running_ || tick < next_expiry_tick_) return false;
  // With a period of 18, an expiry at 118 and tick 160, two further expiries were missed, so the
  // next one is 118 + 3 * 18 = 172.
  const int64_t missed = (tick - next_expiry_tick_) / period_ticks_;
  next_expiry_tick_ += (missed + 1) * period_ticks_;
  traps_[kTimer].mark = true;
  event_pending_ = true;
  return traps_[kTimer].state == TrapState::kOn;
}

int64_t Traps::NextTick() const {
  return countdown_running_ ? next_expiry_tick_ : runtime::kNever;
}

}  // namespace app
