// What the benchmark programs share: the machine's load beside every figure, and a fresh folder.
#ifndef TAVRIK_BENCH_SUPPORT_H
#define TAVRIK_BENCH_SUPPORT_H

#include <string>

namespace benchsupport {

// The machine's load average over the last minute (/proc/loadavg), -1 where it cannot be read.
double LoadAverage();

// A fresh folder of the benchmark's own under /tmp, "tavrik-NAME-XXXXXX", which the caller removes
// afterwards; never a shared folder in its place: where none can be made, the program says so
// and exits with status 1.
std::string TempDir(const std::string& name);

}  // namespace benchsupport

#endif  // TAVRIK_BENCH_SUPPORT_H
