/*
 * Draws the credits from the title and date line that StartUp left in state_, holds them for about
 * ten seconds, then throws RestartTag so that Run begins a new life with fresh state.
 */
#include <string>

#include "app/program.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowCredits() {
  EventCheck();
  // Off before drawing, or the timer trap could enter ShowBigProblem at a later boundary.
  statements_.TimerTrapOff();
  statements_.SetColor(10, 0);
  statements_.ClearScreen();
  statements_.MoveCursor(2, RoundToInt(state_.TitleColumn));
  statements_.PrintText(state_.TitleText, LineEnd::kYes);
  statements_.MoveCursor(3, 3);
  statements_.SetColor(15, 0);
  statements_.PrintText(state_.DateLine, LineEnd::kYes);
  statements_.SetColor(10, 0);
  statements_.MoveCursor(7, 8);
  statements_.PrintText(std::string("Program: Brunomel.Exe         Created By ") + kAuthorName,
                        LineEnd::kYes);
  statements_.SetColor(15, 0);
  statements_.MoveCursor(10, 5);
  statements_.PrintText(std::string("September  2, 2002      E-mail: ") + kAuthorEmail,
                        LineEnd::kYes);
  state_.CreditsDeadline = Store(static_cast<double>(statements_.SecondsSinceMidnight()) + 10);
  for (;;) {
    EventCheck();
    state_.LastKey = statements_.PollKey();
    EventCheck();
    // Only the clock ends the wait: LastKey is polled but not tested.
    if (statements_.SecondsSinceMidnight() > state_.CreditsDeadline) break;
    unchecked_.IdleUntilChange(state_.CreditsDeadline, runtime::WakeOnSecond::kNo);
  }
  EventCheck();
  RestartProgram();
}

}  // namespace app
