/*
 * Parses robot reports and game logs line by line, and passes on the platform's reason when no box
 * can be made.
 */
#include "tests/support/box.h"

#include <sstream>

#include "platform/box.h"

namespace testsupport {

std::string NoBoxReason() { return platform::BoxUnavailableReason(); }

std::map<std::string, std::string> Facts(const std::string& text) {
  std::map<std::string, std::string> facts;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Only the first '=' splits, so "a=b=c" gives "a" the value "b=c"; lines without one are
    // skipped.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return facts;
}

std::string WithoutTimes(const std::string& log) {
  std::string out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Stats CpuTimeSec", 0) != 0 && line.rfind("Stats MoveMs", 0) != 0)
      out += line + "\n";
  return out;
}

}  // namespace testsupport
