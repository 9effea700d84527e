/*
 * Starts programs with fork and exec, follows them through /proc, and ends them together with
 * their process group and session. Spawn can make the child a session leader, so that one pid
 * names the process, its group and its session; EndGroupAndSession searches by that number.
 * ProcessGroup relies on this, while RunToEnd keeps its short-lived child in the caller's session
 * and waits for it. The screen and tmux guards look up their daemons by socket name or command
 * line, ask them to quit, and use force on what remains. Waits with a time limit poll against a
 * steady clock.
 */
#include "tests/support/guards.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "host/terminal/kernel_sigaction.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The span must stay below 1000 ms: it goes entirely into the nanoseconds field, and nanosleep
// rejects a billion or more there. A signal may cut the nap short, which the polling loops
// tolerate because they check again.
void Nap(milliseconds span) {
  const timespec wait{0, static_cast<long>(span.count()) * 1'000'000};
  nanosleep(&wait, nullptr);
}

struct ProcStat {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  // Ended but perhaps not yet reaped. Such a process cannot be ended again, so the searches below
  // count it as gone.
  bool zombie = false;
};

// A file of /proc/PID, empty when the process is gone.
std::string ReadProcFile(pid_t pid, const char* name) {
  return ReadWholeFile("/proc/" + std::to_string(pid) + "/" + name);
}

std::optional<ProcStat> ReadStat(pid_t pid) {
  const std::string stat = ReadProcFile(pid, "stat");
  // The program name stands in parentheses and may itself hold blanks or a ')', so parsing starts
  // after the last one. "42 (a) b) S 1 42 42" leaves "S 1 42 42": state, parent, group, session. A
  // process that is gone gives empty text and ends here.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  ProcStat result;
  std::string state;
  if (!(fields >> state >> result.parent >> result.group >> result.session)) return std::nullopt;
  result.pid = pid;
  result.zombie = state == "Z" || state == "X";
  return result;
}

std::vector<ProcStat> LivingProcesses() {
  std::vector<ProcStat> result;
  std::error_code error;
  // The error_code forms keep a failed listing from throwing, which matters because destructors
  // call this. On an error the entries found so far are returned.
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and this read; it then has no stat and is left out.
    const auto stat = ReadStat(static_cast<pid_t>(std::stol(name)));
    if (stat && !stat->zombie) result.push_back(*stat);
  }
  return result;
}

// Matching the session as well finds processes that moved to another group. The result is a
// snapshot: one started afterwards is not in it.
std::vector<pid_t> GroupAndSession(pid_t leader) {
  std::vector<pid_t> members;
  for (const ProcStat& p : LivingProcesses()) {
    if (p.pid == leader || p.group == leader || p.session == leader) members.push_back(p.pid);
  }
  return members;
}

std::string CommandLine(pid_t pid) {
  // The arguments come separated by NUL bytes, which the string keeps, so a search covers all of
  // them.
  return ReadProcFile(pid, "cmdline");
}

bool Living(pid_t pid) {
  const auto stat = ReadStat(pid);
  return stat && !stat->zombie;
}

// Waits up to `span` for none of `pids` to be living.
bool AllGoneWithin(const std::vector<pid_t>& pids, milliseconds span) {
  const auto deadline = Clock::now() + span;
  for (;;) {
    bool any = false;
    for (const pid_t p : pids) any = any || Living(p);
    if (!any) return true;
    // Checked after the look at the processes, so even a span of zero gets one look.
    if (Clock::now() >= deadline) return false;
    Nap(milliseconds(10));
  }
}

std::vector<std::string> Environment(const EnvOverrides& overrides) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  for (const auto& [name, value] : overrides) {
    // The '=' belongs to the match: overriding TMP must not remove TMPDIR. Removing before adding
    // also keeps a variable from appearing twice.
    std::erase_if(env, [&name](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. exec needs the
// closing null.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Forks and execs argv with `env`, stdin on /dev/null and stdout and stderr on `output_fd`, in a
// new session when asked. Only async-signal-safe calls between fork and exec.
pid_t Spawn(const std::vector<std::string>& argv, const EnvOverrides& overrides, int output_fd,
            bool new_session) {
  if (argv.empty()) throw std::invalid_argument("nothing to start");
  // Everything that allocates is done before the fork, since another thread could hold the
  // allocator's lock at that moment and the child would hang on it.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = Environment(overrides);
  std::vector<char*> arg_pointers = PointersTo(args);
  std::vector<char*> env_pointers = PointersTo(env);
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid < 0) {
    if (null_fd >= 0) close(null_fd);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // A freshly forked child leads no group, so setsid succeeds and its pid becomes its group and
    // session number.
    if (new_session) setsid();
    // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 survive the exec while
    // the originals close.
    dup2(null_fd, 0);
    dup2(output_fd, 1);
    dup2(output_fd, 2);
    // Blocked and ignored signals pass through exec. Without this reset a child could start deaf
    // to the SIGTERM that is meant to end it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) host::SetKernelDisposition(sig, SIG_DFL);
    }
    execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    // Reached when exec failed. _exit skips the exit handlers and buffered output copied from the
    // parent.
    _exit(127);
  }
  if (null_fd >= 0) close(null_fd);
  return pid;
}

std::atomic<int> g_sessions{0};

}  // namespace

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The end of the file and an error both return what has been read so far.
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text = ReadToEnd(fd);
  close(fd);
  return text;
}

TempDir::TempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern + ": " + strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool EndGroupAndSession(pid_t leader, milliseconds grace) {
  // With 0, kill would signal the caller's own process group.
  if (leader <= 0) return false;
  std::vector<pid_t> members = GroupAndSession(leader);
  if (members.empty()) return false;
  // A grace of zero skips SIGTERM, for callers that have already asked politely.
  if (grace.count() > 0) {
    kill(-leader, SIGTERM);
    // The group signal misses session members in other groups, so each is signalled by pid too.
    for (const pid_t p : members) kill(p, SIGTERM);
    if (AllGoneWithin(members, grace)) return true;
    // Anything the first ones started meanwhile.
    for (const pid_t p : GroupAndSession(leader)) members.push_back(p);
  }
  kill(-leader, SIGKILL);
  for (const pid_t p : members) kill(p, SIGKILL);
  AllGoneWithin(members, milliseconds(2000));
  // True says that something was there to end, not that it went within the two seconds.
  return true;
}

int RunToEnd(const std::vector<std::string>& argv, const EnvOverrides& env, milliseconds timeout) {
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = -1;
  try {
    pid = Spawn(argv, env, null_fd, false);
  } catch (const std::exception&) {
    close(null_fd);
    return -1;
  }
  close(null_fd);
  const auto deadline = Clock::now() + timeout;
  int raw = 0;
  for (;;) {
    const pid_t reaped = waitpid(pid, &raw, WNOHANG);
    if (reaped == pid) break;
    // An interrupted wait is tried again after the nap; another error means there is no child to
    // wait for.
    if (reaped < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Waits without a limit, as SIGKILL cannot be caught, so that no zombie is left.
      while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    Nap(milliseconds(5));
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

ProcessGroup::ProcessGroup(const std::vector<std::string>& argv, const EnvOverrides& env) {
  const std::string log = (log_dir_.path() / "output").string();
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log_fd < 0) throw std::runtime_error("cannot open " + log);
  try {
    pid_ = Spawn(argv, env, log_fd, true);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here;
    // log_dir_, already built, removes its folder itself.
    close(log_fd);
    throw;
  }
  close(log_fd);
}

ProcessGroup::~ProcessGroup() {
  Stop();
}

bool ProcessGroup::Alive() {
  return !ExitCode().has_value();
}

std::optional<int> ProcessGroup::ExitCode() {
  if (!reaped_) {
    int raw = 0;
    // 0 means still running. A reaped child cannot be waited for twice, so its status is kept for
    // later calls and for Stop.
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return std::nullopt;
    reaped_ = true;
    exit_code_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return exit_code_;
}

void ProcessGroup::Stop() {
  if (pid_ <= 0) return;
  // Done even if the program has already ended, because what it started may live on in its
  // session.
  EndGroupAndSession(pid_, milliseconds(2000));
  if (!reaped_) {
    int raw = 0;
    kill(pid_, SIGKILL);  // its group was ended; the program itself may have left it
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    exit_code_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
}

// Works after Stop too, since the folder lasts as long as the object.
std::string ProcessGroup::Log() const {
  std::ifstream file(log_dir_.path() / "output");
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

ScreenSession::ScreenSession()
    : name_("brunomel-" + std::to_string(getpid()) + "-" + std::to_string(++g_sessions)) {}

std::vector<std::string> ScreenSession::Command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"/usr/bin/screen", "-S", name_};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::pair<std::string, std::string> ScreenSession::Environment() const {
  return {"SCREENDIR", (dir_.path() / "sockets").string()};
}

std::optional<pid_t> ScreenSession::Daemon() const {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "sockets", error)) {
    const std::string file = entry.path().filename().string();
    // Sockets are named PID.NAME: "4321.brunomel-4242-1" splits at the first dot into daemon 4321
    // and the session name. A missing folder simply gives no entries.
    const size_t dot = file.find('.');
    if (dot == std::string::npos || file.substr(dot + 1) != name_) continue;
    try {
      return static_cast<pid_t>(std::stol(file.substr(0, dot)));
    } catch (const std::exception&) {
      continue;
    }
  }
  return std::nullopt;
}

ScreenSession::~ScreenSession() {
  const std::optional<pid_t> daemon = Daemon();
  if (!daemon) return;
  // The daemon's windows, in sessions of their own, in case it cannot be asked to quit.
  std::vector<pid_t> windows;
  // Must come before the quit: once the daemon is gone its children get another parent and can no
  // longer be recognised.
  for (const ProcStat& p : LivingProcesses()) {
    if (p.parent == *daemon) windows.push_back(p.pid);
  }
  const auto [variable, value] = Environment();
  // Without SCREENDIR the command would look for the session in another folder.
  RunToEnd({"/usr/bin/screen", "-S", name_, "-X", "quit"}, {{variable, value}}, milliseconds(5000));
  if (!AllGoneWithin({*daemon}, milliseconds(5000))) EndGroupAndSession(*daemon, milliseconds(0));
  for (const pid_t window : windows) EndGroupAndSession(window, milliseconds(1000));
}

TmuxServer::TmuxServer() = default;

std::vector<std::string> TmuxServer::Command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-S", socket()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TmuxServer::~TmuxServer() {
  // The server keeps the command line of the client that started it, which names the socket.
  const std::string needle = socket();
  auto server = [&needle] {
    std::vector<pid_t> found;
    for (const ProcStat& p : LivingProcesses()) {
      // Leaves out this test process, which must not end itself.
      if (p.pid != getpid() && CommandLine(p.pid).find(needle) != std::string::npos) {
        found.push_back(p.pid);
      }
    }
    return found;
  };
  const std::vector<pid_t> before = server();
  if (before.empty()) return;
  RunToEnd(Command({"kill-server"}), {}, milliseconds(5000));
  if (!AllGoneWithin(before, milliseconds(5000))) {
    // Searches again rather than using `before`, so that the pids are current.
    for (const pid_t p : server()) EndGroupAndSession(p, milliseconds(0));
  }
}

}  // namespace testing_support
