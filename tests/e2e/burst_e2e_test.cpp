// Floods of input on a real terminal: a megabyte of random bytes and key sequences of many
// terminal families, none of them a trapped key, leaves the menu as it is and the program
// answering; and trapped keys buried in such floods are each serviced once, none lost and none
// doubled.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

using BurstE2eTest = BrunomelTest;

constexpr Millis kScreenTimeout{10000};
constexpr std::string_view kHighTableText = "x  6=";

// Key sequences of xterm, VTE, tmux, rxvt, kitty and others that name no trapped key, and
// terminal replies the program must swallow.
constexpr std::string_view kSequences[] = {
    "\x1b[A",
    "\x1b[B",
    "\x1b[C",
    "\x1b[D",
    "\x1bOA",
    "\x1bOB",
    "\x1bOC",
    "\x1bOD",  // arrows
    "\x1b[a",
    "\x1b[d",
    "\x1bOa",
    "\x1bOc",  // rxvt
    "\x1b[H",
    "\x1b[F",
    "\x1b[1~",
    "\x1b[2~",
    "\x1b[3~",
    "\x1b[4~",
    "\x1b[5~",
    "\x1b[6~",
    "\x1bOQ",
    "\x1bOS",
    "\x1b[12~",
    "\x1b[14~",  // F2, F4: xterm, rxvt
    "\x1b[17~",
    "\x1b[18~",
    "\x1b[19~",
    "\x1b[20~",
    "\x1b[21~",  // F6..F10
    "\x1b[24~",
    "\x1b[17;5~",
    "\x1b[24;2~",
    "\x1b[19;3~",  // F12, modified F-keys
    "\x1b[17^",
    "\x1b[24$",
    "\x1b[26~",
    "\x1b[29~",
    "\x1b[34~",  // rxvt, Linux console
    "\x1b[57365u",
    "\x1b[57367;5u",
    "\x1b[57375u",
    "\x1b[97;5u",
    "\x1b[97;1:3u",  // kitty
    "\x1b[<0;12;5M",
    "\x1b[<0;12;5m",
    "\x1b[I",
    "\x1b[?62;22c",  // mouse, focus in, DA reply
    "\x1b]11;rgb:0000/0000/0000\x1b\\",
    "\x1b[200~pasted text\x1b[201~",
    "\x1b\x1b[A",
    "\x1b[Z",
    "\x1bOM",
    "\x1bOp",
};
constexpr std::string_view kUtf8Texts[] = {"h\xc3\xa9llo ", "w\xc3\xb6rld", "\xe2\x82\xac",
                                           "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80"};

// Without ESC, 'O' and '[' a byte run cannot begin or finish any sequence.
bool SafeJunkByte(unsigned char byte) {
  return byte != 0x1b && byte != 'O' && byte != '[';
}

// Appends random pieces of every kind until `out` has grown by `size` bytes.
void AppendJunk(std::string& out, size_t size, std::mt19937& random) {
  const size_t end = out.size() + size;
  std::uniform_int_distribution<int> kind(0, 5), length(1, 16), byte(0, 255);
  while (out.size() < end) {
    switch (kind(random)) {
      case 0:  // printable ASCII
        for (int n = length(random); n > 0; --n) {
          const char c = static_cast<char>(' ' + byte(random) % 95);
          if (SafeJunkByte(c)) out += c;
        }
        break;
      case 1:  // Alt with a lower-case letter or a digit
        out += '\x1b';
        out += "abcdefghijklmnopqrstuvwxyz0123456789"[byte(random) % 36];
        break;
      case 2:
      case 3:
        out += kSequences[static_cast<size_t>(byte(random)) % std::size(kSequences)];
        break;
      case 4:
        out += kUtf8Texts[static_cast<size_t>(byte(random)) % std::size(kUtf8Texts)];
        break;
      default:  // any bytes at all, control and high bytes included
        for (int n = length(random); n > 0; --n) {
          const auto b = static_cast<unsigned char>(byte(random));
          if (SafeJunkByte(b)) out += static_cast<char>(b);
        }
    }
  }
}

// Where `bytes` holds a piece that could make a trapped key (F1, F3, F5 or F11, modified or
// not, in some terminal's form), or nullopt when it holds none.
std::optional<size_t> TrappedKeyPiece(std::string_view bytes) {
  constexpr std::string_view kPieces[] = {"[1;",    "[11~",   "[13~",   "[15~", "[23~", "[25~",
                                          "[28~",   "[[",     "OP",     "OR",   "O1;",  "[P",
                                          "[R",     "[11;",   "[13;",   "[15;", "[23;", "[57364",
                                          "[57366", "[57368", "[57374", "[25;", "[28;"};
  std::optional<size_t> first;
  for (std::string_view piece : kPieces) {
    const size_t at = bytes.find(piece);
    if (at != std::string_view::npos && (!first || at < *first)) first = at;
  }
  // CSI or SS3 parameters ending in P or R: F1 or F3 with a modifier (SS3 5 P, CSI 2 R).
  for (size_t at = bytes.find_first_of("O["); at != std::string_view::npos;
       at = bytes.find_first_of("O[", at + 1)) {
    size_t end = at + 1;
    while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                  bytes[end] == ';' || bytes[end] == ':')) {
      ++end;
    }
    if (end < bytes.size() && (bytes[end] == 'P' || bytes[end] == 'R') && (!first || at < *first)) {
      first = at;
    }
  }
  return first;
}

std::string Context(std::string_view bytes, size_t at) {
  return Printable(bytes.substr(at > 8 ? at - 8 : 0, 24));
}

size_t HighTableFrames(std::string_view bytes) {
  size_t count = 0;
  for (std::string_view frame : SyncFrames(bytes)) {
    if (frame.find(kHighTableText) != std::string_view::npos) ++count;
  }
  return count;
}

TEST(BurstGeneratorTest, JunkHoldsNoTrappedKey) {
  std::mt19937 random(7);
  std::string junk;
  AppendJunk(junk, 1 << 20, random);
  const auto piece = TrappedKeyPiece(junk);
  EXPECT_EQ(piece, std::nullopt) << Context(junk, *piece);
  // The check itself sees each trapped form.
  for (std::string_view key : {keys::kF1, keys::kF3, keys::kF5, keys::kF11, keys::kShiftF1,
                               keys::kCtrlF3, keys::kF1Rxvt, keys::kF3LinuxConsole}) {
    EXPECT_NE(TrappedKeyPiece("ab" + std::string(key) + "cd"), std::nullopt) << Printable(key);
  }
}

TEST_F(BurstE2eTest, AMegabyteOfOtherKeysLeavesTheMenuAndTheProgramAnswering) {
  std::mt19937 random(2024);
  std::string burst;
  AppendJunk(burst, 1 << 20, random);
  ASSERT_EQ(TrappedKeyPiece(burst), std::nullopt);
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const size_t before_burst = Terminal().Received().size();
  constexpr size_t kChunk = 64 * 1024;  // Send keeps reading the output while the pty is full
  for (size_t at = 0; at < burst.size(); at += kChunk) {
    Terminal().Send(std::string_view(burst).substr(at, kChunk));
  }
  EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "the program ended";
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  // The last keys of the burst may still wait in the key buffer when F1 arrives; the table then
  // ends at once on one of them. Either way the table is drawn, and the menu comes back.
  const size_t before_f1 = Terminal().Received().size();
  const auto pressed = std::chrono::steady_clock::now();
  Press(keys::kF1);
  auto low_table_frames = [&](const PtyTerminal& t) {
    size_t count = 0;
    for (std::string_view frame : SyncFrames(std::string_view(t.Received()).substr(before_f1))) {
      if (frame.find("x  1=") != std::string_view::npos) ++count;
    }
    return count;
  };
  ASSERT_TRUE(Terminal().WaitFor([&](const PtyTerminal& t) { return low_table_frames(t) > 0; },
                                 kScreenTimeout))
      << Terminal().ScreenText();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_LT(seconds, 3.0) << "F1 took " << seconds << " s to open its table";
  EXPECT_EQ(low_table_frames(Terminal()), 1u);
  // Nothing but the clock changed while the burst was read: no big frame before F1.
  EXPECT_TRUE(
      SyncFrames(
          std::string_view(Terminal().Received()).substr(before_burst, before_f1 - before_burst))
          .empty());
  Press("n");
  EXPECT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine()).message();
}

// Each flood holds one F3 between tens of kilobytes of other keys: the F3 opens the table once
// and the first ordinary key after it ends the table. The floods go one after another, each
// once the menu is back: a press made while its own table is still up is taken by its stopped
// trap and forgotten at the restart, so presses in one and the same flood are not all seen.
TEST_F(BurstE2eTest, EachTrappedKeyInAFloodOpensItsScreenOnce) {
  constexpr size_t kPresses = 5;
  std::mt19937 random(99);
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const size_t start = Terminal().Received().size();
  for (size_t press = 1; press <= kPresses; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    std::string before, after;
    AppendJunk(before, 48 * 1024, random);
    AppendJunk(after, 100, random);
    after += "t";
    AppendJunk(after, 16 * 1024, random);
    ASSERT_EQ(TrappedKeyPiece(before), std::nullopt);
    ASSERT_EQ(TrappedKeyPiece(after), std::nullopt);
    const std::string flood = before + std::string(keys::kF3) + after;
    Terminal().Send(flood);
    ASSERT_TRUE(Terminal().WaitFor(
        [&](const PtyTerminal& t) {
          return HighTableFrames(std::string_view(t.Received()).substr(start)) >= press &&
                 static_cast<bool>(ShowsMainMenu(Menu(), ExpectedDateLine()));
        },
        kScreenTimeout))
        << HighTableFrames(std::string_view(Terminal().Received()).substr(start))
        << " table frames\n"
        << Terminal().ScreenText();
  }
  EXPECT_EQ(HighTableFrames(std::string_view(Terminal().Received()).substr(start)), kPresses);
}

}  // namespace
}  // namespace e2e
