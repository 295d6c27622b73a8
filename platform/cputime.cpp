#include "platform/cputime.h"

#include <sys/resource.h>

namespace platform {

int64_t ProcessUserTime() {
  rusage ru{};
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  // getrusage has microsecond resolution: 10 units of 100 ns each.
  return int64_t(ru.ru_utime.tv_sec) * 10000000 + int64_t(ru.ru_utime.tv_usec) * 10;
}

}  // namespace platform
