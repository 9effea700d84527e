#include "app/program.h"
#include "runtime/text_ops.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::DrawMainMenu() {
  Boundary();
  Svc().SetColor(10, 0);
  Svc().ClearScreen();
  Svc().MoveCursor(2, RoundToInt(s_.TitleColumn));
  Svc().PrintText(s_.TitleText, LineEnd::kYes);
  Svc().MoveCursor(3, 3);
  Svc().PrintText(s_.DateLine, LineEnd::kYes);

  // Rows 19 to 21 blanked.
  Svc().MoveCursor(RoundToInt(s_.MenuRow - 3), 1);
  for (int pass = 0; Boundary(), pass < 3; ++pass) {
    Svc().MoveCursor(Svc().CursorRow(), 1);
    Svc().PrintText(s_.BlankLine, LineEnd::kYes);
  }

  // The name box, columns 3 to 19 of rows 21 to 23, reached by line ends alone.
  const int name_rule = RoundToInt(s_.BoxWidth + 5);
  Svc().MoveCursor(RoundToInt(s_.MenuRow - 1), 1);
  Svc().TabTo(3);
  Svc().PrintText(s_.BoxTopLeft + runtime::RepeatChar(name_rule, 205) + s_.BoxTopRight,
                  LineEnd::kYes);
  Svc().TabTo(3);
  Svc().PrintText(s_.BoxSide, LineEnd::kNo);
  Svc().TabTo(RoundToInt(s_.BoxWidth + 9));
  Svc().PrintText(s_.BoxSide, LineEnd::kYes);
  Svc().TabTo(3);
  Svc().PrintText(s_.BoxBottomLeft + runtime::RepeatChar(name_rule, 205) + s_.BoxBottomRight,
                  LineEnd::kYes);
  Svc().MoveCursor(RoundToInt(s_.MenuRow), 6);
  Svc().SetColor(15, 0);
  Svc().PrintText("Calvorintex", LineEnd::kYes);

  const struct {
    int key_column;
    Single box_left;
    const char* key_label;
    const char* label;
  } choices[] = {{22, 25, "F1", "1 to 5"}, {39, 42, "F3", "6 to 10"}, {59, 62, "F5", "Quit"}};
  for (const auto& choice : choices) {
    Boundary();
    Svc().MoveCursor(22, choice.key_column);
    Svc().PrintText(choice.key_label, LineEnd::kYes);
    s_.BoxLeft = choice.box_left;
    Svc().MoveCursor(21, 1);
    Svc().SetColor(10, 0);
    const int left = RoundToInt(s_.BoxLeft);
    Svc().MoveCursor(21, left);
    Svc().PrintText(s_.BoxTopLeft + s_.BoxRule + s_.BoxTopRight, LineEnd::kYes);
    Svc().MoveCursor(22, left);
    Svc().PrintText(s_.BoxSide, LineEnd::kNo);
    Svc().TabTo(RoundToInt(s_.BoxLeft + s_.BoxWidth + 1));
    Svc().PrintText(s_.BoxSide, LineEnd::kYes);
    Svc().MoveCursor(23, left);
    Svc().PrintText(s_.BoxBottomLeft + s_.BoxRule + s_.BoxBottomRight, LineEnd::kYes);
    Svc().MoveCursor(22, RoundToInt(s_.BoxLeft + 3));
    Svc().SetColor(15, 0);
    Svc().PrintText(choice.label, LineEnd::kYes);
  }
}

}  // namespace app
