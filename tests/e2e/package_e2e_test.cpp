// The program as the Debian package installs it: tests/package/package_test.sh unpacks the
// package into a temporary root and names the installed binary in BRUNOMEL_INSTALLED. Without
// it (an ordinary test run, which builds no package) the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/brunomel_fixture.h"

namespace e2e {
namespace {

using PackageE2eTest = BrunomelTest;

TEST_F(PackageE2eTest, TheInstalledProgramShowsTheMenuAndQuitsOnF5) {
  const char* installed = std::getenv("BRUNOMEL_INSTALLED");
  if (installed == nullptr) GTEST_SKIP() << "BRUNOMEL_INSTALLED names no installed program";
  Start({}, installed);
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  ASSERT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine());
  const size_t menu_end = Terminal().Received().size();
  PressF5();
  ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0)) << Terminal().ScreenText();
  EXPECT_TRUE(TerminalGivenBack(Terminal(), menu_end));
}

}  // namespace
}  // namespace e2e
