// The summary of a run per robot: as a table for the terminal and as CSV.
#ifndef TAVRIK_ARENA_SUMMARY_H
#define TAVRIK_ARENA_SUMMARY_H

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "arena/result.h"

namespace arena {

struct TRobotSummary {
  std::string robot;
  int games = 0;
  int won = 0;
  std::optional<double> costMean;         // over the won games
  std::optional<double> costMedian;       // over the won games
  std::optional<double> ratioMean;        // over the won games with a full-knowledge cost
  std::array<int, causeCount> byCause{};  // games ended by each cause (causeWon: the won ones)
  double cpuSeconds = 0;
  double wallSeconds = 0;

  double WinRate() const { return games ? double(won) / games : 0.0; }
};

// One summary per robot, by robot name.
std::vector<TRobotSummary> Summarize(const std::vector<TGameResult>& results);

// The middle value (the mean of the two middle ones for an even count); nothing when empty.
std::optional<double> Median(std::vector<double> values);

// The table, one line per robot under a header, columns aligned.
void PrintSummaryTable(const std::vector<TRobotSummary>& rows, FILE* out);
// The CSV text, a header line and one line per robot; empty fields for values that are none.
std::string SummaryCsv(const std::vector<TRobotSummary>& rows);

}  // namespace arena

#endif  // TAVRIK_ARENA_SUMMARY_H
