#include "host/terminal/terminal_modes.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host/terminal/signal_path.h"

namespace host {
namespace {

// Every private mode that taking the terminal sets or resets (CSI ? n h, CSI ? n l) is set
// back by the giving back, and the giving back fits the record a crash handler replays: a
// change added to the takeover without its undo, or an undo too long to replay, fails here.
TEST(TerminalModesTest, EveryModeTakenIsGivenBackAndTheUndoFitsTheRecord) {
  for (const bool alternate_screen : {true, false}) {
    SCOPED_TRACE(alternate_screen ? "alternate screen" : "no alternate screen");
    TerminalCaps caps;
    caps.alternate_screen = alternate_screen;
    const TerminalTakeover takeover = TakeoverFor(caps);
    const std::regex private_mode("\x1b\\[\\?([0-9;]+)([hl])");
    int modes = 0;
    for (std::sregex_iterator it(takeover.enter.begin(), takeover.enter.end(), private_mode), end;
         it != end; ++it, ++modes) {
      const std::string undo = "\x1b[?" + (*it)[1].str() + ((*it)[2] == "h" ? "l" : "h");
      EXPECT_NE(takeover.undo.find(undo), std::string::npos) << "mode " << (*it)[1] << " kept";
    }
    EXPECT_GE(modes, alternate_screen ? 3 : 2);
    EXPECT_EQ(takeover.enter.find("\x1b[?1049h") != std::string::npos, alternate_screen);
    EXPECT_LE(takeover.undo.size(), kUndoCapacity);
  }
}

// The order of the giving back: the end of a cut frame first (left out when no frame was cut
// short), the colours reset before the clear (so that it clears in the terminal's own colours),
// and the main screen last, after the clear.
TEST(TerminalModesTest, GivingBackClearsInTheDefaultColoursThenLeavesTheAlternateScreen) {
  TerminalCaps caps;
  caps.alternate_screen = true;
  const std::string undo = TakeoverFor(caps).undo;
  EXPECT_TRUE(undo.starts_with(kEndCutFrame));
  const size_t reset = undo.find("\x1b[0m");
  const size_t clear = undo.find("\x1b[2J");
  ASSERT_NE(reset, std::string::npos);
  ASSERT_NE(clear, std::string::npos);
  EXPECT_LT(reset, clear);
  EXPECT_TRUE(undo.ends_with("\x1b[?1049l"));
}

// The window's modes: alternate scroll asked about before it is turned off (the answer says how
// to give it back) and turned back on by the undo; the title found saved on the title stack
// before the program's is set, and restored by the undo. Taking again after a stop the program
// did not ask for (redo) sets both again without asking or saving a second time: the stack would
// otherwise keep the program's title as the one to restore. The Linux console gets none of it.
TEST(TerminalModesTest, TitleAndAlternateScrollAreSavedOnceSetAndGivenBack) {
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "a window" : "the Linux console");
    TerminalCaps caps;
    caps.window_modes = window;
    const TerminalTakeover t = TakeoverFor(caps);
    const auto has = [](const std::string& bytes, std::string_view part) {
      return bytes.find(part) != std::string::npos;
    };
    const std::string title = "\x1b]2;brunomel\x07";
    for (const std::string* bytes : {&t.enter, &t.redo}) {
      EXPECT_EQ(has(*bytes, "\x1b[?1007l"), window);
      EXPECT_EQ(has(*bytes, title), window);
    }
    EXPECT_EQ(has(t.enter, "\x1b[?1007$p"), window);
    EXPECT_EQ(has(t.enter, "\x1b[22;2t"), window);
    EXPECT_FALSE(has(t.redo, "\x1b[?1007$p"));
    EXPECT_FALSE(has(t.redo, "\x1b[22;2t"));
    EXPECT_EQ(has(t.undo, "\x1b[23;2t"), window);
    EXPECT_EQ(has(t.undo, "\x1b[?1007h"), window);
    if (window) {
      EXPECT_LT(t.enter.find("\x1b[?1007$p"), t.enter.find("\x1b[?1007l"));
      EXPECT_LT(t.enter.find("\x1b[22;2t"), t.enter.find(title));
    }
  }
}

}  // namespace
}  // namespace host
