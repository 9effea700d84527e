#include "app/program.h"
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
  st_.MoveCursor(8, 1);
  for (s_.ClearCounter = 1; EventCheck(), s_.ClearCounter <= 6;
       s_.ClearCounter = Store(s_.ClearCounter + 1.0)) {
    st_.MoveCursor(st_.CursorRow(), 1);
    st_.PrintText(s_.BlankLine, LineEnd::kYes);
  }
  s_.DemoColumn = 28;
  st_.MoveCursor(9, RoundToInt(s_.DemoColumn));
  st_.FormatUsing("   " + s_.DemoTemplate, s_.DemoA, LineEnd::kYes);
  st_.MoveCursor(10, 28);
  st_.FormatUsing(" x " + s_.DemoTemplate, s_.DemoB, LineEnd::kYes);
  st_.MoveCursor(11, RoundToInt(s_.DemoColumn - 1));
  const int rule = runtime::TextLength(runtime::NumberText(s_.DemoProduct)) + 8;
  st_.PrintText(runtime::RepeatChar(rule, "-"), LineEnd::kYes);
  EventCheck();
  SleepSeconds(25);
  s_.LastKey = st_.PollKey();
  st_.MoveCursor(12, 27);
  st_.FormatUsing("    " + s_.DemoTemplate, s_.DemoProductShown, LineEnd::kYes);
  EventCheck();
  ReturnToIdleLoop();
}

// The kind and both operands are drawn again while the second is larger; money operands are
// then drawn again as amounts with cents until the second is not larger. A money operand is
// kept as the whole cents it shows, so the product shown is the product of what is shown.
void Program::DrawBigProblemOperands() {
  do {
    EventCheck();
    s_.DemoMax = 900;
    s_.IntTemplate = "#,######";
    s_.MoneyTemplate = "$##,######.##";
    s_.DemoKind = Store(runtime::Floor(static_cast<double>(st_.NextRandom()) * 2 + 1));
    s_.DemoA = Store(runtime::Floor(static_cast<double>(st_.NextRandom()) * s_.DemoMax + 1));
    s_.DemoB = Store(runtime::Floor(static_cast<double>(st_.NextRandom()) * s_.DemoMax + 1));
    EventCheck();
  } while (s_.DemoB > s_.DemoA);
  s_.DemoTemplate = s_.IntTemplate;
  s_.DemoProduct = Store(static_cast<double>(s_.DemoA) * s_.DemoB);
  s_.DemoProductShown = {static_cast<int64_t>(s_.DemoProduct), 0};
  EventCheck();
  if (s_.DemoKind != 2) return;
  do {
    EventCheck();
    s_.DemoA = InCents(Store(static_cast<double>(st_.NextRandom()) * s_.DemoMax + 1));
    s_.DemoB = InCents(Store(static_cast<double>(st_.NextRandom()) * s_.DemoMax + 1));
    EventCheck();
  } while (s_.DemoB > s_.DemoA);
  s_.DemoTemplate = s_.MoneyTemplate;
  // Cents times cents is in ten-thousandths; half up to whole cents.
  const int64_t cents = (WholeCents(s_.DemoA) * WholeCents(s_.DemoB) + 50) / 100;
  s_.DemoProductShown = {cents, 2};
  s_.DemoProduct = Store(static_cast<double>(cents) / 100);
}

}  // namespace app
