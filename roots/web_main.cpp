// The page's entry points: a run of the program (one call lasts until the program ends, its
// waits awaiting the page), key-downs from the page, and the font and character map it draws
// with. The page starts a new run when the last has ended and the user asks for one.
#include <emscripten.h>

#include <cstdio>
#include <exception>

#include "app/program.h"
#include "host/cp437.h"
#include "host/web/cp437_font.h"
#include "host/web/web_host.h"
#include "runtime/runtime.h"

namespace {

// The run in progress, for the page's questions about its screen; null between runs.
struct Running {
  const app::Program* program = nullptr;
  const runtime::Runtime* runtime = nullptr;
};
Running running;

struct RunningScope {
  RunningScope(const app::Program& program, const runtime::Runtime& rt) {
    running = {&program, &rt};
  }
  ~RunningScope() { running = {}; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
};

}  // namespace

extern "C" {

// Lives the program from its start to its end; returns the exit status (0 after F5, 255 after a
// fatal failure).
EMSCRIPTEN_KEEPALIVE int brunomel_run() {
  try {
    host::WebHost web;
    runtime::Runtime rt(web);
    app::Program program(rt);
    const RunningScope scope(program, rt);
    const runtime::ProgramEnd ending = program.Run();
    if (!ending.report.empty()) std::fprintf(stderr, "%s\n", ending.report.c_str());
    return ending.status;
  } catch (const std::exception& unexpected) {
    std::fprintf(stderr, "brunomel: internal error: %s\n", unexpected.what());
  } catch (...) {
    std::fprintf(stderr, "brunomel: internal error\n");
  }
  return 255;
}

// 0: the key went on as an ordinary key; 1: a trap, the pause key or Ctrl+Break took it;
// 2: queued behind earlier keys; 3: no run in progress.
EMSCRIPTEN_KEEPALIVE int brunomel_key_down(int scan, int ch, int mods) {
  host::WebHost* web = host::WebHost::Current();
  if (web == nullptr) return 3;
  const pc::KeyDown key{static_cast<uint8_t>(scan), static_cast<uint8_t>(ch),
                        static_cast<uint8_t>(mods)};
  return static_cast<int>(web->KeyDownFromPage(key));
}

// The scan code of the menu box a tap at (row, column) presses (F1, F3, F5, or F11 for the name
// box), or 0 where the screen shows none there or no run is in progress. The program is awaiting
// the page whenever the page asks, so its screen is the one on the canvas.
EMSCRIPTEN_KEEPALIVE int brunomel_menu_key_at(int row, int column) {
  if (running.program == nullptr) return 0;
  return running.program->MenuKeyAt(running.runtime->screen(), row, column);
}

// 256 glyphs of 16 rows, one byte a row, bit 7 leftmost.
EMSCRIPTEN_KEEPALIVE const void* brunomel_font() {
  return host::kCp437Font.data();
}

EMSCRIPTEN_KEEPALIVE int brunomel_cp437_unicode(int code) {
  return static_cast<int>(host::Cp437ToUnicode(static_cast<uint8_t>(code)));
}

}  // extern "C"
