// Micro-benchmarks of the paths the program runs all the time: the event check made at every
// statement boundary, numeric templates, text-screen writes, the key decoder on a mixed flood
// of terminal input, and the renderer's frame diff between two whole screens.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "app/traps.h"
#include "host/simulated/simulated_host.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/renderer.h"
#include "runtime/number_format.h"
#include "runtime/runtime.h"
#include "runtime/text_screen.h"

namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr double kMinTime = 0.2;  // seconds per benchmark; keeps the whole run short

// What Program::EventCheck does when nothing is pending, kept out of line as it is a call there.
[[gnu::noinline]] bool EventCheckLike(app::Traps& traps) {
  if (!traps.event_pending()) return false;
  return traps.Collect().has_value();
}

void BM_EventCheck(benchmark::State& state) {
  host::SimulatedHost sim;
  runtime::Runtime rt(sim);
  app::Traps traps(rt);
  for (auto _ : state) benchmark::DoNotOptimize(EventCheckLike(traps));
}
BENCHMARK(BM_EventCheck)->MinTime(kMinTime);

// The same check inlined, its flag read again from memory each time.
void BM_EventCheckInline(benchmark::State& state) {
  host::SimulatedHost sim;
  runtime::Runtime rt(sim);
  app::Traps traps(rt);
  for (auto _ : state) {
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(traps.event_pending());
  }
}
BENCHMARK(BM_EventCheckInline)->MinTime(kMinTime);

void FormatUsingWith(benchmark::State& state, std::string_view numeric_template,
                     const std::array<float, 4>& values) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(runtime::FormatUsingText(numeric_template, values[i++ & 3]));
  }
}

void BM_FormatUsingCell(benchmark::State& state) {
  FormatUsingWith(state, "###", {7.0f, 35.0f, 144.0f, 100.0f});
}
BENCHMARK(BM_FormatUsingCell)->MinTime(kMinTime);

void BM_FormatUsingMoney(benchmark::State& state) {
  FormatUsingWith(state, "    $##,######.##", {123456.78f, 900.5f, 810000.0f, 0.25f});
}
BENCHMARK(BM_FormatUsingMoney)->MinTime(kMinTime);

void PrintTextAt(benchmark::State& state, int row, int column, const std::string& text) {
  runtime::TextScreen screen;
  for (auto _ : state) {
    screen.MoveCursor(row, column);
    screen.Write(text, runtime::LineEnd::kNo);
    benchmark::DoNotOptimize(screen.version());
  }
}

void BM_PrintTextLine80(benchmark::State& state) {
  std::string line;
  for (int i = 0; i < pc::kColumns; ++i) line += static_cast<char>('A' + i % 26);
  PrintTextAt(state, 5, 1, line);
}
BENCHMARK(BM_PrintTextLine80)->MinTime(kMinTime);

void BM_PrintTextShort(benchmark::State& state) {
  PrintTextAt(state, 22, 6, "Calvorintex");
}
BENCHMARK(BM_PrintTextShort)->MinTime(kMinTime);

// About a mebibyte of what terminals send: typing, keys of every family the decoder knows,
// terminal replies it must swallow, and UTF-8 characters, in a fixed pseudo-random order.
std::string MixedInput() {
  static const std::vector<std::string_view> kPieces = {"hello world ",
                                                        "7 x 8 = 56\r",
                                                        "q",
                                                        "\t",
                                                        "\x7f",
                                                        "\x03",  // typing
                                                        "\x1bOP",
                                                        "\x1bOQ",
                                                        "\x1b[15~",
                                                        "\x1b[24~",
                                                        "\x1b[1;2P",
                                                        "\x1b[1;5R",  // xterm F keys
                                                        "\x1b[A",
                                                        "\x1b[1;5C",
                                                        "\x1b[H",
                                                        "\x1b[5~",
                                                        "\x1bOA",
                                                        "\x1b[3;3~",  // cursor, editing
                                                        "\x1b[[A",
                                                        "\x1b[[E",
                                                        "\x1b[11~",
                                                        "\x1b[25~",
                                                        "\x1b[7~",
                                                        "\x1b[8$",  // console, rxvt
                                                        "\x1b[97;5u",
                                                        "\x1b[13u",
                                                        "\x1b[57399u",
                                                        "\x1b[27;5;97~",  // kitty, modifyOtherKeys
                                                        "\x1b"
                                                        "a",
                                                        "\x1b"
                                                        "\x1bOP",  // Alt combinations
                                                        "\x1b[I",
                                                        "\x1b[O",
                                                        "\x1b[<0;12;7M",
                                                        "\x1b[?62;22c",
                                                        "\x1b[200~x\x1b[201~",  // replies
                                                        "\x1b]11;rgb:0000/0000/0000\x07",
                                                        "\x1bP>|xterm\x1b\\",
                                                        "\xc3\xa9",
                                                        "\xc3\xbc",
                                                        "\xe2\x94\x80",
                                                        "\xe2\x94\x82",
                                                        "\xe2\x82\xac",
                                                        "\xe4\xb8\xad",
                                                        "\xff"};
  std::mt19937 random(2002);
  std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
  std::string input;
  while (input.size() < (1u << 20)) input += kPieces[pick(random)];
  return input;
}

void BM_KeyDecoderMixed(benchmark::State& state) {
  const std::string input = MixedInput();
  constexpr size_t kChunk = 4096;  // what the terminal host reads at a time
  std::vector<pc::KeyDown> keys;
  keys.reserve(kChunk);
  int64_t now_ns = 0;
  size_t decoded = 0;
  for (auto _ : state) {
    host::KeyDecoder decoder;
    for (size_t at = 0; at < input.size(); at += kChunk) {
      keys.clear();
      decoder.Feed(std::string_view(input).substr(at, kChunk), now_ns += 1000, keys);
      decoded += keys.size();
    }
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["keys_per_iteration"] =
      static_cast<double>(decoded) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeyDecoderMixed)->MinTime(kMinTime);

// The menu as shown just before F1 at 1 s, and the low table screen it brings up.
struct Screens {
  pc::Cells menu{};
  pc::Cells table{};
};

Screens MenuAndTable() {
  host::SimulatedHost sim;
  runtime::Runtime rt(sim);
  app::Program program(rt);
  sim.KeyDownAt(1 * kSecond, {pc::scan::kF1, 0, 0});
  sim.StopAt(2 * kSecond);
  try {
    program.Run();
  } catch (const host::SimulationStopped&) {
  }
  Screens screens;
  for (const auto& frame : sim.frames()) {
    if (frame.at_ns < 1 * kSecond) screens.menu = frame.cells;
  }
  screens.table = sim.last_frame();
  return screens;
}

// Renders `to` onto a terminal that shows `from`; the way back is not timed.
void RenderDiff(benchmark::State& state, const pc::Cells& from, const pc::Cells& to) {
  host::Renderer renderer(host::ColorMode::kSixteen, host::Charset::kUtf8);
  std::string out;
  renderer.Render(from, out);
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    renderer.Render(to, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    out.clear();
    renderer.Render(from, out);
    state.ResumeTiming();
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}

void BM_RenderMenuToTable(benchmark::State& state) {
  static const Screens screens = MenuAndTable();
  RenderDiff(state, screens.menu, screens.table);
}
BENCHMARK(BM_RenderMenuToTable)->MinTime(kMinTime);

// The idle menu's cost each second: one digit of the clock changes.
void BM_RenderClockTick(benchmark::State& state) {
  static const Screens screens = MenuAndTable();
  pc::Cells ticked = screens.menu;
  pc::Cell& last_digit = ticked[2 * pc::kColumns + 61];
  last_digit.ch = last_digit.ch == '9' ? '0' : static_cast<uint8_t>(last_digit.ch + 1);
  RenderDiff(state, screens.menu, ticked);
}
BENCHMARK(BM_RenderClockTick)->MinTime(kMinTime);

}  // namespace

BENCHMARK_MAIN();
