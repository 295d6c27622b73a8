// The histogram of move times.
//
// Bucket layout: a time v below 2^SubBits ns has a bucket of its own (index v).  Above, v lies in
// some octave [2^k, 2^(k+1)) with k >= SubBits, which is cut into 2^(SubBits-1) buckets of equal
// width 2^(k-SubBits+1); the width is at most 1/2^(SubBits-1) of any value in it, so the middle
// of a bucket is within 1/2^SubBits of every time it holds.
#include "game/move_timings.h"

#include <algorithm>

#include "game/contract.h"

namespace {

constexpr int SubBits = 11;
constexpr int64_t Exact = int64_t(1) << SubBits;  // times below this are kept exactly
constexpr int64_t Half = Exact / 2;               // buckets per octave above
constexpr int TopOctave = 39;                     // the octave [2^39, 2^40) is the last one
constexpr int64_t Largest = (int64_t(1) << (TopOctave + 1)) - 1;
constexpr size_t NBuckets = size_t(Exact + (TopOctave - SubBits + 1) * Half);

int FloorLog2(uint64_t v) { return 63 - __builtin_clzll(v); }

size_t BucketOf(int64_t v) {
  v = std::min(v, Largest);
  if (v < Exact) return size_t(v);
  const int k = FloorLog2(uint64_t(v));
  const int shift = k - SubBits + 1;
  return size_t(Exact + (k - SubBits) * Half + ((v >> shift) - Half));
}

// The middle of bucket "b", in nanoseconds.
int64_t MiddleOf(size_t b) {
  if (int64_t(b) < Exact) return int64_t(b);
  const int64_t octave = (int64_t(b) - Exact) / Half;
  const int64_t top = (int64_t(b) - Exact) % Half + Half;
  const int shift = int(octave) + 1;
  return (top << shift) + ((int64_t(1) << shift) >> 1);
}

double Ms(long double ns) { return double(ns / 1e6L); }

}  // namespace

TMoveTimings::TMoveTimings() : counts(NBuckets, 0) {}

void TMoveTimings::Add(int64_t ns) {
  ns = std::max<int64_t>(ns, 0);
  ++counts[BucketOf(ns)];
  minNs = n == 0 ? ns : std::min(minNs, ns);
  maxNs = n == 0 ? ns : std::max(maxNs, ns);
  ++n;
  sumNs += ns;
}

void TMoveTimings::Add(const TMoveTimings& other) {
  if (other.n == 0) return;
  for (size_t b = 0; b < NBuckets; ++b) counts[b] += other.counts[b];
  minNs = n == 0 ? other.minNs : std::min(minNs, other.minNs);
  maxNs = n == 0 ? other.maxNs : std::max(maxNs, other.maxNs);
  n += other.n;
  sumNs += other.sumNs;
}

void TMoveTimings::Clear() {
  std::fill(counts.begin(), counts.end(), 0);
  n = 0;
  sumNs = 0;
  minNs = maxNs = 0;
}

int64_t TMoveTimings::ValueAtRank(int64_t r) const {
  REQUIRE(1 <= r && r <= n);
  int64_t seen = 0;
  for (size_t b = 0; b < NBuckets; ++b) {
    seen += int64_t(counts[b]);
    // A bucket's middle may lie outside the times seen; the extremes are known exactly.
    if (seen >= r) return std::clamp(MiddleOf(b), minNs, maxNs);
  }
  return maxNs;
}

TMoveTimingSummary TMoveTimings::Summary() const {
  TMoveTimingSummary s;
  s.count = n;
  if (n == 0) return s;
  s.meanMs = Ms(sumNs / n);
  s.maxMs = Ms(maxNs);
  const long double median =
      n % 2 == 1 ? ValueAtRank((n + 1) / 2)
                 : (static_cast<long double>(ValueAtRank(n / 2)) + ValueAtRank(n / 2 + 1)) / 2;
  s.medianMs = Ms(median);
  s.p95Ms = Ms(ValueAtRank((95 * n + 99) / 100));
  return s;
}
