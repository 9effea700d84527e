// A signal's disposition read and set with the system call itself. The C library refuses its
// own signals (32 and 33) in sigaction, yet a parent such as make leaves them ignored, so the
// terminal host reads them this way and the tests' process helper sets them this way.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {

// The kernel's layout of a signal action: the handler first, but on MIPS.
struct KernelSigaction {
#if defined(__mips__)
  unsigned int flags;
  void (*handler)(int);
#else
  void (*handler)(int);
  unsigned long flags;
#endif
  unsigned long rest[4];  // the restorer and the mask, where the architecture has them
};

// Whether `signo` is ignored; false when the kernel will not say.
inline bool KernelSignalIgnored(int signo) {
  KernelSigaction found{};
  if (syscall(SYS_rt_sigaction, signo, nullptr, &found, _NSIG / 8) != 0) return false;
  return found.handler == SIG_IGN;
}

// Sets the handler of `signo` (SIG_DFL, SIG_IGN or a function), with no flags and an empty mask.
inline void SetKernelDisposition(int signo, void (*handler)(int)) {
  KernelSigaction action{};
  action.handler = handler;
  syscall(SYS_rt_sigaction, signo, &action, nullptr, _NSIG / 8);
}

}  // namespace host
