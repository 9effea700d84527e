// Runs a program on a new pseudo-terminal (PtyProcess) and reads back what it shows through the
// screen model (ScreenModel, libvterm): cells with their characters and PC colour numbers, cursor
// visibility, the alternate screen, the raw bytes received, and the pty's line-discipline modes.
// A PtyTerminal owns its child: the child never outlives it. Nothing is ever answered back to
// the child's queries. The harness of the end-to-end tests and of the screenshot tool.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/pty_process.h"
#include "tests/support/screen_model.h"

namespace e2e {

using testing_support::Millis;

// Colour numbers of ScreenCell that are not PC colours 0-15.
inline constexpr int kDefaultColor = -1;  // the terminal's default colour (SGR 39 / 49, or none)
// A 256-colour or RGB value with no PC counterpart. A 256-colour entry within 12 of a VGA colour
// in every channel (as the program picks them) reads as that PC colour.
inline constexpr int kUnmappedColor = -2;

// One cell as the terminal emulator shows it.
struct ScreenCell {
  std::u32string text;     // U" " for a blank cell; empty for the right half of a wide character
  int fg = kDefaultColor;  // PC colour number 0-15, or one of the constants above
  int bg = kDefaultColor;
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  char32_t Ch() const { return text.empty() ? U'\0' : text.front(); }
  bool IsBlank() const { return text == U" "; }
};

// The pty's options and the child's ending, named as the end-to-end tests' own.
using testing_support::Describe;
using testing_support::DescribeModeDifferences;
using testing_support::Exited;
using testing_support::ExitStatus;
using testing_support::KilledBy;
using testing_support::OutputTo;
using testing_support::PtyOptions;
using testing_support::StdinFrom;

class PtyTerminal {
 public:
  // Starts argv[0] (an absolute path; no PATH search) with argv. A failed exec makes the child
  // exit with status 127 after a message on its stderr.
  explicit PtyTerminal(std::vector<std::string> argv, PtyOptions options = {});
  ~PtyTerminal() = default;  // SIGKILLs and reaps the child if it is still there
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // The screen as received so far; rows and columns count from 1.
  int Rows() const { return model_.rows(); }
  int Columns() const { return model_.columns(); }
  ScreenCell Cell(int row, int column) const;
  std::string RowText(int row) const;         // UTF-8, every column, trailing blanks kept
  std::string RowTextTrimmed(int row) const;  // trailing blanks removed
  std::string Text(int row, int column, int length) const;  // UTF-8 of `length` cells
  // The first cell (row, column) where `utf8` starts, one character a cell, searching row by row.
  std::optional<std::pair<int, int>> Find(std::string_view utf8) const;
  std::string ScreenText() const;  // every trimmed row, numbered, for failure messages
  bool CursorVisible() const { return model_.CursorVisible(); }
  std::pair<int, int> CursorPosition() const;  // row and column, from 1
  bool AltScreen() const { return model_.AltScreen(); }

  // Everything the child wrote to the pty, and to the pipes when asked for.
  const std::string& Received() const { return received_; }
  const std::string& StdoutPipe() const { return process_.StdoutPipe(); }
  const std::string& StderrPipe() const { return process_.StderrPipe(); }

  // Writes bytes to the master, as if typed.
  void Send(std::string_view bytes);
  // Pumps the child's output until `condition` holds (checked after every read, and at least
  // every 50 ms) or `timeout` passes. Returns as soon as it holds.
  bool WaitFor(const std::function<bool(const PtyTerminal&)>& condition, Millis timeout);
  // Pumps output until the child is gone, then reads what it left in the pty and the pipes.
  // nullopt when it is still running after `timeout`.
  std::optional<ExitStatus> WaitForExit(Millis timeout);
  // Waits for the child to end without reading anything it writes: a terminal that has stopped
  // reading. WaitForExit afterwards reads what it left.
  std::optional<ExitStatus> WaitForExitWithoutReading(Millis timeout);

  // Feeds bytes to the emulator as if the child had written them, to see what state the child
  // left it in (for example whether a line still wraps). Meant for after the child is gone.
  void Probe(std::string_view bytes);
  bool ChildGone() const { return process_.status().has_value(); }

  // Sets the pty's window size (the child gets SIGWINCH) and the emulator's.
  void Resize(int rows, int columns);
  // The slave's termios as the master sees it, and as it was before the child started.
  termios TerminalModes() const;
  const termios& ModesAtStart() const { return process_.ModesAtStart(); }
  // Closes the master: the terminal goes away under the child.
  void Close();

  pid_t Pid() const { return process_.pid(); }
  // User plus system CPU time the child has used; negative once it has been reaped.
  double CpuSeconds() const;

 private:
  void Take(const std::string& bytes);
  void ReadMaster();
  void PumpOnce(int timeout_ms);
  void DrainAfterExit();

  testing_support::ScreenModel model_;
  testing_support::PtyProcess process_;
  std::string received_;
};

}  // namespace e2e
