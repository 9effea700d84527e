// The child runs on the slave side; the parent keeps only the master, so once the child has
// exited and every slave descriptor is closed, reading the master gives the last bytes and then
// EIO: a definite end of output.
#include "tests/e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
// Longest single poll: WaitFor looks at its condition again after at most this long, even when the
// child writes nothing.
constexpr int kPollSliceMs = 50;
// Bounds the final read: a background process that inherited the slave or a pipe can hold it open
// after the child is gone, and then the end of output does not come.
constexpr Millis kDrainLimit{2000};

// Appends one code point as one to four bytes. U+2550 takes the third branch: 0x2550 >> 12 gives
// E2, the middle six bits give 95 and the low six give 90.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The exact VGA text palette, for terminals driven with RGB colours.
constexpr uint8_t kVgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// ANSI order is red = bit 0, blue = bit 2; PC order the reverse. Green and brightness agree.
int AnsiToPc(int ansi) {
  // The mask keeps green (bit 1) and brightness (bit 3); the two shifts swap bits 0 and 2. ANSI 3
  // (yellow) becomes 2 | 4 = 6, ANSI 9 (bright red) becomes 8 | 4 = 12.
  return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi >> 2) & 1);
}

// Entry 16-255 of xterm's 256-colour palette: the 6 x 6 x 6 cube, then 24 greys.
std::array<int, 3> Palette256(int index) {
  // Index 240 gives 8 + 10 * 8 = 88 in each channel, close enough to 85 for NearVga to call it PC
  // colour 8.
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // Index 130 is cube 114: 114 / 36 = 3, 19 % 6 = 1 and 114 % 6 = 0, so {175, 95, 0}, which
  // NearVga reads as PC brown (170, 85, 0).
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

// The PC colour whose VGA value is within 12 of `rgb` in every channel (the VGA levels are 85
// apart, so at most one is): how a 256-colour entry chosen for a PC colour reads back.
int NearVga(const std::array<int, 3>& rgb) {
  for (int pc = 0; pc < 16; ++pc) {
    bool near = true;
    for (int channel = 0; channel < 3; ++channel) {
      near = near && std::abs(rgb[channel] - kVgaPalette[pc][channel]) <= 12;
    }
    if (near) return pc;
  }
  return kUnmappedColor;
}

// The default flags are tested first because a default colour also carries an ordinary index or
// RGB value, which would otherwise be reported as a colour the child had chosen.
int PcColor(const VTermColor& color, bool is_foreground) {
  if (is_foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return kDefaultColor;
  }
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    return AnsiToPc(color.indexed.idx);
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) return NearVga(Palette256(color.indexed.idx));
  // Only RGB values are left here. They must match the palette exactly, since a program sending
  // RGB can name the VGA value itself; the tolerance is for the 256-colour entries alone.
  for (int pc = 0; pc < 16; ++pc) {
    const uint8_t* rgb = kVgaPalette[pc];
    if (color.rgb.red == rgb[0] && color.rgb.green == rgb[1] && color.rgb.blue == rgb[2]) {
      return pc;
    }
  }
  return kUnmappedColor;
}

// Swallows the replies libvterm produces for queries such as a cursor position report, so they
// never turn up as input to the child.
void DiscardOutput(const char*, size_t, void*) {}

// Starts from a fixed list instead of the whole environment of the test process, so a stray
// variable there cannot change what the child does.
std::vector<std::string> BuildEnvironment(const PtyOptions& options) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  for (const char* passed :
       {"PATH", "HOME", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // A variable the test process lacks stays unset in the child instead of becoming empty.
    if (const char* value = std::getenv(passed)) env.emplace_back(passed, value);
  }
  for (const auto& [name, value] : options.environment) {
    // Erasing first keeps each overridden name unique: the last entry for a name wins, and nullopt
    // leaves it out altogether.
    std::erase_if(env, [&name](const auto& entry) { return entry.first == name; });
    if (value) env.emplace_back(name, *value);
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The closing null
// is what ends argv and envp for execve.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Close-on-exec keeps the parent's ends out of the program; the child's ends reach it as dup2
// copies.
void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// Resetting to -1 makes a second call harmless and marks the descriptor as closed for the checks
// elsewhere.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Only async-signal-safe calls from here on: this runs between fork and exec.
[[noreturn]] void ExecChild(int slave_fd, const int stdio[3], char* const argv[],
                            char* const envp[], const std::vector<int>& ignored) {
  // A new session has no controlling terminal, which TIOCSCTTY requires. With the slave as
  // controlling terminal the child gets SIGWINCH on a resize and SIGHUP when the master closes.
  setsid();
  ioctl(slave_fd, TIOCSCTTY, 0);
  // Copies made by dup2 do not inherit close-on-exec, so they survive the exec while the originals
  // close with it.
  for (int target = 0; target < 3; ++target) dup2(stdio[target], target);
  // The signal mask and ignored signals survive execve, so whatever the test runner had set would
  // otherwise reach the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Defaults come first, then the requested ignores, or this loop would undo them. The calls for
  // SIGKILL and SIGSTOP fail without effect.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  for (const int sig : ignored) signal(sig, SIG_IGN);
  // Returns only on failure; the message then goes wherever the child's stderr was directed, the
  // pty or the pipe.
  execve(argv[0], argv, envp);
  const char message[] = "PtyTerminal: exec failed\n";
  (void)!write(2, message, sizeof message - 1);
  // _exit skips the exit handlers and the unflushed stdio buffers that fork copied from the test
  // process.
  _exit(127);
}

}  // namespace

// Static functions libvterm can call, with the PtyTerminal passed as `user`. It stands outside the
// unnamed namespace because the header's friend declaration names e2e::EmulatorCallbacks, which
// gives it access to the private flags.
struct EmulatorCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* terminal = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) terminal->alt_screen_ = value->boolean != 0;
    return 1;
  }
  // libvterm keeps the pointer to this table, so it has static storage and outlives every screen.
  static constexpr VTermScreenCallbacks kCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &SetTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
};

// The field that does not apply stays 0, so the defaulted operator== can compare a reaped status
// with one a test writes down.
ExitStatus Exited(int code) {
  return {.exited = true, .code = code, .signal = 0};
}
ExitStatus KilledBy(int signal) {
  return {.exited = false, .code = 0, .signal = signal};
}

std::string Describe(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  return "killed by signal " + std::to_string(status.signal) + " (" + strsignal(status.signal) +
         ")";
}

// GoogleTest finds this overload through the argument's namespace and uses it when an EXPECT_EQ
// fails.
void PrintTo(const ExitStatus& status, std::ostream* out) {
  *out << Describe(status);
}

// Flag words are printed in hex and control characters in decimal: clearing ECHO (8) and ICANON
// (2) can read "c_lflag 8a3b -> 8a31; ".
std::string DescribeModeDifferences(const termios& before, const termios& after) {
  std::ostringstream out;
  out << std::hex;
  auto flag = [&out](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) out << name << " " << a << " -> " << b << "; ";
  };
  flag("c_iflag", before.c_iflag, after.c_iflag);
  flag("c_oflag", before.c_oflag, after.c_oflag);
  flag("c_cflag", before.c_cflag, after.c_cflag);
  flag("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      // cc_t is a character type; without int{} the stream would print raw control characters.
      out << "c_cc[" << std::dec << i << "] " << int{before.c_cc[i]} << " -> " << int{after.c_cc[i]}
          << std::hex << "; ";
    }
  }
  if (cfgetispeed(&before) != cfgetispeed(&after)) out << "input speed; ";
  if (cfgetospeed(&before) != cfgetospeed(&after)) out << "output speed; ";
  return out.str();
}

// The emulator must exist before Spawn, because OpenPty calls Resize, which sets the size of
// vterm_ too.
PtyTerminal::PtyTerminal(std::vector<std::string> argv, PtyOptions options)
    : rows_(options.rows), columns_(options.columns) {
  if (argv.empty()) throw std::invalid_argument("PtyTerminal needs a program");
  SetUpEmulator();
  Spawn(argv, options);
}

PtyTerminal::~PtyTerminal() {
  // Without a status the child has not been reaped, so its pid still belongs to it. Once reaped,
  // the number may be reused and must not be signalled.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  CloseFd(master_fd_);
  CloseFd(stdin_pipe_write_fd_);
  CloseFd(stdout_pipe_.fd);
  CloseFd(stderr_pipe_.fd);
  CloseFd(pidfd_);
  if (vterm_) vterm_free(vterm_);
}

// The callbacks are set before the reset, so the properties it announces reach the flags. The
// alternate screen has to be enabled explicitly, or libvterm does not switch to it.
void PtyTerminal::SetUpEmulator() {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &DiscardOutput, nullptr);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &EmulatorCallbacks::kCallbacks, this);
  vterm_screen_reset(screen_, 1);
  // Bold with one of the eight colours shows its bright half, as on the Linux console and in
  // xterm by default (boldColors).
  vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 1);
}

std::pair<int, int> PtyTerminal::CursorPosition() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  // libvterm counts from 0, the public interface from 1.
  return {pos.row + 1, pos.col + 1};
}

int PtyTerminal::OpenPty() {
  // O_NOCTTY, here and for the slave, keeps the pty from becoming the controlling terminal of the
  // test process.
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  char slave_name[128];
  if (ptsname_r(master_fd_, slave_name, sizeof slave_name) != 0) {
    throw std::runtime_error("ptsname_r failed");
  }
  const int slave_fd = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd < 0) throw std::runtime_error("cannot open the pty slave");
  // Size and starting modes are settled before the fork: the child's first size query gets the
  // requested size, and modes_at_start_ holds nothing the child changed.
  Resize(rows_, columns_);
  tcgetattr(master_fd_, &modes_at_start_);
  return slave_fd;
}

// Sets up the child's three descriptors, forks, and leaves the parent with the master, its own
// pipe ends and the pidfd.
void PtyTerminal::Spawn(const std::vector<std::string>& argv, const PtyOptions& options) {
  const int slave_fd = OpenPty();
  if (options.device_mode && fchmod(slave_fd, *options.device_mode) != 0) {
    throw std::runtime_error("cannot change the pty's permissions");
  }
  // The child gets the read end ([0]) of its stdin pipe and the write ends ([1]) of the others.
  int stdin_pipe[2] = {-1, -1}, stdout_pipe[2] = {-1, -1}, stderr_pipe[2] = {-1, -1};
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int stdio[3] = {slave_fd, slave_fd, slave_fd};
  if (options.stdin_from == StdinFrom::kDevNull) stdio[0] = null_fd;
  if (options.stdin_from == StdinFrom::kPipe) {
    MakePipe(stdin_pipe);
    stdio[0] = stdin_pipe[0];
  }
  if (options.stdout_to == OutputTo::kPipe) {
    MakePipe(stdout_pipe);
    stdio[1] = stdout_pipe[1];
  }
  if (options.stderr_to == OutputTo::kPipe) {
    MakePipe(stderr_pipe);
    stdio[2] = stderr_pipe[1];
  }

  // All allocation happens before the fork, since ExecChild may not allocate.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = BuildEnvironment(options);
  std::vector<char*> arg_pointers = PointersTo(args);
  std::vector<char*> env_pointers = PointersTo(env);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0)
    ExecChild(slave_fd, stdio, arg_pointers.data(), env_pointers.data(), options.ignored_signals);

  // The parent must drop the child's ends: an open slave would hold back EIO on the master, and an
  // open write end the end of file on a pipe.
  for (int fd : {slave_fd, null_fd, stdin_pipe[0], stdout_pipe[1], stderr_pipe[1]}) {
    if (fd >= 0) close(fd);
  }
  // Held open and never written, so a child reading this pipe waits instead of seeing end of file.
  stdin_pipe_write_fd_ = stdin_pipe[1];
  stdout_pipe_.fd = stdout_pipe[0];
  stderr_pipe_.fd = stderr_pipe[0];
  // ReadMaster and ReadPipe read until EAGAIN, so a blocking descriptor would hang them.
  for (int fd : {master_fd_, stdout_pipe_.fd, stderr_pipe_.fd}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // A pidfd becomes readable when the child ends, which wakes poll at once.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));  // -1 on old kernels
}

// Row and column count from 1 and are shifted to libvterm's 0-based position.
ScreenCell PtyTerminal::Cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{.row = row - 1, .col = column - 1}, &raw);
  ScreenCell cell;
  for (uint32_t c : raw.chars) {
    // Zero ends the character list; 0xFFFFFFFF marks the right half of a wide character.
    if (c == 0 || c == 0xFFFFFFFF) break;
    cell.text += static_cast<char32_t>(c);
  }
  // Only a cell never written becomes a space. The right half of a wide character stays empty, so
  // Text adds no false blank after it.
  if (cell.text.empty() && raw.chars[0] == 0) cell.text = U" ";
  cell.fg = PcColor(raw.fg, true);
  cell.bg = PcColor(raw.bg, false);
  cell.bold = raw.attrs.bold != 0;
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string PtyTerminal::Text(int row, int column, int length) const {
  std::string out;
  // Stops at the right edge, so a length reaching past it yields fewer cells.
  for (int c = column; c < column + length && c <= columns_; ++c) {
    for (char32_t ch : Cell(row, c).text) AppendUtf8(out, ch);
  }
  return out;
}

std::string PtyTerminal::RowText(int row) const {
  return Text(row, 1, columns_);
}

std::string PtyTerminal::RowTextTrimmed(int row) const {
  std::string text = RowText(row);
  // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A match has to lie within one row. An empty `utf8` matches at (1, 1).
std::optional<std::pair<int, int>> PtyTerminal::Find(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    std::vector<std::string> cells;
    for (int column = 1; column <= columns_; ++column) cells.push_back(Text(row, column, 1));
    for (int column = 1; column <= columns_; ++column) {
      std::string_view rest = utf8;
      // Compares whole cells, so a match never starts inside a UTF-8 sequence. The empty right
      // half of a wide character matches without using up text.
      for (int c = column; c <= columns_ && !rest.empty() && rest.starts_with(cells[c - 1]); ++c) {
        rest.remove_prefix(cells[c - 1].size());
      }
      if (rest.empty()) return std::make_pair(row, column);
    }
  }
  return std::nullopt;
}

std::string PtyTerminal::ScreenText() const {
  std::ostringstream out;
  for (int row = 1; row <= rows_; ++row) {
    out << (row < 10 ? " " : "") << row << "|" << RowTextTrimmed(row) << "\n";
  }
  return out.str();
}

// Handles partial writes and returns once every byte is accepted or the write fails for good;
// after Close it does nothing.
void PtyTerminal::Send(std::string_view bytes) {
  while (!bytes.empty() && master_fd_ >= 0) {
    ssize_t n = write(master_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      PumpOnce(kPollSliceMs);  // the child is not reading: keep its output flowing meanwhile
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// Takes everything available now, and feeds the same bytes to received_ and the emulator so that
// log and screen agree.
void PtyTerminal::ReadMaster() {
  char buffer[4096];
  while (master_fd_ >= 0 && !master_eof_) {
    ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<size_t>(n));
      vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // The descriptor stays open at the end of output, so TerminalModes still works after the
      // child has exited.
      if (n == 0 || errno != EAGAIN) master_eof_ = true;  // EIO: no slave left open
      return;
    }
  }
}

void PtyTerminal::ReadPipe(Pipe& pipe) {
  char buffer[4096];
  while (pipe.fd >= 0) {
    ssize_t n = read(pipe.fd, buffer, sizeof buffer);
    if (n > 0) {
      pipe.text.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Unlike the master, a finished pipe is closed; fd -1 is how DrainAfterExit knows it has
      // ended.
      if (n == 0 || errno != EAGAIN) CloseFd(pipe.fd);
      return;
    }
  }
}

void PtyTerminal::PumpOnce(int timeout_ms) {
  std::vector<pollfd> fds;
  if (master_fd_ >= 0 && !master_eof_) fds.push_back({master_fd_, POLLIN, 0});
  // A reaped child's pidfd stays readable and would make every poll return at once, so it is left
  // out, as is a master at its end.
  for (int fd : {stdout_pipe_.fd, stderr_pipe_.fd, status_ ? -1 : pidfd_}) {
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  if (pidfd_ < 0 && !status_) timeout_ms = std::min(timeout_ms, 10);  // no pidfd: check often
  if (fds.empty()) return;
  // The result does not matter: the reads are non-blocking and simply find nothing after a timeout
  // or an interruption.
  poll(fds.data(), fds.size(), timeout_ms);
  ReadMaster();
  ReadPipe(stdout_pipe_);
  ReadPipe(stderr_pipe_);
}

bool PtyTerminal::WaitFor(const std::function<bool(const PtyTerminal&)>& condition,
                          Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  // Output that has already arrived counts even with a zero timeout.
  ReadMaster();
  while (!condition(*this)) {
    // Rounding up keeps a remainder of 0.4 ms as 1; truncation would make it 0 and give up early.
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    PumpOnce(static_cast<int>(std::min<int64_t>(left, kPollSliceMs)));
  }
  return true;
}

// The status is kept because waitpid can report a child's end only once.
bool PtyTerminal::TryReap() {
  if (status_) return true;
  int raw = 0;
  pid_t reaped = waitpid(pid_, &raw, WNOHANG);
  if (reaped != pid_) return false;
  // Without WUNTRACED only a terminated child is reported, so one that did not exit was killed by
  // a signal.
  status_ = WIFEXITED(raw) ? Exited(WEXITSTATUS(raw)) : KilledBy(WTERMSIG(raw));
  return true;
}

void PtyTerminal::DrainAfterExit() {
  const auto deadline = Clock::now() + kDrainLimit;
  auto open_output = [this] {
    return (master_fd_ >= 0 && !master_eof_) || stdout_pipe_.fd >= 0 || stderr_pipe_.fd >= 0;
  };
  while (open_output() && Clock::now() < deadline) PumpOnce(kPollSliceMs);
}

// Keeps reading while it waits, or a child blocked on a full pty could never exit. A timeout
// leaves the child running, and the call can be repeated.
std::optional<ExitStatus> PtyTerminal::WaitForExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!TryReap()) {
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    PumpOnce(static_cast<int>(std::min<int64_t>(left, kPollSliceMs)));
  }
  // The last bytes may still sit in the kernel's buffers when the child is reaped.
  DrainAfterExit();
  return status_;
}

// Skips PumpOnce and the final drain, so received_ and the screen stay as they were.
std::optional<ExitStatus> PtyTerminal::WaitForExitWithoutReading(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!TryReap()) {
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd child = {pidfd_, POLLIN, 0};
    // Without a pidfd, look again every 5 ms.
    poll(&child, pidfd_ >= 0 ? 1 : 0,
         static_cast<int>(std::min<int64_t>(left, pidfd_ >= 0 ? 50 : 5)));
  }
  return status_;
}

// Bypasses received_, which keeps only what the child really wrote.
void PtyTerminal::Probe(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void PtyTerminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Also runs from OpenPty before there is a child; after Close only the emulator changes size.
  if (master_fd_ >= 0) ioctl(master_fd_, TIOCSWINSZ, &size);
  vterm_set_size(vterm_, rows, columns);
}

termios PtyTerminal::TerminalModes() const {
  termios modes{};
  if (master_fd_ < 0 || tcgetattr(master_fd_, &modes) != 0) {
    throw std::runtime_error("cannot read the pty modes");
  }
  return modes;
}

void PtyTerminal::Close() {
  // Output still waiting in the pty would be lost with the descriptor.
  ReadMaster();
  CloseFd(master_fd_);
}

double PtyTerminal::CpuSeconds() const {
  // After reaping, the pid may name some other process.
  if (status_) return -1;
  std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The program name in field 2 may contain spaces and parentheses, so counting starts after the
  // last ')', at field 3. An unreadable file gives an empty string and -1.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  long long utime = 0, stime = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {  // utime is field 14
    if (index == 14) utime = std::stoll(field);
    if (index == 15) stime = std::stoll(field);
  }
  // Both times are in clock ticks: at 100 a second, 4 user and 2 system ticks make 0.06 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace e2e
