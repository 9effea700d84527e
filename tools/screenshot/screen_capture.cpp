// Captures one of brunomel's screens for the README pictures: starts the real program on an 80x25
// pseudo-terminal, presses the keys that lead to the screen, waits until the terminal emulator
// shows it, and writes every cell out as one JSON array per row: [text, fg, bg, bold, reverse],
// colours as PC colour numbers (-1 the terminal's default). Drawing is left to
// scripts/render_screen.py.
//
//   screen_capture SCENE OUTPUT PROGRAM [NAME=VALUE...]
//
// SCENE is menu, table, big-number or credits; each NAME=VALUE is added to the program's
// environment (the screenshot script passes libfaketime's settings this way).

#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_terminal.h"
#include "tests/support/screen_layouts.h"
#include "tests/support/terminal_keys.h"

namespace {

using e2e::Millis;
using e2e::PtyTerminal;
using Ready = std::function<bool(const PtyTerminal&)>;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr Millis kSettle{300};

// One step towards a screen: press `key` (none when empty), then wait until `ready` holds.
struct Step {
  std::string_view what;
  std::string_view key;
  Ready ready;
  Millis timeout;
};

struct Scene {
  std::string_view name;
  std::vector<Step> steps;
};

bool ShowsMenu(const PtyTerminal& t) {
  using namespace testing_support;
  return t.Text(kTitleRow, kTitleColumn, static_cast<int>(kTitle.size())) == kTitle &&
         t.Text(kChoiceRow, 65, 4) == "Quit" && !t.Cell(kClockRow, kClockColumn).IsBlank();
}
bool ShowsTablePrompt(const PtyTerminal& t) {
  using namespace testing_support;
  return t.Text(kPromptRow, kPromptColumn, static_cast<int>(kPromptText.size())) == kPromptText;
}
bool ShowsCreditLines(const PtyTerminal& t) {
  return t.RowText(10).find("E-mail:") != std::string::npos &&
         t.RowText(7).find("Created By") != std::string::npos;
}
bool ShowsProblem(const PtyTerminal& t) {
  return t.Cell(11, 27).Ch() == U'-' && !t.Cell(9, 38).IsBlank() && !t.Cell(10, 38).IsBlank();
}
bool ShowsProduct(const PtyTerminal& t) {
  return ShowsProblem(t) && t.Cell(12, 27).IsBlank() && !t.Cell(12, 38).IsBlank();
}

std::vector<Scene> Scenes() {
  const Step menu{"the main menu", "", ShowsMenu, Millis{10000}};
  return {
      {"menu", {menu}},
      {"table", {menu, {"the F1 table", e2e::keys::kF1, ShowsTablePrompt, Millis{10000}}}},
      {"credits", {menu, {"the credits", e2e::keys::kF11, ShowsCreditLines, Millis{10000}}}},
      {"big-number",
       {menu,
        {"a big-number problem", "", ShowsProblem, Millis{60000}},
        {"its product", "a", ShowsProduct, Millis{10000}}}},
  };
}

void AppendJsonString(std::string& out, const std::string& utf8) {
  out += '"';
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string RowJson(const PtyTerminal& terminal, int row) {
  std::string out = "[";
  for (int column = 1; column <= terminal.Columns(); ++column) {
    const e2e::ScreenCell cell = terminal.Cell(row, column);
    if (column > 1) out += ',';
    out += '[';
    AppendJsonString(out, terminal.Text(row, column, 1));
    out += ',' + std::to_string(cell.fg) + ',' + std::to_string(cell.bg) + ',' +
           std::to_string(cell.bold ? 1 : 0) + ',' + std::to_string(cell.reverse ? 1 : 0) + ']';
  }
  return out + "]";
}

bool RunScene(const Scene& scene, PtyTerminal& terminal) {
  for (const Step& step : scene.steps) {
    if (!step.key.empty()) terminal.Send(step.key);
    if (!terminal.WaitFor(step.ready, step.timeout)) {
      std::cerr << "screen_capture: " << scene.name << ": no " << step.what << " after "
                << step.timeout.count() << " ms; the screen shows:\n"
                << terminal.ScreenText() << "\n";
      return false;
    }
  }
  // Let the frame that made the screen ready finish arriving before it is read.
  terminal.WaitFor([](const PtyTerminal&) { return false; }, kSettle);
  if (scene.steps.back().ready(terminal)) return true;
  std::cerr << "screen_capture: " << scene.name << ": the screen changed while settling:\n"
            << terminal.ScreenText() << "\n";
  return false;
}

int Capture(const Scene& scene, const std::string& output, const std::string& program,
            const std::vector<std::string>& assignments) {
  e2e::PtyOptions options;
  options.WithSize(kRows, kColumns);
  for (const std::string& assignment : assignments) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos) {
      std::cerr << "screen_capture: not NAME=VALUE: " << assignment << "\n";
      return 2;
    }
    options.WithEnv(assignment.substr(0, equals), assignment.substr(equals + 1));
  }
  PtyTerminal terminal({program}, options);
  if (!RunScene(scene, terminal)) return 1;
  std::ofstream out(output);
  for (int row = 1; row <= terminal.Rows(); ++row) out << RowJson(terminal, row) << "\n";
  out.close();
  if (!out) {
    std::cerr << "screen_capture: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3) {
    std::cerr << "usage: screen_capture menu|table|big-number|credits OUTPUT PROGRAM "
                 "[NAME=VALUE...]\n";
    return 2;
  }
  for (const Scene& scene : Scenes()) {
    if (scene.name != args[0]) continue;
    try {
      return Capture(scene, args[1], args[2], {args.begin() + 3, args.end()});
    } catch (const std::exception& error) {
      std::cerr << "screen_capture: " << error.what() << "\n";
      return 1;
    }
  }
  std::cerr << "screen_capture: no scene named " << args[0] << "\n";
  return 2;
}
