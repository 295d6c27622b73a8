// What the tests of the robot's box (platform/box.h) share: skipping them on a machine that can
// make none, and reading what a robot and its game log say.
#ifndef TAVRIK_TESTS_SUPPORT_BOX_H
#define TAVRIK_TESTS_SUPPORT_BOX_H

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace testsupport {

// "" when this machine can make the robot's box; else why not, in the box's words.
std::string NoBoxReason();

// The "name=value" lines of a text (what a test robot reports of its box); a name said twice
// keeps its last value.
std::map<std::string, std::string> Facts(const std::string& text);

// A game log without the lines that hold measured times, so that the logs of one game played
// boxed and unboxed compare byte for byte.
std::string WithoutTimes(const std::string& log);

}  // namespace testsupport

// Skips the current test, saying why, where this machine can make no box.
#define SKIP_WITHOUT_BOX()                                                     \
  do {                                                                         \
    const std::string reason = ::testsupport::NoBoxReason();                   \
    if (!reason.empty()) GTEST_SKIP() << "no box on this machine: " << reason; \
  } while (0)

#endif  // TAVRIK_TESTS_SUPPORT_BOX_H
