#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// The page's side of each call; `Module.page` is the page object handed to the module at start.
// clang-format off
EM_JS(double, PageNowMillis, (), { return Module.page.clock.now(); });
EM_JS(void, PageLocalTime, (int* out), {
  const d = new Date(Module.page.clock.wallNow());
  const fields = [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(),
                  d.getSeconds(), Math.floor(d.getMilliseconds() / 10)];
  for (let i = 0; i < fields.length; ++i) HEAP32[(out >> 2) + i] = fields[i];
});
EM_JS(int, PageClockSettings, (char* separator, int size), {
  const settings = Module.page.clockSettings();
  const text = settings.separator.slice(0, size - 1);
  for (let i = 0; i < text.length; ++i) HEAPU8[separator + i] = text.charCodeAt(i);
  HEAPU8[separator + text.length] = 0;
  return settings.hours;
});
EM_JS(int, PageHasF11, (), { return Module.page.hasF11 ? 1 : 0; });
// Cells `first` to `last` (row after row) are the only ones that may differ from the last ones.
EM_JS(void, PagePresent, (const void* cells, int size, int first, int last), {
  Module.page.present(cells, size, first, last);
});
// Suspends the program until the page resumes it. In the native module the page's promise is
// what the browser suspends the WebAssembly on; in the Asyncify module the page unwinds the call
// stack into `saved`, and when it rewinds it the call returns where the program left off.
EM_JS(void, PageWait, (double timeout_ms, int wake_on_second, void* saved, int size), {
  return Module.page.wait(timeout_ms, wake_on_second !== 0, saved, size);
});
// clang-format on

namespace host {
namespace {

// The page reads the cells as bytes, row after row, a character and then its attribute (the
// layout brunomel_facts tells it).
static_assert(sizeof(pc::Cell) == 2 && offsetof(pc::Cell, ch) == 0 &&
              offsetof(pc::Cell, attr) == 1);
static_assert(sizeof(pc::Cells) == sizeof(pc::Cell) * pc::kRows * pc::kColumns);

WebHost* current_host = nullptr;
constexpr double kNanosPerMilli = 1e6;

// Where the program's call stack is kept while it awaits the page: the page hands it to Asyncify
// at each wait, so a wait costs no allocation. A wait's deepest stack takes a few kilobytes.
alignas(8) std::array<unsigned char, 64 * 1024> saved_stack;

}  // namespace

WebHost::WebHost() {
  current_host = this;
}

WebHost::~WebHost() {
  if (current_host == this) current_host = nullptr;
}

WebHost* WebHost::Current() {
  return current_host;
}

int64_t WebHost::MonotonicNanos() {
  return std::llround(PageNowMillis() * kNanosPerMilli);
}

pc::WallTime WebHost::LocalTime() {
  int fields[7] = {};
  PageLocalTime(fields);
  return pc::WallTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

pc::ClockSettings WebHost::ReadClockSettings() {
  char separator[3] = {};
  const int hours = PageClockSettings(separator, sizeof separator);
  pc::ClockSettings settings;
  if (separator[0] != '\0') settings.separator = separator;
  settings.convention = hours == 12   ? pc::ClockConvention::kTwelveHour
                        : hours == 24 ? pc::ClockConvention::kTwentyFourHour
                                      : pc::ClockConvention::kNone;
  return settings;
}

bool WebHost::HasF11() {
  return PageHasF11() != 0;
}

void WebHost::KeyDownFromPage(const pc::KeyDown& key) {
  if (waiting_sink_ == nullptr || holding_ || !queue_.empty()) {
    queue_.push_back(key);
    return;
  }
  holding_ = waiting_sink_->OnKeyDown(key) == Delivery::kHold;
}

int WebHost::DeliverQueued(KeySink& sink) {
  holding_ = false;
  int delivered = 0;
  while (!queue_.empty() && !holding_) {
    const pc::KeyDown key = queue_.front();
    queue_.pop_front();
    ++delivered;
    holding_ = sink.OnKeyDown(key) == Delivery::kHold;
  }
  return delivered;
}

void WebHost::PumpInput(KeySink& sink) {
  DeliverQueued(sink);
}

void WebHost::Present(const pc::Cells& cells) {
  // The page is told which cells changed since the last present, so that at a clock tick it
  // looks at a few cells, not all of them. The first present of a run is all of them: the page
  // may still show the last run's screen.
  int first = 0;
  int last = static_cast<int>(cells.size()) - 1;
  if (presented_) {
    // Compared as bytes, from each end: a comparison of each of 2000 cells as a call (which the
    // size-optimized build does not inline) would cost more than the page's drawing.
    const auto* now = reinterpret_cast<const unsigned char*>(cells.data());
    const auto* was = reinterpret_cast<const unsigned char*>(presented_->data());
    constexpr size_t kBytes = sizeof(pc::Cells);
    const size_t from = static_cast<size_t>(std::mismatch(now, now + kBytes, was).first - now);
    if (from == kBytes) return;
    size_t to = kBytes - 1;
    while (now[to] == was[to]) --to;
    first = static_cast<int>(from / sizeof(pc::Cell));
    last = static_cast<int>(to / sizeof(pc::Cell));
  }
  presented_ = cells;
  PagePresent(cells.data(), static_cast<int>(sizeof(pc::Cells)), first, last);
}

void WebHost::WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) {
  if (DeliverQueued(sink) > 0) return;
  const double timeout_ms =
      deadline_ns == kNever
          ? -1
          : std::max(0.0, static_cast<double>(deadline_ns - MonotonicNanos()) / kNanosPerMilli);
  waiting_sink_ = &sink;
  PageWait(timeout_ms, wake == WakeOnSecond::kYes ? 1 : 0, saved_stack.data(),
           static_cast<int>(saved_stack.size()));
  waiting_sink_ = nullptr;
}

}  // namespace host
