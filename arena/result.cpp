#include "arena/result.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace arena {

namespace {

constexpr const char* causeNames[causeCount] = {"won", "illegal", "move-limit", "move-time",
                                                "cpu", "crash",   "protocol"};

// The nine counters in the order of the game log's Stats lines, with their JSON names.
struct TCounterField {
  const char* name;
  int32_t TGameStats::*field;
};
constexpr TCounterField counterFields[] = {
    {"nStepsWoBurden", &TGameStats::nStepsWoBurden},
    {"nStepsWithBurden", &TGameStats::nStepsWithBurden},
    {"nTurnsWoBurden", &TGameStats::nTurnsWoBurden},
    {"nTurnsWithBurden", &TGameStats::nTurnsWithBurden},
    {"nUTurnsWoBurden", &TGameStats::nUTurnsWoBurden},
    {"nUTurnsWithBurden", &TGameStats::nUTurnsWithBurden},
    {"nPickups", &TGameStats::nPickups},
    {"nPickupAttempts", &TGameStats::nPickupAttempts},
    {"nDrops", &TGameStats::nDrops},
};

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
  j.Bool("won", r.Won()).Str("cause", CauseName(r.cause)).Str("message", r.message);
  j.Int("moves", r.moves);
  for (const TCounterField& c : counterFields) j.Int(c.name, r.stats.*c.field);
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

// Reads the fields of a parsed record, remembering the first one that is missing or wrong.
class TFieldReader {
 public:
  explicit TFieldReader(const TJsonRecord& rec) : rec(rec) {}

  std::string Str(const char* key) {
    const TJsonValue* v = Find(key, TJsonValue::kString);
    return v ? v->text : std::string();
  }
  int Int(const char* key) {
    const TJsonValue* v = Find(key, TJsonValue::kNumber);
    if (!v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v->text.c_str(), &end, 10);
    if (*end != '\0') Fail(key);
    return int(n);
  }
  double Num(const char* key) {
    const TJsonValue* v = Find(key, TJsonValue::kNumber);
    return v ? std::strtod(v->text.c_str(), nullptr) : 0.0;
  }
  // An int, or -1 for null.
  int IntOrNull(const char* key) {
    const auto it = rec.find(key);
    if (it != rec.end() && it->second.kind == TJsonValue::kNull) return -1;
    return Int(key);
  }
  void Fail(const char* key) {
    if (bad.empty()) bad = key;
  }
  const std::string& Bad() const { return bad; }

 private:
  const TJsonValue* Find(const char* key, TJsonValue::TKind_ kind) {
    const auto it = rec.find(key);
    if (it == rec.end() || it->second.kind != kind) {
      Fail(key);
      return nullptr;
    }
    return &it->second;
  }

  const TJsonRecord& rec;  // the record read
  std::string bad;         // the first bad field, "" while all are good
};

}  // namespace

const char* CauseName(TCause_ cause) {
  REQUIRE(0 <= cause && cause < causeCount);
  return causeNames[cause];
}

std::optional<TCause_> CauseOfName(const std::string& name) {
  for (int c = 0; c < causeCount; ++c)
    if (name == causeNames[c]) return TCause_(c);
  return std::nullopt;
}

std::optional<double> TGameResult::Ratio() const {
  if (!Won() || fullCost <= 0) return std::nullopt;
  return double(stats.TotalCost()) / double(fullCost);
}

std::string TGameResult::Key() const {
  return robot + '\t' + labyrinth + '\t' + digest + '\t' + std::to_string(startIndex);
}

bool IsGameLogPath(const std::string& path) {
  const std::string dir = "logs/", ext = ".log";
  if (path.size() <= dir.size() + ext.size() || path.compare(0, dir.size(), dir) != 0 ||
      path.compare(path.size() - ext.size(), ext.size(), ext) != 0)
    return false;
  for (size_t i = dir.size(); i < path.size(); ++i) {
    const unsigned char c = (unsigned char)path[i];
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
  r.labyrinth = f.Str("labyrinth");
  r.digest = f.Str("digest");
  r.kind = f.Str("kind");
  r.w = f.Int("w");
  r.h = f.Int("h");
  r.vis = f.Int("vis");
  r.startIndex = f.Int("start");
  r.x = f.Int("x");
  r.y = f.Int("y");
  r.dir = DirOfLetter(f.Str("dir"));
  if (r.dir < 0) f.Fail("dir");
  const auto cause = CauseOfName(f.Str("cause"));
  if (cause)
    r.cause = *cause;
  else
    f.Fail("cause");
  r.message = f.Str("message");
  r.moves = f.Int("moves");
  for (const TCounterField& c : counterFields) r.stats.*c.field = f.Int(c.name);
  if (f.Int("cost") != r.stats.TotalCost()) f.Fail("cost");
  r.fullCost = f.IntOrNull("full_cost");
  r.cpuSeconds = f.Num("cpu_s");
  r.wallSeconds = f.Num("wall_s");
  r.moveMs = {f.Num("move_ms_mean"), f.Num("move_ms_median"), f.Num("move_ms_p95"),
              f.Num("move_ms_max")};
  r.log = f.Str("log");
  if (!r.log.empty() && !IsGameLogPath(r.log)) f.Fail("log");
  if (!f.Bad().empty()) {
    err = "the field \"" + f.Bad() + "\" is missing or malformed";
    return std::nullopt;
  }
  return r;
}

}  // namespace arena
