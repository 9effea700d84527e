#include <string>

#include "app/program.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowCredits() {
  Boundary();
  Trap().TimerTrapOff();
  Svc().SetColor(10, 0);
  Svc().ClearScreen();
  Svc().MoveCursor(2, RoundToInt(s_.TitleColumn));
  Svc().PrintText(s_.TitleText, LineEnd::kYes);
  Svc().MoveCursor(3, 3);
  Svc().SetColor(15, 0);
  Svc().PrintText(s_.DateLine, LineEnd::kYes);
  Svc().SetColor(10, 0);
  Svc().MoveCursor(7, 8);
  Svc().PrintText(std::string("Program: Brunomel.Exe         Created By ") + kAuthorName,
                  LineEnd::kYes);
  Svc().SetColor(15, 0);
  Svc().MoveCursor(10, 5);
  Svc().PrintText(std::string("September  2, 2002      E-mail: ") + kAuthorEmail, LineEnd::kYes);
  s_.CreditsDeadline = Store(static_cast<double>(Svc().SecondsSinceMidnight()) + 10);
  for (;;) {
    Boundary();
    s_.LastKey = Svc().PollKey();
    Boundary();
    if (Svc().SecondsSinceMidnight() > s_.CreditsDeadline) break;
    rt_.IdleUntilChange(s_.CreditsDeadline, runtime::WakeOnSecond::kNo);
  }
  Boundary();
  RestartProgram();
}

}  // namespace app
