// The runtime's services over a simulated host: RoundToInt, PollKey's texts and key buffer, the
// argument checks that end the program, the fatal report, and the clock reading.
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <string>

#include "host/simulated/simulated_host.h"
#include "runtime/text_ops.h"
#include "tests/support/fatal_report.h"

namespace {

TEST(RoundToIntTest, TiesGoToTheEvenNeighbour) {
  const struct {
    double x;
    int expected;
  } rows[] = {{32.5, 32}, {33.5, 34},  {27, 27},    {0.5, 0},  {1.5, 2},
              {2.5, 2},   {2.4999, 2}, {2.5001, 3}, {-0.5, 0}, {-1.5, -2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(runtime::RoundToInt(row.x), row.expected);
  }
}

TEST(TextOpsTest, PiecesOfTheDateText) {
  EXPECT_EQ(runtime::LeadingNumber("09-02-2002"), 9);
  EXPECT_EQ(runtime::LeadingNumber("  12-31-1999"), 12);
  EXPECT_EQ(runtime::RightPart("09-02-2002", 4), "2002");
  // Positions count from 1: characters 4 and 5 of the date are "02", where counting from 0 would
  // give "2-".
  EXPECT_EQ(runtime::MidPart("09-02-2002", 4, 2), "02");
  // Only the first character of the text is repeated.
  EXPECT_EQ(runtime::RepeatChar(3, "-x"), "---");
  EXPECT_EQ(runtime::Spaces(0), "");
}

class RuntimeTest : public ::testing::Test {
 protected:
  host::SimulatedHost sim_;
  // Built from sim_, so it must stay declared after it: members are constructed in declaration
  // order and destroyed in reverse.
  runtime::Runtime rt_{sim_};
};

TEST_F(RuntimeTest, PollKeyGivesTheCharacterOrZeroAndTheScanCode) {
  const struct {
    const char* name;
    pc::KeyDown key;
    // A std::string, because a key without a character gives two bytes, zero and then the scan
    // code, and a C string would end at that zero.
    std::string text;
  } rows[] = {
      {"letter", {0x1E, 'a', 0}, "a"},
      {"Enter", {pc::scan::kEnter, 13, 0}, "\r"},
      {"Ctrl+C", {0x2E, 3, pc::kCtrl}, "\x03"},
      {"F2", {pc::scan::kF2, 0, 0}, std::string{'\0', 60}},
      {"Up", {pc::scan::kUp, 0, 0}, std::string{'\0', 72}},
  };
  for (const auto& row : rows) sim_.KeyDownAt(0, row.key);
  // A modifier key alone puts nothing in the buffer.
  sim_.KeyDownAt(0, {pc::scan::kLeftShift, 0, pc::kShift});
  sim_.KeyDownAt(0, {pc::scan::kRightShift, 0, pc::kShift});
  sim_.KeyDownAt(0, {pc::scan::kLeftCtrl, 0, pc::kCtrl});
  sim_.KeyDownAt(0, {pc::scan::kLeftAlt, 0, pc::kAlt});
  sim_.KeyDownAt(0, {pc::scan::kLeftMeta, 0, 0});
  sim_.KeyDownAt(0, {pc::scan::kRightMeta, 0, 0});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(rt_.PollKey(), row.text);
  }
  // The modifiers were pressed after the table's keys, so one that had entered the buffer would
  // turn up here.
  EXPECT_EQ(rt_.PollKey(), "");
}

TEST_F(RuntimeTest, AFullKeyBufferDropsFurtherKeys) {
  // The characters run from 'a' to 't', so the one read back tells which end of the queue lost
  // keys.
  for (int i = 0; i < 20; ++i) sim_.KeyDownAt(0, {0x1E, static_cast<uint8_t>('a' + i), 0});
  // Brings the due keys into the buffer without taking one out, so the count below is that of a
  // full buffer.
  rt_.PumpSources();
  EXPECT_EQ(rt_.keys_waiting(), runtime::Runtime::kKeyBufferSize);
  EXPECT_EQ(rt_.PollKey(), "a");
}

TEST_F(RuntimeTest, ClockReadingIsCountedFromTheStartAndHasHundredths) {
  // Ten hours of 3600 seconds, a value float holds exactly, so plain equality works.
  EXPECT_EQ(rt_.SecondsSinceMidnight(), 36000.0f);
  EXPECT_EQ(rt_.DateText(), "09-02-2002");
}

TEST(RuntimeFailureTest, OutOfRangeArgumentsEndWithTheFatalReport) {
  const struct {
    const char* name;
    void (*call)(runtime::Runtime&);
  } rows[] = {
      {"MoveCursor(26, 1)", [](runtime::Runtime& rt) { rt.MoveCursor(26, 1); }},
      {"MoveCursor(1, 81)", [](runtime::Runtime& rt) { rt.MoveCursor(1, 81); }},
      {"MoveCursor(0, 1)", [](runtime::Runtime& rt) { rt.MoveCursor(0, 1); }},
      {"SetColor(32, 0)", [](runtime::Runtime& rt) { rt.SetColor(32, 0); }},
      {"SetColor(0, 16)", [](runtime::Runtime& rt) { rt.SetColor(0, 16); }},
      {"FormatUsing without a field",
       [](runtime::Runtime& rt) { rt.FormatUsing("abc", 1, runtime::LineEnd::kNo); }},
      {"FormatTime without ttttt", [](runtime::Runtime& rt) { rt.FormatTime(1.5, "tttt"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing_support::ExpectIllegalFunctionCall(row.call);
  }
  host::SimulatedHost sim;
  runtime::Runtime rt(sim);
  rt.MoveCursor(25, 1);  // row 25 is reached by MoveCursor
  // 31 and 15 are accepted, one below the refused 32 and 16. No expectation is needed, as an
  // escaping exception fails the test.
  rt.SetColor(31, 15);
}

TEST(RuntimeFailureTest, InteractiveReportDiscardsTypedKeysAndWaitsForANewOne) {
  host::SimulatedHost sim;
  runtime::Runtime rt(sim);
  sim.KeyDownAt(0, {0x1E, 'a', 0});  // typed before: thrown away
  // Forty keys at 0.2 s are more than the buffer holds, so discarding must also work when it
  // overflows.
  for (int i = 0; i < 40; ++i) {
    sim.KeyDownAt(200'000'000, {0x1E, 'x', 0});  // typed during the pause: thrown away too
  }
  sim.KeyDownAt(1'000'000'000, {pc::scan::kLeftShift, 0, pc::kShift});  // puts nothing in
  sim.KeyDownAt(3'000'000'000, {0x1E, 'b', 0});  // the key that returns to the system
  try {
    rt.MoveCursor(0, 0);
  } catch (const runtime::ProgramEnd& end) {
    EXPECT_EQ(end.status, 255);
  }
  // The simulated clock stands at the time of 'b', which shows that neither the earlier letters
  // nor Shift at 1 s ended the wait.
  EXPECT_EQ(sim.now_ns(), 3'000'000'000);
  const runtime::TextScreen& screen = rt.screen();
  // Both messages are 33 characters long; the cut leaves out the rest of the row.
  EXPECT_EQ(screen.RowText(2).substr(0, 33), "Illegal function call in module B");
  EXPECT_EQ(screen.RowText(4).substr(0, 33), "Press any key to return to system");
  EXPECT_EQ(screen.cursor_row(), 5);
}

}  // namespace
