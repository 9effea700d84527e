/*
 * Draws the credits screen, holds it until a deadline about ten seconds away, then restarts the
 * program instead of going back to the menu it came from. The restart is a throw that Program::Run
 * catches, clearing state and traps before StartUp draws the menu afresh. Keys polled meanwhile
 * are stored but not tested, so only a key trap, entered at a statement boundary, leaves sooner.
 */
#include <cstddef>
#include <string>
#include <string_view>

#include "app/program.h"
#include "app/screen_places.h"

namespace app {
namespace {

// A credit line: its own text, then the identity's value, padded with blanks to the line's
// length, so that a shorter value, or none, leaves the screen's layout as it is.
std::string CreditLine(std::string text, std::string_view value, std::size_t length) {
  text += value;
  // Pads only; a longer text is returned uncut, hence the compile-time length checks below.
  if (text.size() < length) text.append(length - text.size(), ' ');
  return text;
}

constexpr std::string_view kCreditLine1 = "Program: Brunomel.Exe         Created By ";
constexpr std::string_view kCreditLine2 = "September  2, 2002      E-mail: ";
static_assert(kCreditLine1.size() + std::string_view(kAuthorName).size() <= kCreditLine1Length,
              "the author's name must fit the credit line");
static_assert(kCreditLine2.size() + std::string_view(kAuthorEmail).size() <= kCreditLine2Length,
              "the author's address must fit the credit line");

}  // namespace

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowCredits() {
  EventCheck();
  // Keeps a due timer from replacing the credits with a big-number problem; the next life arms it
  // again.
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
  statements_.PrintText(CreditLine(std::string(kCreditLine1), kAuthorName, kCreditLine1Length),
                        LineEnd::kYes);
  statements_.SetColor(kCreditsDateColor, pc::color::kBlack);
  statements_.MoveCursor(kCreditsSecondRow, kCreditsSecondColumn);
  statements_.PrintText(CreditLine(std::string(kCreditLine2), kAuthorEmail, kCreditLine2Length),
                        LineEnd::kYes);
  // EventCheck folds the clock only on entering another handler, which never returns here, so this
  // deadline stays comparable.
  state_.CreditsDeadline =
      Store(static_cast<double>(statements_.SecondsSinceMidnight()) + kCreditsSeconds);
  for (;;) {
    EventCheck();
    state_.LastKey = statements_.PollKey();
    EventCheck();
    if (statements_.SecondsSinceMidnight() > state_.CreditsDeadline) break;
    // Makes no boundary itself: a trap that falls due during the wait is entered by the EventCheck
    // at the loop's head.
    unchecked_.IdleUntilChange(state_.CreditsDeadline, runtime::WakeOnSecond::kNo);
  }
  EventCheck();
  RestartProgram();
}

}  // namespace app
