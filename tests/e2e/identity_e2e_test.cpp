// Who made the program, as the credits (F11) and --version tell it: the values of the project's
// identity file, read here on their own, not through the header the build makes of them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/e2e/brunomel_fixture.h"

namespace e2e {
namespace {

using IdentityE2eTest = BrunomelTest;

constexpr Millis kScreenTimeout{10000};

// The identity's fields, "placeholder: " taken off.
std::map<std::string, std::string> ReadIdentity() {
  std::map<std::string, std::string> fields;
  std::ifstream file(BRUNOMEL_IDENTITY_FILE);
  // The placeholder group captures nothing, so the value is group 2 with or without it. The value
  // is matched lazily, which leaves trailing blanks to the last \s*: "author = placeholder: Some
  // One  " gives author and "Some One".
  const std::regex field(R"(^\s*([a-z_]+)\s*=\s*(?:placeholder:\s*)?(.*?)\s*$)");
  std::smatch match;
  for (std::string line; std::getline(file, line);) {
    // Lines of another shape are skipped, and a repeated key keeps its last value. A file that
    // cannot be opened gives an empty map.
    if (std::regex_match(line, match, field)) fields[match[1]] = match[2];
  }
  return fields;
}

TEST_F(IdentityE2eTest, VersionTellsTheCopyrightLicenceAndWhatTheIdentityNames) {
  // Not const: operator[] adds a missing field as an empty string, so absent and empty fields read
  // alike below.
  auto identity = ReadIdentity();
  ASSERT_FALSE(identity["copyright_holder"].empty()) << "no identity in " BRUNOMEL_IDENTITY_FILE;
  std::string expected = "brunomel " BRUNOMEL_VERSION "\nCopyright (C) " +
                         identity["copyright_years"] + " " + identity["copyright_holder"] +
                         "\nLicense MIT (Expat).\n"
                         "This is free software: you are free to change and redistribute it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n";
  // Gathered apart, so that the blank line before these optional lines is expected only when at
  // least one of them is.
  std::string more;
  if (!identity["author"].empty()) more += "Written by " + identity["author"] + ".\n";
  if (!identity["contact"].empty()) more += "Report faults to: " + identity["contact"] + "\n";
  if (!identity["homepage"].empty()) more += "Home page: <" + identity["homepage"] + ">\n";
  if (!more.empty()) expected += "\n" + more;
  // Read through a pipe, the newlines compare as written; a terminal's output processing may turn
  // them into CR LF.
  StartCommand({BRUNOMEL_BINARY, "--version"},
               PtyOptions().WithStdout(OutputTo::kPipe).WithStderr(OutputTo::kPipe));
  ASSERT_EQ(Terminal().WaitForExit(kExitTimeout), Exited(0));
  EXPECT_EQ(Terminal().StdoutPipe(), expected);
}

TEST_F(IdentityE2eTest, CreditsShowTheIdentitysAuthorAndContactInLinesOfFixedLength) {
  auto identity = ReadIdentity();
  // Pads but never cuts. The comparison keeps the unsigned subtraction from wrapping when the text
  // is already longer.
  auto padded = [](std::string text, size_t length) {
    return text + std::string(length > text.size() ? length - text.size() : 0, ' ');
  };
  const std::string line1 =
      padded("Program: Brunomel.Exe         Created By " + identity["author"], 47);
  const std::string line2 = padded("September  2, 2002      E-mail: " + identity["contact"], 54);
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  Press(keys::kF11);
  // Both lines must match in the same look, so a half-drawn screen does not pass.
  auto shown = [&] { return Menu().Text(7, 8, 47) == line1 && Menu().Text(10, 5, 54) == line2; };
  EXPECT_TRUE(Terminal().WaitFor([&](const PtyTerminal&) { return shown(); }, kScreenTimeout))
      << Terminal().ScreenText();
  // Nothing of either line runs past its length.
  EXPECT_EQ(Menu().Text(7, 55, 26), std::string(26, ' '));
  // Columns 59 to 80: the line starts at 5 and is 54 long, and 5 + 54 = 59.
  EXPECT_EQ(Menu().Text(10, 59, 22), std::string(22, ' '));
}

}  // namespace
}  // namespace e2e
