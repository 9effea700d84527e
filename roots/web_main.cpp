// The page's entry points: a run of the program (one call lasts until the program ends, its
// waits awaiting the page), key-downs from the page, the font and character map it draws with,
// and the facts it draws and routes keys by. The page starts a new run when the last has ended
// and the user asks for one.
#include <emscripten.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <tuple>

#include "app/program.h"
#include "host/cp437.h"
#include "host/web/cp437_font.h"
#include "host/web/web_host.h"
#include "pc/pc.h"
#include "runtime/runtime.h"

// The page's side of brunomel_facts: each fact a number, or a list of numbers, on `Module.facts`.
// clang-format off
EM_JS(void, PageFact, (const char* name, int value), {
  Module.facts = Module.facts || {};
  Module.facts[UTF8ToString(name)] = value;
});
EM_JS(void, PageFactInList, (const char* name, int value), {
  Module.facts = Module.facts || {};
  const list = Module.facts[UTF8ToString(name)] = Module.facts[UTF8ToString(name)] || [];
  list.push(value);
});
// clang-format on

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
    app::Program program(rt, app::Options{});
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

// A key-down for the run in progress; with none, it is dropped.
EMSCRIPTEN_KEEPALIVE void brunomel_key_down(int scan, int ch, int mods) {
  host::WebHost* web = host::WebHost::Current();
  if (web == nullptr) return;
  const pc::KeyDown key{static_cast<uint8_t>(scan), static_cast<uint8_t>(ch),
                        static_cast<uint8_t>(mods)};
  web->KeyDownFromPage(key);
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

// The facts the page draws and routes keys by, put on the module as `facts`: the screen's size
// and the layout of its cells in the bytes the page is handed (rowBytes a row, row after row),
// the glyphs' size, the sixteen colours as 0xRRGGBB, and the scan codes the program traps (with
// any modifiers).
EMSCRIPTEN_KEEPALIVE void brunomel_facts() {
  PageFact("rows", pc::kRows);
  PageFact("columns", pc::kColumns);
  PageFact("cellBytes", static_cast<int>(sizeof(pc::Cell)));
  PageFact("charOffset", static_cast<int>(offsetof(pc::Cell, ch)));
  PageFact("attrOffset", static_cast<int>(offsetof(pc::Cell, attr)));
  PageFact("rowBytes", static_cast<int>(sizeof(pc::Cell)) * pc::kColumns);
  PageFact("screenBytes", static_cast<int>(sizeof(pc::Cells)));
  PageFact("glyphWidth", static_cast<int>(8 * sizeof(host::Glyph::value_type)));  // a bit a pixel
  PageFact("glyphHeight", static_cast<int>(std::tuple_size_v<host::Glyph>));
  for (const uint32_t rgb : pc::kVgaPalette) PageFactInList("palette", static_cast<int>(rgb));
  for (int scan = 0; scan < 256; ++scan) {
    const int key = app::KeyNumberOf(static_cast<uint8_t>(scan));
    for (const app::KeyTrapEntry& entry : app::kKeyTraps) {
      if (key != 0 && entry.key == key) PageFactInList("trappedScans", scan);
    }
  }
}

}  // extern "C"
