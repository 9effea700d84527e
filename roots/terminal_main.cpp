// The brunomel binary: the program on the terminal it is started in.
#include "roots/terminal_run.h"

int main() {
  return roots::RunOnTerminal();
}
