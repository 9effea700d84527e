#include "app/program.h"

#include <limits>

#include "runtime/text_ops.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

runtime::ProgramEnd Program::Run() {
  unchecked_.SetKeyHook(&traps_);
  for (;;) {
    try {
      ++lives_;
      StartUp();
    } catch (const RestartTag&) {
      s_ = ProgramState{};
      traps_.Reset();
      entered_.clear();
    } catch (const runtime::ProgramEnd& end) {
      unchecked_.SetKeyHook(nullptr);
      return end;
    }
  }
}

void Program::EventCheck() {
  if (!traps_.event_pending()) return;
  if (unchecked_.Paused()) unchecked_.HoldWhilePaused();
  const std::optional<TrapId> due = traps_.Collect();
  if (!due) return;
  // No routine is ever returned to, so no deadline taken before this point is compared again.
  unchecked_.FoldClockReadingIntoADay();
  entered_.push_back(*due);
  // Does not come back: the handler ends by a control transfer, whose catch site puts the trap
  // states back.
  RunHandler(traps_.HandlerOf(*due));
}

// Runs the routine; none of them returns.
void Program::RunHandler(Handler handler) {
  switch (handler) {
    case Handler::kShowBigProblem:
      return ShowBigProblem();
    case Handler::kShowLowTables:
      return ShowLowTables();
    case Handler::kShowHighTables:
      return ShowHighTables();
    case Handler::kQuitProgram:
      return QuitProgram();
    case Handler::kShowCredits:
      return ShowCredits();
    case Handler::kNone:
      break;
  }
  // No trap is queued without a handler, and the one subroutine is the big-number display.
  Unreachable();
}

void Program::RunSubroutine(Handler routine) {
  RunHandler(routine);
  Unreachable();
}

void Program::ReturnToIdleLoop() {
  throw ReturnToIdleLoopTag{};
}

void Program::RestartProgram() {
  throw RestartTag{};
}

// The one wait of this kind is the big-number pause on the menu, whose clock keeps time
// through it.
void Program::SleepSeconds(int32_t seconds) {
  const int64_t count =
      seconds >= 1 && seconds < 131072 ? SecondsToTicks(seconds) : runtime::kNever;
  unchecked_.WaitForKeyDownOrTicks(count, [this] { KeepClockDuringPause(); });
}

void Program::StartUp() {
  EventCheck();
  unchecked_.FoldClockReadingIntoADay();  // a new life holds no deadline yet
  s_.MenuRow = 22;
  s_.BlankLine = runtime::Spaces(80);
  s_.TitleText = "Vek Calvorintex";
  s_.TitleColumn = CenterColumn(s_.TitleText);
  s_.CellTemplate = "###";
  st_.SeedRandom([this] { return st_.SecondsSinceMidnight(); });
  s_.BoxWidth = 10;
  s_.RowColors = {0, 7, 10, 13, 15};
  s_.ColumnStops = {0, 1, 17, 33, 48, 64};
  s_.BoxTopLeft = "\xD5";
  s_.BoxRule = runtime::RepeatChar(RoundToInt(s_.BoxWidth), 205);
  s_.BoxTopRight = "\xB8";
  s_.BoxBottomLeft = "\xD4";
  s_.BoxBottomRight = "\xBE";
  s_.BoxSide = "\xB3";
  s_.MonthNames = {"",     "January", "February",  "March",   "April",    "May",     "June",
                   "July", "August",  "September", "October", "November", "December"};
  EventCheck();
  BuildDateLine();
  clock_width_ = 0;
  DrawMainMenu();
  s_.IdleDeadline = Store(static_cast<double>(st_.SecondsSinceMidnight()) + 30);
  st_.ArmTimerTrap(45, Handler::kShowBigProblem);
  for (const auto& [key, handler] : kKeyTraps) {
    st_.KeyTrapOn(key);
    st_.SetKeyHandler(key, handler);
  }
  EventCheck();
  IdleLoop();
}

Single Program::CenterColumn(const std::string& text) {
  return Store(40.0 - runtime::TextLength(text) / 2.0);
}

void Program::IdleLoop() {
  for (;;) {
    try {
      IdleLoopFromTop();
    } catch (const ReturnToIdleLoopTag&) {
      // Every handler between here and the throw was abandoned: its trap goes back On (the timer's
      // unless a handler turned it Off), and a pending occurrence is queued.
      for (auto it = entered_.rbegin(); it != entered_.rend(); ++it) traps_.Resume(*it);
      entered_.clear();
    }
  }
}

void Program::IdleLoopFromTop() {
  EventCheck();
  st_.SetColor(15, 0);
  for (;;) {
    EventCheck();
    s_.LastKey = st_.PollKey();
    st_.MoveCursor(3, 55);
    st_.PrintText([this] { return ClockText(); }, LineEnd::kYes);
    EventCheck();
    KeepDateLine();
    EventCheck();
    if (st_.SecondsSinceMidnight() > s_.IdleDeadline && s_.DemoMax == 0) break;
    const Single wake_at =
        s_.DemoMax == 0 ? s_.IdleDeadline : std::numeric_limits<Single>::infinity();
    unchecked_.IdleUntilChange(wake_at, runtime::WakeOnSecond::kYes);
  }
  st_.TimerTrapOn();
  EventCheck();
  RunSubroutine(Handler::kShowBigProblem);
}

// The clock text, padded with spaces over whatever a longer text before it left standing.
std::string Program::ClockText() {
  std::string text = unchecked_.TimeText();
  clock_shown_ = text;
  const int width = runtime::TextLength(text);
  if (width < clock_width_) text += runtime::Spaces(clock_width_ - width);
  clock_width_ = std::max(clock_width_, width);
  return text;
}

// The date line from three readings of the date text, one for each piece. Makes no statement
// boundary: StartUp calls it while every trap is Off, the idle loop and the pause when the day
// has changed.
void Program::BuildDateLine() {
  date_text_ = unchecked_.DateText();
  s_.MonthNumber = Store(runtime::LeadingNumber(date_text_));
  s_.YearText = runtime::RightPart(unchecked_.DateText(), 4);
  s_.DayText = runtime::MidPart(unchecked_.DateText(), 4, 2);
  s_.DateLine = s_.MonthNames[static_cast<size_t>(RoundToInt(s_.MonthNumber))] + " " + s_.DayText +
                ", " + s_.YearText;
}

// Once the calendar has moved on past the date the line was built from (midnight passed), the
// line is built again and written over the old one on the menu, in its colour and padded over
// what a longer old line leaves; the cursor and the colour in force are put back. Read after
// the clock text, so the new date never stands beside the old day's clock.
void Program::KeepDateLine() {
  if (unchecked_.DateText() == date_text_) return;
  const int old_width = runtime::TextLength(s_.DateLine);
  BuildDateLine();
  std::string text = s_.DateLine;
  if (runtime::TextLength(text) < old_width)
    text += runtime::Spaces(old_width - runtime::TextLength(text));
  unchecked_.WriteAside(3, 3, 10, text);
}

// While the big-number pause lasts, the clock is rewritten whenever its text changes (each
// wall-clock second), in its place and colour, and the cursor and colour in force are put back.
// No statement boundary: no handler runs during the pause.
void Program::KeepClockDuringPause() {
  if (unchecked_.TimeText() == clock_shown_) return;
  unchecked_.WriteAside(3, 55, 15, ClockText());
  KeepDateLine();
}

void Program::QuitProgram() {
  EventCheck();
  st_.ClearScreen();
  st_.EndProgram();
}

}  // namespace app
