// Whole-process measurements of brunomel on pseudo-terminals of 80 x 25, with tty-clock and the
// floor clock measured beside it in the same run: the idle menu's processor time, wake-ups,
// bytes and memory, how late the clock is written, key to frame, start to first frame, and the
// frames' sizes against the least a terminal needs. Prints one table, with the key figures of
// the micro-benchmarks (read from their JSON results) and the goals.
//
//   process_bench --brunomel PATH --floor PATH [--tty-clock PATH] [--micro-json PATH]
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/least_bytes.h"
#include "bench/proc_sample.h"
#include "bench/report.h"
#include "tests/support/pty_process.h"
#include "tests/support/screen_facts.h"
#include "tests/support/screen_model.h"
#include "tests/support/terminal_keys.h"

namespace bench {
namespace {

// The menu's clock text as the emulated screen shows it: its row from the clock's column to the
// row's end (the tests' layout, tests/support/screen_facts.json), trailing blanks left out. The
// bench's one clock reader.
std::string MenuClockText(const testing_support::ScreenModel& model) {
  std::string text = model.Text(testing_support::kClockRow, testing_support::kClockColumn,
                                model.columns() - testing_support::kClockColumn + 1);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

using testing_support::PtyProcess;
using testing_support::ScreenModel;

constexpr int kRows = 25;
constexpr int kColumns = 80;

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int64_t kDayNs = 86'400 * kSecondNs;
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
using e2e::keys::kF1;  // the key bytes the end-to-end tests press
constexpr std::string_view kLetter = "x";
// The idle window starts once the programs have drawn, and ends before the big-number display
// that brunomel's menu begins 30 s after it is drawn.
constexpr int64_t kSettleNs = 400 * kMs;
constexpr int64_t kWindowNs = 29'500 * kMs;
constexpr int64_t kBurstGapNs = 50 * kMs;  // output closer together than this is one burst
constexpr int kKeyRounds = 50;
constexpr int kStarts = 20;
constexpr int kTtyClockKeyRounds = 5;

// Starts `argv` on an 80 x 25 pty with TERM `term`, no COLORTERM and `environment` (NAME=value
// entries) added; null when it cannot be started.
std::unique_ptr<PtyProcess> StartOnPty(const std::vector<std::string>& argv,
                                       const std::string& term = "xterm-256color",
                                       const std::vector<std::string>& environment = {}) {
  testing_support::PtyOptions options;
  options.WithSize(kRows, kColumns).WithEnv("TERM", term).WithEnv("COLORTERM", std::nullopt);
  for (const std::string& entry : environment) {
    const size_t equals = entry.find('=');
    options.WithEnv(entry.substr(0, equals), entry.substr(equals + 1));
  }
  try {
    return std::make_unique<PtyProcess>(argv, options);
  } catch (const std::exception&) {
    return nullptr;
  }
}

struct Paths {
  std::string brunomel;
  std::string floor_clock;
  std::string tty_clock = "tty-clock";
  std::string micro_json;
};

double Millis(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

// The start of the local wall-clock second that a clock text names ("14:05:09", " 2:05:09 PM"),
// on the day that puts it nearest `read_ns`.
std::optional<int64_t> NamedSecondStart(const std::string& text, int64_t read_ns) {
  int numbers[3] = {};
  int count = 0;
  for (size_t i = 0; i < text.size() && count < 3;) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value = value * 10 + (text[i] - '0');
    }
    numbers[count++] = value;
  }
  if (count < 3) return std::nullopt;
  int hour = numbers[0];
  if (text.find("PM") != std::string::npos && hour < 12) hour += 12;
  if (text.find("AM") != std::string::npos && hour == 12) hour = 0;
  const time_t read_seconds = static_cast<time_t>(read_ns / kSecondNs);
  tm local{};
  localtime_r(&read_seconds, &local);
  local.tm_hour = hour;
  local.tm_min = numbers[1];
  local.tm_sec = numbers[2];
  local.tm_isdst = -1;
  int64_t start = static_cast<int64_t>(mktime(&local)) * kSecondNs;
  while (start - read_ns > kDayNs / 2) start -= kDayNs;
  while (read_ns - start > kDayNs / 2) start += kDayNs;
  return start;
}

// The floor clock writes the last digit of the second it woke for.
int64_t DigitSecondStart(char digit, int64_t read_ns) {
  int64_t second = read_ns / kSecondNs;
  for (int k = 0; k < 10 && second % 10 != digit - '0'; ++k) --second;
  return second * kSecondNs;
}

// ---- The idle window, three programs at once ----

enum class ClockKind {
  kBrunomel,  // the clock text at row 3, column 55, read back from the emulated screen
  kBurst,     // each output burst shows the second it was written in (tty-clock)
  kDigit,     // the floor clock's one digit
};

struct IdleSubject {
  std::string name;
  ClockKind kind;
  std::vector<std::string> argv;
  std::unique_ptr<PtyProcess> process;
  ScreenModel model{kRows, kColumns};
  bool counting = false;
  ProcSample first;
  ProcSample last;
  bool sampled = false;
  int64_t window_bytes = 0;
  std::string clock_text;
  int64_t last_read_ns = 0;
  std::vector<double> lateness_ms;
};

void OnIdleOutput(IdleSubject& subject, const std::string& bytes, int64_t read_ns) {
  subject.model.Feed(bytes);
  const bool new_burst = read_ns - subject.last_read_ns > kBurstGapNs;
  subject.last_read_ns = read_ns;
  if (subject.counting) subject.window_bytes += static_cast<int64_t>(bytes.size());
  std::optional<int64_t> named;
  if (subject.kind == ClockKind::kBrunomel) {
    const std::string text = MenuClockText(subject.model);
    if (text == subject.clock_text) return;
    subject.clock_text = text;
    named = NamedSecondStart(text, read_ns);
  } else if (subject.kind == ClockKind::kBurst) {
    if (new_burst) named = read_ns / kSecondNs * kSecondNs;
  } else {
    named = DigitSecondStart(bytes.back(), read_ns);
  }
  if (subject.counting && named) subject.lateness_ms.push_back(Millis(read_ns - *named));
}

// Reads every subject's output as it comes until monotonic time `until_ns`.
void PumpIdle(std::vector<IdleSubject>& subjects, int64_t until_ns) {
  for (int64_t left; (left = until_ns - MonotonicNow()) > 0;) {
    std::vector<pollfd> fds;
    for (const IdleSubject& s : subjects) {
      fds.push_back({s.process && !s.process->gone() ? s.process->master() : -1, POLLIN, 0});
    }
    const timespec timeout{static_cast<time_t>(left / kSecondNs),
                           static_cast<long>(left % kSecondNs)};
    if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) continue;
    for (size_t i = 0; i < subjects.size(); ++i) {
      if (fds[i].revents == 0) continue;
      std::string bytes;
      if (subjects[i].process->ReadNow(bytes) > 0) OnIdleOutput(subjects[i], bytes, RealtimeNow());
    }
  }
}

struct IdleFigures {
  std::string name;
  size_t clock_changes = 0;  // lateness samples
  std::optional<double> cpu_s_per_30s;
  std::optional<double> wakeups_per_s;
  std::optional<double> bytes_per_s;
  std::optional<double> peak_kb;
  std::optional<Spread> lateness_ms;
};

IdleFigures FiguresOf(const IdleSubject& s, int64_t window_ns) {
  IdleFigures figures{s.name, s.lateness_ms.size(), {}, {}, {}, {}, SpreadOf(s.lateness_ms)};
  if (!s.sampled) return figures;
  const double seconds = static_cast<double>(window_ns) / 1e9;
  figures.cpu_s_per_30s = static_cast<double>(s.last.cpu_ns - s.first.cpu_ns) / 1e9 * 30 / seconds;
  figures.wakeups_per_s =
      static_cast<double>(s.last.voluntary_switches - s.first.voluntary_switches) / seconds;
  figures.bytes_per_s = static_cast<double>(s.window_bytes) / seconds;
  figures.peak_kb = static_cast<double>(s.last.peak_resident_kb);
  return figures;
}

std::vector<IdleFigures> MeasureIdle(const Paths& paths) {
  std::vector<IdleSubject> subjects(3);
  subjects[0].name = "brunomel";
  subjects[0].kind = ClockKind::kBrunomel;
  subjects[0].argv = {paths.brunomel};
  subjects[1].name = "tty-clock";
  subjects[1].kind = ClockKind::kBurst;
  subjects[1].argv = {paths.tty_clock, "-s"};
  subjects[2].name = "floor";
  subjects[2].kind = ClockKind::kDigit;
  subjects[2].argv = {paths.floor_clock};
  for (IdleSubject& s : subjects) s.process = StartOnPty(s.argv);
  PumpIdle(subjects, MonotonicNow() + kSettleNs);
  for (IdleSubject& s : subjects) {
    s.sampled = s.process && ReadProcSample(s.process->pid(), s.first);
    s.counting = true;
  }
  const int64_t window_start = MonotonicNow();
  PumpIdle(subjects, window_start + kWindowNs);
  for (IdleSubject& s : subjects) {
    s.sampled = s.sampled && ReadProcSample(s.process->pid(), s.last);
  }
  const int64_t window_ns = MonotonicNow() - window_start;
  std::vector<IdleFigures> figures;
  for (const IdleSubject& s : subjects) figures.push_back(FiguresOf(s, window_ns));
  return figures;
}

// ---- Frames read back after a key or a start ----

struct FrameBytes {
  int64_t actual = 0;  // CSI ?2026h through CSI ?2026l
  int64_t least = 0;
  int64_t reachable = 0;  // the least plus crossing the cells between changes
};

// Reads into `got` until it holds a synchronized-update end marker; returns the offset just
// past the marker and sets `read_ns` to the monotonic time of the read that brought it.
std::optional<size_t> ReadUntilFrameEnd(PtyProcess& p, std::string& got, int64_t deadline_ns,
                                        int64_t& read_ns) {
  for (;;) {
    const size_t found = got.find(kSyncEnd);
    if (found != std::string::npos) return found + kSyncEnd.size();
    const int64_t left = deadline_ns - MonotonicNow();
    if (left <= 0 || p.gone()) return std::nullopt;
    if (p.ReadWithin(got, left) > 0) read_ns = MonotonicNow();
  }
}

// Feeds `got` to the model, the first frame in it split off: returns its bytes and what the
// screen showed before and after it.
FrameBytes TakeFrame(const std::string& got, size_t frame_end, ScreenModel& model,
                     const Picture& before, int64_t extra_least) {
  size_t frame_begin = got.rfind(kSyncBegin, frame_end);
  if (frame_begin == std::string::npos) frame_begin = 0;
  model.Feed(std::string_view(got).substr(0, frame_end));
  const Picture after = Snapshot(model);
  model.Feed(std::string_view(got).substr(frame_end));
  return {static_cast<int64_t>(frame_end - frame_begin),
          LeastBytes(before, after, kColumns) + extra_least,
          ReachableLeastBytes(before, after, kColumns) + extra_least};
}

// Reads and feeds to the model until no output has come for `quiet_ns` (at most 300 ms).
void Settle(PtyProcess& p, ScreenModel& model, int64_t quiet_ns) {
  const int64_t give_up = MonotonicNow() + 300 * kMs;
  std::string got;
  while (MonotonicNow() < give_up && p.ReadWithin(got, quiet_ns) > 0) {
    model.Feed(got);
    got.clear();
  }
}

struct KeyPress {
  int64_t latency_ns = 0;
  FrameBytes bytes;
};

std::optional<KeyPress> KeyToFrame(PtyProcess& p, ScreenModel& model, std::string_view key) {
  const Picture before = Snapshot(model);
  std::string got;
  const int64_t written_ns = MonotonicNow();
  p.Write(key);
  int64_t read_ns = 0;
  const std::optional<size_t> end = ReadUntilFrameEnd(p, got, written_ns + 2 * kSecondNs, read_ns);
  if (!end) {
    model.Feed(got);
    return std::nullopt;
  }
  return KeyPress{read_ns - written_ns, TakeFrame(got, *end, model, before, 0)};
}

struct KeyFigures {
  std::vector<double> table_ms;
  std::vector<double> menu_ms;
  std::optional<FrameBytes> table_bytes;
  std::optional<FrameBytes> menu_bytes;
  std::string table_row4;  // what the table screen showed, to see that the right screen came
};

KeyFigures MeasureKeys(const Paths& paths) {
  KeyFigures figures;
  const std::unique_ptr<PtyProcess> p = StartOnPty({paths.brunomel});
  if (!p) return figures;
  ScreenModel model(kRows, kColumns);
  std::string got;
  int64_t read_ns = 0;
  if (!ReadUntilFrameEnd(*p, got, MonotonicNow() + 5 * kSecondNs, read_ns)) return figures;
  model.Feed(got);
  Settle(*p, model, 50 * kMs);
  for (int round = 0; round < kKeyRounds; ++round) {
    const std::optional<KeyPress> table = KeyToFrame(*p, model, kF1);
    if (round == 0) figures.table_row4 = model.Text(4, 1, kColumns);
    Settle(*p, model, 20 * kMs);
    const std::optional<KeyPress> menu = KeyToFrame(*p, model, kLetter);
    Settle(*p, model, 20 * kMs);
    if (!table || !menu) break;
    figures.table_ms.push_back(Millis(table->latency_ns));
    figures.menu_ms.push_back(Millis(menu->latency_ns));
    if (round == 0) {
      figures.table_bytes = table->bytes;
      figures.menu_bytes = menu->bytes;
    }
  }
  return figures;
}

struct StartFigures {
  std::vector<double> brunomel_ms;
  std::vector<double> tty_clock_ms;
  std::optional<FrameBytes> first_menu;
};

// The time from the start of a burst-writing program to the last read of its first burst.
std::optional<double> FirstBurstMillis(const std::string& program) {
  const int64_t started_ns = MonotonicNow();
  const std::unique_ptr<PtyProcess> p = StartOnPty({program, "-s"});
  if (!p) return std::nullopt;
  std::string got;
  int64_t last_read_ns = 0;
  if (p->ReadWithin(got, 5 * kSecondNs) == 0) return std::nullopt;
  last_read_ns = MonotonicNow();
  while (p->ReadWithin(got, kBurstGapNs) > 0) last_read_ns = MonotonicNow();
  return Millis(last_read_ns - started_ns);
}

StartFigures MeasureStarts(const Paths& paths) {
  StartFigures figures;
  for (int run = 0; run < kStarts; ++run) {
    const int64_t started_ns = MonotonicNow();
    const std::unique_ptr<PtyProcess> p = StartOnPty({paths.brunomel});
    if (!p) break;
    std::string got;
    int64_t read_ns = 0;
    const std::optional<size_t> end =
        ReadUntilFrameEnd(*p, got, started_ns + 5 * kSecondNs, read_ns);
    if (!end) break;
    figures.brunomel_ms.push_back(Millis(read_ns - started_ns));
    if (run == 0) {
      ScreenModel model(kRows, kColumns);
      const Picture before = ClearedToBlack(kRows, kColumns);
      const size_t begin = got.find(kSyncBegin);
      model.Feed(std::string_view(got).substr(0, begin == std::string::npos ? 0 : begin));
      figures.first_menu = TakeFrame(got, *end, model, before, kClearToBlackBytes);
    }
  }
  for (int run = 0; run < kStarts; ++run) {
    if (const std::optional<double> ms = FirstBurstMillis(paths.tty_clock)) {
      figures.tty_clock_ms.push_back(*ms);
    }
  }
  return figures;
}

// The first menu frame's bytes under one TERM: what the program writes after taking the terminal
// (its modes end with autowrap off, CSI ? 7 l) until its output first pauses for 30 ms; the
// clock's next second comes later than that. Not every TERM gets synchronized-update markers,
// so the pause, not a marker, ends the frame.
std::optional<int64_t> FirstFrameBytes(const Paths& paths, const std::string& term) {
  const std::unique_ptr<PtyProcess> p = StartOnPty({paths.brunomel}, term);
  if (!p) return std::nullopt;
  std::string got;
  if (p->ReadWithin(got, 5 * kSecondNs) == 0) return std::nullopt;
  while (p->ReadWithin(got, 30 * kMs) > 0) {
  }
  constexpr std::string_view kModesEnd = "\x1b[?7l";
  const size_t modes_end = got.find(kModesEnd);
  const size_t frame_begin = modes_end == std::string::npos ? 0 : modes_end + kModesEnd.size();
  return static_cast<int64_t>(got.size() - frame_begin);
}

// tty-clock takes a colour key (1-6) and shows it at its next redraw; the time from writing the
// key to the read that brings cells in the new colour.
std::vector<double> MeasureTtyClockKeys(const Paths& paths) {
  std::vector<double> latencies;
  const std::unique_ptr<PtyProcess> p = StartOnPty({paths.tty_clock, "-s"});
  if (!p) return latencies;
  ScreenModel model(kRows, kColumns);
  Settle(*p, model, 200 * kMs);
  for (int round = 0; round < kTtyClockKeyRounds; ++round) {
    const int color = 1 + round % 6;
    Settle(*p, model, 30 * kMs);  // just after one of its per-second redraws
    const int64_t written_ns = MonotonicNow();
    p->Write(std::string(1, static_cast<char>('0' + color)));
    for (bool seen = false; !seen && MonotonicNow() - written_ns < 3 * kSecondNs;) {
      std::string got;
      if (p->ReadWithin(got, 100 * kMs) == 0) continue;
      const int64_t read_ns = MonotonicNow();
      model.Feed(got);
      for (const SeenCell& cell : Snapshot(model)) seen = seen || cell.bg == color;
      if (seen) latencies.push_back(Millis(read_ns - written_ns));
    }
  }
  return latencies;
}

// ---- A terminal that reads nothing ----

// libfaketime runs the program's clocks (wall and monotonic, its timers and waits with them)
// this many times as fast, so 10 minutes of its life pass in 10 s.
constexpr int kStuckSpeed = 60;
constexpr int64_t kStuckVirtualNs = 600 * kSecondNs;

struct StuckFigures {
  std::optional<double> speed;         // virtual seconds per real second, read off the menu's clock
  std::optional<double> filled_bytes;  // written before the terminal took no more
  std::optional<double> reading_peak_kb;
  std::optional<double> unread_peak_at_stop_kb;
  std::optional<double> unread_peak_after_kb;
  std::optional<double> unread_cpu_s;  // processor time over the 10 unread minutes
  std::optional<double> held_bytes;    // what the terminal held unread when the program ended
  std::optional<double> sigterm_to_exit_ms;
  std::string ended;
};

// Bytes the process has handed to write(2) (/proc/PID/io), or -1.
int64_t BytesWritten(pid_t pid) {
  std::FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (io == nullptr) return -1;
  char key[32];
  long long value = -1;
  int64_t written = -1;
  while (std::fscanf(io, "%31s %lld", key, &value) == 2) {
    if (std::strcmp(key, "wchar:") == 0) written = value;
  }
  std::fclose(io);
  return written;
}

// The menu clock's time of day in seconds, from a text such as "14:05:09" or "2:05:09 PM".
std::optional<int64_t> MenuClock(const ScreenModel& model) {
  const std::string text = MenuClockText(model);
  int hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) return std::nullopt;
  if (text.find("PM") != std::string::npos && hour < 12) hour += 12;
  if (text.find("AM") != std::string::npos && hour == 12) hour = 0;
  return (hour * 60 + minute) * 60 + second;
}

struct Watched {
  std::unique_ptr<PtyProcess> process;
  std::unique_ptr<ScreenModel> model;
};

// Reads and shows everything `w` writes for `ns`.
void Follow(Watched& w, int64_t ns) {
  for (const int64_t until = MonotonicNow() + ns; MonotonicNow() < until;) {
    std::string got;
    w.process->ReadWithin(got, until - MonotonicNow());
    w.model->Feed(got);
  }
}

// Reads the menu clock of `w`, following it up to 1 s until the menu shows one.
std::optional<std::pair<int64_t, int64_t>> ClockReading(Watched& w) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    Follow(w, 50 * kMs);
    if (const std::optional<int64_t> clock = MenuClock(*w.model)) {
      return std::make_pair(*clock, MonotonicNow());
    }
  }
  return std::nullopt;
}

void Resize(PtyProcess& p, int rows) {
  p.Resize(rows, kColumns);
}

// Two brunomels with clocks 60 times as fast, given the same resizes: one on a terminal that
// reads everything, one on a terminal that stops reading once the program has filled it (each
// resize repaints every cell). Then 10 virtual minutes pass (the big-number display comes and
// goes every 30 s of them), the peak memory of both is sampled, and the unread one gets SIGTERM
// and is timed to its exit, its output still unread.
StuckFigures MeasureStuck(const Paths& paths) {
  StuckFigures figures;
  const std::vector<std::string> fast = {std::string("LD_PRELOAD=") + LIBFAKETIME,
                                         "FAKETIME=+0 x" + std::to_string(kStuckSpeed)};
  Watched reading{StartOnPty({paths.brunomel}, "xterm-256color", fast),
                  std::make_unique<ScreenModel>(kRows, kColumns)};
  const std::unique_ptr<PtyProcess> unread = StartOnPty({paths.brunomel}, "xterm-256color", fast);
  if (!reading.process || !unread) return figures;
  std::string got;
  int64_t read_ns = 0;
  if (!ReadUntilFrameEnd(*unread, got, MonotonicNow() + 5 * kSecondNs, read_ns)) return figures;
  Follow(reading, 200 * kMs);

  const int64_t written_at_start = BytesWritten(unread->pid());
  int64_t last = written_at_start;
  int still = 0;
  for (int resize = 0; resize < 400 && still < 5; ++resize) {
    for (PtyProcess* p : {reading.process.get(), unread.get()}) Resize(*p, 25 + resize % 2);
    Follow(reading, 40 * kMs);
    const int64_t now = BytesWritten(unread->pid());
    still = now - last < 100 ? still + 1 : 0;
    last = now;
  }
  for (PtyProcess* p : {reading.process.get(), unread.get()}) Resize(*p, 25);
  if (still < 5 || written_at_start < 0) return figures;
  figures.filled_bytes = static_cast<double>(last - written_at_start);

  ProcSample sample;
  ProcSample at_stop;
  const bool sampled = ReadProcSample(unread->pid(), at_stop);
  if (sampled) figures.unread_peak_at_stop_kb = static_cast<double>(at_stop.peak_resident_kb);
  const auto clock_before = ClockReading(reading);
  Follow(reading, kStuckVirtualNs / kStuckSpeed);
  const auto clock_after = ClockReading(reading);
  if (clock_before && clock_after) {
    const int64_t virtual_s = (clock_after->first - clock_before->first + 86'400) % 86'400;
    figures.speed = static_cast<double>(virtual_s) /
                    (static_cast<double>(clock_after->second - clock_before->second) / 1e9);
  }
  if (sampled && ReadProcSample(unread->pid(), sample)) {
    figures.unread_peak_after_kb = static_cast<double>(sample.peak_resident_kb);
    figures.unread_cpu_s = static_cast<double>(sample.cpu_ns - at_stop.cpu_ns) / 1e9;
  }
  if (ReadProcSample(reading.process->pid(), sample)) {
    figures.reading_peak_kb = sample.peak_resident_kb;
  }

  const int64_t signalled_ns = MonotonicNow();
  kill(unread->pid(), SIGTERM);
  const std::optional<testing_support::ExitStatus> status =
      unread->WaitWithoutReading(std::chrono::seconds(5));
  if (status) {
    figures.sigterm_to_exit_ms = Millis(MonotonicNow() - signalled_ns);
    figures.ended = !status->exited ? std::string("by ") + strsignal(status->signal)
                                    : "exit status " + std::to_string(status->code);
  } else {
    figures.ended = "still running 5 s after SIGTERM";
  }
  got.clear();
  while (!unread->gone() && unread->ReadWithin(got, 100 * kMs) > 0) {
  }
  figures.held_bytes = static_cast<double>(got.size());
  return figures;
}

// ---- The table ----

std::string Verdict(bool met) {
  return met ? "yes" : "NO";
}

void AddStuckRows(Table& table, const StuckFigures& stuck) {
  table.AddSection("a terminal that reads nothing for 10 minutes (libfaketime, clocks x" +
                   std::to_string(kStuckSpeed) + ": 10 s real), beside one that reads");
  const auto row = [&table](const std::string& name, std::optional<double> value, int decimals,
                            const std::string& goal, std::optional<bool> met) {
    table.AddRow({name, Fixed(value, decimals), "", "", "", goal, met ? Verdict(*met) : ""});
  };
  const auto both = [](std::optional<double> a, std::optional<double> b) {
    return a && b ? std::optional<double>(*a - *b) : std::nullopt;
  };
  row("program's clock, virtual s per real s", stuck.speed, 1, std::to_string(kStuckSpeed), {});
  row("bytes written until the terminal took no more", stuck.filled_bytes, 0, "", {});
  row("peak resident memory, reading terminal, KiB", stuck.reading_peak_kb, 0, "", {});
  row("peak resident memory, unread, as reading stops, KiB", stuck.unread_peak_at_stop_kb, 0, "",
      {});
  row("peak resident memory, unread, 10 min later, KiB", stuck.unread_peak_after_kb, 0, "", {});
  const std::optional<double> over = both(stuck.unread_peak_after_kb, stuck.reading_peak_kb);
  row("  unread minus reading, KiB", over, 0, "<= 64 (flat)", over && *over <= 64);
  row("processor time, unread, s per 10 virtual min", stuck.unread_cpu_s, 4, "", {});
  row("bytes the terminal held unread at the end", stuck.held_bytes, 0, "", {});
  row("SIGTERM to exit, unread, ms (" + stuck.ended + ")", stuck.sigterm_to_exit_ms, 1, "< 500",
      stuck.sigterm_to_exit_ms && *stuck.sigterm_to_exit_ms < 500);
}

std::string Ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b == 0) return "n/a";
  return Fixed(*a / *b, 2) + "x";
}

void AddIdleRows(Table& table, const std::vector<IdleFigures>& idle) {
  const IdleFigures& b = idle[0];
  const IdleFigures& t = idle[1];
  const IdleFigures& f = idle[2];
  table.AddSection("idle menu, one 29.5 s window, all three at once");
  const auto row = [&](const std::string& name, auto field, int decimals, const std::string& goal,
                       std::optional<bool> met) {
    table.AddRow({name, Fixed(b.*field, decimals), Fixed(t.*field, decimals),
                  Fixed(f.*field, decimals), Ratio(b.*field, t.*field), goal,
                  met ? Verdict(*met) : ""});
  };
  const auto at_most = [](std::optional<double> v, double goal) -> std::optional<bool> {
    return v && *v <= goal;
  };
  row("processor time, s per 30 s", &IdleFigures::cpu_s_per_30s, 4, "<= 0.006",
      at_most(b.cpu_s_per_30s, 0.006));
  // Each clock against the floor clock measured beside it: what it costs above the least a
  // clock can, the machine's load shared alike.
  table.AddRow({"  against the floor clock", Ratio(b.cpu_s_per_30s, f.cpu_s_per_30s),
                Ratio(t.cpu_s_per_30s, f.cpu_s_per_30s), "1.00x", "", "", ""});
  row("wake-ups per s (voluntary switches)", &IdleFigures::wakeups_per_s, 2, "1 (<= 1.05)",
      at_most(b.wakeups_per_s, 1.05));
  row("bytes to the terminal per s", &IdleFigures::bytes_per_s, 1, "<= 20",
      at_most(b.bytes_per_s, 20));
  row("peak resident memory, KiB (VmHWM)", &IdleFigures::peak_kb, 0, "", std::nullopt);
  const auto spread = [](const IdleFigures& x, bool worst) -> std::optional<double> {
    if (!x.lateness_ms) return std::nullopt;
    return worst ? x.lateness_ms->worst : x.lateness_ms->median;
  };
  const std::optional<double> median = spread(b, false);
  table.AddRow({"clock written after its second, median ms", Fixed(median, 3),
                Fixed(spread(t, false), 3), Fixed(spread(f, false), 3),
                Ratio(median, spread(t, false)), "< 1", Verdict(median && *median < 1)});
  table.AddRow({"clock written after its second, worst ms", Fixed(spread(b, true), 3),
                Fixed(spread(t, true), 3), Fixed(spread(f, true), 3),
                Ratio(spread(b, true), spread(t, true)), "", ""});
}

// A goal of goal_ms (when above 0) for brunomel's median, or of goal_ratio (when above 0) for
// its median over tty-clock's.
void AddSpreadRows(Table& table, const std::string& name, const std::vector<double>& brunomel,
                   const std::vector<double>& tty_clock, double goal_ms, double goal_ratio = 0) {
  const std::optional<Spread> b = SpreadOf(brunomel);
  const std::optional<Spread> t = SpreadOf(tty_clock);
  const auto median = [](const std::optional<Spread>& s) -> std::optional<double> {
    return s ? std::optional<double>(s->median) : std::nullopt;
  };
  const auto worst = [](const std::optional<Spread>& s) -> std::optional<double> {
    return s ? std::optional<double>(s->worst) : std::nullopt;
  };
  std::string goal = goal_ms > 0 ? "< " + Fixed(goal_ms, 0) : "";
  std::string met = goal_ms > 0 ? Verdict(b && b->median < goal_ms) : "";
  if (goal_ratio > 0) {
    goal = "<= " + Fixed(goal_ratio, 1) + "x";
    met = Verdict(b && t && t->median > 0 && b->median / t->median <= goal_ratio);
  }
  table.AddRow({name + ", median ms", Fixed(median(b), 3),
                tty_clock.empty() ? "" : Fixed(median(t), 3), "", Ratio(median(b), median(t)), goal,
                met});
  table.AddRow({name + ", worst ms", Fixed(worst(b), 3),
                tty_clock.empty() ? "" : Fixed(worst(t), 3), "", Ratio(worst(b), worst(t)), "",
                ""});
}

// A frame's bytes against the least, and against the reachable least (which also pays for
// crossing the cells between two changes on a row, as any byte stream must): the least a
// renderer can actually reach, so the figure judged (bench/least_bytes.h defines both).
void AddFrameRow(Table& table, const std::string& name, const std::optional<FrameBytes>& bytes) {
  if (!bytes) {
    table.AddRow({name, "n/a", "", "", "", "<= 1.05x reachable", "NO"});
    return;
  }
  const double ratio = static_cast<double>(bytes->actual) / static_cast<double>(bytes->least);
  table.AddRow({name,
                std::to_string(bytes->actual) + " / " + std::to_string(bytes->least) + " = " +
                    Fixed(ratio, 2) + "x",
                "", "", "", "", ""});
  const double reachable =
      static_cast<double>(bytes->actual) / static_cast<double>(bytes->reachable);
  table.AddRow({"  against the reachable least",
                std::to_string(bytes->actual) + " / " + std::to_string(bytes->reachable) + " = " +
                    Fixed(reachable, 2) + "x",
                "", "", "", "<= 1.05x", Verdict(reachable <= 1.05)});
}

void AddMicroRows(Table& table, const std::map<std::string, MicroResult>& micro) {
  table.AddSection("micro-benchmarks (micro_bench, real time per call)");
  const auto ns = [&](const std::string& name, const std::string& label, double scale,
                      const std::string& unit) {
    const auto found = micro.find(name);
    const std::optional<double> value =
        found == micro.end() ? std::nullopt
                             : std::optional<double>(found->second.ns_per_iteration / scale);
    table.AddRow({label + ", " + unit, Fixed(value, 2), "", "", "", "", ""});
  };
  ns("BM_EventCheck", "EventCheck, nothing pending (a call)", 1, "ns");
  ns("BM_EventCheckInline", "EventCheck, nothing pending (inlined)", 1, "ns");
  ns("BM_FormatUsingCell", "FormatUsing \"###\"", 1, "ns");
  ns("BM_FormatUsingMoney", "FormatUsing \"    $##,######.##\"", 1, "ns");
  ns("BM_PrintTextLine80", "PrintText, an 80-character line", 1, "ns");
  ns("BM_PrintTextShort", "PrintText, \"Calvorintex\"", 1, "ns");
  ns("BM_RenderMenuToTable", "Render, menu to table screen", 1000, "us");
  ns("BM_RenderClockTick", "Render, one clock digit changed", 1000, "us");
  const auto decoder = micro.find("BM_KeyDecoderMixed");
  table.AddRow({"key decoder, mixed input, MB/s",
                decoder == micro.end() ? "n/a" : Fixed(decoder->second.bytes_per_second / 1e6, 1),
                "", "", "", "", ""});
}

Paths ParseArguments(int argc, char** argv) {
  Paths paths;
  const std::map<std::string, std::string*> flags = {{"--brunomel", &paths.brunomel},
                                                     {"--floor", &paths.floor_clock},
                                                     {"--tty-clock", &paths.tty_clock},
                                                     {"--micro-json", &paths.micro_json}};
  for (int i = 1; i + 1 < argc; i += 2) {
    const auto flag = flags.find(argv[i]);
    if (flag != flags.end()) *flag->second = argv[i + 1];
  }
  return paths;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const Paths paths = ParseArguments(argc, argv);
  if (paths.brunomel.empty() || paths.floor_clock.empty()) {
    std::fprintf(stderr,
                 "usage: process_bench --brunomel PATH --floor PATH [--tty-clock PATH] "
                 "[--micro-json PATH]\n");
    return 2;
  }
  std::printf(
      "process_bench: idle window of %.1f s (brunomel, tty-clock -s and the floor at once)\n",
      static_cast<double>(kWindowNs) / 1e9);
  std::fflush(stdout);
  const std::vector<IdleFigures> idle = MeasureIdle(paths);
  std::printf("process_bench: %d rounds of F1 and a letter, %d starts, tty-clock keys\n",
              kKeyRounds, kStarts);
  std::fflush(stdout);
  const KeyFigures keys = MeasureKeys(paths);
  const StartFigures starts = MeasureStarts(paths);
  const std::vector<double> tty_clock_keys = MeasureTtyClockKeys(paths);
  const char* const kTerms[] = {"xterm-256color", "linux", "screen"};
  std::vector<std::optional<int64_t>> first_frame_by_term;
  for (const char* term : kTerms) first_frame_by_term.push_back(FirstFrameBytes(paths, term));
  std::printf("process_bench: a terminal that reads nothing, 10 virtual minutes\n");
  std::fflush(stdout);
  const StuckFigures stuck = MeasureStuck(paths);

  Table table(
      {"figure", "brunomel", "tty-clock", "floor", "brunomel / tty-clock", "goal", "goal met"});
  AddIdleRows(table, idle);
  table.AddSection("keys (F1 to the table frame's end marker, a letter to the menu's)");
  AddSpreadRows(table, "F1 to table frame", keys.table_ms, tty_clock_keys, 1);
  AddSpreadRows(table, "letter to menu frame", keys.menu_ms, {}, 1);
  table.AddSection("start (fork and exec to the first whole frame)");
  AddSpreadRows(table, "start to first frame", starts.brunomel_ms, starts.tty_clock_ms, 0, 1.0);
  table.AddSection("frame bytes: actual / least, and / the reachable least (bench/least_bytes.h)");
  AddFrameRow(table, "first menu frame", starts.first_menu);
  AddFrameRow(table, "table frame (after F1)", keys.table_bytes);
  AddFrameRow(table, "menu frame (after a letter)", keys.menu_bytes);
  table.AddSection("first menu frame bytes by TERM (after the modes, to the first 30 ms pause)");
  for (size_t i = 0; i < std::size(kTerms); ++i) {
    const std::optional<int64_t> bytes = first_frame_by_term[i];
    table.AddRow({std::string("TERM=") + kTerms[i], bytes ? std::to_string(*bytes) : "n/a", "", "",
                  "", "", ""});
  }
  AddStuckRows(table, stuck);
  AddMicroRows(table, ReadMicroResults(paths.micro_json));
  std::printf("\n%s", table.Render().c_str());
  std::printf(
      "Clock changes seen in the window: brunomel %zu, tty-clock %zu (its output bursts), "
      "floor %zu.\nThe floor column is the measurement's own floor: a clock that only "
      "sleeps to each second and writes one byte.\n",
      idle[0].clock_changes, idle[1].clock_changes, idle[2].clock_changes);
  std::printf(
      "Key rows, tty-clock column: a colour key (1-6) to the first read that shows the "
      "new colour, %zu presses;\n  tty-clock reads a key only after its 1 s pselect, so "
      "this is its loop period, not its drawing.\n",
      tty_clock_keys.size());
  std::printf("Start rows, tty-clock column: to the last read of its first output burst.\n");
  std::printf("The table screen's row 4 as read back: %s\n", keys.table_row4.c_str());
  return 0;
}
