#include "app/program.h"
#include "runtime/text_ops.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::DrawMainMenu() {
  EventCheck();
  st_.SetColor(10, 0);
  st_.ClearScreen();
  st_.MoveCursor(2, RoundToInt(s_.TitleColumn));
  st_.PrintText(s_.TitleText, LineEnd::kYes);
  st_.MoveCursor(3, 3);
  st_.PrintText(s_.DateLine, LineEnd::kYes);

  // Rows 19 to 21 blanked.
  st_.MoveCursor(RoundToInt(s_.MenuRow - 3), 1);
  for (int pass = 0; EventCheck(), pass < 3; ++pass) {
    st_.MoveCursor(st_.CursorRow(), 1);
    st_.PrintText(s_.BlankLine, LineEnd::kYes);
  }

  // The name box, columns 3 to 19 of rows 21 to 23, reached by line ends alone.
  const int name_rule = RoundToInt(s_.BoxWidth + 5);
  st_.MoveCursor(RoundToInt(s_.MenuRow - 1), 1);
  st_.TabTo(3);
  st_.PrintText(s_.BoxTopLeft + runtime::RepeatChar(name_rule, 205) + s_.BoxTopRight,
                LineEnd::kYes);
  st_.TabTo(3);
  st_.PrintText(s_.BoxSide, LineEnd::kNo);
  st_.TabTo(RoundToInt(s_.BoxWidth + 9));
  st_.PrintText(s_.BoxSide, LineEnd::kYes);
  st_.TabTo(3);
  st_.PrintText(s_.BoxBottomLeft + runtime::RepeatChar(name_rule, 205) + s_.BoxBottomRight,
                LineEnd::kYes);
  st_.MoveCursor(RoundToInt(s_.MenuRow), 6);
  st_.SetColor(15, 0);
  st_.PrintText("Calvorintex", LineEnd::kYes);

  const struct {
    int key_column;
    Single box_left;
    const char* key_label;
    const char* label;
  } choices[] = {{22, 25, "F1", "1 to 5"}, {39, 42, "F3", "6 to 10"}, {59, 62, "F5", "Quit"}};
  for (const auto& choice : choices) {
    EventCheck();
    st_.MoveCursor(22, choice.key_column);
    st_.PrintText(choice.key_label, LineEnd::kYes);
    s_.BoxLeft = choice.box_left;
    st_.MoveCursor(21, 1);
    st_.SetColor(10, 0);
    const int left = RoundToInt(s_.BoxLeft);
    st_.MoveCursor(21, left);
    st_.PrintText(s_.BoxTopLeft + s_.BoxRule + s_.BoxTopRight, LineEnd::kYes);
    st_.MoveCursor(22, left);
    st_.PrintText(s_.BoxSide, LineEnd::kNo);
    st_.TabTo(RoundToInt(s_.BoxLeft + s_.BoxWidth + 1));
    st_.PrintText(s_.BoxSide, LineEnd::kYes);
    st_.MoveCursor(23, left);
    st_.PrintText(s_.BoxBottomLeft + s_.BoxRule + s_.BoxBottomRight, LineEnd::kYes);
    st_.MoveCursor(22, RoundToInt(s_.BoxLeft + 3));
    st_.SetColor(15, 0);
    st_.PrintText(choice.label, LineEnd::kYes);
  }
}

}  // namespace app
