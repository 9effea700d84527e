// A program run on its own pseudo-terminal of 80 x 25 for the whole-process measurements: its
// output read from the master side as it comes, keys written to it, and what the kernel counts
// for it (time on the processor, voluntary context switches, peak resident memory).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class PtyProcess {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Starts `argv` (argv[0] looked up on PATH) as the session leader of a new pty, with TERM
  // `term`, LC_ALL=C.UTF-8, no COLORTERM and `environment` (NAME=value entries) added. Null when
  // the pty cannot be made.
  static std::unique_ptr<PtyProcess> Start(const std::vector<std::string>& argv,
                                           const std::string& term = "xterm-256color",
                                           const std::vector<std::string>& environment = {});

  PtyProcess(pid_t pid, int master) : pid_(pid), master_(master) {}
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  // Ends the process (SIGTERM, then SIGKILL if it lingers), reaps it and closes the master.
  ~PtyProcess();

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  bool gone() const { return gone_; }

  // Appends what the master holds now, without waiting; returns how many bytes came.
  size_t ReadNow(std::string& out);
  // Waits up to `timeout_ns` for output, then reads what is there.
  size_t ReadWithin(std::string& out, int64_t timeout_ns);
  void Write(std::string_view bytes);
  // Waits up to `timeout_ns` for the process to end, reading nothing of its output; its wait
  // status, or nullopt while it still runs.
  std::optional<int> WaitWithoutReading(int64_t timeout_ns);

 private:
  pid_t pid_;
  int master_;
  bool gone_ = false;  // the slave side closed: the process ended
  bool reaped_ = false;
};

}  // namespace bench
