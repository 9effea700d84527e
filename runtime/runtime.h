// The services the program calls: the text screen and keyboard, the clock, calendar and random
// numbers, numeric templates, the ending of the program and the fatal failure report. Owns the
// TextScreen and the key buffer; borrows the host. The program's keyboard hook and tick counter
// (its event traps) plug in through KeyHook, the one interface that calls back up.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "runtime/clock.h"
#include "runtime/number_format.h"
#include "runtime/random_generator.h"
#include "runtime/text_screen.h"

// The seam, named but not seen: only runtime.cpp includes host/host.h, so the program, which sees
// this header, cannot reach the host.
namespace host {
class Host;
enum class Delivery;
}  // namespace host

namespace runtime {

using Single = float;

// Whether an idle wait also ends when the next wall-clock second begins (the clock text changes).
enum class WakeOnSecond { kNo, kYes };

// How the run ended. Thrown by EndProgram and by a fatal failure; the program's run returns it to
// main, which restores the terminal and exits with `status`.
struct ProgramEnd {
  int status = 0;
  std::string report;  // the fatal report's message line, empty for a normal end
};

// What the keyboard hook did with a key-down.
enum class KeyFate {
  kPassed,        // an ordinary key: on to the key buffer
  kTakenOn,       // taken by a trap that is On: an occurrence that ends a SleepSeconds wait
  kTakenStopped,  // taken by a trap that is Stopped: remembered only
};

// The program's view of the key and tick sources. Runs only inside runtime calls.
class KeyHook {
 public:
  // Sees every key-down before the key buffer.
  virtual KeyFate OnKeyDown(const pc::KeyDown& key) = 0;
  // Told the tick count whenever the sources are pumped; returns true when a trap that is On
  // (not Stopped) had an occurrence.
  virtual bool OnTicks(int64_t tick) = 0;
  // The next tick at which OnTicks can have something to do, or kNever.
  virtual int64_t NextTick() const = 0;
  // The pause key went down: the next statement boundary must look (see Runtime::paused).
  virtual void RequestBoundary() = 0;

 protected:
  ~KeyHook() = default;
};

// Nearest whole number, a tie going to the even one (32.5 gives 32).
int RoundToInt(double x);

// Identifies the failing place in a fatal report.
enum class Service : uint16_t {
  kSetColor = 1,
  kMoveCursor,
  kFormatUsing,
  kFormatTime,
  kKeyTrap,
  kTimerTrap,
};

class Runtime {
 public:
  static constexpr size_t kKeyBufferSize = 15;

  // `random` stands in for the program's own generator when given (tests script their draws);
  // it must outlive the runtime.
  explicit Runtime(host::Host& host, RandomSource* random = nullptr);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Text screen and keyboard.
  void SetColor(int fg, int bg);
  void ClearScreen();
  void MoveCursor(int row, int column);
  void PrintText(std::string_view text, LineEnd end);
  void TabTo(int column);
  int CursorRow() const { return screen_.CursorRow(); }
  // For writing outside the program's statements (the clock kept through a pause): the cursor
  // and colour in force, and putting them back.
  TextScreen::Pen pen() const { return screen_.pen(); }
  void RestorePen(const TextScreen::Pen& pen) { screen_.SetPen(pen); }
  // 0, 1 or 2 characters: a key's character, or 0 and its scan code. Presents the screen first.
  std::string PollKey();
  [[noreturn]] void EndProgram();

  // Numbers.
  void FormatUsing(std::string_view numeric_template, Single value, LineEnd end);
  // The same for an amount held exactly beside its Single (see ExactAmount).
  void FormatUsing(std::string_view numeric_template, ExactAmount value, LineEnd end);

  // Clock, calendar, random numbers. The clock reading is counted on the monotonic clock from the
  // wall-clock reading taken at start, so no wait is stretched or cut by midnight or a clock
  // change; the clock text and the date follow the wall clock.
  Single SecondsSinceMidnight();
  // Between two calls of this the clock reading grows without wrapping, so a deadline taken
  // before midnight still passes after it. A Single holds the reading to 1/128 s only below
  // 131072, so once midnight has passed since the reading was last brought into one day (it is
  // 86400 or more) this takes whole days off it. Call it only where no deadline taken from an
  // earlier reading is still to be compared.
  void FoldClockReadingIntoADay();
  std::string DateText();
  double NowSerial();
  std::string FormatTime(double serial, std::string_view clock_template);
  void SeedRandom(double seed) { random_->Seed(seed); }
  Single NextRandom() { return random_->Next(); }

  // Sources and waiting.
  void SetKeyHook(KeyHook* hook) { hook_ = hook; }
  bool KeyboardHasF11();
  // The pause key holds the program at its next statement boundary: from its key-down until
  // another key-down other than Shift, Ctrl, Alt, Meta, Insert or a lock key, or the pause key or
  // Ctrl+Break again (the key that ends the hold is taken out of the stream too). The program's
  // boundary check calls HoldWhilePaused when this is set; the hold presents the screen and
  // sleeps, the sources still running (ticks go on being counted).
  bool paused() const { return paused_; }
  void HoldWhilePaused();
  // Runs the tick and key sources; returns the tick count.
  int64_t PumpSources();
  // Ticks of the system clock since the runtime started, as last pumped.
  int64_t ticks() const { return ticks_; }
  // For a polling loop whose every pass polls the keyboard: returns at once if the pass could
  // have changed anything (a cell changed, a key went down, a trap that is On had an occurrence,
  // or keys still wait in the buffer for the next poll); otherwise presents the screen and sleeps
  // until input, a signal, the next tick the hook waits for, the next wall-clock second (when
  // asked) or the moment the clock reading exceeds `deadline`.
  void IdleUntilChange(Single deadline, WakeOnSecond wake);
  // Waits until `tick_count` ticks have passed, a key-down, or an occurrence of a trap that is
  // On. Key-downs that arrived before the call do not end it. kNever waits without limit.
  // `each_pass`, when given, runs at the start of the wait and whenever it wakes, waking at
  // least at each wall-clock second; it must not wait, poll or run program statements.
  void WaitForKeyDownOrTicks(int64_t tick_count, const std::function<void()>& each_pass = {});

  // The fatal failure report of an illegal function call ("Illegal function call in module
  // BRUNOMEL at address SSSS:DDDD", `where` and `detail` in hex): writes it, waits for a key when
  // the console is interactive, and throws ProgramEnd with status 255.
  [[noreturn]] void IllegalFunctionCall(Service where, uint16_t detail = 0);

  const TextScreen& screen() const { return screen_; }
  size_t keys_waiting() const { return keys_.size(); }

 private:
  // The host's key sink: hands each key-down to OnKeyDown.
  class KeyInput;
  host::Delivery OnKeyDown(const pc::KeyDown& key);
  [[noreturn]] void Fatal(std::string_view message, Service where, uint16_t detail);
  void Present();
  int64_t DeadlineNanos(Single deadline) const;
  pc::WallTime Now();

  host::Host& host_;
  std::unique_ptr<KeyInput> input_;
  KeyHook* hook_ = nullptr;
  TextScreen screen_;
  uint64_t presented_version_ = ~0ULL;
  std::deque<std::string> keys_;
  RandomGenerator generator_;
  RandomSource* random_;
  pc::ClockSettings clock_settings_;
  int64_t origin_ns_ = 0;
  int64_t origin_hundredths_ = 0;
  int64_t ticks_ = 0;
  // What happened since the previous IdleUntilChange, and during a wait.
  uint64_t idle_version_ = 0;
  bool key_down_seen_ = false;
  bool trap_occurred_ = false;
  bool paused_ = false;
};

}  // namespace runtime
