#include <string>

#include "app/program.h"
#include "app/screen_places.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowCredits() {
  EventCheck();
  statements_.TimerTrapOff();
  statements_.SetColor(kCreditsColor, pc::color::kBlack);
  statements_.ClearScreen();
  statements_.MoveCursor(kTitleRow, RoundToInt(state_.TitleColumn));
  statements_.PrintText(state_.TitleText, LineEnd::kYes);
  statements_.MoveCursor(kDateRow, kDateColumn);
  statements_.SetColor(kCreditsDateColor, pc::color::kBlack);
  statements_.PrintText(state_.DateLine, LineEnd::kYes);
  statements_.SetColor(kCreditsColor, pc::color::kBlack);
  statements_.MoveCursor(kCreditsFirstRow, kCreditsFirstColumn);
  statements_.PrintText(std::string("Program: Brunomel.Exe         Created By ") + kAuthorName,
                        LineEnd::kYes);
  statements_.SetColor(kCreditsDateColor, pc::color::kBlack);
  statements_.MoveCursor(kCreditsSecondRow, kCreditsSecondColumn);
  statements_.PrintText(std::string("September  2, 2002      E-mail: ") + kAuthorEmail,
                        LineEnd::kYes);
  state_.CreditsDeadline =
      Store(static_cast<double>(statements_.SecondsSinceMidnight()) + kCreditsSeconds);
  for (;;) {
    EventCheck();
    state_.LastKey = statements_.PollKey();
    EventCheck();
    if (statements_.SecondsSinceMidnight() > state_.CreditsDeadline) break;
    unchecked_.IdleUntilChange(state_.CreditsDeadline, runtime::WakeOnSecond::kNo);
  }
  EventCheck();
  RestartProgram();
}

}  // namespace app
