// job_shell [--background] PROGRAM [ARG...]: runs PROGRAM (found on PATH) as a shell with job
// control runs a job, for the end-to-end tests of stopping. The job gets a process group of its
// own, and the shell stays in its own group of the same session, waiting: so the job's group is
// not orphaned, and a stop signal stops it as it would under bash. The job has the terminal, or
// with --background it is started as with & and the shell keeps the terminal until it gets
// SIGUSR1, which brings the job to the foreground as fg does (the terminal, then a continue).
// Like bash, the shell passes a hang-up on to the job (with a continue, should it be stopped) and
// waits for it. It ends as the job ended: the same exit status, or the same signal.
// --ignore-stops starts the job with SIGTTIN and SIGTTOU ignored, as `trap '' TTIN TTOU` in a
// subshell does. SIGUSR2 takes the terminal back from the job without stopping it, as a session
// leader may; with --no-continue, SIGUSR1 then hands it back without a continue.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t g_hung_up = 0;
volatile sig_atomic_t g_to_foreground = 0;
volatile sig_atomic_t g_take_back = 0;

void OnHangUp(int) {
  g_hung_up = 1;
}
void OnForeground(int) {
  g_to_foreground = 1;
}
void OnTakeBack(int) {
  g_take_back = 1;
}

// Handlers without SA_RESTART: the wait is interrupted, and the loop acts on what they record.
void Catch(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool background = false;
  bool ignore_stops = false;
  bool continue_on_foreground = true;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    if (std::strcmp(argv[first], "--background") == 0) {
      background = true;
    } else if (std::strcmp(argv[first], "--ignore-stops") == 0) {
      ignore_stops = true;
    } else if (std::strcmp(argv[first], "--no-continue") == 0) {
      continue_on_foreground = false;
    } else {
      break;
    }
  }
  if (argc <= first) {
    std::fprintf(stderr,
                 "usage: job_shell [--background] [--ignore-stops] [--no-continue] PROGRAM "
                 "[ARG...]\n");
    return 2;
  }
  signal(SIGTTOU, SIG_IGN);  // giving the terminal to the job and back from either side
  const pid_t job = fork();
  if (job < 0) return 126;
  if (job == 0) {
    setpgid(0, 0);
    if (!background) tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, ignore_stops ? SIG_IGN : SIG_DFL);
    if (ignore_stops) signal(SIGTTIN, SIG_IGN);
    execvp(argv[first], argv + first);
    _exit(127);
  }
  setpgid(job, job);
  if (!background) tcsetpgrp(STDIN_FILENO, job);
  Catch(SIGHUP, OnHangUp);
  Catch(SIGUSR1, OnForeground);
  Catch(SIGUSR2, OnTakeBack);

  int status = 0;
  bool passed_on = false;
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) return 126;
    if (g_to_foreground != 0) {
      g_to_foreground = 0;
      tcsetpgrp(STDIN_FILENO, job);
      if (continue_on_foreground) killpg(job, SIGCONT);
    }
    if (g_take_back != 0) {
      g_take_back = 0;
      tcsetpgrp(STDIN_FILENO, getpgrp());
    }
    if (g_hung_up != 0 && !passed_on) {
      passed_on = true;
      killpg(job, SIGHUP);
      killpg(job, SIGCONT);
    }
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());  // the terminal back to the shell, as bash takes it
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  const int signo = WTERMSIG(status);
  signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), signo);
  return 128 + signo;
}
