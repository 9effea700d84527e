// Soak test: days of virtual time of random key-downs against the whole program on the
// simulated host, every presented frame checked as it is presented (which screen it is, every
// cell of it, the program's handler nesting, the timing of tables, credits and big-number
// displays), and the heap held flat from the first day to the last.
//
// `make test` runs one virtual day. BRUNOMEL_SOAK_DAYS=7 (or any number of days) runs longer;
// BRUNOMEL_SOAK_SEED picks another seed. A failure prints the seed and the virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/simulated/simulated_host.h"
#include "runtime/runtime.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUNOMEL_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BRUNOMEL_SOAK_ASAN 1
#endif
#if defined(BRUNOMEL_SOAK_ASAN)
// From the sanitizer runtime (its header is not installed with every compiler): the bytes the
// program holds. AddressSanitizer's allocator bypasses malloc's, so mallinfo2 would not see them.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using testing_support::BigProblem;
using testing_support::ScreenKind;
using testing_support::ScreenView;
namespace keys = testing_support::keys;

constexpr int64_t kSecond = testing_support::kSecond;
constexpr int64_t kMilli = kSecond / 1000;
constexpr int64_t kDay = 86'400 * kSecond;
constexpr int64_t kPeriodTicks = 819;  // the timer trap's 45 seconds
// The menu's idle time before a life's first display.
constexpr int64_t kIdleNs = testing_support::kMenuIdleSeconds * kSecond;
// A Saturday evening at the end of a month: the week crosses midnights, both halves of the
// 12-hour clock and a month.
constexpr pc::WallTime kWeekStart{2002, 9, 28, 21, 0, 0, 0};

// Bytes the program and its host hold on the heap.
size_t HeapInUse() {
#if defined(BRUNOMEL_SOAK_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

uint32_t SoakSeed() {
  return static_cast<uint32_t>(EnvNumber("BRUNOMEL_SOAK_SEED", 20020902));
}
int SoakDays() {
  return EnvNumber("BRUNOMEL_SOAK_DAYS", 1);
}

// "day 2 03:14:07.250": a virtual time of the whole soak, for failure messages.
std::string TimeText(int64_t at_ns) {
  char text[48];
  const int64_t ms = at_ns / kMilli;
  std::snprintf(text, sizeof text, "day %lld %02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 86'400'000 + 1),
                static_cast<long long>(ms / 3'600'000 % 24),
                static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}

struct ScriptedKey {
  int64_t at_ns;
  pc::KeyDown key;
};

enum class QuitKey { kLeftOut, kRare };

// Random key-downs: bursts of one to six keys a few milliseconds apart (some at the same
// instant, some on the first nanosecond of a tick, where timer occurrences fall), separated by
// gaps from a fraction of a second to hours, so table timeouts, credits and big-number
// displays all run their course between the bursts.
class KeyScriptGenerator {
 public:
  KeyScriptGenerator(uint32_t seed, QuitKey quit) : rng_(seed), quit_(quit) {}

  std::vector<ScriptedKey> Generate(int64_t until_ns) {
    std::vector<ScriptedKey> script;
    int64_t at = Gap();
    while (at < until_ns) {
      if (Chance(0.3)) at = runtime::TickStartNanos(runtime::TicksAt(at) + 1);
      const int burst = Between(1, 6);
      for (int i = 0; i < burst; ++i) {
        script.push_back({at, AnyKey()});
        at += Chance(0.2) ? 0 : Between(1, 3 * kMilli);
      }
      at += Gap();
    }
    return script;
  }

  // F1, F3 or F11 (F5 now and then when quitting is in the script) with random Shift, Ctrl, Alt.
  pc::KeyDown TrappedKey() {
    static constexpr int kTrapped[] = {1, 3, 11};
    if (quit_ == QuitKey::kRare && Chance(0.02)) return keys::F(5, Mods());
    return keys::F(kTrapped[Between(0, 2)], Mods());
  }

  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int64_t Between(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng_);
  }

 private:
  uint8_t Mods() { return static_cast<uint8_t>(Between(0, 7)); }

  int64_t Gap() {
    const int kind = static_cast<int>(Between(0, 99));
    if (kind < 35) return Between(50 * kMilli, 2 * kSecond);
    if (kind < 60) return Between(2 * kSecond, 40 * kSecond);
    if (kind < 85) return Between(40 * kSecond, 200 * kSecond);
    if (kind < 97) return Between(200 * kSecond, 1800 * kSecond);
    return Between(1800 * kSecond, 4 * 3600 * kSecond);
  }

  // Weights per thousand: letters 300, Enter 60, Esc 60, untrapped function keys 160, Shift
  // alone 100, trapped keys 320 (F5 among them only now and then).
  pc::KeyDown AnyKey() {
    static constexpr int kOrdinaryF[] = {2, 4, 6, 7, 8, 9, 10, 12};
    const int pick = static_cast<int>(Between(0, 999));
    if (pick < 300) return keys::Letter(static_cast<char>('a' + Between(0, 25)));
    if (pick < 360) return {pc::scan::kEnter, 13, 0};
    if (pick < 420) return {pc::scan::kEscape, 27, 0};
    if (pick < 580) return keys::F(kOrdinaryF[Between(0, 7)], Mods());
    if (pick < 680) return keys::ShiftAlone();
    if (pick < 681 && quit_ == QuitKey::kRare) return keys::F(5, Mods());
    return TrappedKey();
  }

  std::mt19937 rng_;
  QuitKey quit_;
};

enum class Reactions { kOff, kOn };

struct SoakStats {
  std::array<int64_t, 6> frames{};  // by ScreenKind
  int64_t displays = 0;
  int64_t products = 0;
  int64_t table_timeouts = 0;
  int64_t full_credits = 0;
  int64_t full_pauses = 0;
  int64_t quits = 0;
  int64_t chases = 0;
  size_t deepest = 0;
};

// Checks every presented frame of a sequence of runs, and (with Reactions::kOn) adds key-downs
// aimed at the moments that random keys rarely hit: a trapped key at the very instant of the
// next timer occurrence, during a big-number pause, and the key of the screen showing (its trap
// Stopped).
class SoakObserver {
 public:
  SoakObserver(uint32_t seed, Reactions reactions)
      : seed_(seed), reactions_(reactions), aim_(seed + 1, QuitKey::kRare) {}

  void BeginSession(host::SimulatedHost& sim, const runtime::Runtime& rt,
                    const app::Program& program, int64_t offset_ns,
                    std::vector<int64_t> key_times) {
    sim_ = &sim;
    rt_ = &rt;
    program_ = &program;
    offset_ = offset_ns;
    key_times_ = std::move(key_times);
    last_kind_.reset();
    timed_.reset();
  }

  void EndSession(int64_t end_ns, const std::optional<runtime::ProgramEnd>& ending) {
    if (heap_.size() == 1) heap_.push_back(HeapInUse());
    if (timed_) CloseTimed(end_ns, /*stopped=*/!ending.has_value());
    if (!ending) return;
    ++stats_.quits;
    if (ending->status != 0 || !ending->report.empty()) {
      Fault(end_ns,
            "ending: status " + std::to_string(ending->status) + " '" + ending->report + "'");
    }
    if (last_kind_ != ScreenKind::kCleared)
      Fault(end_ns, "ending: the last frame is not the cleared screen");
  }

  // Heap in use at the first frame at or after `at_ns` of the soak, and again at the end of the
  // run that was showing it (the program and host still alive).
  void ProbeHeapAt(int64_t at_ns) { probe_at_ = at_ns; }
  const std::vector<size_t>& heap() const { return heap_; }

  void OnPresent(int64_t at, const pc::Cells& cells) {
    if (probe_at_ && heap_.empty() && offset_ + at >= *probe_at_) heap_.push_back(HeapInUse());
    const ScreenView screen(cells);
    const ScreenKind kind = testing_support::KindOf(screen);
    ++stats_.frames[static_cast<size_t>(kind)];
    if (last_kind_ == ScreenKind::kCleared)
      Fault(at, "cleared: a frame after the program's end", &screen);
    CheckNesting(at, kind);
    switch (kind) {
      case ScreenKind::kMenu:
        OnMenu(at, screen, cells);
        break;
      case ScreenKind::kLowTable:
      case ScreenKind::kHighTable:
        OnTable(at, screen, kind);
        break;
      case ScreenKind::kCredits:
        OnCredits(at, screen);
        break;
      case ScreenKind::kCleared:
        CloseTimedIfAny(at);
        break;
      case ScreenKind::kUnknown:
        CloseTimedIfAny(at);
        Fault(at, "screen: none of the program's", &screen);
        break;
    }
    last_kind_ = kind;
  }

  // "seed 7, day 1 03:14:07.250" for a time of the current run.
  std::string Where(int64_t at) const {
    return "seed " + std::to_string(seed_) + ", " + TimeText(offset_ + at);
  }

  const SoakStats& stats() const { return stats_; }
  int64_t fault_count() const { return fault_count_; }
  std::string Report() const {
    std::string text;
    for (const std::string& fault : faults_) text += fault + "\n";
    return text;
  }

 private:
  // A wait with a time limit that only a key can cut short: a table, the credits, a pause.
  struct Timed {
    const char* name;
    int64_t since;
    int64_t limit;
    int64_t* full_count;
  };

  void Fault(int64_t at, const std::string& what, const ScreenView* screen = nullptr) {
    if (++fault_count_ > 12) return;
    std::string text = Where(at) + ": " + what;
    if (screen != nullptr && faults_.size() < 3) text += "\n" + testing_support::Dump(*screen);
    faults_.push_back(std::move(text));
  }

  // One handler per trap at most, and the handler of the screen showing innermost.
  void CheckNesting(int64_t at, ScreenKind kind) {
    const std::vector<app::TrapId>& entered = program_->entered();
    stats_.deepest = std::max(stats_.deepest, entered.size());
    std::vector<app::TrapId> sorted = entered;
    std::sort(sorted.begin(), sorted.end());
    if (entered.size() > 5 || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      Fault(at, "nesting: " + std::to_string(entered.size()) + " handlers entered, a trap twice");
    }
    if (rt_->keys_waiting() > runtime::Runtime::kKeyBufferSize)
      Fault(at, "keys: the key buffer overflows");
    const app::TrapId innermost = entered.empty() ? -1 : entered.back();
    const bool timer_off = program_->traps().StateOf(app::kTimer) == app::TrapState::kOff;
    const struct {
      ScreenKind kind;
      app::TrapId handler;
    } owners[] = {{ScreenKind::kLowTable, 1},
                  {ScreenKind::kHighTable, 3},
                  {ScreenKind::kCredits, 30},
                  {ScreenKind::kCleared, 5}};
    for (const auto& owner : owners) {
      if (kind != owner.kind) continue;
      if (innermost != owner.handler)
        Fault(at, std::string("nesting: ") + NameOf(kind) + " shown by another handler");
      if (kind != ScreenKind::kCleared && !timer_off)
        Fault(at, std::string("traps: timer on during ") + NameOf(kind));
    }
    if (kind == ScreenKind::kMenu &&
        !(entered.empty() || (entered.size() == 1 && innermost == app::kTimer))) {
      Fault(at, "nesting: the menu shown inside a key handler");
    }
  }

  // Most menu frames differ from the one before only in the clock: those need only the clock
  // checked.
  bool SameMenuButClock(const pc::Cells& cells) const {
    constexpr size_t kClockStart =
        (testing_support::kClockRow - 1) * pc::kColumns + testing_support::kClockColumn - 1;
    constexpr size_t kClockEnd = testing_support::kClockRow * pc::kColumns;
    return menu_checked_ &&
           std::memcmp(cells.data(), menu_checked_->data(), kClockStart * sizeof(pc::Cell)) == 0 &&
           std::memcmp(cells.data() + kClockEnd, menu_checked_->data() + kClockEnd,
                       (cells.size() - kClockEnd) * sizeof(pc::Cell)) == 0;
  }

  void OnMenu(int64_t at, const ScreenView& screen, const pc::Cells& cells) {
    const bool new_life = last_kind_ != ScreenKind::kMenu;
    if (new_life) {
      CloseTimedIfAny(at);
      life_start_ = at;
      life_date_ = testing_support::DateLineOf(sim_->WallAt(at));
      first_display_.reset();
      first_display_late_ = false;
      next_occurrence_.reset();
      problem_ = {};
    }
    BigProblem problem = problem_;
    if (new_life || !SameMenuButClock(cells)) {
      // The date line is rebuilt when the clock passes midnight: today's, or yesterday's in a
      // frame presented at the very instant of midnight before the clock was written.
      life_date_ = testing_support::DateLineOf(sim_->WallAt(at));
      std::string fault = CheckMenu(screen, life_date_, problem);
      if (!fault.empty() && at >= kSecond) {
        problem = problem_;
        fault = CheckMenu(screen, testing_support::DateLineOf(sim_->WallAt(at - kSecond)), problem);
      }
      if (!fault.empty()) {
        menu_checked_.reset();
        return Fault(at, fault, &screen);
      }
      menu_checked_ = cells;
    }
    CheckClock(at, screen, new_life);
    const bool starts =
        problem.state == BigProblem::State::kWaiting &&
        (problem_.state != BigProblem::State::kWaiting || problem_.operands != problem.operands);
    // The clock keeps time through the pause; only the product (or another screen) ends it.
    if (!starts && timed_ && problem.state != BigProblem::State::kWaiting) CloseTimed(at);
    if (starts) StartDisplay(at);
    CheckDisplayDue(at, problem, starts);
    if (problem.state == BigProblem::State::kSolved &&
        problem_.state == BigProblem::State::kWaiting) {
      ++stats_.products;
      if (problem.operands != problem_.operands)
        Fault(at, "problem: the product under other operands", &screen);
    }
    problem_ = problem;
  }

  void StartDisplay(int64_t at) {
    if (timed_) CloseTimed(at);
    ++stats_.displays;
    if (!first_display_) {
      const int64_t after = at - life_start_;
      if (after < kIdleNs || after > kIdleNs + 300 * kMilli) {
        Fault(at, "timing: the first display came " + std::to_string(after / kMilli) +
                      " ms after the menu");
      }
      first_display_ = at;
    } else if (next_occurrence_ && std::llabs(at - *next_occurrence_) > 20 * kMilli) {
      Fault(at, "timing: a display " + std::to_string((at - *next_occurrence_) / kMilli) +
                    " ms off the timer");
    }
    next_occurrence_ = runtime::TickStartNanos(runtime::TicksAt(at) + kPeriodTicks);
    timed_ =
        Timed{"pause", at, testing_support::kProductPauseSeconds * kSecond, &stats_.full_pauses};
    if (reactions_ == Reactions::kOff) return;
    if (aim_.Chance(0.3)) {
      ++stats_.chases;
      Press(*next_occurrence_, aim_.TrappedKey());
    }
    if (aim_.Chance(0.2)) Press(at + aim_.Between(10 * kMilli, 24 * kSecond), aim_.TrappedKey());
  }

  // Before the first display of a life the problem area stays blank for 30 seconds; after it,
  // a display starts at every occurrence of the timer and the area is never blank again.
  void CheckDisplayDue(int64_t at, const BigProblem& problem, bool starts) {
    const bool blank = problem.state == BigProblem::State::kBlank;
    if (blank && first_display_) Fault(at, "problem: the area blank again after a display");
    if (blank && !first_display_ && !first_display_late_ &&
        at - life_start_ > kIdleNs + 300 * kMilli) {
      Fault(at, "timing: no first display 30 s after the menu");
      first_display_late_ = true;
    }
    if (!starts && next_occurrence_ && at > *next_occurrence_ + 300 * kMilli) {
      Fault(at, "timing: no display at the timer occurrence");
      next_occurrence_ =
          runtime::TickStartNanos(runtime::TicksAt(*next_occurrence_) + kPeriodTicks);
    }
  }

  void CheckClock(int64_t at, const ScreenView& screen, bool new_life) {
    const testing_support::ClockReadout clock = testing_support::ReadClock(screen);
    if (!clock.fault.empty()) return Fault(at, clock.fault, &screen);
    if (!clock.seconds_of_day) {
      if (!new_life) Fault(at, "menu.clock: blank", &screen);
      return;
    }
    const pc::WallTime wall = sim_->WallAt(at);
    const double now = wall.hour * 3600 + wall.minute * 60 + wall.second + wall.hundredths / 100.0;
    double behind = now - *clock.seconds_of_day;
    if (behind < -43'200) behind += 86'400;
    if (behind > 43'200) behind -= 86'400;
    // The text is rounded to the second; it rests during a pause of up to 25 seconds.
    if (behind < -0.5 || behind > 26)
      Fault(at, "menu.clock: " + std::to_string(behind) + " s behind", &screen);
  }

  void OnTable(int64_t at, const ScreenView& screen, ScreenKind kind) {
    CloseTimedIfAny(at);
    timed_ = Timed{"table", at, testing_support::kTableSeconds * kSecond, &stats_.table_timeouts};
    if (const std::string fault = testing_support::CheckTable(screen, kind); !fault.empty()) {
      return Fault(at, fault, &screen);
    }
    CheckDateShown(at, screen);
    if (reactions_ == Reactions::kOn && aim_.Chance(0.2)) {
      Press(at + aim_.Between(kMilli, 5 * kSecond),
            keys::F(kind == ScreenKind::kLowTable ? 1 : 3, 0));
    }
  }

  void OnCredits(int64_t at, const ScreenView& screen) {
    CloseTimedIfAny(at);
    timed_ = Timed{"credits", at, testing_support::kCreditsSeconds * kSecond, &stats_.full_credits};
    if (const std::string fault = testing_support::CheckCredits(screen); !fault.empty()) {
      return Fault(at, fault, &screen);
    }
    CheckDateShown(at, screen);
    if (reactions_ == Reactions::kOn && aim_.Chance(0.2))
      Press(at + aim_.Between(kMilli, 9 * kSecond), keys::F(11, 0));
  }

  // The date line of the life showing: some day from the start of this run to now.
  void CheckDateShown(int64_t at, const ScreenView& screen) {
    const std::string shown = testing_support::DateLineShown(screen);
    for (int64_t t = at;; t = std::max<int64_t>(0, t - kDay)) {
      if (testing_support::DateLineOf(sim_->WallAt(t)) == shown) return;
      if (t == 0) break;
    }
    Fault(at, "date: '" + shown + "' is not a day of this run", &screen);
  }

  void CloseTimedIfAny(int64_t at) {
    if (timed_) CloseTimed(at);
  }

  // The wait lasted no longer than its limit, and ended sooner only with a key-down in it.
  void CloseTimed(int64_t at, bool stopped = false) {
    const Timed timed = *timed_;
    timed_.reset();
    const int64_t lasted = at - timed.since;
    const int64_t slack = 100 * kMilli;
    if (lasted > timed.limit + slack) {
      Fault(at, std::string("timing: ") + timed.name + " lasted " +
                    std::to_string(lasted / kMilli) + " ms");
    }
    if (stopped) return;
    if (lasted >= timed.limit - slack) {
      ++*timed.full_count;
      return;
    }
    const auto key = std::lower_bound(key_times_.begin(), key_times_.end(), timed.since);
    if (key == key_times_.end() || *key > at) {
      Fault(at, std::string("timing: ") + timed.name + " ended after " +
                    std::to_string(lasted / kMilli) + " ms with no key");
    }
  }

  void Press(int64_t at, pc::KeyDown key) {
    sim_->KeyDownAt(at, key);
    key_times_.insert(std::upper_bound(key_times_.begin(), key_times_.end(), at), at);
  }

  uint32_t seed_;
  Reactions reactions_;
  KeyScriptGenerator aim_;
  host::SimulatedHost* sim_ = nullptr;
  const runtime::Runtime* rt_ = nullptr;
  const app::Program* program_ = nullptr;
  int64_t offset_ = 0;
  std::vector<int64_t> key_times_;  // this run's key-downs, sorted

  std::optional<ScreenKind> last_kind_;
  std::optional<Timed> timed_;
  int64_t life_start_ = 0;
  std::string life_date_;
  std::optional<int64_t> first_display_;
  bool first_display_late_ = false;
  std::optional<int64_t> next_occurrence_;
  BigProblem problem_;
  std::optional<pc::Cells> menu_checked_;  // the last menu frame that passed CheckMenu

  std::optional<int64_t> probe_at_;
  std::vector<size_t> heap_;
  SoakStats stats_;
  int64_t fault_count_ = 0;
  std::vector<std::string> faults_;
};

// Runs the script through a sequence of programs, each on a new host whose wall clock goes on
// from where the previous one quit (a second later); returns when the virtual time is used up.
void RunSoak(const std::vector<ScriptedKey>& script, int64_t duration, SoakObserver& observer) {
  host::SimulatedHost::Options calendar_options;
  calendar_options.start = kWeekStart;
  const host::SimulatedHost calendar(calendar_options);
  int64_t offset = 0;
  while (offset < duration) {
    host::SimulatedHost::Options options;
    options.start = calendar.WallAt(offset);
    options.record_frames = false;
    options.on_present = [&observer](int64_t at, const pc::Cells& cells) {
      observer.OnPresent(at, cells);
    };
    host::SimulatedHost sim(options);
    runtime::Runtime rt(sim);
    app::Program program(rt);
    std::vector<int64_t> key_times;
    auto key = std::lower_bound(script.begin(), script.end(), offset,
                                [](const ScriptedKey& k, int64_t t) { return k.at_ns < t; });
    for (; key != script.end(); ++key) {
      sim.KeyDownAt(key->at_ns - offset, key->key);
      key_times.push_back(key->at_ns - offset);
    }
    sim.StopAt(duration - offset);
    observer.BeginSession(sim, rt, program, offset, std::move(key_times));
    std::optional<runtime::ProgramEnd> ending;
    try {
      ending = program.Run();
    } catch (const host::SimulationStopped&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << observer.Where(sim.now_ns()) << ": " << e.what();
      return;
    } catch (...) {
      ADD_FAILURE() << observer.Where(sim.now_ns()) << ": an unknown exception";
      return;
    }
    observer.EndSession(sim.now_ns(), ending);
    if (!ending) return;
    offset += sim.now_ns() + kSecond;
  }
}

std::string StatsText(const SoakStats& s) {
  char text[320];
  std::snprintf(
      text, sizeof text,
      "frames: menu %lld, F1 table %lld, F3 table %lld, credits %lld, cleared %lld; displays %lld "
      "(products %lld, full pauses %lld), table timeouts %lld, full credits %lld, quits %lld, "
      "aimed keys %lld, deepest nesting %zu",
      static_cast<long long>(s.frames[0]), static_cast<long long>(s.frames[1]),
      static_cast<long long>(s.frames[2]), static_cast<long long>(s.frames[3]),
      static_cast<long long>(s.frames[4]), static_cast<long long>(s.displays),
      static_cast<long long>(s.products), static_cast<long long>(s.full_pauses),
      static_cast<long long>(s.table_timeouts), static_cast<long long>(s.full_credits),
      static_cast<long long>(s.quits), static_cast<long long>(s.chases), s.deepest);
  return text;
}

// Every screen of every frame consistent through days of random keys, F5 included: each quit
// is checked and a new program goes on.
TEST(SoakTest, RandomKeysForDaysKeepEveryFrameConsistent) {
  const uint32_t seed = SoakSeed();
  const int64_t duration = SoakDays() * kDay;
  KeyScriptGenerator generator(seed, QuitKey::kRare);
  SoakObserver observer(seed, Reactions::kOn);
  RunSoak(generator.Generate(duration), duration, observer);

  const SoakStats& stats = observer.stats();
  std::printf("[ soak     ] seed %u, %d day(s): %s\n", seed, SoakDays(), StatsText(stats).c_str());
  EXPECT_EQ(observer.fault_count(), 0) << observer.Report();
  EXPECT_EQ(stats.frames[static_cast<size_t>(ScreenKind::kUnknown)], 0);
  // The script must have reached every screen and every way a wait ends; a generator that
  // stopped doing so would make this test pass without testing.
  EXPECT_GT(stats.frames[static_cast<size_t>(ScreenKind::kLowTable)], 0) << StatsText(stats);
  EXPECT_GT(stats.frames[static_cast<size_t>(ScreenKind::kHighTable)], 0) << StatsText(stats);
  EXPECT_GT(stats.frames[static_cast<size_t>(ScreenKind::kCredits)], 0) << StatsText(stats);
  EXPECT_GT(stats.quits, 0) << StatsText(stats);
  EXPECT_GT(stats.products, 0) << StatsText(stats);
  EXPECT_GT(stats.full_pauses, 0) << StatsText(stats);
  EXPECT_GT(stats.table_timeouts, 0) << StatsText(stats);
  EXPECT_GT(stats.full_credits, 0) << StatsText(stats);
  EXPECT_GT(stats.chases, 0) << StatsText(stats);
  EXPECT_GE(stats.deepest, 2u) << StatsText(stats);
}

// One program for the whole time (F5 left out): the heap it and its host hold after the first
// sixth of the run is what they hold at the end, so nothing grows with the hours (frames are not
// recorded, the script is built before the run and the observer adds no keys). A leak of 16
// bytes per key polled, or of one byte per frame, fails it.
TEST(SoakTest, HeapStaysFlatFromTheFirstHoursToTheLast) {
  const uint32_t seed = SoakSeed() + 7;
  const int days = SoakDays();
  const int64_t duration = days * kDay;
  KeyScriptGenerator generator(seed, QuitKey::kLeftOut);
  SoakObserver observer(seed, Reactions::kOff);
  observer.ProbeHeapAt(duration / 6);
  RunSoak(generator.Generate(duration), duration, observer);

  std::printf("[ soak     ] seed %u, %d day(s): %s\n", seed, days,
              StatsText(observer.stats()).c_str());
  EXPECT_EQ(observer.fault_count(), 0) << observer.Report();
  ASSERT_EQ(observer.heap().size(), 2u);
  const auto grown =
      static_cast<int64_t>(observer.heap()[1]) - static_cast<int64_t>(observer.heap()[0]);
  std::printf("[ soak     ] heap at %s: %zu bytes, at the end: %zu bytes\n",
              TimeText(duration / 6).c_str(), observer.heap()[0], observer.heap()[1]);
  EXPECT_LT(grown, 8 * 1024) << "the heap grew by " << grown << " bytes";
}

}  // namespace
