#include <string>

#include "app/program.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowCredits() {
  EventCheck();
  st_.TimerTrapOff();
  st_.SetColor(10, 0);
  st_.ClearScreen();
  st_.MoveCursor(2, RoundToInt(s_.TitleColumn));
  st_.PrintText(s_.TitleText, LineEnd::kYes);
  st_.MoveCursor(3, 3);
  st_.SetColor(15, 0);
  st_.PrintText(s_.DateLine, LineEnd::kYes);
  st_.SetColor(10, 0);
  st_.MoveCursor(7, 8);
  st_.PrintText(std::string("Program: Brunomel.Exe         Created By ") + kAuthorName,
                LineEnd::kYes);
  st_.SetColor(15, 0);
  st_.MoveCursor(10, 5);
  st_.PrintText(std::string("September  2, 2002      E-mail: ") + kAuthorEmail, LineEnd::kYes);
  s_.CreditsDeadline = Store(static_cast<double>(st_.SecondsSinceMidnight()) + 10);
  for (;;) {
    EventCheck();
    s_.LastKey = st_.PollKey();
    EventCheck();
    if (st_.SecondsSinceMidnight() > s_.CreditsDeadline) break;
    unchecked_.IdleUntilChange(s_.CreditsDeadline, runtime::WakeOnSecond::kNo);
  }
  EventCheck();
  RestartProgram();
}

}  // namespace app
