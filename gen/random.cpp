/*
 * Turns a seed into a repeatable sequence: every way of constructing a TRandom ends in Seed, and
 * Below draws through Next, which advances the shared state. Results therefore depend on the order
 * of draws.
 */
#include "gen/random.h"

#include "game/contract.h"

int64_t TFraction::Of(int64_t n) const {
  REQUIRE(n >= 0);
  // Truncation rounds halves up only for n >= 0: 5 at 100000 millionths gives (500000 + 500000) /
  // 1000000 = 1.
  return (n * millionths + One / 2) / One;
}

uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

TRandom::TRandom(uint64_t seed) {
  // Two statements: the order of the two draws is fixed.
  const uint64_t a = SplitMix64(seed);
  const uint64_t b = SplitMix64(seed);
  Seed(a, b);
}

TRandom::TRandom(uint64_t initState, uint64_t initSeq) { Seed(initState, initSeq); }

TRandom TRandom::Stream(uint64_t seed, uint64_t stream) {
  return TRandom(SplitMix64(seed), stream);
}

void TRandom::Seed(uint64_t initState, uint64_t initSeq) {
  state = 0;
  inc = (initSeq << 1) | 1;
  Step();
  state += initState;
  Step();
}

uint32_t TRandom::Next() {
  const uint64_t old = state;
  Step();
  const uint32_t xorShifted = uint32_t(((old >> 18) ^ old) >> 27);
  const uint32_t rot = uint32_t(old >> 59);
  // The mask turns the shift by 32 at rot 0, which is undefined, into 0.
  return (xorShifted >> rot) | (xorShifted << ((32 - rot) & 31));
}

uint32_t TRandom::Below(uint32_t n) {
  REQUIRE(n > 0);
  uint64_t m = uint64_t(Next()) * n;
  // The threshold is below n, so a low half of at least n is accepted without the division.
  if (uint32_t(m) < n) {
    // 2^32 mod n, computed in 32 bits as (2^32 - n) mod n.
    const uint32_t threshold = (0u - n) % n;
    while (uint32_t(m) < threshold) m = uint64_t(Next()) * n;
  }
  return uint32_t(m >> 32);
}
