#include "score/score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "game/contract.h"

namespace score {

namespace {

// The yardstick of a game: its full-knowledge cost, never below one move.
double Yardstick(long long fullCost) { return double(std::max(fullCost, CheapestMoveCost)); }

// A small generator with a fixed, portable sequence (splitmix64), so that an interval is the same
// on every machine and with every standard library.
class TDraws {
 public:
  explicit TDraws(uint64_t seed) : state(seed) {}

  // Uniform in [0, n).  REQUIRES: n > 0.
  size_t Below(size_t n) {
    const uint64_t span = uint64_t(n);
    const uint64_t limit =
        std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % span;
    for (;;) {
      const uint64_t x = Next();
      if (x < limit) return size_t(x % span);
    }
  }

 private:
  uint64_t Next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  uint64_t state;
};

// The scored games of one labyrinth: the sum of their logarithms and their count.
struct TCluster {
  double logSum = 0;
  int n = 0;
};

// The clusters in the order of their identity, each summed over its ratios in ascending order,
// so that the sums do not depend on the order of the games.
std::vector<TCluster> Clusters(const std::vector<TGame>& games) {
  std::map<std::string, std::vector<double>> byLab;
  for (const TGame& g : games)
    if (const auto r = GameRatio(g)) byLab[g.labyrinth].push_back(*r);
  std::vector<TCluster> out;
  for (auto& [lab, ratios] : byLab) {
    std::sort(ratios.begin(), ratios.end());
    TCluster c;
    for (const double r : ratios) c.logSum += std::log(r);
    c.n = int(ratios.size());
    out.push_back(c);
  }
  return out;
}

// The value at quantile q of sorted values, linear between neighbours.
double Quantile(const std::vector<double>& sorted, double q) {
  const double at = q * double(sorted.size() - 1);
  const size_t i = size_t(at);
  const double f = at - double(i);
  return i + 1 < sorted.size() ? sorted[i] + f * (sorted[i + 1] - sorted[i]) : sorted[i];
}

// The geometric means of "replicates" draws of as many clusters as there are, with replacement.
std::vector<double> Replicates(const std::vector<TCluster>& clusters, const TBootstrap& opt) {
  TDraws draws(opt.seed);
  std::vector<double> means;
  means.reserve(size_t(opt.replicates));
  for (int b = 0; b < opt.replicates; ++b) {
    double logSum = 0;
    long long n = 0;
    for (size_t k = 0; k < clusters.size(); ++k) {
      const TCluster& c = clusters[draws.Below(clusters.size())];
      logSum += c.logSum;
      n += c.n;
    }
    means.push_back(std::exp(logSum / double(n)));
  }
  std::sort(means.begin(), means.end());
  return means;
}

// Each scored game's ratio and place, by game identity, each identity's ascending by ratio.
std::map<std::string, std::vector<std::pair<double, size_t>>> RatiosByGame(
    const std::vector<TGame>& games) {
  std::map<std::string, std::vector<std::pair<double, size_t>>> out;
  for (size_t i = 0; i < games.size(); ++i)
    if (const auto r = GameRatio(games[i])) out[games[i].game].push_back({*r, i});
  for (auto& [id, ratios] : out) std::sort(ratios.begin(), ratios.end());
  return out;
}

// log(exp(a) + exp(b)) without overflow.
double LogAdd(double a, double b) {
  if (a < b) std::swap(a, b);
  if (b == -std::numeric_limits<double>::infinity()) return a;
  return a + std::log1p(std::exp(b - a));
}

}  // namespace

double WorstRatio(long long moveLimit, long long fullCost) {
  const double f = Yardstick(fullCost);
  return std::max(double(moveLimit) * double(CheapestMoveCost), f) / f;
}

std::optional<double> GameRatio(const TGame& g) {
  if (!g.fullCost) return std::nullopt;
  const double worst = WorstRatio(g.moveLimit, *g.fullCost);
  if (!g.won) return worst;
  return std::min(double(std::max(g.cost, CheapestMoveCost)) / Yardstick(*g.fullCost), worst);
}

TScore ScoreOf(const std::vector<TGame>& games, const TBootstrap& opt) {
  REQUIRE(opt.replicates > 0 && 0 < opt.level && opt.level < 1);
  TScore s;
  s.games = int(games.size());
  const std::vector<TCluster> clusters = Clusters(games);
  s.labyrinths = int(clusters.size());
  if (clusters.empty()) return s;
  double logSum = 0;
  for (const TCluster& c : clusters) {
    logSum += c.logSum;
    s.scored += c.n;
  }
  s.score = std::exp(logSum / double(s.scored));
  const std::vector<double> means = Replicates(clusters, opt);
  const double tail = (1 - opt.level) / 2;
  s.low = std::min(*s.score, Quantile(means, tail));
  s.high = std::max(*s.score, Quantile(means, 1 - tail));
  return s;
}

std::vector<TRank> RankRanges(const std::vector<TScore>& scores) {
  std::vector<TRank> ranks(scores.size());
  for (size_t i = 0; i < scores.size(); ++i) {
    if (!scores[i].score) continue;
    int whollyBelow = 0, notWhollyAbove = 0;
    for (const TScore& o : scores) {
      if (!o.score) continue;
      whollyBelow += o.high < scores[i].low;
      notWhollyAbove += !(o.low > scores[i].high);
    }
    ranks[i] = {1 + whollyBelow, notWhollyAbove};
  }
  return ranks;
}

std::string RankText(const TRank& r, const std::string& dash) {
  if (r.best == 0) return "";
  if (r.best == r.worst) return std::to_string(r.best);
  return std::to_string(r.best) + dash + std::to_string(r.worst);
}

bool RanksBefore(const TScore& a, const TScore& b) {
  if (!a.score || !b.score) return a.score.has_value() && !b.score.has_value();
  return *a.score < *b.score;
}

std::vector<TPair> PairedRatios(const std::vector<TGame>& a, const std::vector<TGame>& b) {
  const auto ofA = RatiosByGame(a), ofB = RatiosByGame(b);
  std::vector<TPair> pairs;
  for (const auto& [id, ra] : ofA) {
    const auto it = ofB.find(id);
    if (it == ofB.end()) continue;
    const auto& rb = it->second;
    for (size_t k = 0; k < ra.size() && k < rb.size(); ++k)
      pairs.push_back({ra[k].second, rb[k].second, ra[k].first, rb[k].first});
  }
  return pairs;
}

TComparison Compare(const std::vector<TGame>& a, const std::vector<TGame>& b) {
  TComparison c;
  std::vector<double> quotients;
  for (const TPair& p : PairedRatios(a, b)) {
    c.better += p.ra < p.rb;
    c.worse += p.ra > p.rb;
    c.equal += p.ra == p.rb;
    quotients.push_back(p.ra / p.rb);
  }
  c.games = int(quotients.size());
  c.median = Median(quotients);
  c.pValue = SignTestPValue(c.better, c.worse);
  return c;
}

double SignTestPValue(int better, int worse) {
  REQUIRE(better >= 0 && worse >= 0);
  const int n = better + worse, m = std::min(better, worse);
  if (2 * m >= n) return 1;
  // log P(X <= m) for X ~ Binomial(n, 1/2): the binomial coefficients built up term by term.
  double logC = 0, logTail = -std::numeric_limits<double>::infinity();
  for (int k = 0; k <= m; ++k) {
    if (k > 0) logC += std::log(double(n - k + 1)) - std::log(double(k));
    logTail = LogAdd(logTail, logC);
  }
  return std::min(1.0, 2 * std::exp(logTail - double(n) * std::log(2.0)));
}

std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace score
