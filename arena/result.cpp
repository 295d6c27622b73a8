#include "arena/result.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace arena {

namespace {

// Returns -1 when no direction has this letter, which ResultFromJson reports as a bad "dir".
int DirOfLetter(const std::string& s) {
  for (int d = 0; d < 4; ++d)
    if (s == DirLetter(d)) return d;
  return -1;
}

void WriteGame(TJsonWriter& j, const TGameResult& r) {
  j.Str("robot", r.robot)
      .Str("labyrinth", r.labyrinth)
      .Str("digest", r.digest)
      .Str("kind", r.kind)
      .Int("w", r.w)
      .Int("h", r.h)
      .Int("vis", r.vis)
      .Int("start", r.startIndex)
      .Int("x", r.x)
      .Int("y", r.y)
      .Str("dir", DirLetter(r.dir));
}

void WriteOutcome(TJsonWriter& j, const TGameResult& r) {
  j.Bool("won", r.Won()).Str("cause", EndingName(r.cause)).Str("message", r.message);
  j.Int("moves", r.moves);
  for (const TCounter& c : Counters) j.Int(c.name, r.stats.*c.field);
  j.Int("cost", r.stats.TotalCost());
  if (r.fullCost >= 0)
    j.Int("full_cost", r.fullCost);
  else
    j.Null("full_cost");
  if (const auto ratio = r.Ratio())
    j.Num("ratio", *ratio, 6);
  else
    j.Null("ratio");
}

// Reads the fields of a parsed record, remembering the first one that is missing, of the wrong
// kind, or outside the range of what it records.
class TFieldReader {
 public:
  // Keeps a reference, so the parsed record must outlive the reader.
  explicit TFieldReader(const TJsonRecord& rec) : rec(rec) {}

  std::string Str(const char* key) {
    const nlohmann::json* v = Find(key);
    if (v && !v->is_string()) Fail(key, "is missing or malformed");
    return v && v->is_string() ? v->get<std::string>() : std::string();
  }
  bool Bool(const char* key) {
    const nlohmann::json* v = Find(key);
    if (v && !v->is_boolean()) Fail(key, "is missing or malformed");
    return v && v->is_boolean() && v->get<bool>();
  }
  // A whole number from lo to hi.
  int Int(const char* key, int lo = INT_MIN, int hi = INT_MAX) {
    const nlohmann::json* v = Find(key);
    if (!v) return 0;
    if (!v->is_number_integer()) {
      Fail(key, "is missing or malformed");
      return 0;
    }
    const auto n = platform::JsonIntIn(*v, lo, hi);
    if (!n) {
      Fail(key,
           "holds " + v->dump() + ", outside " + std::to_string(lo) + " to " + std::to_string(hi));
      return 0;
    }
    return int(*n);
  }
  // A measurement: a number from 0 to "most".
  double Num(const char* key, double most) {
    const nlohmann::json* v = Find(key);
    if (v && !v->is_number()) Fail(key, "is missing or malformed");
    const double d = v && v->is_number() ? v->get<double>() : 0.0;
    if (!(0 <= d && d <= most)) {
      Fail(key, "holds " + v->dump() + ", outside 0 to " + std::to_string((long long)most));
      return 0.0;
    }
    return d;
  }
  // A whole number from lo to hi, or -1 for null.
  int IntOrNull(const char* key, int lo, int hi) {
    const auto it = rec.find(key);
    if (it != rec.end() && it->is_null()) return -1;
    return Int(key, lo, hi);
  }
  void Fail(const std::string& key, const std::string& why) {
    if (bad.empty()) bad = "the field \"" + key + "\" " + why;
  }
  const std::string& Bad() const { return bad; }

 private:
  const nlohmann::json* Find(const char* key) {
    const auto it = rec.find(key);
    if (it == rec.end()) {
      Fail(key, "is missing or malformed");
      return nullptr;
    }
    return &*it;
  }

  const TJsonRecord& rec;  // the record read
  std::string bad;         // what is wrong with the first bad field, "" while all are good
};

// The longest time a record may measure, in seconds (about 31 years, as --max-cpu allows): a
// negative time or a longer one cannot have been measured, and sums of such times would overflow
// into "inf" in the summary.
constexpr double MaxSeconds = 1e9;

// The cost of the counters, as TGameStats::TotalCost counts it, without its int overflowing: a
// record's counters are only read, and a game whose cost is beyond an int cannot have been played.
int64_t CostOf(const TGameStats& s) {
  int64_t cost = 0;
  for (const TCounter& c : Counters) cost += int64_t(c.cost) * (s.*c.field);
  return cost;
}

}  // namespace

// A full cost of -1 means no reachable exit, and 0 would divide by zero. A cost of 150 against 120
// gives 1.25.
std::optional<double> TGameResult::Ratio() const {
  if (!Won() || fullCost <= 0) return std::nullopt;
  return double(stats.TotalCost()) / double(fullCost);
}

// The tabs keep neighbouring fields apart, so "a" with "bc" differs from "ab" with "c". The log's
// file name contains a hash of this text, so a change here renames the logs too.
std::string TGameResult::Key() const {
  return robot + '\t' + labyrinth + '\t' + digest + '\t' + std::to_string(startIndex);
}

bool IsRobotName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!std::isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-' && c != '+')
      return false;
  return true;
}

bool IsGameLogPath(const std::string& path) {
  const std::string dir = "logs/", ext = ".log";
  // Equal sizes are refused as well: "logs/.log" has no name between the two parts, while
  // "logs/a.log" is the shortest form accepted.
  if (path.size() <= dir.size() + ext.size() || path.compare(0, dir.size(), dir) != 0 ||
      path.compare(path.size() - ext.size(), ext.size(), ext) != 0)
    return false;
  for (size_t i = dir.size(); i < path.size(); ++i) {
    const unsigned char c = (unsigned char)path[i];
    // A slash is not among the characters allowed after the directory, so "logs/../a.log" is
    // refused.
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::string ResultToJson(const TGameResult& r) {
  TJsonWriter j;
  WriteGame(j, r);
  WriteOutcome(j, r);
  j.Num("cpu_s", r.cpuSeconds, 6)
      .Num("wall_s", r.wallSeconds, 6)
      .Num("move_ms_mean", r.moveMs.mean, 3)
      .Num("move_ms_median", r.moveMs.median, 3)
      .Num("move_ms_p95", r.moveMs.p95, 3)
      .Num("move_ms_max", r.moveMs.max, 3)
      .Str("log", r.log);
  return j.Text();
}

std::string DeterministicPart(const TGameResult& r) {
  TJsonWriter j;
  WriteGame(j, r);
  WriteOutcome(j, r);
  return j.Text();
}

std::optional<TGameResult> ResultFromJson(const std::string& line, std::string& err) {
  const auto rec = ParseJsonRecord(line);
  if (!rec) {
    err = "not one JSON object";
    return std::nullopt;
  }
  TFieldReader f(*rec);
  TGameResult r;
  r.robot = f.Str("robot");
  if (!IsRobotName(r.robot)) f.Fail("robot", "is not a robot's name");
  r.labyrinth = f.Str("labyrinth");
  r.digest = f.Str("digest");
  r.kind = f.Str("kind");
  r.w = f.Int("w", 1, MaxW);
  r.h = f.Int("h", 1, MaxH);
  r.vis = f.Int("vis", 0, MaxVis);
  r.startIndex = f.Int("start", 0, INT_MAX);
  r.x = f.Int("x", 0, std::max(r.w, 1) - 1);
  r.y = f.Int("y", 0, std::max(r.h, 1) - 1);
  r.dir = DirOfLetter(f.Str("dir"));
  if (r.dir < 0) f.Fail("dir", "is missing or malformed");
  const bool won = f.Bool("won");
  r.cause = EndingOfName(f.Str("cause"));
  if (r.cause == TEnding::none)
    f.Fail("cause", "is missing or malformed");
  else if (won != r.Won())
    f.Fail("won", "disagrees with the field \"cause\"");
  r.message = f.Str("message");
  r.moves = f.Int("moves", 0, INT_MAX);
  for (const TCounter& c : Counters) r.stats.*c.field = f.Int(c.name, 0, INT_MAX);
  const int64_t cost = CostOf(r.stats);
  if (cost > INT_MAX)
    f.Fail("cost", "is beyond what a game can cost");
  else if (f.Int("cost", 0, INT_MAX) != cost)
    f.Fail("cost", "disagrees with the counters");
  r.fullCost = f.IntOrNull("full_cost", 0, INT_MAX);
  r.cpuSeconds = f.Num("cpu_s", MaxSeconds);
  r.wallSeconds = f.Num("wall_s", MaxSeconds);
  r.moveMs = {f.Num("move_ms_mean", MaxSeconds * 1000), f.Num("move_ms_median", MaxSeconds * 1000),
              f.Num("move_ms_p95", MaxSeconds * 1000), f.Num("move_ms_max", MaxSeconds * 1000)};
  r.log = f.Str("log");
  if (!r.log.empty() && !IsGameLogPath(r.log)) f.Fail("log", "is missing or malformed");
  if (!f.Bad().empty()) {
    err = f.Bad();
    return std::nullopt;
  }
  return r;
}

}  // namespace arena
