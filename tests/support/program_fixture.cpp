/*
 * Boots the program on a simulated host, feeds it scripted keys and random draws, and reads the
 * presented frames back by virtual time. Press and RunUntil boot on demand, while the frame
 * lookups use the host as it is and so need a boot first. RunUntil sets the stop time, then runs
 * the program; the lookups afterwards search the frames the host has kept.
 */
#include "tests/support/program_fixture.h"

#include <algorithm>

namespace testing_support {

std::string ScreenView::RowText(int row) const {
  return Text(row, 1, pc::kColumns);
}

std::string ScreenView::Text(int row, int column, int length) const {
  // Clips at the right edge: if kColumns is 80, column 78 with length 10 gives last = 80 and a
  // text of 3 characters. A column past the edge gives an empty text.
  const int last = std::min(pc::kColumns, column + length - 1);
  std::string text(static_cast<size_t>(std::max(0, last - column + 1)), ' ');
  for (char& c : text) c = static_cast<char>(At(row, column++).ch);
  return text;
}

namespace keys {
pc::KeyDown F(int n, uint8_t mods) {
  if (n == 11) return {pc::scan::kF11, 0, mods};
  if (n == 12) return {pc::scan::kF12, 0, mods};
  return {static_cast<uint8_t>(pc::scan::kF1 + n - 1), 0, mods};
}
pc::KeyDown Letter(char c) {
  return {pc::scan::kA, static_cast<uint8_t>(c), 0};
}
pc::KeyDown ShiftAlone() {
  return {pc::scan::kLeftShift, 0, pc::kShift};
}
pc::KeyDown Scan(uint8_t scan, uint8_t mods) {
  return {scan, 0, mods};
}
}  // namespace keys

float ScriptedRandom::Next() {
  if (script_.empty()) return generator_.Next();
  const float draw = script_.front();
  script_.pop_front();
  return draw;
}

void ProgramFixture::Boot() {
  host_ = std::make_unique<host::SimulatedHost>(options);
  rt_ = std::make_unique<runtime::Runtime>(*host_, &random_);
  program_ = std::make_unique<app::Program>(*rt_);
}

void ProgramFixture::Reboot() {
  // Reverse of the order in Boot, because the program holds on to the runtime and the runtime to
  // the host and random_.
  program_.reset();
  rt_.reset();
  host_.reset();
  ending_.reset();
  random_ = ScriptedRandom{};
  Boot();
}

void ProgramFixture::Press(double at_seconds, pc::KeyDown key) {
  if (!host_) Boot();
  host_->KeyDownAt(Seconds(at_seconds), key);
}

void ProgramFixture::RunUntil(double seconds) {
  if (!host_) Boot();
  host_->StopAt(Seconds(seconds));
  try {
    ending_ = program_->Run();
  } catch (const host::SimulationStopped&) {
  }
}

ScreenView ProgramFixture::ScreenAt(double seconds) const {
  const int64_t at = Seconds(seconds);
  const pc::Cells* found = nullptr;
  for (const auto& frame : host_->frames()) {
    if (frame.at_ns > at) break;
    found = &frame.cells;
  }
  if (found == nullptr) return ScreenView(pc::Cells{});
  return ScreenView(*found);
}

double ProgramFixture::FirstTimeRowHas(int row, const std::string& text,
                                       double after_seconds) const {
  return FirstTime(
      [&](const ScreenView& screen) { return screen.RowText(row).find(text) != std::string::npos; },
      after_seconds);
}

double ProgramFixture::FirstTime(const std::function<bool(const ScreenView&)>& holds,
                                 double after_seconds) const {
  for (const auto& frame : host_->frames()) {
    // Strictly later, so the default of 0 passes over a frame presented at time zero.
    if (frame.at_ns <= Seconds(after_seconds)) continue;
    if (holds(ScreenView(frame.cells))) return static_cast<double>(frame.at_ns) / 1e9;
  }
  return -1;
}

}  // namespace testing_support
