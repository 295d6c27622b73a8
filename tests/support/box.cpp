#include "tests/support/box.h"

#include "platform/box.h"

namespace testsupport {

std::string NoBoxReason() { return platform::BoxUnavailableReason(); }

}  // namespace testsupport
