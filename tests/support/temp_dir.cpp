/*
 * Makes the folder with mkdtemp on construction and removes it with its contents on destruction;
 * path is set only once the folder exists.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace testsupport {

TTempDir::TTempDir(const std::string& prefix) {
  if (prefix.empty() || prefix.find('/') != std::string::npos)
    throw std::invalid_argument("a temporary folder's prefix is one name, not \"" + prefix + "\"");
  const char* env = std::getenv("TMPDIR");
  const std::string parent = env && *env ? env : "/tmp";
  const std::string pattern = parent + "/" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs a writable copy of the pattern
  // that ends in a null character.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    throw std::runtime_error("cannot make a temporary folder in " + parent + ": " +
                             std::strerror(errno));
  path = name.data();
}

TTempDir::~TTempDir() {
  std::error_code ec;  // a destructor reports nothing; a folder left behind names its test
  std::filesystem::remove_all(path, ec);
}

}  // namespace testsupport
