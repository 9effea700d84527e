// A program started on a new pseudo-terminal: the child runs on the slave side as the session
// leader with the options below; the parent keeps the master, and the pipes the child writes to
// when asked for. A PtyProcess owns its child: the child never outlives it. Used by the
// end-to-end tests (through PtyTerminal), the bench and the screenshot tool.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

using Millis = std::chrono::milliseconds;

enum class StdinFrom { kPty, kDevNull, kPipe };  // kPipe: an empty pipe kept open
enum class OutputTo { kPty, kPipe };

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  // Applied in order over the default environment (TERM=xterm-256color, LANG and LC_ALL
  // C.UTF-8, COLORTERM unset, PATH/HOME/TZ, sanitizer options and the test run's
  // BRUNOMEL_TEST_RUN and TMPDIR passed through): a value sets the variable, nullopt removes it.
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

class PtyProcess {
 public:
  // Starts argv[0] (a path; a name without a slash is looked up on the child's PATH) with argv.
  // A failed exec makes the child exit with status 127 after a message on its stderr. Throws
  // std::runtime_error when the pty, a pipe or the child cannot be made.
  PtyProcess(const std::vector<std::string>& argv, const PtyOptions& options);
  // SIGKILLs and reaps the child if it is still there, and SIGKILLs whatever is left in its
  // process group and session (a job it started, a program that outlived it).
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The master's descriptor (non-blocking), -1 once closed.
  int master() const { return master_fd_; }
  // The master gave its end: the child and every other holder of the slave are gone.
  bool gone() const { return master_eof_; }

  // Appends what the master holds now, without waiting; returns how many bytes came.
  size_t ReadNow(std::string& out);
  // Waits up to `timeout_ns` for output, then reads what is there.
  size_t ReadWithin(std::string& out, int64_t timeout_ns);
  // Writes `bytes` to the master as far as it takes them (stops when it would block).
  void Write(std::string_view bytes);
  // Waits up to `timeout_ms` for output on the master or a pipe, or for the child to end, then
  // appends what the master holds to `out` and what the pipes hold to their texts. A child that
  // has ended is reaped.
  void Pump(int timeout_ms, std::string& out);
  // Whether the master or a pipe may still give output.
  bool OutputOpen() const;
  const std::string& StdoutPipe() const { return stdout_pipe_.text; }
  const std::string& StderrPipe() const { return stderr_pipe_.text; }

  // The child's ending once it has been reaped; TryReap reaps it if it has ended.
  const std::optional<ExitStatus>& status() const { return status_; }
  bool TryReap();
  // Waits for the child to end without reading anything it writes.
  std::optional<ExitStatus> WaitWithoutReading(Millis timeout);

  // Sets the pty's window size (the child gets SIGWINCH).
  void Resize(int rows, int columns);
  // The slave's termios as the master sees it, and as it was before the child started.
  termios TerminalModes() const;
  const termios& ModesAtStart() const { return modes_at_start_; }
  // Closes the master: the terminal goes away under the child.
  void CloseMaster();
  // User plus system CPU time the child has used; negative once it has been reaped.
  double CpuSeconds() const;

 private:
  struct Pipe {
    int fd = -1;
    std::string text;
  };

  int OpenPty(int rows, int columns);  // returns the slave's descriptor
  void Spawn(const std::vector<std::string>& argv, const PtyOptions& options);
  void ReadPipe(Pipe& pipe);

  int master_fd_ = -1;
  bool master_eof_ = false;
  int stdin_pipe_write_fd_ = -1;
  Pipe stdout_pipe_;
  Pipe stderr_pipe_;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  termios modes_at_start_{};
};

}  // namespace testing_support
