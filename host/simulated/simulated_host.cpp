/*
 * Plays the host in virtual time: now_ns_ moves only inside WaitUntil, and the wall clock is
 * computed from it and the configured start. WaitUntil picks a target time, applies the leap and
 * then the stop, moves the clock and delivers the keys that have come due. script_ stays sorted,
 * with next_key_ marking the first key not yet delivered.
 */
#include "host/simulated/simulated_host.h"

#include <algorithm>

#include "host/calendar.h"

namespace host {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Wall time as nanoseconds since 1970-01-01 00:00 local.
int64_t ToNanos(const pc::WallTime& t) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day);
  const int64_t seconds = days * kSecondsPerDay + t.hour * 3600LL + t.minute * 60LL + t.second;
  return seconds * kNanosPerSecond + t.hundredths * 10'000'000LL;
}

}  // namespace

void SimulatedHost::KeyDownAt(int64_t at_ns, pc::KeyDown key) {
  // The search starts at next_key_, so delivered entries keep their places and a key scripted in
  // the past is next in line. upper_bound lands behind equal times: adding 5 to pending 5, 5, 9
  // puts it before the 9.
  const auto after =
      std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_key_), script_.end(),
                       at_ns, [](int64_t t, const Scripted& s) { return t < s.at_ns; });
  script_.insert(after, Scripted{at_ns, key});
}

pc::WallTime SimulatedHost::WallAt(int64_t at_ns) const {
  const int64_t total = ToNanos(options_.start) + at_ns;
  const int64_t seconds = total / kNanosPerSecond;
  pc::WallTime t;
  const CivilDate date = CivilFromDays(seconds / kSecondsPerDay);
  t.year = static_cast<int>(date.year);
  t.month = date.month;
  t.day = date.day;
  const int64_t of_day = seconds % kSecondsPerDay;
  t.hour = static_cast<int>(of_day / 3600);
  t.minute = static_cast<int>(of_day / 60 % 60);
  t.second = static_cast<int>(of_day % 60);
  // Hundredths are cut, not rounded: 1'239'999'999 ns after 10:00:00.00 reads 10:00:01.23.
  t.hundredths = static_cast<int>(total % kNanosPerSecond / 10'000'000);
  return t;
}

int64_t SimulatedHost::NextWallSecond() const {
  const int64_t total = ToNanos(options_.start) + now_ns_;
  // Exactly on a second this gives the following one, so a wait for it always moves time on.
  return now_ns_ + (kNanosPerSecond - total % kNanosPerSecond);
}

void SimulatedHost::Deliver(KeySink& sink) {
  while (next_key_ < script_.size() && script_[next_key_].at_ns <= now_ns_) {
    // The index moves on before the sink answers, so the key that brings kHold is itself consumed
    // and only those after it wait.
    if (sink.OnKeyDown(script_[next_key_++].key) == Delivery::kHold) return;
  }
}

bool SimulatedHost::KeysHeld() const {
  return next_key_ < script_.size() && script_[next_key_].at_ns <= now_ns_;
}

void SimulatedHost::PumpInput(KeySink& sink) {
  if (++polls_without_wait_ > 1'000'000) throw SimulationSpinning();
  Deliver(sink);
}

void SimulatedHost::Present(const pc::Cells& cells) {
  ++presented_;
  // Runs before last_ is replaced, so a callback that calls last_frame() sees the previous frame.
  if (options_.on_present) options_.on_present(now_ns_, cells);
  last_ = cells;
  if (options_.record_frames) frames_.push_back(Frame{now_ns_, cells});
}

void SimulatedHost::WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) {
  ++waits_;
  polls_without_wait_ = 0;
  // Held keys are handed over with the clock standing still, ahead of any leap or stop.
  if (KeysHeld()) {
    Deliver(sink);
    return;
  }
  int64_t target = deadline_ns;
  if (options_.reference_quantum_ns > 0) {
    const int64_t quantum = options_.reference_quantum_ns;
    // The next multiple strictly after now: with a quantum of 10, both 20 and 25 go to 30.
    target = (now_ns_ / quantum + 1) * quantum;
  } else {
    if (next_key_ < script_.size()) target = std::min(target, script_[next_key_].at_ns);
    if (wake == WakeOnSecond::kYes) target = std::min(target, NextWallSecond());
  }
  if (target >= leap_at_ns_) {
    // A leap at 100 by 50 turns a target of 120 into 150, but leaves 170 alone.
    target = std::max(target, leap_at_ns_ + leap_by_ns_);
    leap_at_ns_ = kNever;
  }
  // Tested after the leap, so a stop time inside one still ends the run at that time. With no stop
  // set, a wait that nothing would end has target kNever and also stops here.
  if (target >= stop_ns_) {
    now_ns_ = std::max(now_ns_, stop_ns_);
    throw SimulationStopped{};
  }
  // A deadline already past must not turn the clock back.
  now_ns_ = std::max(now_ns_, target);
  Deliver(sink);
}

}  // namespace host
