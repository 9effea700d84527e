// A check shared by the unit and scenario tests: a call that must end the program with the fatal
// report "Illegal function call".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/simulated/simulated_host.h"
#include "runtime/runtime.h"

namespace testing_support {

// Runs `call` on a fresh runtime over a simulated host whose console is redirected (so the
// report does not wait for a key) and expects the fatal ending: status 255 and the report line
// "Illegal function call in module BRUNOMEL at address XXXX:XXXX".
inline void ExpectIllegalFunctionCall(const std::function<void(runtime::Runtime&)>& call) {
  host::SimulatedHost::Options options;
  options.interactive = false;
  host::SimulatedHost sim(options);
  runtime::Runtime rt(sim);
  try {
    call(rt);
    ADD_FAILURE() << "accepted";
  } catch (const runtime::ProgramEnd& end) {
    const std::string prefix = "Illegal function call in module BRUNOMEL at address ";
    EXPECT_EQ(end.status, 255);
    EXPECT_EQ(end.report.rfind(prefix, 0), 0u) << end.report;
    EXPECT_EQ(end.report.size(), prefix.size() + 9) << end.report;  // XXXX:XXXX
  }
}

}  // namespace testing_support
