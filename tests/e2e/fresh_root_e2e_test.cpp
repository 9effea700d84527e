// The README's first command on a fresh machine: tests/fresh_root/fresh_root_test.sh makes a
// minimal Debian system (only git and make added), clones the committed tree into it, and names
// it in BRUNOMEL_FRESH_ROOT. There `make run`, as root, installs the terminal build's packages,
// builds quietly and starts the program, whose menu is then read back here. Without it (an
// ordinary test run) the test is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/brunomel_fixture.h"

namespace e2e {
namespace {

using FreshRootE2eTest = BrunomelTest;

TEST_F(FreshRootE2eTest, MakeRunInstallsBuildsAndShowsTheMenu) {
  const char* root = std::getenv("BRUNOMEL_FRESH_ROOT");
  if (root == nullptr) GTEST_SKIP() << "BRUNOMEL_FRESH_ROOT names no fresh root";
  const char* minutes = std::getenv("BRUNOMEL_FRESH_ROOT_MINUTES");
  const Millis timeout = std::chrono::minutes(minutes != nullptr ? std::atoi(minutes) : 30);

  // The environment a root login on that machine has, and the test run's marker, so that the
  // run's final check finds anything left inside.
  std::vector<std::string> command = {
      "/usr/sbin/chroot",
      root,
      "/usr/bin/env",
      "-i",
      "HOME=/root",
      "TERM=xterm-256color",
      "LANG=C.UTF-8",
      "TZ=UTC",
      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
  for (const char* passed : {"BRUNOMEL_TEST_RUN", "JOBS"}) {
    if (const char* value = std::getenv(passed))
      command.push_back(std::string(passed) + "=" + value);
  }
  // BRUNOMEL_FRESH_COMMAND stands for make run where the harness itself is tested.
  const char* run = std::getenv("BRUNOMEL_FRESH_COMMAND");
  command.insert(command.end(),
                 {"/bin/sh", "-c",
                  std::string("cd /root/brunomel && ") + (run != nullptr ? run : "exec make run")});
  StartCommand(command, PtyOptions().WithEnv("TZ", "UTC"));
  Terminal().WaitFor(
      [](const PtyTerminal& t) { return t.ChildGone() || t.Find("Vek Calvorintex").has_value(); },
      timeout);
  ASSERT_FALSE(Terminal().ChildGone())
      << "make run ended before the menu: " << Describe(*Terminal().WaitForExit(kExitTimeout))
      << "\n"
      << Terminal().ScreenText();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  ASSERT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine());
  const std::string& before = Terminal().Received();
  // The packages were installed by make run itself, and the build said nothing on the way.
  EXPECT_NE(before.find("Installing: "), std::string::npos);
  EXPECT_NE(before.find("cmake"), std::string::npos);
  EXPECT_EQ(before.find("Entering directory"), std::string::npos);
  EXPECT_EQ(before.find("Leaving directory"), std::string::npos);
  const size_t menu_end = before.size();
  PressF5();
  ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
  EXPECT_TRUE(TerminalGivenBack(Terminal(), menu_end));
}

}  // namespace
}  // namespace e2e
