// Runs the whole program on the simulated host: key-downs scripted at virtual times, the run
// taken to a virtual time (or its end), then the frames it presented read back by time.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/program.h"
#include "host/simulated/simulated_host.h"
#include "runtime/runtime.h"

namespace testing_support {

inline constexpr int64_t kSecond = 1'000'000'000;
inline int64_t Seconds(double s) {
  return static_cast<int64_t>(s * 1e9);
}

// A presented frame, read the way the tests speak of the screen.
class ScreenView {
 public:
  explicit ScreenView(const pc::Cells& cells) : cells_(cells) {}
  const pc::Cell& At(int row, int column) const {
    return cells_[static_cast<size_t>((row - 1) * pc::kColumns + (column - 1))];
  }
  // Row text with code page 437 bytes; box pieces read as their codes.
  std::string RowText(int row) const;
  // `length` cells of a row from `column` (fewer at the row's end), as every harness's Text reads.
  std::string Text(int row, int column, int length) const;
  int Fg(int row, int column) const { return At(row, column).attr & 0x0F; }
  int Bg(int row, int column) const { return (At(row, column).attr >> 4) & 0x07; }
  uint8_t Attr(int row, int column) const { return At(row, column).attr; }

 private:
  pc::Cells cells_;
};

namespace keys {
pc::KeyDown F(int n, uint8_t mods = 0);  // F1..F12
pc::KeyDown Letter(char c);
pc::KeyDown ShiftAlone();
// A key without a character: Ctrl, Alt, the lock keys, Insert, ...
pc::KeyDown Scan(uint8_t scan, uint8_t mods = 0);
}  // namespace keys

// The program's random-number generator, except that scripted draws come first: each NextRandom
// takes the next scripted value while any is left, and the generator (seeded as the program
// seeds it, and not advanced by scripted draws) gives the rest.
class ScriptedRandom final : public runtime::RandomSource {
 public:
  void Script(std::deque<float> draws) { script_ = std::move(draws); }
  void Seed(double seed) override { generator_.Seed(seed); }
  float Next() override;

 private:
  runtime::RandomGenerator generator_;
  std::deque<float> script_;
};

class ProgramFixture : public ::testing::Test {
 protected:
  host::SimulatedHost::Options options;

  // Creates the host and program (call once, after changing options).
  void Boot();
  // Throws away the host, the program and what they ran, and boots afresh with `options`: a new
  // run from its start, for a test that runs the program several times.
  void Reboot();
  // The next random draws of the program, in order (after Boot).
  void ScriptRandom(std::deque<float> draws) { random_.Script(std::move(draws)); }
  void Press(double at_seconds, pc::KeyDown key);
  // Runs from the start until virtual time `seconds` or the program's end.
  void RunUntil(double seconds);

  host::SimulatedHost& sim() { return *host_; }
  runtime::Runtime& rt() { return *rt_; }
  const app::Program& program() const { return *program_; }
  const std::optional<runtime::ProgramEnd>& ending() const { return ending_; }
  // The last frame presented at or before `seconds`.
  ScreenView ScreenAt(double seconds) const;
  ScreenView FinalScreen() const { return ScreenView(host_->last_frame()); }
  // The time of the first frame after `after_seconds` whose row `row` contains `text`; -1 if none.
  double FirstTimeRowHas(int row, const std::string& text, double after_seconds = 0) const;
  // The time of the first frame after `after_seconds` for which `holds` is true; -1 if none.
  double FirstTime(const std::function<bool(const ScreenView&)>& holds,
                   double after_seconds = 0) const;

 private:
  ScriptedRandom random_;
  std::unique_ptr<host::SimulatedHost> host_;
  std::unique_ptr<runtime::Runtime> rt_;
  std::unique_ptr<app::Program> program_;
  std::optional<runtime::ProgramEnd> ending_;
};

}  // namespace testing_support
