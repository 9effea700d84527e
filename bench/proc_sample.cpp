/*
 * Reads a process's counters from /proc, and the clocks as whole nanoseconds.
 */
#include "bench/proc_sample.h"

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

int64_t Now(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The number after `key` in /proc/PID/status, or -1.
int64_t StatusField(const std::string& status, const char* key) {
  const size_t at = status.find(key);
  if (at == std::string::npos) return -1;
  // strtoll skips the blanks after the key and stops at a unit such as kB.
  return std::strtoll(status.c_str() + at + std::strlen(key), nullptr, 10);
}

}  // namespace

int64_t MonotonicNow() {
  return Now(CLOCK_MONOTONIC);
}
int64_t RealtimeNow() {
  return Now(CLOCK_REALTIME);
}

// On false, out may already be partly overwritten.
bool ReadProcSample(pid_t pid, ProcSample& out) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream schedstat(dir + "/schedstat");
  if (!(schedstat >> out.cpu_ns)) return false;
  std::ifstream status_file(dir + "/status");
  std::stringstream status;
  status << status_file.rdbuf();
  // The leading newline ties the key to a line start; without it, it could match inside
  // nonvoluntary_ctxt_switches.
  out.voluntary_switches = StatusField(status.str(), "\nvoluntary_ctxt_switches:");
  out.peak_resident_kb = StatusField(status.str(), "\nVmHWM:");
  // A zombie has no VmHWM line, so it yields false.
  return out.voluntary_switches >= 0 && out.peak_resident_kb >= 0;
}

}  // namespace bench
