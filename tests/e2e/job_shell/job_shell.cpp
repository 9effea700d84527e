// job_shell PROGRAM [ARG...]: runs PROGRAM (found on PATH) as a shell with job control runs a
// foreground job, for the end-to-end tests of stopping. The job gets a process group of its own
// that has the terminal, and the shell stays in its own group of the same session, waiting: so the
// job's group is not orphaned, and a stop signal stops it as it would under bash. Like bash, the
// shell passes a hang-up on to the job (with a continue, should it be stopped) and waits for it. It
// ends as the job ended: the same exit status, or the same signal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

volatile sig_atomic_t g_hung_up = 0;

void OnHangUp(int) {
  g_hung_up = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: job_shell PROGRAM [ARG...]\n");
    return 2;
  }
  signal(SIGTTOU, SIG_IGN);  // giving the terminal to the job from either side
  const pid_t job = fork();
  if (job < 0) return 126;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  struct sigaction hang_up {};
  hang_up.sa_handler = OnHangUp;
  sigemptyset(&hang_up.sa_mask);
  sigaction(SIGHUP, &hang_up, nullptr);  // no SA_RESTART: the wait below is interrupted

  int status = 0;
  bool passed_on = false;
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) return 126;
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
