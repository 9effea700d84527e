// Where the program's statement boundaries fall. Every service call of the program's routines is
// made through Svc() and every trap control through Trap(), which make the EventCheck that comes
// before each statement; Boundary() makes it at routine entries, loop heads, loop tests and the
// targets of go-backs. A pure assignment between two service calls needs no boundary of its own:
// servicing an event just before it or just after it cannot be told apart, because no handler
// returns to where it was entered.
//
// The control transfers abandon the routines in between by throwing one of these tags:
// IdleLoop catches ReturnToIdleLoopTag at its top, Program::Run catches RestartTag and starts the
// next life, and runtime::ProgramEnd (from EndProgram or a fatal failure) ends the run.
#pragma once

namespace app {

struct ReturnToIdleLoopTag {};
struct RestartTag {};

}  // namespace app
