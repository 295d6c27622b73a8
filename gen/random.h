// The generator's random numbers: the same sequence from the same seed on every machine,
// compiler and standard library, because every step is written down here and uses only 32- and
// 64-bit unsigned integer arithmetic (no standard distribution, no floating point).
//
// Algorithm.  The 64-bit seed is spread by SplitMix64:
//     z = (x += 0x9e3779b97f4a7c15);
//     z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
//     z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
//     return z ^ (z >> 31);
// Its first two outputs, a and b, seed PCG32 (XSH RR, 64-bit state, multiplier
// 6364136223846793005) as the reference pcg32_srandom(a, b) does: inc = (b << 1) | 1, state = 0,
// one step, state += a, one step.  A step is state = state * 6364136223846793005 + inc; an
// output is the rotation of uint32((old ^ (old >> 18)) >> 27) right by (old >> 59), where old is
// the state before the step.
//
// A bounded draw Below(n) is unbiased (Lemire's method): m = uint64(Next()) * n; while the low 32
// bits of m are below 2^32 mod n, draw again; the result is m >> 32.
#ifndef TAVRIK_GEN_RANDOM_H
#define TAVRIK_GEN_RANDOM_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A probability or a density as an exact fixed-point number: millionths, 0 to 1000000.  Read
// from decimal text by ParseFraction (gen/options.h), so 0.1 is exactly 100000.
struct TFraction {
  int32_t millionths = 0;

  static constexpr int32_t One = 1000000;
  bool operator==(const TFraction& o) const { return millionths == o.millionths; }
  // round(n * this), halves up.  REQUIRES: n >= 0.
  int64_t Of(int64_t n) const;
};

// One step of SplitMix64: advances "x" and returns the next output.
uint64_t SplitMix64(uint64_t& x);

class TRandom {
 public:
  // Seeded from "seed" through SplitMix64, as described above.
  explicit TRandom(uint64_t seed);
  // Seeded as the reference pcg32_srandom(initState, initSeq), without SplitMix64.
  TRandom(uint64_t initState, uint64_t initSeq);
  // Stream number "stream" of "seed": pcg32_srandom(a, stream) with a the first SplitMix64
  // output of seed.  Different streams of one seed are independent sequences.
  static TRandom Stream(uint64_t seed, uint64_t stream);

  // The next 32 bits of PCG32.
  uint32_t Next();
  // A uniform integer in [0, n).  REQUIRES: n > 0.
  uint32_t Below(uint32_t n);
  // True with probability f (a draw of Below(1000000) below f's millionths).
  bool Chance(TFraction f) { return int32_t(Below(uint32_t(TFraction::One))) < f.millionths; }
  // Fisher-Yates from the back: for i = size - 1 down to 1, swap v[i] with v[Below(i + 1)].
  template <typename T>
  void Shuffle(std::vector<T>& v);

 private:
  void Seed(uint64_t initState, uint64_t initSeq);
  void Step() { state = state * 6364136223846793005ULL + inc; }

  uint64_t state = 0;  // PCG32 state
  uint64_t inc = 1;    // PCG32 stream increment, always odd
};

template <typename T>
void TRandom::Shuffle(std::vector<T>& v) {
  for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Below(uint32_t(i))]);
}

#endif  // TAVRIK_GEN_RANDOM_H
