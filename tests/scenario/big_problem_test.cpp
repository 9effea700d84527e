// The big-number problem on the idle menu: its layout for whole numbers and money amounts, its
// timing, the keys that end its pause, and where it is never drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using testing_support::kClockColumn;
using testing_support::kClockRow;
using testing_support::ProblemWaiting;
using testing_support::ProgramFixture;
using testing_support::ScreenView;
using namespace testing_support::keys;

constexpr double kFirst = 30.01;  // the first display: the clock reading passes the deadline

// A random draw r for which Floor(r * 900 + 1) is `whole`.
float DrawWhole(int whole) {
  return static_cast<float>((whole - 0.5) / 900.0);
}

// A random draw r whose r * 900 + 1, rounded once to Single, is exactly `amount`.
float DrawAmount(float amount) {
  float r = static_cast<float>((static_cast<double>(amount) - 1) / 900.0);
  float down = r;
  for (int i = 0; i < 4096; ++i) {
    if (static_cast<float>(static_cast<double>(r) * 900 + 1) == amount) return r;
    if (static_cast<float>(static_cast<double>(down) * 900 + 1) == amount) return down;
    r = std::nextafter(r, 1.0f);
    down = std::nextafter(down, 0.0f);
  }
  ADD_FAILURE() << "no draw gives " << amount;
  return 0;
}

constexpr float kWholeKind = 0.25f;  // Floor(0.25 * 2 + 1) = 1
constexpr float kMoneyKind = 0.75f;  // Floor(0.75 * 2 + 1) = 2

class BigProblemTest : public ProgramFixture {
 protected:
  std::string last_product_;
  void Script(std::deque<float> draws) {
    Boot();
    ScriptRandom(std::move(draws));
  }
};

TEST_F(BigProblemTest, LayoutOfTheExamples) {
  const struct {
    const char* name;
    std::deque<float> draws;
    std::string row9, row10;  // from column 28
    int rule;                 // "-" from column 27
    std::string row12;        // from column 27
  } rows[] = {
      {"845 x 602",
       {kWholeKind, DrawWhole(845), DrawWhole(602)},
       "        845",
       " x      602",
       15,
       "     508,690"},
      {"900 x 900",
       {kWholeKind, DrawWhole(900), DrawWhole(900)},
       "        900",
       " x      900",
       15,
       "     810,000"},
      {"7 x 3",
       {kWholeKind, DrawWhole(7), DrawWhole(3)},
       "          7",
       " x        3",
       11,
       "          21"},
      {"1 x 1",
       {kWholeKind, DrawWhole(1), DrawWhole(1)},
       "          1",
       " x        1",
       10,
       "           1"},
      // The product is that of the operands as shown, to the cent: 734.57 x 12.35 = 9,071.9395.
      {"money 734.57 x 12.35",
       {kMoneyKind, DrawWhole(5), DrawWhole(4), DrawAmount(734.5678101f), DrawAmount(12.3456001f)},
       "   $      734.57",
       " x $       12.35",
       16,  // number text of 9071.94 is 9071.94 (8 characters)
       "    $    9,071.94"},
      {"money 1.2 x 1.1",
       {kMoneyKind, DrawWhole(5), DrawWhole(4), DrawAmount(1.2f), DrawAmount(1.1f)},
       "   $        1.20",
       " x $        1.10",
       13,
       "    $        1.32"},
      {"money half a cent rounds up: 1.50 x 1.01 = 1.5150",
       {kMoneyKind, DrawWhole(5), DrawWhole(4), DrawAmount(1.5f), DrawAmount(1.01f)},
       "   $        1.50",
       " x $        1.01",
       13,
       "    $        1.52"},
      {"money 901.00 x 901.00, the largest",
       {kMoneyKind, DrawWhole(5), DrawWhole(4), DrawAmount(900.9989624023438f),
        DrawAmount(900.9989624023438f)},
       "   $      901.00",
       " x $      901.00",
       15,  // number text 811801
       "    $  811,801.00"},
      {"money above 524,288 keeps its cents: 899.99 x 777.77 = 699,985.2223",
       {kMoneyKind, DrawWhole(5), DrawWhole(4), DrawAmount(899.99f), DrawAmount(777.77f)},
       "   $      899.99",
       " x $      777.77",
       17,  // 699985.22 held as the Single 699985.25, number text 699985.3
       "    $  699,985.22"},
      {"money above 524,288 rounds half up: 900.50 x 900.01 = 810,459.005",
       {kMoneyKind, DrawWhole(5), DrawWhole(4), DrawAmount(900.5f), DrawAmount(900.01f)},
       "   $      900.50",
       " x $      900.01",
       15,  // held as the Single 810459, number text 810459
       "    $  810,459.01"},
      {"money 800.00 x 625.00",
       {kMoneyKind, DrawWhole(5), DrawWhole(4), DrawAmount(800.0000610351562f), DrawAmount(625.0f)},
       "   $      800.00",
       " x $      625.00",
       15,
       "    $  500,000.00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Script(row.draws);
    RunUntil(kFirst + 30);
    const ScreenView pause = ScreenAt(kFirst + 1);
    EXPECT_EQ(pause.Text(9, 28, static_cast<int>(row.row9.size())), row.row9);
    EXPECT_EQ(pause.Text(10, 28, static_cast<int>(row.row10.size())), row.row10);
    EXPECT_EQ(pause.Text(11, 27, row.rule), std::string(static_cast<size_t>(row.rule), '-'));
    EXPECT_EQ(pause.At(11, 27 + row.rule).ch, ' ');
    EXPECT_TRUE(ProblemWaiting(pause));
    const ScreenView done = ScreenAt(kFirst + 29);
    EXPECT_EQ(done.Text(12, 27, static_cast<int>(row.row12.size())), row.row12);
    EXPECT_EQ(done.Attr(12, 31), 0x0F);
  }
}

// Every display of eight idle hours (some 640 problems, about half of them money), read back
// from the screen: the product shown is the product of the operands shown, to the cent.
TEST_F(BigProblemTest, ShownProductIsTheProductOfTheShownOperandsOverManyDraws) {
  int solved = 0, money = 0, money_above_2_19 = 0;
  std::string first_fault;
  options.record_frames = false;
  options.on_present = [&](int64_t, const pc::Cells& cells) {
    const ScreenView screen(cells);
    testing_support::BigProblem problem;
    const std::string fault = testing_support::CheckBigProblem(screen, problem);
    if (!fault.empty() && first_fault.empty()) first_fault = fault;
    if (problem.state != testing_support::BigProblem::State::kSolved) return;
    if (screen.Text(12, 27, 54) == last_product_) return;
    last_product_ = screen.Text(12, 27, 54);
    ++solved;
    if (screen.At(12, 31).ch != '$') return;
    ++money;
    if (screen.At(12, 34).ch != ' ' && screen.Text(12, 34, 3) >= "524") ++money_above_2_19;
  };
  Boot();
  RunUntil(8 * 3600);
  EXPECT_EQ(first_fault, "");
  EXPECT_GT(solved, 600);
  EXPECT_GT(money, 250);
  EXPECT_GT(money_above_2_19, 5);
}

TEST_F(BigProblemTest, SecondOperandIsNeverLarger) {
  // 300 > 200 draws kind and both operands again; 300.5 > 12.25 draws the amounts again.
  Script({kWholeKind, DrawWhole(200), DrawWhole(300), kMoneyKind, DrawWhole(9), DrawWhole(8),
          DrawAmount(12.25f), DrawAmount(300.5f), DrawAmount(300.5f), DrawAmount(300.5f)});
  RunUntil(kFirst + 1);
  const ScreenView screen = ScreenAt(kFirst + 1);
  EXPECT_EQ(screen.Text(9, 28, 16), "   $      300.50");
  EXPECT_EQ(screen.Text(10, 28, 16), " x $      300.50");
}

TEST_F(BigProblemTest, ProductFollows455TicksAfterTheRuleLine) {
  Boot();
  RunUntil(kFirst + 40);
  const double drawn = FirstTime(ProblemWaiting);
  const double shown = FirstTime(
      [](const ScreenView& s) { return !ProblemWaiting(s) && s.At(11, 27).ch == '-'; }, drawn);
  const int64_t start_tick = runtime::TicksAt(testing_support::Seconds(drawn));
  EXPECT_NEAR(shown, static_cast<double>(runtime::TickStartNanos(start_tick + 455)) / 1e9, 0.001);
}

TEST_F(BigProblemTest, OnlyRowsEightToThirteenAreWritten) {
  Boot();
  RunUntil(kFirst + 30);
  const ScreenView before = ScreenAt(kFirst - 0.5);
  const ScreenView after = ScreenAt(kFirst + 29);
  for (int row : {1, 2, 4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
    EXPECT_EQ(before.RowText(row), after.RowText(row)) << row;
  }
  EXPECT_EQ(before.Text(kClockRow, 1, kClockColumn - 1),
            after.Text(kClockRow, 1, kClockColumn - 1));
}

TEST_F(BigProblemTest, KeysDuringThePause) {
  const struct {
    const char* name;
    pc::KeyDown key;
    bool product_at_once;
  } rows[] = {
      {"a letter shows the product at once", Letter('q'), true},
      {"Shift alone ends the pause", ShiftAlone(), true},
      {"F2 is an ordinary key", F(2), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Boot();
    Press(kFirst + 5, row.key);
    RunUntil(kFirst + 6);
    EXPECT_EQ(!ProblemWaiting(ScreenAt(kFirst + 5.5)), row.product_at_once);
    EXPECT_EQ(rt().keys_waiting(), 0u);  // the display's own poll took it; none reached IdleLoop
  }
}

TEST_F(BigProblemTest, F1EndsThePauseAndItsTableFollowsBeforeTheProduct) {
  Boot();
  Press(kFirst + 5, F(1));
  RunUntil(kFirst + 30);
  EXPECT_EQ(ScreenAt(kFirst + 5.5).Text(4, 1, 12), "  1 x  1=  1");
  EXPECT_EQ(
      FirstTime([](const ScreenView& s) { return s.At(11, 27).ch == '-' && !ProblemWaiting(s); }),
      -1);
}

TEST_F(BigProblemTest, KeyWaitingInTheBufferDoesNotShortenThePauseButIsTaken) {
  Boot();
  // Arrives the instant the idle loop's deadline passes: the loop ends without polling again,
  // so the key is still in the buffer when the pause begins.
  sim().KeyDownAt(testing_support::Seconds(kFirst), Letter('k'));
  RunUntil(kFirst + 26);
  EXPECT_TRUE(ProblemWaiting(ScreenAt(kFirst + 20)));
  EXPECT_FALSE(ProblemWaiting(ScreenAt(kFirst + 25.5)));
  EXPECT_EQ(rt().keys_waiting(), 0u);
}

TEST_F(BigProblemTest, NeverDrawnOverATableOrTheCredits) {
  const struct {
    const char* name;
    pc::KeyDown key;
    double first_problem_after;  // the next life's first display, or never within the run
  } rows[] = {{"F1", F(1), -1}, {"F3", F(3), -1}, {"F11", F(11), 60.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Boot();
    Press(20, row.key);
    RunUntil(100);
    const double first = FirstTime(ProblemWaiting);
    if (row.first_problem_after < 0) {
      EXPECT_EQ(first, -1);
    } else {
      EXPECT_GT(first, row.first_problem_after);  // credits end at 30 s, the new menu waits 30 s
    }
  }
}

}  // namespace
