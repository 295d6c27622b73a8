// The generator tests' way to run a program of the project and read what it wrote.
#ifndef TAVRIK_TESTS_GEN_RUN_H
#define TAVRIK_TESTS_GEN_RUN_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace gentest {

using testsupport::TRun;
using testsupport::TTempDir;

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs "args" (the program first) in "dir"; gives up after a minute.
inline TRun Run(const std::vector<std::string>& args, const std::string& dir) {
  return testsupport::RunIn(args, dir);
}

}  // namespace gentest

#endif  // TAVRIK_TESTS_GEN_RUN_H
