#include "arena/summary.h"

#include <algorithm>
#include <map>

namespace arena {

namespace {

// The causes of a lost game, with their column titles in the table and in the CSV.
struct TLossColumn {
  TCause_ cause;
  const char* title;
  const char* csv;
};
constexpr TLossColumn lossColumns[] = {
    {causeIllegal, "illegal", "lost_illegal"}, {causeMoveLimit, "moves", "lost_move_limit"},
    {causeMoveTime, "time", "lost_move_time"}, {causeCpu, "cpu", "lost_cpu"},
    {causeCrash, "crash", "lost_crash"},       {causeProtocol, "protocol", "lost_protocol"},
};

std::string Fixed(std::optional<double> v, int decimals) {
  if (!v) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (const char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::optional<double> Mean(const std::vector<double>& v) {
  if (v.empty()) return std::nullopt;
  double sum = 0;
  for (const double x : v) sum += x;
  return sum / double(v.size());
}

}  // namespace

std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<TRobotSummary> Summarize(const std::vector<TGameResult>& results) {
  struct TAcc {
    TRobotSummary s;
    std::vector<double> costs, ratios;
  };
  std::map<std::string, TAcc> byRobot;
  for (const TGameResult& r : results) {
    TAcc& a = byRobot[r.robot];
    a.s.robot = r.robot;
    ++a.s.games;
    ++a.s.byCause[size_t(r.cause)];
    a.s.cpuSeconds += r.cpuSeconds;
    a.s.wallSeconds += r.wallSeconds;
    if (!r.Won()) continue;
    ++a.s.won;
    a.costs.push_back(r.stats.TotalCost());
    if (const auto ratio = r.Ratio()) a.ratios.push_back(*ratio);
  }
  std::vector<TRobotSummary> rows;
  for (auto& [name, a] : byRobot) {
    a.s.costMean = Mean(a.costs);
    a.s.costMedian = Median(a.costs);
    a.s.ratioMean = Mean(a.ratios);
    rows.push_back(a.s);
  }
  return rows;
}

void PrintSummaryTable(const std::vector<TRobotSummary>& rows, FILE* out) {
  size_t nameWidth = 5;
  for (const TRobotSummary& r : rows) nameWidth = std::max(nameWidth, r.robot.size());
  const int nw = int(nameWidth);
  std::fprintf(out, "%-*s %7s %7s %6s %10s %10s %6s", nw, "robot", "games", "won", "win%",
               "cost mean", "cost med", "ratio");
  for (const TLossColumn& c : lossColumns) std::fprintf(out, " %8s", c.title);
  std::fprintf(out, " %9s %9s\n", "cpu s", "wall s");
  for (const TRobotSummary& r : rows) {
    std::fprintf(out, "%-*s %7d %7d %6.1f %10s %10s %6s", nw, r.robot.c_str(), r.games, r.won,
                 100.0 * r.WinRate(), Fixed(r.costMean, 1).c_str(), Fixed(r.costMedian, 1).c_str(),
                 Fixed(r.ratioMean, 3).c_str());
    for (const TLossColumn& c : lossColumns) std::fprintf(out, " %8d", r.byCause[size_t(c.cause)]);
    std::fprintf(out, " %9.2f %9.2f\n", r.cpuSeconds, r.wallSeconds);
  }
}

std::string SummaryCsv(const std::vector<TRobotSummary>& rows) {
  std::string csv = "robot,games,won,win_rate,cost_mean,cost_median,ratio_mean";
  for (const TLossColumn& c : lossColumns) csv += std::string(",") + c.csv;
  csv += ",cpu_s,wall_s\n";
  for (const TRobotSummary& r : rows) {
    csv += CsvField(r.robot) + "," + std::to_string(r.games) + "," + std::to_string(r.won) + "," +
           Fixed(r.WinRate(), 4) + "," + Fixed(r.costMean, 3) + "," + Fixed(r.costMedian, 3) + "," +
           Fixed(r.ratioMean, 6);
    for (const TLossColumn& c : lossColumns)
      csv += "," + std::to_string(r.byCause[size_t(c.cause)]);
    csv += "," + Fixed(r.cpuSeconds, 3) + "," + Fixed(r.wallSeconds, 3) + "\n";
  }
  return csv;
}

}  // namespace arena
