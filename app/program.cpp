#include "app/program.h"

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

void Program::QuitProgram() {
  EventCheck();
  st_.ClearScreen();
  st_.EndProgram();
}

}  // namespace app
