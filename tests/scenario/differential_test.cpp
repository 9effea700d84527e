// The program's sleeping waits against the polling loop they stand for. The same seeded random
// script of key-downs runs twice: on the simulated host as it is, where the program sleeps until
// the next moment something could change, and in the host's reference mode, where every wait is
// one fixed quantum of virtual time, so the program polls as a plain busy loop would. Both runs
// must show the same sequence of screens (every cell and colour) at the same virtual times,
// within one quantum, and end the same way.
//
// `make test` runs a few hundred scripts. BRUNOMEL_DIFF_SCRIPTS=5000 runs more;
// BRUNOMEL_DIFF_SEED=n replays the one script of seed n (a failure prints its seed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/simulated/simulated_host.h"
#include "runtime/runtime.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

namespace keys = testing_support::keys;
using testing_support::ScreenView;

constexpr int64_t kSecond = testing_support::kSecond;
constexpr int64_t kMilli = kSecond / 1000;
// The reference loop's step. Key-downs, deadlines (hundredths of the clock reading) and
// wall-clock seconds all fall on multiples of it; only the ticks of the system clock do not.
constexpr int64_t kQuantum = 10 * kMilli;
constexpr int kDefaultScripts = 400;

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

struct ScriptedKey {
  int64_t at_ns;
  pc::KeyDown key;
};

struct Script {
  pc::WallTime start;
  bool has_f11 = true;
  std::vector<ScriptedKey> keys;
  int64_t stop_ns = 0;
};

// No tick of the system clock begins in the quantum that ends at `at`: the reference loop then
// sees a timer occurrence or the end of a pause in an earlier step than a key-down at `at`, in
// the same order as the sleeping program.
bool ClearOfTicks(int64_t at) {
  return runtime::TicksAt(at) == runtime::TicksAt(at - kQuantum);
}

class ScriptGenerator {
 public:
  explicit ScriptGenerator(uint32_t seed) : rng_(seed) {}

  Script Generate() {
    Script script;
    script.start = StartTime();
    script.has_f11 = !Chance(0.05);
    script.stop_ns = Between(40, 200) * kSecond;
    const int64_t wall_offset = script.start.hundredths * 10 * kMilli;
    int64_t at = 0;
    const int events = static_cast<int>(Between(0, 14));
    for (int i = 0; i < events; ++i) {
      at = NextTime(at, wall_offset, script.stop_ns);
      const int burst = Chance(0.3) ? static_cast<int>(Between(2, 12)) : 1;
      const bool same_instant = Chance(0.5);
      for (int k = 0; k < burst; ++k) {
        while (!ClearOfTicks(at)) at += kQuantum;
        script.keys.push_back({at, AnyKey(burst > 1)});
        if (!same_instant) at += kQuantum * Between(1, 2);
      }
    }
    return script;
  }

 private:
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int64_t Between(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng_);
  }

  // Mostly a day's ordinary hours; often the last minute before midnight, some of them at the
  // end of a month (the date line gets shorter) or of the year.
  pc::WallTime StartTime() {
    const int hundredths = static_cast<int>(Chance(0.5) ? 0 : Between(0, 99));
    if (Chance(0.3)) {
      static constexpr pc::WallTime kEves[] = {
          {2002, 9, 2, 23, 59, 0, 0}, {2002, 9, 30, 23, 59, 0, 0}, {2002, 12, 31, 23, 59, 0, 0}};
      pc::WallTime t = kEves[Between(0, 2)];
      t.second = static_cast<int>(Between(0, 59));
      t.hundredths = hundredths;
      return t;
    }
    return {2002,
            9,
            2,
            static_cast<int>(Between(0, 23)),
            static_cast<int>(Between(0, 59)),
            static_cast<int>(Between(0, 59)),
            hundredths};
  }

  // The next key-down time (a multiple of the quantum): during start-up, on the edge of a
  // wall-clock second, inside the first big-number pause, or anywhere after the last one.
  int64_t NextTime(int64_t after, int64_t wall_offset, int64_t stop) {
    const int kind = static_cast<int>(Between(0, 9));
    int64_t at = after;
    if (kind == 0 && after == 0) return 0;
    if (kind <= 2) {
      const int64_t second = (after + wall_offset) / kSecond + Between(1, 20);
      at = second * kSecond - wall_offset + kQuantum * Between(-1, 1);
    } else if (kind <= 4) {
      at = 30 * kSecond + Between(0, 2500) * kQuantum;
    } else {
      at = after + Between(1, stop / kQuantum / 6) * kQuantum;
    }
    return std::max(at, after);
  }

  pc::KeyDown Mods(pc::KeyDown key) {
    key.mods = static_cast<uint8_t>(Between(0, 7));
    return key;
  }

  // Letters (most of a burst), Enter, Esc, modifiers alone, untrapped and trapped F-keys with
  // any modifiers; F5 rarely, so most scripts run to their end.
  pc::KeyDown AnyKey(bool in_burst) {
    const int pick = static_cast<int>(Between(0, 99));
    if (pick < (in_burst ? 75 : 30)) return keys::Letter(static_cast<char>('a' + Between(0, 25)));
    if (pick < 36) return {pc::scan::kEnter, 13, 0};
    if (pick < 40) return {pc::scan::kEscape, 27, 0};
    if (pick < 50) {
      static constexpr uint8_t kAlone[] = {pc::scan::kLeftShift, pc::scan::kLeftCtrl,
                                           pc::scan::kLeftAlt};
      return {kAlone[Between(0, 2)], 0, 0};
    }
    if (pick < 60) {
      static constexpr int kOrdinary[] = {2, 4, 6, 7, 8, 9, 10, 12};
      return keys::F(kOrdinary[Between(0, 7)], Mods({}).mods);
    }
    if (pick < 62) return keys::F(5, Mods({}).mods);
    static constexpr int kTrapped[] = {1, 3, 11};
    return keys::F(kTrapped[Between(0, 2)], Mods({}).mods);
  }

  std::mt19937 rng_;
};

struct Shown {
  int64_t at_ns;
  pc::Cells cells;
};

struct Outcome {
  std::vector<Shown> screens;  // each presented screen that differs from the one before
  std::optional<runtime::ProgramEnd> ending;
};

Outcome RunScript(const Script& script, int64_t reference_quantum) {
  Outcome outcome;
  host::SimulatedHost::Options options;
  options.start = script.start;
  options.has_f11 = script.has_f11;
  options.record_frames = false;
  options.reference_quantum_ns = reference_quantum;
  options.on_present = [&](int64_t at, const pc::Cells& cells) {
    if (outcome.screens.empty() || outcome.screens.back().cells != cells) {
      outcome.screens.push_back({at, cells});
    }
  };
  host::SimulatedHost sim(options);
  for (const ScriptedKey& k : script.keys) sim.KeyDownAt(k.at_ns, k.key);
  sim.StopAt(script.stop_ns);
  runtime::Runtime rt(sim);
  app::Program program(rt);
  try {
    outcome.ending = program.Run();
  } catch (const host::SimulationStopped&) {
  }
  return outcome;
}

// Whether `screens` (the last one standing until `end_ns`) show `cells` for some time inside
// [from_ns, to_ns).
bool ShowsDuring(const std::vector<Shown>& screens, int64_t end_ns, const pc::Cells& cells,
                 int64_t from_ns, int64_t to_ns) {
  for (size_t i = 0; i < screens.size(); ++i) {
    const int64_t until = i + 1 < screens.size() ? screens[i + 1].at_ns : end_ns;
    if (std::max(from_ns, screens[i].at_ns) < std::min(to_ns, until) && screens[i].cells == cells) {
      return true;
    }
  }
  return false;
}

std::string Seconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ns) / 1e9);
  return text;
}

std::string Describe(const Script& script) {
  std::string text =
      "start " + std::to_string(script.start.year) + "-" + std::to_string(script.start.month) +
      "-" + std::to_string(script.start.day) + " " + std::to_string(script.start.hour) + ":" +
      std::to_string(script.start.minute) + ":" + std::to_string(script.start.second) + "." +
      std::to_string(script.start.hundredths) + (script.has_f11 ? "" : ", no F11") + ", stop " +
      Seconds(script.stop_ns) + "; keys:";
  for (const ScriptedKey& k : script.keys) {
    char key[48];
    std::snprintf(key, sizeof key, " %s scan %02X ch %d mods %d;", Seconds(k.at_ns).c_str(),
                  k.key.scan, k.key.ch, k.key.mods);
    text += key;
  }
  return text;
}

std::string EndingText(const std::optional<runtime::ProgramEnd>& ending) {
  if (!ending) return "still running at the stop";
  return "status " + std::to_string(ending->status) + " '" + ending->report + "'";
}

// The first difference between the two runs of `script`, or "".
std::string Compare(const Script& script) {
  const Outcome sleeping = RunScript(script, 0);
  const Outcome polling = RunScript(script, kQuantum);
  if (EndingText(sleeping.ending) != EndingText(polling.ending)) {
    return "endings differ: sleeping " + EndingText(sleeping.ending) + ", polling " +
           EndingText(polling.ending);
  }
  // The polling run sees each change at most one quantum after the sleeping run does, so a
  // screen that stands longer than a quantum in one run stands in the other for some of the same
  // time, shifted by up to one quantum. A shorter one may be missed between two polls.
  const auto end_of = [&](const Outcome& run) {
    return run.ending ? run.screens.back().at_ns + kSecond : script.stop_ns;
  };
  const struct {
    const char* name;
    const Outcome& run;
    const Outcome& other;
    int64_t other_from;  // the window in the other run, from a screen's start and end
    int64_t other_to;
  } sides[] = {{"sleeping", sleeping, polling, 0, kQuantum},
               {"polling", polling, sleeping, -kQuantum, 0}};
  for (const auto& side : sides) {
    const int64_t end = end_of(side.run);
    for (size_t i = 0; i < side.run.screens.size(); ++i) {
      const Shown& shown = side.run.screens[i];
      const int64_t until = i + 1 < side.run.screens.size() ? side.run.screens[i + 1].at_ns : end;
      if (until - shown.at_ns <= kQuantum) continue;
      if (ShowsDuring(side.other.screens, end_of(side.other), shown.cells,
                      shown.at_ns + side.other_from, until + side.other_to)) {
        continue;
      }
      return std::string("the ") + side.name + " run shows this screen from " +
             Seconds(shown.at_ns) + " to " + Seconds(until) +
             "; the other run does not show it then:\n" +
             testing_support::Dump(ScreenView(shown.cells));
    }
  }
  return "";
}

TEST(DifferentialTest, SleepingWaitsShowWhatThePollingLoopShows) {
  std::vector<uint32_t> seeds;
  if (const char* one = std::getenv("BRUNOMEL_DIFF_SEED"); one != nullptr) {
    seeds.push_back(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
  } else {
    const int count = EnvNumber("BRUNOMEL_DIFF_SCRIPTS", kDefaultScripts);
    for (int i = 0; i < count; ++i) seeds.push_back(static_cast<uint32_t>(i + 1));
  }
  int failures = 0;
  for (const uint32_t seed : seeds) {
    const Script script = ScriptGenerator(seed).Generate();
    const std::string fault = Compare(script);
    if (fault.empty()) continue;
    ADD_FAILURE() << "seed " << seed << " (BRUNOMEL_DIFF_SEED=" << seed
                  << " replays it): " << Describe(script) << "\n"
                  << fault;
    if (++failures == 3) break;
  }
}

// The two faults that first showed the need of this test, as fixed scripts: letters typed in
// one burst at the menu or during the credits, then F1. The polling loop drains the burst at
// once, so F1's table waits for a new key; a loop that slept with keys still in the buffer
// would close the table on one of them.
TEST(DifferentialTest, BurstThenF1AtTheMenuAndInTheCredits) {
  const struct {
    const char* name;
    std::vector<ScriptedKey> keys;
  } rows[] = {
      {"menu: aaaa then F1",
       {{2 * kSecond, keys::Letter('a')},
        {2 * kSecond, keys::Letter('a')},
        {2 * kSecond, keys::Letter('a')},
        {2 * kSecond, keys::Letter('a')},
        {2 * kSecond + 300 * kMilli, keys::F(1)}}},
      {"credits: F11, abc, F1 during them",
       {{2 * kSecond, keys::F(11)},
        {3 * kSecond, keys::Letter('a')},
        {3 * kSecond, keys::Letter('b')},
        {3 * kSecond, keys::Letter('c')},
        {5 * kSecond, keys::F(1)}}},
      {"credits: F11, abcdefg, F1 after them",
       {{2 * kSecond, keys::F(11)},
        {3 * kSecond, keys::Letter('a')},
        {3 * kSecond, keys::Letter('b')},
        {3 * kSecond, keys::Letter('c')},
        {3 * kSecond, keys::Letter('d')},
        {3 * kSecond, keys::Letter('e')},
        {3 * kSecond, keys::Letter('f')},
        {3 * kSecond, keys::Letter('g')},
        {13 * kSecond, keys::F(1)}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Script script;
    script.start = {2002, 9, 2, 10, 0, 0, 0};
    script.keys = row.keys;
    script.stop_ns = 20 * kSecond;
    EXPECT_EQ(Compare(script), "");
  }
}

}  // namespace
