// The terminal edition's composition root: wires the program to the real terminal and turns every
// way the run can end into the process's ending: the terminal restored first, then the report on
// standard error, then the exit status (0 after F5, 255 after a fatal failure, 1 when the terminal
// went away) or the signal that asked the program to end.
#pragma once

#include <functional>
#include <memory>

#include "host/host.h"

namespace roots {

// Puts another host between the terminal and the program (a test build's double); an empty one
// runs the program on the terminal itself.
using StandIn = std::function<std::unique_ptr<host::Host>(host::Host& terminal)>;

// Runs the program once on the terminal of standard input and output; returns main's status.
int RunOnTerminal(const StandIn& stand_in = {});

}  // namespace roots
