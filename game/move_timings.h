// The wall-clock times of a robot's moves (from the view sent to the move received), summed up
// as their mean, median, 95th percentile and maximum.
//
// The times are counted in a histogram of fixed size, so that a run of any length holds the same
// memory and counting a move costs a few instructions.  The mean and the maximum are exact; the
// median and the 95th percentile are exact below 2048 ns and within 1/2048 of the value above
// (half a millisecond at one second).  Times above 2^40 ns (about 18 minutes) count as that for
// the median and the percentile.
#ifndef TAVRIK_GAME_MOVE_TIMINGS_H
#define TAVRIK_GAME_MOVE_TIMINGS_H

#include <cstdint>
#include <vector>

// The figures of a set of move times, in milliseconds.  All are 0 when there were no moves.
struct TMoveTimingSummary {
  int64_t count = 0;    // moves counted
  double meanMs = 0;    // their mean
  double medianMs = 0;  // the middle time; with an even count the mean of the two middle ones
  double p95Ms = 0;     // the smallest time that at least 95 % of the moves do not exceed
  double maxMs = 0;     // the longest time
};

class TMoveTimings {
 public:
  TMoveTimings();

  // Counts one move that took "ns" nanoseconds; a negative time counts as 0.
  void Add(int64_t ns);
  // Counts every move that "other" has counted.
  void Add(const TMoveTimings& other);
  // Forgets every move.
  void Clear();

  int64_t Count() const { return n; }
  TMoveTimingSummary Summary() const;

 private:
  // The time that stands for the move of 1-based rank "r" in time order.  REQUIRES: 1 <= r <= n.
  int64_t ValueAtRank(int64_t r) const;

  std::vector<uint64_t> counts;  // moves per histogram bucket (see move_timings.cpp)
  int64_t n = 0;                 // moves counted
  long double sumNs = 0;         // their total time, for the exact mean
  int64_t minNs = 0, maxNs = 0;  // the shortest and the longest time, when n > 0
};

#endif  // TAVRIK_GAME_MOVE_TIMINGS_H
