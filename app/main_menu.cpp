#include "app/program.h"

#include <algorithm>
#include <limits>

#include "app/screen_places.h"
#include "runtime/text_ops.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

namespace {

// The menu's three choices: where the key label goes, the box's left column, the key a tap on
// the box presses, and the labels.
struct MenuChoice {
  int key_column;
  Single box_left;
  uint8_t scan;
  const char* key_label;
  const char* label;
};
constexpr MenuChoice kChoices[] = {{22, 25, pc::scan::kF1, "F1", "1 to 5"},
                                   {39, 42, pc::scan::kF3, "F3", "6 to 10"},
                                   {59, 62, pc::scan::kF5, "F5", "Quit"}};

}  // namespace

void Program::DrawMainMenu() {
  EventCheck();
  statements_.SetColor(kMenuColor, pc::color::kBlack);
  statements_.ClearScreen();
  statements_.MoveCursor(kTitleRow, RoundToInt(state_.TitleColumn));
  statements_.PrintText(state_.TitleText, LineEnd::kYes);
  statements_.MoveCursor(kDateRow, kDateColumn);
  statements_.PrintText(state_.DateLine, LineEnd::kYes);

  // Rows 19 to 21 blanked.
  statements_.MoveCursor(RoundToInt(state_.MenuRow - 3), 1);
  for (int pass = 0; EventCheck(), pass < 3; ++pass) {
    statements_.MoveCursor(statements_.CursorRow(), 1);
    statements_.PrintText(state_.BlankLine, LineEnd::kYes);
  }

  // The name box, columns 3 to 19 of rows 21 to 23, reached by line ends alone.
  const int name_rule = RoundToInt(state_.BoxWidth + 5);
  statements_.MoveCursor(RoundToInt(state_.MenuRow - 1), 1);
  statements_.TabTo(kNameBoxColumn);
  statements_.PrintText(
      state_.BoxTopLeft + runtime::RepeatChar(name_rule, 205) + state_.BoxTopRight, LineEnd::kYes);
  statements_.TabTo(kNameBoxColumn);
  statements_.PrintText(state_.BoxSide, LineEnd::kNo);
  statements_.TabTo(RoundToInt(state_.BoxWidth + 9));
  statements_.PrintText(state_.BoxSide, LineEnd::kYes);
  statements_.TabTo(kNameBoxColumn);
  statements_.PrintText(
      state_.BoxBottomLeft + runtime::RepeatChar(name_rule, 205) + state_.BoxBottomRight,
      LineEnd::kYes);
  statements_.MoveCursor(RoundToInt(state_.MenuRow), kNameColumn);
  statements_.SetColor(kLabelColor, pc::color::kBlack);
  statements_.PrintText("Calvorintex", LineEnd::kYes);

  for (const MenuChoice& choice : kChoices) {
    EventCheck();
    statements_.MoveCursor(kChoiceRow, choice.key_column);
    statements_.PrintText(choice.key_label, LineEnd::kYes);
    state_.BoxLeft = choice.box_left;
    statements_.MoveCursor(kChoiceTop, 1);
    statements_.SetColor(kMenuColor, pc::color::kBlack);
    const int left = RoundToInt(state_.BoxLeft);
    statements_.MoveCursor(kChoiceTop, left);
    statements_.PrintText(state_.BoxTopLeft + state_.BoxRule + state_.BoxTopRight, LineEnd::kYes);
    statements_.MoveCursor(kChoiceRow, left);
    statements_.PrintText(state_.BoxSide, LineEnd::kNo);
    statements_.TabTo(RoundToInt(state_.BoxLeft + state_.BoxWidth + 1));
    statements_.PrintText(state_.BoxSide, LineEnd::kYes);
    statements_.MoveCursor(kChoiceBottom, left);
    statements_.PrintText(state_.BoxBottomLeft + state_.BoxRule + state_.BoxBottomRight,
                          LineEnd::kYes);
    statements_.MoveCursor(kChoiceRow, RoundToInt(state_.BoxLeft + 3));
    statements_.SetColor(kLabelColor, pc::color::kBlack);
    statements_.PrintText(choice.label, LineEnd::kYes);
  }
}

std::array<MenuBox, 4> Program::MenuBoxes() const {
  // The name box as DrawMainMenu draws it, its rule BoxWidth + 5 long.
  const int name_row = RoundToInt(state_.MenuRow);
  std::array<MenuBox, 4> boxes{};
  boxes[0] = {pc::scan::kF11, name_row - 1,   name_row + 1,
              kNameBoxColumn, kNameBoxColumn, RoundToInt(state_.BoxWidth + 9)};
  // The choice boxes' rule was made once at start-up; their corners stand where it ends.
  const int rule = static_cast<int>(state_.BoxRule.size());
  for (size_t i = 0; i < std::size(kChoices); ++i) {
    const int left = RoundToInt(kChoices[i].box_left);
    boxes[i + 1] = {kChoices[i].scan,       kChoiceTop, kChoiceBottom,
                    kChoices[i].key_column, left,       left + rule + 1};
  }
  return boxes;
}

uint8_t Program::MenuKeyAt(const runtime::TextScreen& screen, int row, int column) const {
  if (!BoxPiecesMade()) return 0;
  // Every corner is on the screen: each life's StartUp sets BoxWidth to 10 before the menu.
  const auto drawn = [&](int r, int c, const std::string& piece) {
    return screen.At(r, c).ch == static_cast<uint8_t>(piece[0]);
  };
  for (const MenuBox& box : MenuBoxes()) {
    if (row < box.top || row > box.bottom || column < box.first || column > box.right) continue;
    if (drawn(box.top, box.left, state_.BoxTopLeft) &&
        drawn(box.top, box.right, state_.BoxTopRight) &&
        drawn(box.bottom, box.left, state_.BoxBottomLeft) &&
        drawn(box.bottom, box.right, state_.BoxBottomRight)) {
      return box.scan;
    }
  }
  return 0;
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
  statements_.SetColor(kClockColor, pc::color::kBlack);
  for (;;) {
    EventCheck();
    state_.LastKey = statements_.PollKey();
    statements_.MoveCursor(kClockRow, kClockColumn);
    statements_.PrintText([this] { return ClockText(); }, LineEnd::kYes);
    EventCheck();
    KeepDateLine();
    EventCheck();
    if (statements_.SecondsSinceMidnight() > state_.IdleDeadline && !ProblemDrawnThisLife()) break;
    const Single wake_at =
        !ProblemDrawnThisLife() ? state_.IdleDeadline : std::numeric_limits<Single>::infinity();
    unchecked_.IdleUntilChange(wake_at, runtime::WakeOnSecond::kYes);
  }
  statements_.TimerTrapOn();
  EventCheck();
  RunSubroutine(Handler::kShowBigProblem);
}

// The clock text, padded with spaces over whatever a longer text before it left standing.
std::string Program::ClockText() {
  // Kept first and copied, so that nothing needs cleaning up around the copy.
  clock_shown_ = unchecked_.TimeText();
  std::string text = clock_shown_;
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
  state_.MonthNumber = Store(runtime::LeadingNumber(date_text_));
  state_.YearText = runtime::RightPart(unchecked_.DateText(), 4);
  state_.DayText = runtime::MidPart(unchecked_.DateText(), 4, 2);
  state_.DateLine = state_.MonthNames[static_cast<size_t>(RoundToInt(state_.MonthNumber))] + " " +
                    state_.DayText + ", " + state_.YearText;
}

// Once the calendar has moved on past the date the line was built from (midnight passed), the
// line is built again and written over the old one on the menu, in its colour and padded over
// what a longer old line leaves; the cursor and the colour in force are put back. Read after
// the clock text, so the new date never stands beside the old day's clock.
void Program::KeepDateLine() {
  if (unchecked_.DateText() == date_text_) return;
  const int old_width = runtime::TextLength(state_.DateLine);
  BuildDateLine();
  std::string text = state_.DateLine;
  if (runtime::TextLength(text) < old_width)
    text += runtime::Spaces(old_width - runtime::TextLength(text));
  unchecked_.WriteAside(kDateRow, kDateColumn, kMenuColor, text);
}

// While the big-number pause lasts, the clock is rewritten whenever its text changes (each
// wall-clock second), in its place and colour, and the cursor and colour in force are put back.
// No statement boundary: no handler runs during the pause.
void Program::KeepClockDuringPause() {
  if (unchecked_.TimeText() == clock_shown_) return;
  unchecked_.WriteAside(kClockRow, kClockColumn, kClockColor, ClockText());
  KeepDateLine();
}

}  // namespace app
