// How the program's routines reach the runtime, and where their statement boundaries fall.
//
// A statement boundary is a point between two statements of the program's routines where a due
// trap's handler may be entered: there, EventCheck collects what the key and tick sources marked,
// queues it and, when a trap is due, enters its handler by calling it, so nesting is the call
// stack. No handler returns to where it was entered: each ends by a control transfer that throws
// one of the tags below. IdleLoop catches ReturnToIdleLoopTag at its top and puts back On the trap
// of every handler entered since (Program::entered_ holds them, innermost last: EventCheck pushes
// each one it enters, and the catch site clears the list); Program::Run catches RestartTag,
// resets every trap and state (the list too) and starts the next life; runtime::ProgramEnd (from
// EndProgram or a fatal failure) ends the run.
//
// Boundaries fall in two ways only:
// - Statements: every call of it is a statement and makes its EventCheck first. A statement's
//   arguments are evaluated before that EventCheck, so an argument read from the clock (which
//   runs the key and tick sources) is passed as a function that the statement calls after its
//   boundary, as PrintText and SeedRandom allow; an argument that runs no source (CursorRow)
//   can be passed as a value, as no event can arise between its boundary and the statement's.
// - An `EventCheck();` written in the routine, at its entry, at the head and the test of each
//   loop, at the target of each go-back and before a statement that makes no service call.
// A pure assignment between two statements needs no boundary of its own: servicing an event just
// before it or just after it cannot be told apart, because no handler returns.
//
// Unchecked holds what the program does outside its statements, none of which makes a boundary,
// so none can enter a handler: the waits between two polls (a due trap is serviced at the
// boundary after them), bringing the clock reading into one day, and the clock and date kept on
// the menu, also during the big-number pause, where no handler may run.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/traps.h"
#include "runtime/runtime.h"

namespace app {

struct ReturnToIdleLoopTag {};
struct RestartTag {};

// Marks a point that control cannot reach, where the compiler needs to be told so.
[[noreturn]] inline void Unreachable() {
  __builtin_unreachable();
}

// The statement boundary itself; Program makes it.
class EventChecker {
 public:
  virtual void EventCheck() = 0;

 protected:
  ~EventChecker() = default;
};

class Statements {
 public:
  Statements(runtime::Runtime& rt, Traps& traps, EventChecker& checker)
      : rt_(rt), traps_(traps), checker_(checker) {}

  // Text screen and keyboard.
  void SetColor(int fg, int bg) {
    EventCheck();
    rt_.SetColor(fg, bg);
  }
  void ClearScreen() {
    EventCheck();
    rt_.ClearScreen();
  }
  void MoveCursor(int row, int column) {
    EventCheck();
    rt_.MoveCursor(row, column);
  }
  void PrintText(std::string_view text, runtime::LineEnd end) {
    EventCheck();
    rt_.PrintText(text, end);
  }
  // Prints what `text` gives, called after the boundary.
  template <std::invocable TextSource>
  void PrintText(TextSource&& text, runtime::LineEnd end) {
    EventCheck();
    rt_.PrintText(std::invoke(std::forward<TextSource>(text)), end);
  }
  void TabTo(int column) {
    EventCheck();
    rt_.TabTo(column);
  }
  int CursorRow() {
    EventCheck();
    return rt_.CursorRow();
  }
  std::string PollKey() {
    EventCheck();
    return rt_.PollKey();
  }
  [[noreturn]] void EndProgram() {
    EventCheck();
    rt_.EndProgram();
  }

  // Numbers, clock and random numbers.
  void FormatUsing(std::string_view numeric_template, runtime::Single value, runtime::LineEnd end) {
    EventCheck();
    rt_.FormatUsing(numeric_template, value, end);
  }
  void FormatUsing(std::string_view numeric_template, runtime::ExactAmount value,
                   runtime::LineEnd end) {
    EventCheck();
    rt_.FormatUsing(numeric_template, value, end);
  }
  runtime::Single SecondsSinceMidnight() {
    EventCheck();
    return rt_.SecondsSinceMidnight();
  }
  // Seeds with what `seed` gives, called after the boundary.
  template <std::invocable SeedSource>
  void SeedRandom(SeedSource&& seed) {
    EventCheck();
    rt_.SeedRandom(std::invoke(std::forward<SeedSource>(seed)));
  }
  runtime::Single NextRandom() {
    EventCheck();
    return rt_.NextRandom();
  }

  // Trap controls.
  void ArmTimerTrap(int32_t seconds, Handler handler) {
    EventCheck();
    traps_.ArmTimerTrap(seconds, handler);
  }
  void TimerTrapOn() {
    EventCheck();
    traps_.TimerTrapOn();
  }
  void TimerTrapOff() {
    EventCheck();
    traps_.TimerTrapOff();
  }
  void KeyTrapOn(int key) {
    EventCheck();
    traps_.KeyTrapOn(key);
  }
  void SetKeyHandler(int key, Handler handler) {
    EventCheck();
    traps_.SetKeyHandler(key, handler);
  }

 private:
  // The statement's EventCheck: one test of EventPending when nothing has happened.
  void EventCheck() {
    if (traps_.event_pending()) checker_.EventCheck();
  }

  runtime::Runtime& rt_;
  Traps& traps_;
  EventChecker& checker_;
};

class Unchecked {
 public:
  explicit Unchecked(runtime::Runtime& rt) : rt_(rt) {}

  // The waits (see Runtime).
  void IdleUntilChange(runtime::Single deadline, runtime::WakeOnSecond wake) {
    rt_.IdleUntilChange(deadline, wake);
  }
  void WaitForKeyDownOrTicks(int64_t tick_count, const std::function<void()>& each_pass) {
    rt_.WaitForKeyDownOrTicks(tick_count, each_pass);
  }
  void FoldClockReadingIntoADay() { rt_.FoldClockReadingIntoADay(); }
  // The pause key holds the program at a boundary until a key lets it go on.
  bool Paused() const { return rt_.paused(); }
  void HoldWhilePaused() { rt_.HoldWhilePaused(); }

  // The clock and the date as the menu shows them.
  std::string TimeText() { return rt_.FormatTime(rt_.NowSerial(), "ttttt"); }
  std::string DateText() { return rt_.DateText(); }
  // Writes `text` at (row, column) in `fg` on black and ends the line, then puts back the cursor
  // and the colour in force.
  void WriteAside(int row, int column, int fg, std::string_view text) {
    const runtime::TextScreen::Pen pen = rt_.pen();
    rt_.SetColor(fg, 0);
    rt_.MoveCursor(row, column);
    rt_.PrintText(text, runtime::LineEnd::kYes);
    rt_.RestorePen(pen);
  }

  void SetKeyHook(runtime::KeyHook* hook) { rt_.SetKeyHook(hook); }

 private:
  runtime::Runtime& rt_;
};

}  // namespace app
