#include "app/program.h"

#include "app/screen_places.h"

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
      state_ = ProgramState{};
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
  state_.MenuRow = 22;
  state_.BlankLine = runtime::Spaces(80);
  state_.TitleText = "Vek Calvorintex";
  state_.TitleColumn = CenterColumn(state_.TitleText);
  state_.CellTemplate = "###";
  statements_.SeedRandom([this] { return statements_.SecondsSinceMidnight(); });
  state_.BoxWidth = 10;
  state_.RowColors = {0, pc::color::kLightGrey, pc::color::kLightGreen, pc::color::kLightMagenta,
                      pc::color::kWhite};
  state_.ColumnStops = {0, 1, 17, 33, 48, 64};
  state_.BoxTopLeft = "\xD5";
  state_.BoxRule = runtime::RepeatChar(RoundToInt(state_.BoxWidth), 205);
  state_.BoxTopRight = "\xB8";
  state_.BoxBottomLeft = "\xD4";
  state_.BoxBottomRight = "\xBE";
  state_.BoxSide = "\xB3";
  state_.MonthNames = {"",     "January", "February",  "March",   "April",    "May",     "June",
                       "July", "August",  "September", "October", "November", "December"};
  EventCheck();
  BuildDateLine();
  clock_width_ = 0;
  DrawMainMenu();
  state_.IdleDeadline =
      Store(static_cast<double>(statements_.SecondsSinceMidnight()) + kMenuIdleSeconds);
  statements_.ArmTimerTrap(kProblemTimerSeconds, Handler::kShowBigProblem);
  for (const auto& [key, handler] : kKeyTraps) {
    statements_.KeyTrapOn(key);
    statements_.SetKeyHandler(key, handler);
  }
  EventCheck();
  IdleLoop();
}

Single Program::CenterColumn(const std::string& text) {
  return Store(40.0 - runtime::TextLength(text) / 2.0);
}

void Program::QuitProgram() {
  EventCheck();
  statements_.ClearScreen();
  statements_.EndProgram();
}

}  // namespace app
