/*
 * Reads the system load from the proc file system and makes uniquely named folders under /tmp.
 */
#include "bench/support.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace benchsupport {

double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "re")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

std::string TempDir(const std::string& name) {
  const std::string pattern = "/tmp/tavrik-" + name + "-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends with a
  // null byte.
  path.push_back('\0');
  if (!mkdtemp(path.data())) {
    std::fprintf(stderr, "%s: no temporary folder: %s\n", name.c_str(), std::strerror(errno));
    std::exit(1);
  }
  return path.data();
}

}  // namespace benchsupport
