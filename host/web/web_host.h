// The browser as the PC: time from the page's clock, key-downs from its keyboard and taps, and
// the cells drawn by the page on its canvas. This is the C++ end of the page (page/*.js); at each
// of the program's waits the run is suspended (natively, or through Asyncify) and the page
// resumes it when the wait is over. One instance while a run lasts.
#pragma once

#include <deque>
#include <optional>

#include "host/host.h"

namespace host {

class WebHost final : public Host {
 public:
  WebHost();
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // The host of the run in progress, or nullptr.
  static WebHost* Current();

  // A key-down from the page. While the program waits and takes input it is handed over at once;
  // otherwise it waits in the queue for the next PumpInput or WaitUntil.
  void KeyDownFromPage(const pc::KeyDown& key);

  int64_t MonotonicNanos() override;
  pc::WallTime LocalTime() override;
  pc::ClockSettings ReadClockSettings() override;
  // A PC keyboard that has F11 unless the page says otherwise (a test of the fatal ending).
  bool HasF11() override;
  bool ConsoleIsInteractive() override { return true; }
  void PumpInput(KeySink& sink) override;
  void Present(const pc::Cells& cells) override;
  void WaitUntil(int64_t deadline_ns, WakeOnSecond wake, KeySink& sink) override;

 private:
  // Hands queued key-downs to `sink` until it holds the rest; returns how many it took.
  int DeliverQueued(KeySink& sink);

  std::optional<pc::Cells> presented_;  // what the page was last handed, once it has been
  std::deque<pc::KeyDown> queue_;
  bool holding_ = false;
  KeySink* waiting_sink_ = nullptr;  // set only while the program awaits the page in WaitUntil
};

}  // namespace host
