#include "app/program.h"
#include "app/screen_places.h"
#include "runtime/floor.h"
#include "runtime/number_format.h"
#include "runtime/text_ops.h"

namespace app {
namespace {

// A money amount as the display shows it: rounded half up to whole cents. A Single below 901
// times 100 is exact in a double, so the rounding is exact too.
int64_t WholeCents(Single amount) {
  return static_cast<int64_t>(runtime::Floor(static_cast<double>(amount) * 100 + 0.5));
}

// The Single nearest to the amount rounded to whole cents; it shows those cents exactly.
Single InCents(Single amount) {
  return Store(static_cast<double>(WholeCents(amount)) / 100);
}

}  // namespace

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowBigProblem() {
  EventCheck();
  DrawBigProblemOperands();
  statements_.MoveCursor(kProblemTop, 1);
  for (state_.ClearCounter = 1; EventCheck(), state_.ClearCounter <= kProblemCount;
       state_.ClearCounter = Store(state_.ClearCounter + 1.0)) {
    statements_.MoveCursor(statements_.CursorRow(), 1);
    statements_.PrintText(state_.BlankLine, LineEnd::kYes);
  }
  state_.DemoColumn = kOperandColumn;
  statements_.MoveCursor(kOperandRow, RoundToInt(state_.DemoColumn));
  statements_.FormatUsing("   " + state_.DemoTemplate, state_.DemoA, LineEnd::kYes);
  statements_.MoveCursor(kMultiplierRow, kOperandColumn);
  statements_.FormatUsing(" x " + state_.DemoTemplate, state_.DemoB, LineEnd::kYes);
  statements_.MoveCursor(kRuleRow, RoundToInt(state_.DemoColumn - 1));
  const int rule = runtime::TextLength(runtime::NumberText(state_.DemoProduct)) + 8;
  statements_.PrintText(runtime::RepeatChar(rule, "-"), LineEnd::kYes);
  EventCheck();
  SleepSeconds(kProductPauseSeconds);
  state_.LastKey = statements_.PollKey();
  statements_.MoveCursor(kProductRow, kOperandColumn - 1);
  statements_.FormatUsing("    " + state_.DemoTemplate, state_.DemoProductShown, LineEnd::kYes);
  EventCheck();
  ReturnToIdleLoop();
}

// The kind and both operands are drawn again while the second is larger; money operands are
// then drawn again as amounts with cents until the second is not larger. A money operand is
// kept as the whole cents it shows, so the product shown is the product of what is shown.
void Program::DrawBigProblemOperands() {
  do {
    EventCheck();
    state_.DemoMax = 900;
    state_.IntTemplate = "#,######";
    state_.MoneyTemplate = "$##,######.##";
    state_.DemoKind = Store(runtime::Floor(static_cast<double>(statements_.NextRandom()) * 2 + 1));
    state_.DemoA =
        Store(runtime::Floor(static_cast<double>(statements_.NextRandom()) * state_.DemoMax + 1));
    state_.DemoB =
        Store(runtime::Floor(static_cast<double>(statements_.NextRandom()) * state_.DemoMax + 1));
    EventCheck();
  } while (state_.DemoB > state_.DemoA);
  state_.DemoTemplate = state_.IntTemplate;
  state_.DemoProduct = Store(static_cast<double>(state_.DemoA) * state_.DemoB);
  state_.DemoProductShown = {static_cast<int64_t>(state_.DemoProduct), 0};
  EventCheck();
  if (state_.DemoKind != 2) return;
  do {
    EventCheck();
    state_.DemoA =
        InCents(Store(static_cast<double>(statements_.NextRandom()) * state_.DemoMax + 1));
    state_.DemoB =
        InCents(Store(static_cast<double>(statements_.NextRandom()) * state_.DemoMax + 1));
    EventCheck();
  } while (state_.DemoB > state_.DemoA);
  state_.DemoTemplate = state_.MoneyTemplate;
  // Cents times cents is in ten-thousandths; half up to whole cents.
  const int64_t cents = (WholeCents(state_.DemoA) * WholeCents(state_.DemoB) + 50) / 100;
  state_.DemoProductShown = {cents, 2};
  state_.DemoProduct = Store(static_cast<double>(cents) / 100);
}

}  // namespace app
