// The program under the terminal types people use, as TERM names them: the ones it refuses
// (unset, empty, dumb), the Linux console (bold for the bright colours, no alternate screen, a
// clear screen left behind), GNU screen (no 24-bit colour, no erase in colour), xterm-256color
// with and without COLORTERM, and the 80 x 24 window most terminals open with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/guards.h"

namespace e2e {
namespace {

using testing_support::ScreenSession;
using testing_support::TempDir;

using TerminalsE2eTest = BrunomelTest;

TEST_F(TerminalsE2eTest, TermThatCannotDriveTheScreenIsRefusedWithOneLine) {
  struct Row {
    const char* name;
    std::optional<std::string> term;
    const char* says;
  };
  const Row rows[] = {
      {"TERM unset", std::nullopt, "TERM is not set"},
      {"TERM empty", "", "TERM is empty"},
      {"TERM=dumb", "dumb", "cannot move the cursor"},
      {"TERM=vt52, which moves the cursor in a language of its own", "vt52",
       "does not take ANSI escape sequences"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start(PtyOptions().WithEnv("TERM", row.term).WithStderr(OutputTo::kPipe));
    ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(1)) << Terminal().ScreenText();
    const std::string& err = Terminal().StderrPipe();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << Printable(err);
    EXPECT_NE(err.find(row.says), std::string::npos) << Printable(err);
    EXPECT_EQ(err.rfind("brunomel: ", 0), 0u) << Printable(err);
    EXPECT_EQ(Terminal().Received(), "") << Printable(Terminal().Received());
    EXPECT_EQ(DescribeModeDifferences(Terminal().ModesAtStart(), Terminal().TerminalModes()), "");
  }
}

// The console has no alternate screen: the menu is drawn on its one screen, in the colours the
// console shows (bold for the bright half), and F5 leaves it cleared, the cursor at the top left.
TEST_F(TerminalsE2eTest, LinuxConsoleShowsTheMenuAndLeavesAClearScreen) {
  Start(PtyOptions().WithEnv("TERM", "linux").WithEnv("COLORTERM", "truecolor"));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  EXPECT_FALSE(Terminal().AltScreen());
  const std::string& bytes = Terminal().Received();
  EXPECT_EQ(bytes.find("\x1b[9"), std::string::npos) << "SGR 90-97 switch bold on in the console";
  EXPECT_EQ(bytes.find("38;2;"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[?2026"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[?1049"), std::string::npos);

  PressF5();
  ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
  EXPECT_EQ(Terminal().CursorPosition(), std::make_pair(1, 1));
  EXPECT_TRUE(Terminal().CursorVisible());
  for (int row = 1; row <= Terminal().Rows(); ++row) {
    for (int column = 1; column <= Terminal().Columns(); ++column) {
      const ScreenCell cell = Terminal().Cell(row, column);
      ASSERT_TRUE(cell.IsBlank() && cell.bg == kDefaultColor)
          << "row " << row << " column " << column << " after the end";
    }
  }
  EXPECT_EQ(DescribeModeDifferences(Terminal().ModesAtStart(), Terminal().TerminalModes()), "");
}

// TERM is shown in the refusal with its non-printing bytes escaped: an escape sequence in it never
// reaches the terminal. The entry is the dumb terminal's, under a name with an escape in it, in
// a TERMINFO directory of the test's own.
TEST_F(TerminalsE2eTest, ATermWithAnEscapeInItIsShownEscaped) {
  const std::string term = "dumb\x1b[31mX";
  const TempDir terminfo("brunomel-terminfo");
  const std::filesystem::path& dir = terminfo.path();
  std::filesystem::create_directories(dir / "d");
  std::filesystem::path dumb = "/usr/share/terminfo/d/dumb";
  if (!std::filesystem::exists(dumb)) dumb = "/lib/terminfo/d/dumb";
  std::filesystem::copy_file(dumb, dir / "d" / term,
                             std::filesystem::copy_options::overwrite_existing);
  Start(PtyOptions().WithEnv("TERM", term).WithEnv("TERMINFO", dir.string()));
  ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(1)) << Terminal().ScreenText();
  EXPECT_EQ(Terminal().Received(),
            "brunomel: the terminal type 'dumb\\x1B[31mX' cannot move the cursor; a full-screen "
            "terminal is needed\r\n");
  EXPECT_EQ(Terminal().Cell(1, 1).fg, kDefaultColor);
}

// GNU screen with a COLORTERM inherited from the terminal around it: sixteen colours, and the
// black around the menu written as blanks, since screen erases in the terminal's own colours.
TEST_F(TerminalsE2eTest, GnuScreenGetsSixteenColoursAndWrittenBlanks) {
  Start(PtyOptions().WithSize(27, 90).WithEnv("TERM", "screen").WithEnv("COLORTERM", "truecolor"));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  EXPECT_TRUE(Terminal().AltScreen());
  const std::string& bytes = Terminal().Received();
  EXPECT_EQ(bytes.find("38;2;"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[?2026"), std::string::npos);
  for (int row = 1; row <= Terminal().Rows(); ++row) {
    for (int column = 1; column <= Terminal().Columns(); ++column) {
      ASSERT_EQ(Terminal().Cell(row, column).bg, kBlack) << "row " << row << " column " << column;
    }
  }
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
}

// GNU screen with its default altscreen off ignores the switch to the alternate screen, so the
// program's screen would stay in the window after it quits: it is cleared in the terminal's
// default colours first. The shell around the program writes a line and waits for Enter, to
// leave screen's window up to be looked at. Screen's daemon leaves the terminal's session: the
// session guard quits it by name whatever the test's ending.
TEST_F(TerminalsE2eTest, QuittingUnderGnuScreenWithoutAltscreenLeavesDefaultColours) {
  const ScreenSession screen;
  const std::string rc = (screen.folder() / "screenrc").string();
  std::ofstream(rc) << "altscreen off\nstartup_message off\n";
  const auto [variable, value] = screen.Environment();
  StartCommand(
      screen.Command({"-c", rc, "/bin/sh", "-c", "\"$0\"; echo ended; read line", BRUNOMEL_BINARY}),
      PtyOptions().WithEnv(variable, value));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  PressF5();
  ASSERT_TRUE(Terminal().WaitFor([](const PtyTerminal& t) { return t.Find("ended").has_value(); },
                                 kExitTimeout))
      << Terminal().ScreenText();
  // Everything that screen's window shows: the one line, and blanks, all in default colours.
  int coloured = 0;
  int written = 0;
  for (int row = 1; row <= Terminal().Rows(); ++row) {
    for (int column = 1; column <= Terminal().Columns(); ++column) {
      const ScreenCell cell = Terminal().Cell(row, column);
      coloured += cell.fg != kDefaultColor || cell.bg != kDefaultColor;
      written += !cell.IsBlank();
    }
  }
  EXPECT_EQ(coloured, 0) << Terminal().ScreenText();
  EXPECT_EQ(written, 5) << Terminal().ScreenText();  // "ended"
  Press("\r");
  EXPECT_TRUE(Terminal().WaitForExit(kExitTimeout).has_value());
}

// Under tmux, COLORTERM is the one of the terminal that started the tmux server, inherited: the
// entry, which names neither RGB nor Tc, decides, and its 256 colours show the menu in the
// palette's entries nearest to the VGA colours.
TEST_F(TerminalsE2eTest, TmuxWithAnInheritedColortermGetsThe256ColourPalette) {
  Start(PtyOptions().WithEnv("TERM", "tmux-256color").WithEnv("COLORTERM", "truecolor"));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  const std::string& bytes = Terminal().Received();
  EXPECT_EQ(bytes.find("38;2;"), std::string::npos);
  EXPECT_EQ(bytes.find("48;2;"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[38;5;83m"), std::string::npos) << "no light green as #5FFF5F";
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
}

TEST_F(TerminalsE2eTest, Xterm256ColorTakesTrueColourOnlyWhenColortermSaysSo) {
  struct Row {
    const char* name;
    std::optional<std::string> colorterm;
    bool rgb;
  };
  for (const Row& row :
       {Row{"no COLORTERM", std::nullopt, false}, Row{"COLORTERM=truecolor", "truecolor", true}}) {
    SCOPED_TRACE(row.name);
    Start(PtyOptions().WithEnv("TERM", "xterm-256color").WithEnv("COLORTERM", row.colorterm));
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
    EXPECT_TRUE(Terminal().AltScreen());
    const std::string& bytes = Terminal().Received();
    EXPECT_EQ(bytes.find("38;2;") != std::string::npos, row.rgb);
    EXPECT_EQ(bytes.find("38;5;") != std::string::npos, !row.rgb);  // the 256-colour palette
    EXPECT_NE(bytes.find("\x1b[?2026h"), std::string::npos);
    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  }
}

// Debian's xterm runs with TERM=xterm, whose entry names 8 colours, and says who it is by
// XTERM_VERSION: the table's bar is the 256-colour palette's brown (entry 130, #AF5F00), not the
// terminal's own olive. A VTE terminal's VTE_VERSION gives the VGA's exact brown. Under tmux or
// GNU screen (TMUX, STY), which pass the variables on, the entry decides: sixteen colours.
TEST_F(TerminalsE2eTest, TheTerminalsOwnWordGivesTheColoursItShows) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* brown;  // the bar's background as written, or null for sixteen colours
  };
  const Row rows[] = {
      {"TERM=xterm alone", {}, nullptr},
      {"xterm", {{"XTERM_VERSION", "XTerm(379)"}}, "48;5;130"},
      {"a VTE terminal", {{"VTE_VERSION", "7006"}}, "48;2;170;85;0"},
      {"xterm in tmux",
       {{"XTERM_VERSION", "XTerm(379)"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       nullptr},
      {"xterm in GNU screen", {{"XTERM_VERSION", "XTerm(379)"}, {"STY", "1.pts-0.host"}}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PtyOptions options = PtyOptions().WithEnv("TERM", "xterm");
    for (const auto& [name, value] : row.env) options.WithEnv(name, value);
    Start(options);
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const size_t table_from = Terminal().Received().size();
    Press(keys::kF1);
    ASSERT_TRUE(Terminal().WaitFor(
        [](const PtyTerminal& t) { return t.Text(22, 28, 22) == "Touch A Letter To Exit"; },
        kFirstFrameTimeout))
        << Terminal().ScreenText();
    EXPECT_EQ(Terminal().Cell(22, 30).bg, kBrown);
    const std::string table = Terminal().Received().substr(table_from);
    const bool indexed = table.find("48;5;") != std::string::npos;
    const bool rgb = table.find("48;2;") != std::string::npos;
    if (row.brown) {
      EXPECT_NE(table.find(row.brown), std::string::npos) << Printable(table.substr(0, 400));
    } else {
      EXPECT_FALSE(indexed || rgb) << Printable(table.substr(0, 400));
    }
    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  }
}

// Most terminals open at 80 x 24: the menu is there without its blank first row, and a resize
// to 80 x 25 brings the row back.
TEST_F(TerminalsE2eTest, MenuAt80x24LeavesOutItsBlankFirstRow) {
  Start(PtyOptions().WithSize(24, 80));
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  ASSERT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine()).message();
  EXPECT_EQ(MenuOrigin(), std::make_pair(-1, 0));
  EXPECT_EQ(Terminal().Find("needs"), std::nullopt);
  Terminal().Resize(25, 80);
  ASSERT_TRUE(Terminal().WaitFor(
      [this](const PtyTerminal& t) {
        const auto title = t.Find("Vek Calvorintex");
        return title && title->first == 2;
      },
      kFirstFrameTimeout))
      << Terminal().ScreenText();
  ASSERT_TRUE(WaitForMenu());
  EXPECT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine()).message();
  PressF5();
  EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
}

// ja_JP.EUC-JP writes the time as %H時%M分%S秒, two bytes a character, and code page 437 has no
// such character: the clock uses ":" (the locale is compiled for the test, from Debian's
// locale sources).
TEST_F(TerminalsE2eTest, ClockSeparatorTheScreenCannotShowBecomesAColon) {
  const TempDir locales("brunomel-locale");
  const std::string directory = locales.path().string();
  const std::string compile =
      "localedef -i ja_JP -f EUC-JP " + directory + "/ja_JP.EUC-JP >/dev/null 2>&1";
  const int compiled = std::system(compile.c_str());
  if (compiled == 0) {
    Start(PtyOptions()
              .WithEnv("LOCPATH", directory)
              .WithEnv("LANG", "ja_JP.EUC-JP")
              .WithEnv("LC_ALL", "ja_JP.EUC-JP"));
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const std::string clock = Menu().ClockShown();
    EXPECT_TRUE(std::regex_match(clock, std::regex("[0-9]{1,2}:[0-9]{2}:[0-9]{2} *")))
        << "clock '" << clock << "'";
    PressF5();
    EXPECT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  }
  ASSERT_EQ(compiled, 0) << "cannot compile ja_JP.EUC-JP: " << compile;
}

}  // namespace
}  // namespace e2e
