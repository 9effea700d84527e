// The program: its state, StartUp and the main menu, IdleLoop, the dispatch of the event traps
// to their handlers, the times-table screens, the big-number display, credits and quit. Calls
// only the runtime; a life ends by RestartProgram and the run by QuitProgram or a fatal failure.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program_state.h"
#include "app/statements.h"
#include "app/traps.h"
#include "identity/identity.h"
#include "runtime/runtime.h"

namespace app {

// The author's name and address that complete the credit lines, from the project's identity
// (empty where it has no real value yet), and the lengths the two lines keep whatever they are.
inline constexpr const char* kAuthorName = identity::kAuthor;
inline constexpr const char* kAuthorEmail = identity::kContact;
inline constexpr std::size_t kCreditLine1Length = 47;
inline constexpr std::size_t kCreditLine2Length = 54;

// The key traps StartUp arms, by key number (F1, F3, F5, F11), each with its handler.
struct KeyTrapEntry {
  int key;
  Handler handler;
};
inline constexpr std::array<KeyTrapEntry, 4> kKeyTraps = {{{1, Handler::kShowLowTables},
                                                           {3, Handler::kShowHighTables},
                                                           {5, Handler::kQuitProgram},
                                                           {kF11Key, Handler::kShowCredits}}};

// A box of the main menu that a tap presses: rows `top` to `bottom`, columns `first` (a choice's
// key label, left of its box, counts too) to `right`, its corners at `left` and `right`.
struct MenuBox {
  uint8_t scan;  // the key it stands for
  int top;
  int bottom;
  int first;
  int left;
  int right;
};

class Program final : private EventChecker {
 public:
  explicit Program(runtime::Runtime& rt, const Options& options = {})
      : options_(options), traps_(rt), statements_(rt, traps_, *this), unchecked_(rt) {}

  // Lives the program until QuitProgram or a fatal failure and returns how it ended; exceptions
  // of the host (a signal, the terminal gone, a stopped simulation) pass through.
  runtime::ProgramEnd Run();

  const Options& options() const { return options_; }
  const ProgramState& state() const { return state_; }
  const Traps& traps() const { return traps_; }
  // Handlers entered and not yet left, innermost last.
  const std::vector<TrapId>& entered() const { return entered_; }
  int lives() const { return lives_; }

  // The name box (F11) and the three choice boxes (F1, F3, F5) where DrawMainMenu draws them now.
  std::array<MenuBox, 4> MenuBoxes() const;
  // The key of the menu box at (row, column) when `screen` shows that box's four corners, else 0:
  // a tap there presses it.
  uint8_t MenuKeyAt(const runtime::TextScreen& screen, int row, int column) const;

 private:
  // The statement boundary (see statements.h) and the entry of handlers.
  void EventCheck() override;
  void RunHandler(Handler handler);

  // Control transfers.
  [[noreturn]] void RunSubroutine(Handler routine);
  [[noreturn]] void ReturnToIdleLoop();
  [[noreturn]] void RestartProgram();
  void SleepSeconds(int32_t seconds);

  // Start-up and the menu.
  [[noreturn]] void StartUp();
  void DrawMainMenu();
  static Single CenterColumn(const std::string& text);
  [[noreturn]] void IdleLoop();
  [[noreturn]] void IdleLoopFromTop();
  std::string ClockText();
  void BuildDateLine();
  void KeepDateLine();
  void KeepClockDuringPause();
  // Whether this life has drawn a big-number problem yet: DemoMax is set by the first drawing
  // and is 0 until then. The menu's idle deadline only counts before it.
  bool ProblemDrawnThisLife() const { return state_.DemoMax != 0; }
  // Whether this life's StartUp has made the box pieces (so the menu can have been drawn).
  bool BoxPiecesMade() const {
    return !state_.BoxTopLeft.empty() && !state_.BoxTopRight.empty() &&
           !state_.BoxBottomLeft.empty() && !state_.BoxBottomRight.empty();
  }

  // Handlers.
  [[noreturn]] void ShowLowTables();
  [[noreturn]] void ShowHighTables();
  [[noreturn]] void ShowTables(int screen_color, int first_factor);
  void DrawTableRows(int first_factor);
  [[noreturn]] void ShowBigProblem();
  void DrawBigProblemOperands();
  [[noreturn]] void ShowCredits();
  [[noreturn]] void QuitProgram();

  const Options options_;
  Traps traps_;
  // The services as the program's statements call them, each with its statement boundary, and
  // the few calls made between boundaries (statements.h).
  Statements statements_;
  Unchecked unchecked_;
  // The program's own variables.
  ProgramState state_;
  std::vector<TrapId> entered_;
  int lives_ = 0;
  // How wide the clock text last written was, so a shorter one can blank what it no longer covers.
  int clock_width_ = 0;
  // The clock text last written, unpadded, and the date text the date line was built from: the
  // pause keeps the clock, and the menu rebuilds the date line when the day changes.
  std::string clock_shown_;
  std::string date_text_;
};

}  // namespace app
