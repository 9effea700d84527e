// A test build of the brunomel binary whose keyboard has no F11 or F12, so that the end-to-end
// tests can see the F11 trap's fatal ending on a real terminal.
#include <memory>

#include "roots/terminal_run.h"
#include "tests/support/keyboard_without_f11.h"

int main() {
  return roots::RunOnTerminal([](host::Host& terminal) -> std::unique_ptr<host::Host> {
    return std::make_unique<testing_support::KeyboardWithoutF11>(terminal);
  });
}
