// The child runs on the slave side; the parent keeps only the master, so once the child has
// exited and every slave descriptor is closed, reading the master gives the last bytes and then
// EIO: a definite end of output.
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "host/terminal/kernel_sigaction.h"
#include "tests/support/guards.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> BuildEnvironment(const PtyOptions& options) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  // The test run's marker and folder too, so that its final check can find what escaped.
  for (const char* passed : {"PATH", "HOME", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                             "BRUNOMEL_TEST_RUN", "TMPDIR"}) {
    if (const char* value = std::getenv(passed)) env.emplace_back(passed, value);
  }
  for (const auto& [name, value] : options.environment) {
    // Removing the name first keeps one entry per variable, so a later option replaces a default
    // or an earlier option, and nullopt leaves the variable out.
    std::erase_if(env, [&name](const auto& entry) { return entry.first == name; });
    if (value) env.emplace_back(name, *value);
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into the strings themselves, so `strings` must stay alive and unchanged while
// they are in use. The closing null ends the array as exec requires.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// Resetting to -1 makes a second call do nothing, where closing the old number again could hit a
// descriptor opened since.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Only async-signal-safe calls from here on (execvpe aside, which allocates nothing once PATH
// is read): this runs between fork and exec.
[[noreturn]] void ExecChild(int slave_fd, const int stdio[3], char* const argv[],
                            char* const envp[], const std::vector<int>& ignored) {
  // A new session comes first, since only a session leader without a controlling terminal can take
  // the slave as its own.
  setsid();
  ioctl(slave_fd, TIOCSCTTY, 0);
  // The copies made by dup2 do not carry close-on-exec, so they survive the exec while the
  // descriptors they came from are closed by it.
  for (int target = 0; target < 3; ++target) dup2(stdio[target], target);
  // The signal mask is inherited across fork and exec; a signal blocked in the parent would
  // otherwise stay blocked in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across exec, so the parent's dispositions are cleared one by
  // one. SIGKILL and SIGSTOP cannot be changed.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) host::SetKernelDisposition(sig, SIG_DFL);
  }
  // Has to follow the reset above, which would otherwise undo it.
  for (const int sig : ignored) host::SetKernelDisposition(sig, SIG_IGN);
  execvpe(argv[0], argv, envp);
  const char message[] = "PtyProcess: exec failed\n";
  (void)!write(2, message, sizeof message - 1);
  // Reached only when the exec failed. _exit skips the exit handlers and the stdio buffers copied
  // from the parent, which would otherwise run or be written twice.
  _exit(127);
}

}  // namespace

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

void PrintTo(const ExitStatus& status, std::ostream* out) {
  *out << Describe(status);
}

std::string DescribeModeDifferences(const termios& before, const termios& after) {
  std::ostringstream out;
  out << std::hex;
  // Flag words print in hex; the c_cc loop switches to decimal for its entry and back to hex
  // afterwards.
  auto flag = [&out](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) out << name << " " << a << " -> " << b << "; ";
  };
  flag("c_iflag", before.c_iflag, after.c_iflag);
  flag("c_oflag", before.c_oflag, after.c_oflag);
  flag("c_cflag", before.c_cflag, after.c_cflag);
  flag("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      out << "c_cc[" << std::dec << i << "] " << int{before.c_cc[i]} << " -> " << int{after.c_cc[i]}
          << std::hex << "; ";
    }
  }
  if (cfgetispeed(&before) != cfgetispeed(&after)) out << "input speed; ";
  if (cfgetospeed(&before) != cfgetospeed(&after)) out << "output speed; ";
  return out.str();
}

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const PtyOptions& options) {
  // ExecChild takes argv[0] as the program, so an empty list is refused before anything is opened.
  if (argv.empty()) throw std::invalid_argument("PtyProcess needs a program");
  Spawn(argv, options);
}

PtyProcess::~PtyProcess() {
  // The child leads a session of its own: what it started (a job in a group of its own, a
  // program left behind when it exited) ends with it.
  if (pid_ > 0) EndGroupAndSession(pid_, Millis(0));
  // A child already reaped is skipped here. Otherwise waitpid is repeated when a signal interrupts
  // it, so no zombie is left behind.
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
}

int PtyProcess::OpenPty(int rows, int columns) {
  // O_NOCTTY, here and on the slave, keeps the parent from gaining the new terminal as its
  // controlling one.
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
  // Size and starting modes are settled before the fork, so the child sees the right size from its
  // first query and modes_at_start_ holds nothing the child changed.
  Resize(rows, columns);
  tcgetattr(master_fd_, &modes_at_start_);
  return slave_fd;
}

void PtyProcess::Spawn(const std::vector<std::string>& argv, const PtyOptions& options) {
  const int slave_fd = OpenPty(options.rows, options.columns);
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

  // exec wants mutable strings, hence the copy. Everything that allocates is built before the
  // fork, as the child may not allocate between fork and exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = BuildEnvironment(options);
  std::vector<char*> arg_pointers = PointersTo(args);
  std::vector<char*> env_pointers = PointersTo(env);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0)
    ExecChild(slave_fd, stdio, arg_pointers.data(), env_pointers.data(), options.ignored_signals);

  // The parent must drop its copies of the child's ends: with the slave still open here the master
  // would never report EIO, and with a write end open a pipe would never reach its end.
  for (int fd : {slave_fd, null_fd, stdin_pipe[0], stdout_pipe[1], stderr_pipe[1]}) {
    if (fd >= 0) close(fd);
  }
  // Held open and never written to, so a child reading its stdin pipe waits instead of seeing end
  // of file.
  stdin_pipe_write_fd_ = stdin_pipe[1];
  stdout_pipe_.fd = stdout_pipe[0];
  stderr_pipe_.fd = stderr_pipe[0];
  // The read loops run until EAGAIN; on a blocking descriptor they would hang once the output is
  // drained.
  for (int fd : {master_fd_, stdout_pipe_.fd, stderr_pipe_.fd}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));  // -1 on old kernels
}

size_t PtyProcess::ReadNow(std::string& out) {
  size_t total = 0;
  char buffer[16384];
  // Reads until the master is empty (EAGAIN) or has ended. The end is remembered in master_eof_,
  // while the descriptor stays open until it is closed explicitly.
  while (master_fd_ >= 0 && !master_eof_) {
    const ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || errno != EAGAIN) master_eof_ = true;  // EIO: no slave left open
      break;
    }
  }
  return total;
}

size_t PtyProcess::ReadWithin(std::string& out, int64_t timeout_ns) {
  if (master_fd_ < 0 || master_eof_) return 0;
  pollfd fd = {master_fd_, POLLIN, 0};
  // Splits nanoseconds into whole seconds and the rest: 1'500'000'000 becomes 1 s and 500'000'000
  // ns.
  const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                         static_cast<long>(timeout_ns % 1'000'000'000)};
  // A timeout and a wait cut short by a signal both count as no output. A hangup wakes the poll
  // too, and ReadNow then records the end.
  if (ppoll(&fd, 1, &timeout, nullptr) <= 0) return 0;
  return ReadNow(out);
}

void PtyProcess::Write(std::string_view bytes) {
  while (!bytes.empty() && master_fd_ >= 0) {
    const ssize_t n = write(master_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A partial write is continued with the remaining bytes; when the master takes no more, the
    // rest is dropped without a report to the caller.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtyProcess::ReadPipe(Pipe& pipe) {
  char buffer[4096];
  while (pipe.fd >= 0) {
    ssize_t n = read(pipe.fd, buffer, sizeof buffer);
    if (n > 0) {
      pipe.text.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Unlike the master, a pipe is closed as soon as it ends, and its fd of -1 then keeps it out
      // of Pump's poll and OutputOpen.
      if (n == 0 || errno != EAGAIN) CloseFd(pipe.fd);
      return;
    }
  }
}

void PtyProcess::Pump(int timeout_ms, std::string& out) {
  std::vector<pollfd> fds;
  if (master_fd_ >= 0 && !master_eof_) fds.push_back({master_fd_, POLLIN, 0});
  for (int fd : {stdout_pipe_.fd, stderr_pipe_.fd, status_ ? -1 : pidfd_}) {
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  if (pidfd_ < 0 && !status_) timeout_ms = std::min(timeout_ms, 10);  // no pidfd: check often
  // Nothing left to wait for: the timeout passes (a caller's loop does not spin).
  poll(fds.empty() ? nullptr : fds.data(), fds.size(), timeout_ms);
  // A child that has ended is reaped, so its pidfd stops waking the poll at once.
  if (!status_ && pidfd_ >= 0) {
    pollfd child = {pidfd_, POLLIN, 0};
    if (poll(&child, 1, 0) > 0) TryReap();
  }
  // All three are read whatever the poll reported; being non-blocking, one with nothing to give
  // returns at once.
  ReadNow(out);
  ReadPipe(stdout_pipe_);
  ReadPipe(stderr_pipe_);
}

bool PtyProcess::OutputOpen() const {
  return (master_fd_ >= 0 && !master_eof_) || stdout_pipe_.fd >= 0 || stderr_pipe_.fd >= 0;
}

bool PtyProcess::TryReap() {
  // Once reaped, the pid may belong to another process, so waitpid is not called for it again.
  if (status_) return true;
  int raw = 0;
  pid_t reaped = waitpid(pid_, &raw, WNOHANG);
  if (reaped != pid_) return false;
  // waitpid is not asked for stopped children, so a status that is not an exit means death by a
  // signal.
  status_ = WIFEXITED(raw) ? Exited(WEXITSTATUS(raw)) : KilledBy(WTERMSIG(raw));
  return true;
}

// The child is checked before the deadline, so a zero timeout still looks once. A child blocked on
// output nobody reads does not end, and the result is then nullopt.
std::optional<ExitStatus> PtyProcess::WaitWithoutReading(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!TryReap()) {
    // Rounded up, so 0.4 ms left still waits 1 ms instead of spinning on zero-length polls.
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd child = {pidfd_, POLLIN, 0};
    // Without a pidfd, look again every 5 ms.
    poll(&child, pidfd_ >= 0 ? 1 : 0,
         static_cast<int>(std::min<int64_t>(left, pidfd_ >= 0 ? 50 : 5)));
  }
  return status_;
}

void PtyProcess::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_fd_ >= 0) ioctl(master_fd_, TIOCSWINSZ, &size);
}

termios PtyProcess::TerminalModes() const {
  termios modes{};
  if (master_fd_ < 0 || tcgetattr(master_fd_, &modes) != 0) {
    throw std::runtime_error("cannot read the pty modes");
  }
  return modes;
}

// master_eof_ is left as it was; the other methods test master_fd_ as well and do nothing or throw
// once it is -1.
void PtyProcess::CloseMaster() {
  CloseFd(master_fd_);
}

double PtyProcess::CpuSeconds() const {
  if (status_) return -1;
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid_) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or a ')', so fields are
  // counted from the last one.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  long long utime = 0, stime = 0;
  // The first field after the name is number 3, the state. The two times are in clock ticks: at
  // 100 ticks a second, 150 user and 50 system give 2.0 seconds.
  for (int index = 3; index <= 15 && fields >> field; ++index) {  // utime is field 14
    if (index == 14) utime = std::stoll(field);
    if (index == 15) stime = std::stoll(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace testing_support
