// The tests of the robot's box (platform/box.h) on a machine that can make none.
#ifndef TAVRIK_TESTS_SUPPORT_BOX_H
#define TAVRIK_TESTS_SUPPORT_BOX_H

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// "" when this machine can make the robot's box; else why not, in the box's words.
std::string NoBoxReason();

}  // namespace testsupport

// Skips the current test, saying why, where this machine can make no box.
#define SKIP_WITHOUT_BOX()                                                     \
  do {                                                                         \
    const std::string reason = ::testsupport::NoBoxReason();                   \
    if (!reason.empty()) GTEST_SKIP() << "no box on this machine: " << reason; \
  } while (0)

#endif  // TAVRIK_TESTS_SUPPORT_BOX_H
