// The trap machinery on its own: states, marks, pending flags and the ServiceQueue, driven
// through the key and tick source the way the runtime drives it.
#include <gtest/gtest.h>

#include <vector>

#include "app/traps.h"
#include "host/simulated/simulated_host.h"
#include "runtime/runtime.h"
#include "tests/support/fatal_report.h"
#include "tests/support/program_fixture.h"

namespace {

using app::Handler;
using app::TrapState;
using testing_support::keys::F;

// Drives the traps by hand: tests pass key-downs and tick counts straight to traps_ and collect
// what falls due, so no handler ever runs and a collected trap stays stopped until a test calls
// Resume.
class TrapsTest : public ::testing::Test {
 protected:
  // Member order matters here: host_, rt_ and traps_ are built in that order because each
  // constructor takes the one before it.
  TrapsTest() : rt_(host_), traps_(rt_) { rt_.SetKeyHook(&traps_); }

  // Leaves the four key traps On with their handlers, but the timer only armed; a test that needs
  // the countdown must also call TimerTrapOn(). Trap 30 is the one F11 sets off.
  void ArmAll() {
    traps_.ArmTimerTrap(45, Handler::kShowBigProblem);
    const std::pair<int, Handler> keys[] = {{1, Handler::kShowLowTables},
                                            {3, Handler::kShowHighTables},
                                            {5, Handler::kQuitProgram},
                                            {30, Handler::kShowCredits}};
    for (const auto& [key, handler] : keys) {
      traps_.KeyTrapOn(key);
      traps_.SetKeyHandler(key, handler);
    }
  }
  // Collects until nothing more is due and returns the traps in the order served. Collecting stops
  // a trap, so a second call does not return it again before Resume, even if its key was pressed
  // meanwhile.
  std::vector<app::TrapId> Drain() {
    std::vector<app::TrapId> order;
    while (auto due = traps_.Collect()) order.push_back(*due);
    return order;
  }

  host::SimulatedHost host_;
  runtime::Runtime rt_;
  app::Traps traps_;
};

// The expected values are 18.2 ticks a second rounded to the nearest whole tick: 3 seconds give
// 54.6, so 55, and 4 give 72.8, so 73.
TEST(SecondsToTicksTest, FollowsTheTickRate) {
  const struct {
    int seconds;
    int64_t ticks;
  } rows[] = {{1, 18},   {3, 55},   {4, 73},     {5, 91},         {10, 182},
              {25, 455}, {45, 819}, {120, 2184}, {86400, 1572480}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(app::SecondsToTicks(row.seconds), row.ticks);
  }
}

TEST_F(TrapsTest, OneCheckServesTimerThenKeysInAscendingNumber) {
  ArmAll();
  traps_.TimerTrapOn();
  EXPECT_TRUE(Drain().empty());  // turning traps On only sets the flag
  // The keys arrive in descending order, and the timer expires last, so the ascending result can't
  // simply be the order of arrival.
  traps_.OnKeyDown(F(11));
  traps_.OnKeyDown(F(5));
  traps_.OnKeyDown(F(3));
  traps_.OnKeyDown(F(1));
  traps_.OnTicks(traps_.NextTick());
  EXPECT_TRUE(traps_.event_pending());
  EXPECT_EQ(Drain(), (std::vector<app::TrapId>{app::kTimer, 1, 3, 5, 30}));
  for (app::TrapId id : {app::kTimer, 1, 3, 5, 30})
    EXPECT_EQ(traps_.StateOf(id), TrapState::kStopped);
}

TEST_F(TrapsTest, PressesWhileStoppedMergeIntoOnePendingOccurrence) {
  ArmAll();
  traps_.OnKeyDown(F(1));
  ASSERT_EQ(Drain(), std::vector<app::TrapId>{1});
  for (int i = 0; i < 3; ++i) {
    // The press is still taken from the program while its trap is stopped, but it only sets a
    // pending mark. Three presses therefore yield one occurrence after Resume, not three.
    EXPECT_EQ(traps_.OnKeyDown(F(1)), runtime::KeyFate::kTakenStopped);
    EXPECT_TRUE(Drain().empty());
  }
  EXPECT_TRUE(traps_.IsPending(1));
  traps_.Resume(1);
  EXPECT_EQ(Drain(), std::vector<app::TrapId>{1});
  EXPECT_TRUE(Drain().empty());
}

TEST_F(TrapsTest, PressBetweenKeyTrapOnAndSetKeyHandlerIsServicedOnceTheHandlerIsSet) {
  traps_.KeyTrapOn(1);
  // An On trap without a handler already takes its key; the occurrence stays pending, since there
  // is nothing to serve it with yet.
  EXPECT_EQ(traps_.OnKeyDown(F(1)), runtime::KeyFate::kTakenOn);
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(traps_.IsPending(1));
  traps_.SetKeyHandler(1, Handler::kShowLowTables);
  EXPECT_EQ(Drain(), std::vector<app::TrapId>{1});
}

TEST_F(TrapsTest, ModifiersDoNotMatterAndOtherFunctionKeysPass) {
  ArmAll();
  EXPECT_EQ(traps_.OnKeyDown(F(1, pc::kShift)), runtime::KeyFate::kTakenOn);
  EXPECT_EQ(traps_.OnKeyDown(F(3, pc::kCtrl | pc::kAlt)), runtime::KeyFate::kTakenOn);
  EXPECT_EQ(traps_.OnKeyDown(F(2)), runtime::KeyFate::kPassed);
  EXPECT_EQ(traps_.OnKeyDown(F(12)), runtime::KeyFate::kPassed);
  EXPECT_EQ(Drain(), (std::vector<app::TrapId>{1, 3}));
}

TEST_F(TrapsTest, TimerOccursEvery819TicksFromTimerTrapOnWhateverTheHandlerDoes) {
  ArmAll();
  EXPECT_EQ(traps_.NextTick(), host::kNever);  // armed but Off: no countdown
  traps_.TimerTrapOn();
  const int64_t on_at = rt_.ticks();
  EXPECT_EQ(traps_.NextTick(), on_at + 819);
  // The period of 45 seconds is 819 ticks, so one tick short must report nothing and the next must
  // report the expiry.
  EXPECT_FALSE(traps_.OnTicks(on_at + 818));
  EXPECT_TRUE(traps_.OnTicks(on_at + 819));
  ASSERT_EQ(Drain(), std::vector<app::TrapId>{app::kTimer});
  // Stopped: the countdown goes on; the occurrence is remembered, not serviced.
  EXPECT_EQ(traps_.NextTick(), on_at + 2 * 819);
  // The result is false although the period has run out again, because a stopped trap has nothing
  // to serve yet. Resume alone then makes the remembered expiry due, with no further tick.
  EXPECT_FALSE(traps_.OnTicks(on_at + 2 * 819));
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(traps_.IsPending(app::kTimer));
  traps_.Resume(app::kTimer);
  EXPECT_EQ(Drain(), std::vector<app::TrapId>{app::kTimer});
}

TEST_F(TrapsTest, TimerTrapOffDropsAnUncollectedExpiry) {
  ArmAll();
  traps_.TimerTrapOn();
  traps_.OnTicks(traps_.NextTick());
  // The expiry has been recorded but not collected, so switching the trap Off has to clear the
  // pending mark as well as end the countdown.
  traps_.TimerTrapOff();
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(traps_.NextTick(), host::kNever);
}

TEST_F(TrapsTest, KeysOfTrapsThatAreOffAreOrdinaryKeys) {
  EXPECT_EQ(traps_.OnKeyDown(F(1)), runtime::KeyFate::kPassed);
  ArmAll();
  // Reset() undoes ArmAll(), so F5 passes through just as F1 did before anything was armed.
  traps_.Reset();
  EXPECT_EQ(traps_.OnKeyDown(F(5)), runtime::KeyFate::kPassed);
  EXPECT_FALSE(traps_.event_pending());
}

// Refusals end the program with the fatal report.
TEST_F(TrapsTest, RefusedKeyNumbersAndPeriodsAreFatal) {
  // The refused keys include both ends of the gap between 25 and 30, and the periods lie just
  // outside the range 1 to 86400. Key 32 is refused even with Handler::kNone.
  const struct {
    const char* name;
    void (*call)(app::Traps&);
  } rows[] = {
      {"key 26", [](app::Traps& t) { t.KeyTrapOn(26); }},
      {"key 29", [](app::Traps& t) { t.KeyTrapOn(29); }},
      {"key 32", [](app::Traps& t) { t.SetKeyHandler(32, Handler::kNone); }},
      {"key 0", [](app::Traps& t) { t.KeyTrapOn(0); }},
      {"period 0", [](app::Traps& t) { t.ArmTimerTrap(0, Handler::kShowBigProblem); }},
      {"period 86401", [](app::Traps& t) { t.ArmTimerTrap(86401, Handler::kShowBigProblem); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A refusal ends its runtime by throwing, so each call gets a fresh runtime and its own Traps,
    // leaving the fixture's traps_ usable afterwards.
    testing_support::ExpectIllegalFunctionCall([&](runtime::Runtime& rt) {
      app::Traps traps(rt);
      row.call(traps);
    });
  }
  traps_.KeyTrapOn(25);  // 1 to 25 are always accepted
  // The longest period accepted, one second below the refused 86401. No EXPECT is needed: a
  // refusal would throw out of the test body and fail it.
  traps_.ArmTimerTrap(86400, Handler::kShowBigProblem);
}

}  // namespace
