// What the kernel counts for a process of the whole-process measurements (time on the processor,
// voluntary context switches, peak resident memory), and the clocks they are read against. The
// process itself runs on a pty of the tests' harness (tests/support/pty_process.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench {

int64_t MonotonicNow();
int64_t RealtimeNow();

// What /proc says about a process at one moment.
struct ProcSample {
  int64_t cpu_ns = 0;              // schedstat's first field: time spent on a processor
  int64_t voluntary_switches = 0;  // each one a sleep the process chose: a wake-up
  int64_t peak_resident_kb = 0;    // VmHWM
};
bool ReadProcSample(pid_t pid, ProcSample& out);

}  // namespace bench
