// How wide the terminal draws box pieces, asked once at start: a small responder in the test
// answers the program's cursor position request as a terminal that draws East Asian
// ambiguous-width characters wide would (the cursor one column further than a narrow one), as a
// narrow one would, or not at all; and the answer may come late or among keys.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

using WidthProbeE2eTest = BrunomelTest;

constexpr std::string_view kPositionRequest = "\x1b[6n";
constexpr std::string_view kBoxPieceOnRowTwo = "\x1b[2;1H\xe2\x95\x90";
// The answers to the probe: the piece was written at row 2, column 1.
constexpr std::string_view kNarrowAnswer = "\x1b[2;2R";
constexpr std::string_view kWideAnswer = "\x1b[2;3R";
constexpr Millis kAnswerTimeout{10000};

bool WaitForPositionRequest(PtyTerminal& terminal) {
  return terminal.WaitFor(
      [](const PtyTerminal& t) { return t.Received().find(kPositionRequest) != std::string::npos; },
      kAnswerTimeout);
}

// The request is asked once, right after a box piece written at the start of row 2.
TEST_F(WidthProbeE2eTest, OneBoxPieceOnRowTwoThenOnePositionRequest) {
  Start();
  ASSERT_TRUE(WaitForPositionRequest(Terminal())) << Printable(Terminal().Received());
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const std::string& bytes = Terminal().Received();
  const size_t request = bytes.find(kPositionRequest);
  EXPECT_EQ(bytes.rfind(kBoxPieceOnRowTwo, request) + kBoxPieceOnRowTwo.size(), request)
      << Printable(bytes.substr(0, request + kPositionRequest.size()));
  EXPECT_EQ(bytes.find(kPositionRequest, request + 1), std::string::npos) << "asked twice";
}

TEST_F(WidthProbeE2eTest, WideTerminalGetsTheAsciiBoxesNarrowAndSilentOnesTheRealOnes) {
  struct Row {
    const char* name;
    std::string_view answer;  // empty: the terminal never answers
    BoxGlyphs glyphs;
  };
  const Row rows[] = {
      {"wide", kWideAnswer, BoxGlyphs::kAsciiStandIns},
      {"narrow", kNarrowAnswer, BoxGlyphs::kUnicode},
      {"silent", "", BoxGlyphs::kUnicode},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start(FastClock(10));  // a clock second every 100 ms: the wait for two changes is short
    ASSERT_TRUE(WaitForPositionRequest(Terminal())) << Printable(Terminal().Received());
    if (!row.answer.empty()) Press(row.answer);
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    // Two clock changes: the answer has been read and acted on.
    for (int change = 0; change < 2; ++change) {
      const std::string clock = Menu().ClockShown();
      ASSERT_TRUE(Terminal().WaitFor(
          [&](const PtyTerminal&) { return Menu().ClockShown() != clock; }, kAnswerTimeout));
    }
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine(), row.glyphs)) << Terminal().ScreenText();
    EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "the answer ended the program";
  }
}

// The answer after the menu is up still switches the boxes, and is no key: F3 written just
// before it in the same write opens its table, a letter ends the table, and the menu comes back
// with the stand-ins. A second report, after the answer, is no key either: F3 right after it
// opens the table again.
TEST_F(WidthProbeE2eTest, ALateAnswerIsNoKeyAndKeysAroundItAreKept) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  ASSERT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine(), BoxGlyphs::kUnicode));
  const auto table_shown = [&](const PtyTerminal&) {
    return Menu().Text(4, 1, 12) == "  1 x  6=  6";
  };
  const auto ascii_menu_shown = [&](const PtyTerminal&) {
    return ShowsMainMenu(Menu(), ExpectedDateLine(), BoxGlyphs::kAsciiStandIns);
  };
  Press(std::string(keys::kF3) + std::string(kWideAnswer));
  ASSERT_TRUE(Terminal().WaitFor(table_shown, kAnswerTimeout)) << Terminal().ScreenText();
  Press("z");
  ASSERT_TRUE(Terminal().WaitFor(ascii_menu_shown, kAnswerTimeout)) << Terminal().ScreenText();
  Press(std::string(kWideAnswer) + std::string(keys::kF3));
  EXPECT_TRUE(Terminal().WaitFor(table_shown, kAnswerTimeout)) << Terminal().ScreenText();
}

// An answer still on its way when F5 ends the program (a slow link): the box width's, or that
// of the question how alternate scroll was (here: off). The ending waits for it briefly, with
// the terminal still raw, and reads it, so nothing of it reaches the shell's next read (a reader
// that takes whatever comes within 0.3 s) or is echoed on the screen; the late alternate-scroll
// answer still decides the giving back, which leaves it off.
TEST_F(WidthProbeE2eTest, AnAnswerArrivingJustAfterF5IsReadAwayBeforeTheTerminalIsGivenBack) {
  constexpr std::string_view kAlternateScrollWasOff = "\x1b[?1007;2$y";
  struct Row {
    const char* name;
    std::string_view at_once;  // answered as soon as asked
    std::string_view late;     // answered 20 ms after F5
  };
  const Row rows[] = {
      {"box width late", kAlternateScrollWasOff, kNarrowAnswer},
      {"alternate scroll late", kNarrowAnswer, kAlternateScrollWasOff},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartCommand(
        {"/bin/sh", "-c", "\"$0\"; stty -icanon -echo min 0 time 3; cat -v >&2; stty sane; exit 0",
         BRUNOMEL_BINARY},
        PtyOptions().WithStderr(OutputTo::kPipe));
    ASSERT_TRUE(WaitForPositionRequest(Terminal())) << Printable(Terminal().Received());
    ASSERT_NE(Terminal().Received().find("\x1b[?1007$p"), std::string::npos)
        << Printable(Terminal().Received());
    Press(row.at_once);
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const size_t mark = Terminal().Received().size();
    PressF5();
    std::this_thread::sleep_for(Millis(20));  // the link's delay, not a wait for the program
    Press(row.late);
    EXPECT_EQ(Terminal().WaitForExit(kAnswerTimeout), Exited(0)) << Terminal().StderrPipe();
    EXPECT_EQ(Terminal().StderrPipe(), "") << "the next reader got part of an answer";
    EXPECT_EQ(Terminal().Find("R"), std::nullopt) << Terminal().ScreenText();
    EXPECT_EQ(Terminal().Find("y"), std::nullopt) << Terminal().ScreenText();
    const std::string_view ending = std::string_view(Terminal().Received()).substr(mark);
    EXPECT_NE(ending.find("\x1b[?1007l"), std::string_view::npos) << Printable(ending);
    EXPECT_EQ(ending.find("\x1b[?1007h"), std::string_view::npos) << Printable(ending);
  }
}

// A cursor report that comes a second after start, when no answer is due any more (the probe
// was answered, or never was and its time is up), is no answer: the boxes stay as they are,
// and it is no key either.
TEST_F(WidthProbeE2eTest, AnUnaskedCursorReportLaterChangesNothing) {
  struct Row {
    const char* name;
    std::string_view answer;  // empty: the terminal never answers the probe
  };
  for (const Row& row : {Row{"answered narrow", kNarrowAnswer}, Row{"never answered", ""}}) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_TRUE(WaitForPositionRequest(Terminal())) << Printable(Terminal().Received());
    const auto asked = std::chrono::steady_clock::now();
    if (!row.answer.empty()) Press(row.answer);
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const auto clock_changes = [&] {
      const std::string clock = Menu().ClockShown();
      return Terminal().WaitFor([&](const PtyTerminal&) { return Menu().ClockShown() != clock; },
                                kAnswerTimeout);
    };
    // A second after the request, and a clock change after that: the program has looked at its
    // input since. Then the report; a clock change after it shows it has been read.
    std::this_thread::sleep_until(asked + std::chrono::seconds(1));
    ASSERT_TRUE(clock_changes());
    Press(kWideAnswer);
    ASSERT_TRUE(clock_changes());
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine(), BoxGlyphs::kUnicode))
        << Terminal().ScreenText();
    EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "the report ended the program";
    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  }
}

// A terminal of one row has no row 2 to probe on: nothing is asked (an answer for row 1 would
// have modified F3's bytes).
TEST_F(WidthProbeE2eTest, NoRequestOnATerminalOfOneRow) {
  Start(PtyOptions().WithSize(1, 80));
  ASSERT_TRUE(Terminal().WaitFor([](const PtyTerminal& t) { return !t.Received().empty(); },
                                 kAnswerTimeout));
  Terminal().WaitFor([](const PtyTerminal&) { return false; }, Millis(200));
  EXPECT_EQ(Terminal().Received().find(kPositionRequest), std::string::npos);
}

}  // namespace
}  // namespace e2e
