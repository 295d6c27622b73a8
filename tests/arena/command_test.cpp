/*
 * Checks on literal texts how a command is split into words and how a host and port are filled
 * into such words; no program is started.
 */
#include "arena/command.h"

#include <gtest/gtest.h>

namespace arena {
namespace {

using TWords = std::vector<std::string>;

TEST(Command, SplitsIntoWordsByItsOwnRules) {
  // Quotes join the text they touch, so x'y z'w is one word, and an empty pair still yields an
  // empty word. A backslash stays literal inside single quotes.
  const struct {
    const char* command;
    TWords words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"build/bin/tavrik-client {host} {port}", {"build/bin/tavrik-client", "{host}", "{port}"}},
      {"  a\t b  ", {"a", "b"}},
      {"python3 'my robot.py'", {"python3", "my robot.py"}},
      {"echo \"a \\\"b\\\" \\\\c\"", {"echo", "a \"b\" \\c"}},
      {"echo 'no \\escape \"here\"'", {"echo", "no \\escape \"here\""}},
      {"a\\ b c", {"a b", "c"}},
      {"x'y z'w", {"xy zw"}},
      {"'' \"\"", {"", ""}},
      {"$HOME *.py | > ;", {"$HOME", "*.py", "|", ">", ";"}},
  };
  for (const auto& c : cases) {
    std::string err;
    const auto words = SplitCommand(c.command, err);
    // Must stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(words) << c.command << ": " << err;
    EXPECT_EQ(*words, c.words) << c.command;
  }
}

TEST(Command, RefusesUnclosedQuotesAndATrailingBackslash) {
  // In the last text the backslash escapes the second quote, leaving the first one open.
  for (const char* bad : {"a 'b", "a \"b", "a \\", "\"a\\\""}) {
    std::string err;
    EXPECT_FALSE(SplitCommand(bad, err)) << bad;
    EXPECT_FALSE(err.empty());
  }
}

TEST(Command, SubstitutesTheAddressInEveryWord) {
  // Repeats within one word are all replaced, while an unknown name in braces stays as written.
  EXPECT_EQ(SubstituteAddress({"r", "{host}", "--to={host}:{port}", "{port}{port}", "{other}"},
                              "127.0.0.1", 4242),
            (TWords{"r", "127.0.0.1", "--to=127.0.0.1:4242", "42424242", "{other}"}));
}

}  // namespace
}  // namespace arena
