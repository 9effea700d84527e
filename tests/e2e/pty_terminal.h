// Runs a program on a new pseudo-terminal and reads back what it shows through libvterm: cells
// with their characters and PC colour numbers, cursor visibility, the alternate screen, the raw
// bytes received, and the pty's line-discipline modes. A PtyTerminal owns its child: the child
// never outlives it. Nothing is ever answered back to the child's queries.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using Millis = std::chrono::milliseconds;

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

enum class StdinFrom { kPty, kDevNull, kPipe };  // kPipe: an empty pipe kept open
enum class OutputTo { kPty, kPipe };

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  // Applied in order over the default environment (TERM=xterm-256color, LANG and LC_ALL
  // C.UTF-8, COLORTERM unset, PATH/HOME/TZ and sanitizer options passed through): a value sets
  // the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  StdinFrom stdin_from = StdinFrom::kPty;
  OutputTo stdout_to = OutputTo::kPty;
  OutputTo stderr_to = OutputTo::kPty;
  // Signals the child starts with ignored, as nohup or a shell without job control leaves
  // them; every other signal starts with its default action.
  std::vector<int> ignored_signals;
  // Permissions for the terminal's device node (the child's descriptors are opened before):
  // 0 makes it a terminal the child cannot open again, as after su to another user.
  std::optional<mode_t> device_mode;

  PtyOptions& WithSize(int new_rows, int new_columns) {
    rows = new_rows;
    columns = new_columns;
    return *this;
  }
  PtyOptions& WithEnv(std::string name, std::optional<std::string> value) {
    environment.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  PtyOptions& WithStdin(StdinFrom from) {
    stdin_from = from;
    return *this;
  }
  PtyOptions& WithStdout(OutputTo to) {
    stdout_to = to;
    return *this;
  }
  PtyOptions& WithStderr(OutputTo to) {
    stderr_to = to;
    return *this;
  }
  PtyOptions& WithDeviceMode(mode_t mode) {
    device_mode = mode;
    return *this;
  }
  PtyOptions& WithIgnored(int signal) {
    ignored_signals.push_back(signal);
    return *this;
  }
};

// How the child ended: by exit (code) or by a signal.
struct ExitStatus {
  bool exited = false;
  int code = 0;    // valid when exited
  int signal = 0;  // valid when !exited
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
ExitStatus Exited(int code);
ExitStatus KilledBy(int signal);
std::string Describe(const ExitStatus& status);
void PrintTo(const ExitStatus& status, std::ostream* out);  // for test failure messages

// Names every field in which two termios settings differ; empty when they are the same.
std::string DescribeModeDifferences(const termios& before, const termios& after);

class PtyTerminal {
 public:
  // Starts argv[0] (an absolute path; no PATH search) with argv. A failed exec makes the child
  // exit with status 127 after a message on its stderr.
  explicit PtyTerminal(std::vector<std::string> argv, PtyOptions options = {});
  ~PtyTerminal();  // SIGKILLs and reaps the child if it is still there
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // The screen as received so far; rows and columns count from 1.
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  ScreenCell Cell(int row, int column) const;
  std::string RowText(int row) const;         // UTF-8, every column, trailing blanks kept
  std::string RowTextTrimmed(int row) const;  // trailing blanks removed
  std::string Text(int row, int column, int length) const;  // UTF-8 of `length` cells
  // The first cell (row, column) where `utf8` starts, one character a cell, searching row by row.
  std::optional<std::pair<int, int>> Find(std::string_view utf8) const;
  std::string ScreenText() const;  // every trimmed row, numbered, for failure messages
  bool CursorVisible() const { return cursor_visible_; }
  std::pair<int, int> CursorPosition() const;  // row and column, from 1
  bool AltScreen() const { return alt_screen_; }

  // Everything the child wrote to the pty, and to the pipes when asked for.
  const std::string& Received() const { return received_; }
  const std::string& StdoutPipe() const { return stdout_pipe_.text; }
  const std::string& StderrPipe() const { return stderr_pipe_.text; }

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
  bool ChildGone() const { return status_.has_value(); }

  // Sets the pty's window size (the child gets SIGWINCH) and the emulator's.
  void Resize(int rows, int columns);
  // The slave's termios as the master sees it, and as it was before the child started.
  termios TerminalModes() const;
  const termios& ModesAtStart() const { return modes_at_start_; }
  // Closes the master: the terminal goes away under the child.
  void Close();

  pid_t Pid() const { return pid_; }
  // User plus system CPU time the child has used; negative once it has been reaped.
  double CpuSeconds() const;

 private:
  struct Pipe {
    int fd = -1;
    std::string text;
  };

  void SetUpEmulator();
  int OpenPty();  // returns the slave's descriptor
  void Spawn(const std::vector<std::string>& argv, const PtyOptions& options);
  void ReadMaster();
  void ReadPipe(Pipe& pipe);
  void PumpOnce(int timeout_ms);
  bool TryReap();
  void DrainAfterExit();
  friend struct EmulatorCallbacks;

  int rows_;
  int columns_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;

  int master_fd_ = -1;
  bool master_eof_ = false;
  int stdin_pipe_write_fd_ = -1;
  Pipe stdout_pipe_;
  Pipe stderr_pipe_;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  termios modes_at_start_{};
  std::string received_;
};

}  // namespace e2e
