// The forwarding base of test doubles: each of the seam's calls reaches the inner host once,
// with its arguments, and its answer comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace host {
namespace {

// Writes down the name of each call, with the arguments that can be put in text, and gives fixed
// answers the test can recognise.
class RecordingHost final : public Host {
 public:
  std::vector<std::string> calls;
  // Holds the sink's address, so the test can tell that the very same object arrived and not
  // another sink.
  const KeySink* sink_seen = nullptr;

  // The comma operator notes the call first and then yields the answer.
  int64_t MonotonicNanos() override { return Note("MonotonicNanos"), 42; }
  pc::WallTime LocalTime() override { return Note("LocalTime"), pc::WallTime{.year = 2002}; }
  pc::ClockSettings ReadClockSettings() override {
    return Note("ReadClockSettings"), pc::ClockSettings{".", pc::ClockConvention::kTwelveHour};
  }
  bool HasF11() override { return Note("HasF11"), false; }
  bool ConsoleIsInteractive() override { return Note("ConsoleIsInteractive"), false; }
  void PumpInput(KeySink& sink) override {
    Note("PumpInput");
    sink_seen = &sink;
  }
  void Present(const pc::Cells& cells) override {
    // The first cell's character stands for the whole screen: 'Q' is noted as "Present Q".
    Note("Present " + std::string(1, static_cast<char>(cells[0].ch)));
  }
  void WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) override {
    Note("WaitUntil " + std::to_string(deadline_ns) +
         (wake == WakeOnSecond::kYes ? " yes" : " no"));
    sink_seen = &sink;
  }

 private:
  void Note(const std::string& call) { calls.push_back(call); }
};

class NullSink final : public KeySink {
 public:
  // Needed only because the interface asks for it: RecordingHost does not deliver keys.
  Delivery OnKeyDown(const pc::KeyDown&) override { return Delivery::kMore; }
};

TEST(ForwardingHostTest, EveryCallReachesTheInnerHostOnceWithItsAnswer) {
  RecordingHost inner;
  ForwardingHost host(inner);
  NullSink sink;
  pc::Cells cells{};
  cells[0].ch = 'Q';
  EXPECT_EQ(host.MonotonicNanos(), 42);
  EXPECT_EQ(host.LocalTime().year, 2002);
  EXPECT_EQ(host.ReadClockSettings().separator, ".");
  EXPECT_FALSE(host.HasF11());
  EXPECT_FALSE(host.ConsoleIsInteractive());
  host.PumpInput(sink);
  EXPECT_EQ(inner.sink_seen, &sink);
  host.Present(cells);
  // Cleared so that the next check proves WaitUntil passed the sink on, not the earlier PumpInput.
  inner.sink_seen = nullptr;
  host.WaitUntil(7, WakeOnSecond::kYes, sink);
  EXPECT_EQ(inner.sink_seen, &sink);
  // Comparing the whole list also catches a call forwarded twice, or to the wrong method.
  EXPECT_EQ(inner.calls, (std::vector<std::string>{
                             "MonotonicNanos", "LocalTime", "ReadClockSettings", "HasF11",
                             "ConsoleIsInteractive", "PumpInput", "Present Q", "WaitUntil 7 yes"}));
}

}  // namespace
}  // namespace host
