// Processor-time clocks.
#ifndef TAVRIK_PLATFORM_CPUTIME_H
#define TAVRIK_PLATFORM_CPUTIME_H

#include <cstdint>

namespace platform {

// The user-mode processor time that the whole process has used so far, in 100-ns units.
int64_t ProcessUserTime();

}  // namespace platform

#endif  // TAVRIK_PLATFORM_CPUTIME_H
