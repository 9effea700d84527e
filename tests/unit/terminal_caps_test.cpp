#include "host/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

constexpr auto kXterm = TerminalFamily::kXterm;
constexpr auto kLinux = TerminalFamily::kLinux;
constexpr auto kScreen = TerminalFamily::kScreen;
constexpr auto kTmux = TerminalFamily::kTmux;
constexpr auto kRxvt = TerminalFamily::kRxvt;
constexpr auto kKitty = TerminalFamily::kKitty;
constexpr auto kPutty = TerminalFamily::kPutty;
constexpr auto kUnknown = TerminalFamily::kUnknown;
constexpr auto k16 = ColorMode::kSixteen;
constexpr auto k24bit = ColorMode::kTrueColor;
constexpr auto k256 = ColorMode::kPalette256;
constexpr auto k9x = BrightInk::kAixterm;
constexpr auto kBold = BrightInk::kBold;
constexpr auto kBce = Erase::kInColor;
constexpr auto kBlanks = Erase::kWriteBlanks;
constexpr auto kSync = SyncUpdate::kOn;
constexpr auto kNoSync = SyncUpdate::kOff;

struct Expected {
  TerminalFamily family;
  ColorMode colors;
  BrightInk bright;
  Erase erase;
  SyncUpdate sync;
  bool alternate_screen;
};

void ExpectCaps(const CapsDecision& decision, const Expected& want) {
  ASSERT_TRUE(decision.caps.has_value()) << decision.unusable;
  const TerminalCaps& caps = *decision.caps;
  EXPECT_EQ(caps.family, want.family);
  EXPECT_EQ(caps.keys.family, want.family);
  EXPECT_EQ(caps.render.colors, want.colors);
  EXPECT_EQ(caps.render.bright, want.bright);
  EXPECT_EQ(caps.render.erase, want.erase);
  EXPECT_EQ(caps.render.sync, want.sync);
  EXPECT_EQ(caps.alternate_screen, want.alternate_screen);
}

// The decision for the entries Debian ships (ncurses-base and ncurses-term), read from the
// terminfo database as the program reads them.
TEST(TerminalCapsTest, DebiansEntriesGiveEachFamilyWhatItCanShow) {
  struct Row {
    const char* term;
    std::optional<std::string> colorterm;
    Expected want;
    bool has_entry = true;  // false: decided as if the database had no entry for it
  };
  const std::optional<std::string> kTrueColor = "truecolor";
  const Row rows[] = {
      {"xterm-256color", std::nullopt, {kXterm, k256, k9x, kBce, kSync, true}},
      {"xterm-256color", kTrueColor, {kXterm, k24bit, k9x, kBce, kSync, true}},
      {"xterm-256color", "24bit", {kXterm, k24bit, k9x, kBce, kSync, true}},
      {"xterm-256color", "yes", {kXterm, k256, k9x, kBce, kSync, true}},
      {"xterm", std::nullopt, {kXterm, k16, k9x, kBce, kSync, true}},  // 8 colours, knows 90-97
      {"xterm-direct", std::nullopt, {kXterm, k24bit, k9x, kBce, kSync, true}},  // RGB
      {"linux", kTrueColor, {kLinux, k16, kBold, kBce, kNoSync, false}},
      // GNU screen 4 loses every 24-bit colour, and erases in the terminal's own colours.
      {"screen", kTrueColor, {kScreen, k16, k9x, kBlanks, kNoSync, true}},
      {"screen-256color", kTrueColor, {kScreen, k256, k9x, kBlanks, kNoSync, true}},
      // COLORTERM under tmux is the one of the terminal that started its server: not trusted.
      {"tmux-256color", kTrueColor, {kTmux, k256, k9x, kBlanks, kSync, true}},
      {"rxvt-unicode-256color", kTrueColor, {kRxvt, k256, k9x, kBce, kNoSync, true}},
      {"putty-256color", std::nullopt, {kPutty, k256, k9x, kBce, kNoSync, true}},
      // st knows no synchronized update: it would log every frame's markers as unknown.
      {"st-256color", std::nullopt, {kXterm, k256, k9x, kBce, kNoSync, true}},
      // Known by its F1 string only: ANSI colours with bold, no alternate screen, blanks.
      {"vt100", kTrueColor, {kXterm, k16, kBold, kBlanks, kNoSync, false}},
      // No entry: the defaults of the family its name tells (newer databases have these two).
      {"xterm-kitty", kTrueColor, {kKitty, k24bit, k9x, kBce, kSync, true}, false},
      {"foot", std::nullopt, {kXterm, k256, k9x, kBce, kSync, true}, false},
      {"no-such-terminal", kTrueColor, {kUnknown, k16, kBold, kBlanks, kNoSync, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.term) + " COLORTERM=" + row.colorterm.value_or("(unset)"));
    const TerminfoFacts entry = row.has_entry ? ReadTerminfoEntry(row.term) : TerminfoFacts{};
    ExpectCaps(DecideTerminalCaps({row.term, row.colorterm, entry}), row.want);
  }
}

// Where TERM's entry names fewer colours than the terminal shows, the terminal's own word on
// who it is: xterm (XTERM_VERSION) shows the 256-colour palette, VTE from 0.36, konsole and
// kitty 24-bit colour. Only in a terminal named as xterm's kin or kitty, never where TERM names a
// multiplexer or TMUX or STY says one runs between (it passes those variables on), and never
// fewer colours than the entry names. The variables' values as the terminals set them.
TEST(TerminalCapsTest, TheTerminalsOwnWordRaisesTheColoursOfAPoorEntry) {
  const std::optional<std::string> kUnset;
  struct Row {
    const char* term;
    std::optional<std::string> xterm, vte, konsole, kitty;
    bool multiplexed;
    ColorMode want;
  };
  const Row rows[] = {
      {"xterm", "XTerm(379)", kUnset, kUnset, kUnset, false, k256},
      {"xterm", kUnset, "7006", kUnset, kUnset, false, k24bit},
      {"xterm", kUnset, "3405", kUnset, kUnset, false, k256},  // VTE 0.34: no 24-bit yet
      {"xterm", kUnset, kUnset, "221203", kUnset, false, k24bit},
      {"xterm", kUnset, kUnset, kUnset, "1", false, k24bit},
      // An xterm started from GNOME Terminal inherits VTE_VERSION: the lesser word holds.
      {"xterm", "XTerm(379)", "7006", kUnset, kUnset, false, k256},
      {"xterm", kUnset, kUnset, kUnset, kUnset, false, k16},
      {"xterm", "", kUnset, kUnset, kUnset, false, k16},  // set but empty says nothing
      {"xterm", "XTerm(379)", kUnset, kUnset, kUnset, true, k16},
      {"xterm-256color", kUnset, "7006", kUnset, kUnset, true, k256},
      {"screen", "XTerm(379)", kUnset, kUnset, kUnset, false, k16},
      {"tmux-256color", kUnset, "7006", kUnset, kUnset, false, k256},
      {"linux", "XTerm(379)", kUnset, kUnset, kUnset, false, k16},
      {"rxvt-unicode", "XTerm(379)", kUnset, kUnset, kUnset, false, k16},  // 88 colours
      {"vt100", "XTerm(379)", kUnset, kUnset, kUnset, false, k16},         // named by its keys only
      {"xterm-direct", "XTerm(379)", kUnset, kUnset, kUnset, false, k24bit},  // never fewer
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(
        std::string(row.term) + " XTERM_VERSION=" + row.xterm.value_or("-") +
        " VTE_VERSION=" + row.vte.value_or("-") + " KONSOLE_VERSION=" + row.konsole.value_or("-") +
        " KITTY_WINDOW_ID=" + row.kitty.value_or("-") + (row.multiplexed ? " multiplexed" : ""));
    TerminalFacts facts{row.term, std::nullopt, ReadTerminfoEntry(row.term)};
    facts.emulator = EmulatorColorsOf(row.xterm, row.vte, row.konsole, row.kitty);
    facts.multiplexed = row.multiplexed;
    const CapsDecision decision = DecideTerminalCaps(facts);
    ASSERT_TRUE(decision.caps.has_value()) << decision.unusable;
    EXPECT_EQ(decision.caps->render.colors, row.want);
  }
}

// The title and the wheel's alternate scroll are a window's; the Linux console, which has
// neither, would print their bytes.
TEST(TerminalCapsTest, WindowModesEverywhereButTheLinuxConsole) {
  for (const char* term : {"xterm", "xterm-256color", "rxvt-unicode-256color", "st-256color",
                           "xterm-kitty", "screen", "tmux-256color", "putty", "vt100"}) {
    const CapsDecision decision = DecideTerminalCaps({term, std::nullopt, ReadTerminfoEntry(term)});
    ASSERT_TRUE(decision.caps.has_value()) << term;
    EXPECT_TRUE(decision.caps->window_modes) << term;
  }
  const CapsDecision linux_console =
      DecideTerminalCaps({"linux", std::nullopt, ReadTerminfoEntry("linux")});
  ASSERT_TRUE(linux_console.caps.has_value());
  EXPECT_FALSE(linux_console.caps->window_modes);
}

TEST(TerminalCapsTest, TermUnsetEmptyOrUnableToMoveTheCursorIsRefused) {
  struct Row {
    const char* name;
    std::optional<std::string> term;
    const char* says;
  };
  const Row rows[] = {
      {"unset", std::nullopt, "TERM is not set"},
      {"empty", "", "TERM is empty"},
      {"dumb", "dumb", "'dumb' cannot move the cursor"},
      {"a printing terminal", "tty33", "'tty33' cannot move the cursor"},
      {"unknown", "unknown", "'unknown' cannot move the cursor"},
      // Entries that move the cursor in a language of their own.
      {"vt52", "vt52", "'vt52' does not take ANSI escape sequences"},
      {"adm3a", "adm3a", "'adm3a' does not take ANSI escape sequences"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TerminfoFacts entry = row.term ? ReadTerminfoEntry(*row.term) : TerminfoFacts{};
    const CapsDecision decision = DecideTerminalCaps({row.term, std::nullopt, entry});
    EXPECT_FALSE(decision.caps.has_value());
    EXPECT_NE(decision.unusable.find(row.says), std::string::npos) << decision.unusable;
    EXPECT_EQ(decision.unusable.find('\n'), std::string::npos);
  }
  // A name with bytes that do not print (here one of an entry without cup, as a TERMINFO
  // directory can hold) is shown with them escaped, never sent to the terminal.
  TerminfoFacts no_cup;
  no_cup.found = true;
  const CapsDecision decision = DecideTerminalCaps({"dumb\x1b[2J\\\x9b", std::nullopt, no_cup});
  EXPECT_EQ(decision.unusable,
            "the terminal type 'dumb\\x1B[2J\\\\\\x9B' cannot move the cursor; a full-screen "
            "terminal is needed");
}

TEST(TerminalCapsTest, EntryFactsOverTheNameDefaults) {
  TerminfoFacts entry;
  entry.found = true;
  entry.cursor_addressing = true;
  entry.ansi = true;
  entry.colors = 16;
  entry.alternate_screen = true;
  // An unknown name whose entry has 16 colours, bce and the Sync and Tc extensions.
  entry.back_color_erase = true;
  entry.sync_update = true;
  entry.direct_color = true;
  ExpectCaps(DecideTerminalCaps({"mine", std::nullopt, entry}),
             {kUnknown, k24bit, k9x, kBce, kSync, true});
  // The same under screen's name: never 24-bit colour.
  ExpectCaps(DecideTerminalCaps({"screen.mine", std::nullopt, entry}),
             {kScreen, k16, k9x, kBce, kSync, true});
  // A hard-copy flag refuses even an entry that can address the cursor.
  entry.hard_copy = true;
  EXPECT_FALSE(DecideTerminalCaps({"mine", std::nullopt, entry}).caps.has_value());
}

TEST(TerminalCapsTest, FunctionKeyStringsOfTheEntryGoToTheDecoder) {
  const TerminfoFacts xterm = ReadTerminfoEntry("xterm-256color");
  ASSERT_TRUE(xterm.found);
  const CapsDecision decision = DecideTerminalCaps({"xterm-256color", std::nullopt, xterm});
  ASSERT_TRUE(decision.caps.has_value());
  const auto& keys = decision.caps->keys.terminfo_keys;
  auto bytes_of = [&](const std::string& name) -> std::string {
    for (const auto& [key, bytes] : keys) {
      if (key == name) return bytes;
    }
    return "(absent)";
  };
  EXPECT_EQ(bytes_of("kf1"), "\x1bOP");
  EXPECT_EQ(bytes_of("kf5"), "\x1b[15~");
  EXPECT_EQ(bytes_of("kf13"), "\x1b[1;2P");  // Shift+F1
  EXPECT_EQ(bytes_of("kf24"), "\x1b[24;2~");
  EXPECT_EQ(bytes_of("kf29"), "\x1b[15;5~");  // Ctrl+F5
  EXPECT_EQ(bytes_of("kf63"), "\x1b[1;4R");   // Alt+Shift+F3
  // The Linux console names F13..F20 with the bytes rxvt gives Shift+F3..Shift+F10.
  const TerminfoFacts linux_entry = ReadTerminfoEntry("linux");
  const CapsDecision linux_decision = DecideTerminalCaps({"linux", std::nullopt, linux_entry});
  ASSERT_TRUE(linux_decision.caps.has_value());
  bool has_f13 = false;
  for (const auto& [key, bytes] : linux_decision.caps->keys.terminfo_keys) {
    has_f13 = has_f13 || (key == "kf13" && bytes == "\x1b[25~");
  }
  EXPECT_TRUE(has_f13);
  // PuTTY's entry names its keypad's top row, whose bytes are F1..F4 elsewhere.
  const TerminfoFacts putty = ReadTerminfoEntry("putty");
  const CapsDecision putty_decision = DecideTerminalCaps({"putty", std::nullopt, putty});
  ASSERT_TRUE(putty_decision.caps.has_value());
  bool has_keypad_star = false;
  for (const auto& [key, bytes] : putty_decision.caps->keys.terminfo_keys) {
    has_keypad_star = has_keypad_star || (key == "kpMUL" && bytes == "\x1bOR");
  }
  EXPECT_TRUE(has_keypad_star);
  // Without an entry there are none.
  const CapsDecision none = DecideTerminalCaps({"xterm-kitty", std::nullopt, TerminfoFacts{}});
  ASSERT_TRUE(none.caps.has_value());
  EXPECT_TRUE(none.caps->keys.terminfo_keys.empty());
}

TEST(TerminalCapsTest, FamilyFromTheName) {
  struct Row {
    const char* term;
    TerminalFamily family;
  };
  for (const Row& row :
       {Row{"xterm", kXterm}, Row{"xterm-kitty", kKitty}, Row{"linux-16color", kLinux},
        Row{"screen.xterm-256color", kScreen}, Row{"tmux", kTmux}, Row{"rxvt-unicode", kRxvt},
        Row{"putty", kPutty}, Row{"vte-256color", kXterm}, Row{"alacritty", kXterm},
        Row{"vt220", kUnknown}}) {
    SCOPED_TRACE(row.term);
    EXPECT_EQ(FamilyFromName(row.term), row.family);
  }
}

}  // namespace
}  // namespace host
