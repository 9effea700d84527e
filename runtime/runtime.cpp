#include "runtime/runtime.h"

#include <cmath>
#include <cstdio>

#include "host/host.h"
#include "runtime/number_format.h"

namespace runtime {
namespace {

constexpr int64_t kNanosPerHundredth = 10'000'000;
constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Shift, Ctrl, Alt, Meta and the lock keys alone change the keyboard's state and put nothing in
// the key buffer (the PC's BIOS gives the Windows keys no character or code of their own).
bool IsShiftOrLockKey(const pc::KeyDown& key) {
  if (key.ch != 0) return false;
  switch (key.scan) {
    case pc::scan::kLeftShift:
    case pc::scan::kRightShift:
    case pc::scan::kLeftCtrl:
    case pc::scan::kLeftAlt:
    case pc::scan::kLeftMeta:
    case pc::scan::kRightMeta:
    case pc::scan::kCapsLock:
    case pc::scan::kNumLock:
    case pc::scan::kScrollLock:
      return true;
    default:
      return false;
  }
}

bool EndsPause(const pc::KeyDown& key) {
  if (pc::IsPauseKey(key) || pc::IsCtrlBreak(key)) return true;
  const bool insert = key.ch == 0 && key.scan == pc::scan::kInsert;
  return !IsShiftOrLockKey(key) && !insert;
}

}  // namespace

class Runtime::KeyInput final : public host::KeySink {
 public:
  explicit KeyInput(Runtime& runtime) : runtime_(runtime) {}
  host::Delivery OnKeyDown(const pc::KeyDown& key) override { return runtime_.OnKeyDown(key); }

 private:
  Runtime& runtime_;
};

int RoundToInt(double x) {
  const double below = std::floor(x);
  const double fraction = x - below;
  if (fraction > 0.5) return static_cast<int>(below) + 1;
  if (fraction < 0.5) return static_cast<int>(below);
  const int whole = static_cast<int>(below);
  return whole % 2 == 0 ? whole : whole + 1;
}

Runtime::Runtime(host::Host& host, RandomSource* random)
    : host_(host),
      input_(std::make_unique<KeyInput>(*this)),
      random_(random != nullptr ? random : &generator_) {
  clock_settings_ = host_.ReadClockSettings();
  origin_ns_ = host_.MonotonicNanos();
  origin_hundredths_ = HundredthsOfDay(host_.LocalTime());
}

Runtime::~Runtime() = default;

void Runtime::SetColor(int fg, int bg) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) {
    IllegalFunctionCall(Service::kSetColor, static_cast<uint16_t>(fg << 8 | bg));
  }
  screen_.SetColor(fg, bg);
}

bool Runtime::KeyboardHasF11() {
  return host_.HasF11();
}

void Runtime::ClearScreen() {
  screen_.Clear();
}

void Runtime::MoveCursor(int row, int column) {
  if (row < 1 || row > pc::kRows || column < 1 || column > pc::kColumns) {
    IllegalFunctionCall(Service::kMoveCursor,
                        static_cast<uint16_t>((row & 0xFF) << 8 | (column & 0xFF)));
  }
  screen_.MoveCursor(row, column);
}

void Runtime::PrintText(std::string_view text, LineEnd end) {
  screen_.Write(text, end);
}

void Runtime::TabTo(int column) {
  screen_.TabTo(column);
}

std::string Runtime::PollKey() {
  Present();
  PumpSources();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void Runtime::EndProgram() {
  Present();
  throw ProgramEnd{0, {}};
}

void Runtime::FormatUsing(std::string_view numeric_template, Single value, LineEnd end) {
  const std::optional<std::string> text = FormatUsingText(numeric_template, value);
  if (!text) IllegalFunctionCall(Service::kFormatUsing);
  screen_.Write(*text, end, FitRule::kSkip);
}

void Runtime::FormatUsing(std::string_view numeric_template, ExactAmount value, LineEnd end) {
  const std::optional<std::string> text = FormatUsingText(numeric_template, value);
  if (!text) IllegalFunctionCall(Service::kFormatUsing);
  screen_.Write(*text, end, FitRule::kSkip);
}

pc::WallTime Runtime::Now() {
  PumpSources();
  return host_.LocalTime();
}

Single Runtime::SecondsSinceMidnight() {
  PumpSources();
  const int64_t elapsed = (host_.MonotonicNanos() - origin_ns_) / kNanosPerHundredth;
  return ClockReading(origin_hundredths_ + elapsed);
}

void Runtime::FoldClockReadingIntoADay() {
  constexpr int64_t kHundredthsPerDay = 8'640'000;
  const int64_t elapsed = (host_.MonotonicNanos() - origin_ns_) / kNanosPerHundredth;
  const int64_t reading = origin_hundredths_ + elapsed;
  if (reading >= kHundredthsPerDay)
    origin_hundredths_ -= reading / kHundredthsPerDay * kHundredthsPerDay;
}

std::string Runtime::DateText() {
  return DateTextOf(Now());
}

double Runtime::NowSerial() {
  return DaySerial(Now());
}

std::string Runtime::FormatTime(double serial, std::string_view clock_template) {
  std::optional<std::string> text = FormatTimeText(serial, clock_template, clock_settings_);
  if (!text) IllegalFunctionCall(Service::kFormatTime);
  return *std::move(text);
}

int64_t Runtime::PumpSources() {
  ticks_ = TicksAt(host_.MonotonicNanos() - origin_ns_);
  if (hook_ != nullptr && hook_->OnTicks(ticks_)) trap_occurred_ = true;
  host_.PumpInput(*input_);
  return ticks_;
}

// A trapped key holds back the keys behind it in the host until the next pump, so no burst of
// input can merge two presses of a trapped key into one.
host::Delivery Runtime::OnKeyDown(const pc::KeyDown& key) {
  key_down_seen_ = true;
  // Ctrl+Break, the pause key and the key that ends a pause never reach the traps or the buffer.
  if (paused_ && EndsPause(key)) {
    paused_ = false;
    return host::Delivery::kHold;
  }
  if (pc::IsCtrlBreak(key)) return host::Delivery::kHold;
  if (pc::IsPauseKey(key)) {
    paused_ = true;
    if (hook_ != nullptr) hook_->RequestBoundary();
    return host::Delivery::kHold;
  }
  if (hook_ != nullptr) {
    const KeyFate fate = hook_->OnKeyDown(key);
    if (fate == KeyFate::kTakenOn) trap_occurred_ = true;
    if (fate != KeyFate::kPassed) return host::Delivery::kHold;
  }
  if (IsShiftOrLockKey(key)) return host::Delivery::kMore;
  if (keys_.size() >= kKeyBufferSize) return host::Delivery::kMore;  // full: the key is dropped
  if (key.ch != 0) {
    keys_.emplace_back(1, static_cast<char>(key.ch));
  } else {
    keys_.push_back(std::string{'\0', static_cast<char>(key.scan)});
  }
  return host::Delivery::kMore;
}

void Runtime::HoldWhilePaused() {
  Present();
  while (paused_) host_.WaitUntil(host::kNever, host::WakeOnSecond::kNo, *input_);
  PumpSources();
}

void Runtime::Present() {
  if (screen_.version() == presented_version_) return;
  host_.Present(screen_.cells());
  presented_version_ = screen_.version();
}

// The first monotonic moment at which SecondsSinceMidnight() exceeds `deadline`.
int64_t Runtime::DeadlineNanos(Single deadline) const {
  if (!std::isfinite(deadline)) return host::kNever;
  int64_t hundredths = static_cast<int64_t>(std::floor(static_cast<double>(deadline) * 100.0)) -
                       origin_hundredths_ - 2;
  if (hundredths < 0) hundredths = 0;
  while (ClockReading(origin_hundredths_ + hundredths) <= deadline) {
    ++hundredths;
  }
  return origin_ns_ + hundredths * kNanosPerHundredth;
}

// A pass that took a key out of the buffer changed the buffer; one that leaves keys in it would
// take one on the next pass. Either way the loop must go round again at once.
void Runtime::IdleUntilChange(Single deadline, WakeOnSecond wake) {
  PumpSources();
  const bool changed =
      screen_.version() != idle_version_ || key_down_seen_ || trap_occurred_ || !keys_.empty();
  idle_version_ = screen_.version();
  key_down_seen_ = false;
  trap_occurred_ = false;
  if (changed) return;
  Present();
  int64_t until = DeadlineNanos(deadline);
  if (hook_ != nullptr && hook_->NextTick() != kNever) {
    until = std::min(until, origin_ns_ + TickStartNanos(hook_->NextTick()));
  }
  host_.WaitUntil(until,
                  wake == WakeOnSecond::kYes ? host::WakeOnSecond::kYes : host::WakeOnSecond::kNo,
                  *input_);
  PumpSources();
}

void Runtime::WaitForKeyDownOrTicks(int64_t tick_count, const std::function<void()>& each_pass) {
  // Key-downs already typed are sorted out by the hook now and do not end the wait, unless they
  // were occurrences of a trap that is On, which would have been serviced before the wait began.
  trap_occurred_ = false;
  PumpSources();
  key_down_seen_ = false;
  const int64_t until_tick = tick_count == kNever ? kNever : ticks_ + tick_count;
  for (;;) {
    if (trap_occurred_) {
      trap_occurred_ = false;
      return;
    }
    if (key_down_seen_) {
      key_down_seen_ = false;
      return;
    }
    if (ticks_ >= until_tick) return;
    if (each_pass) each_pass();
    Present();
    int64_t wake_tick = until_tick;
    if (hook_ != nullptr) wake_tick = std::min(wake_tick, hook_->NextTick());
    const int64_t until =
        wake_tick == kNever ? host::kNever : origin_ns_ + TickStartNanos(wake_tick);
    host_.WaitUntil(until, each_pass ? host::WakeOnSecond::kYes : host::WakeOnSecond::kNo, *input_);
    PumpSources();
  }
}

void Runtime::IllegalFunctionCall(Service where, uint16_t detail) {
  Fatal("Illegal function call", where, detail);
}

void Runtime::Fatal(std::string_view message, Service where, uint16_t detail) {
  hook_ = nullptr;  // the traps are gone: every key is just a key now
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(where),
                static_cast<unsigned>(detail));
  std::string line(message);
  line += " in module BRUNOMEL at address ";
  line += address;
  screen_.Write("", LineEnd::kYes);
  screen_.Write(line, LineEnd::kYes);
  if (host_.ConsoleIsInteractive()) {
    screen_.Write("", LineEnd::kYes);
    screen_.Write("Press any key to return to system", LineEnd::kNo);
    Present();
    // A short pause, then throw away what was typed before the report could be read.
    const int64_t pause_end = host_.MonotonicNanos() + kNanosPerSecond / 2;
    while (host_.MonotonicNanos() < pause_end) {
      host_.WaitUntil(pause_end, host::WakeOnSecond::kNo, *input_);
    }
    // Everything typed so far goes, also what the host hands over only in parts (a long burst);
    // then the first key that reaches the buffer ends the wait, as a poll of it would.
    do {
      key_down_seen_ = false;
      keys_.clear();
      PumpSources();
    } while (key_down_seen_);
    while (keys_.empty()) {
      host_.WaitUntil(host::kNever, host::WakeOnSecond::kNo, *input_);
    }
    screen_.Write("", LineEnd::kYes);
  }
  Present();
  throw ProgramEnd{255, line};
}

}  // namespace runtime
