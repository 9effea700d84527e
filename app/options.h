// The settings the composition roots hand the program: the one door through which a root's
// command line, or the page's address, reaches a screen. An option is a field here, set by the
// root that reads it and read by the routine it changes. The program has no setting yet: both
// roots build the default value.
#pragma once

namespace app {

struct Options {};

}  // namespace app
