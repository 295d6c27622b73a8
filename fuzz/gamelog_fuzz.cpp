// Any bytes either read and replay as a game log whose record keeps the game's invariants and
// whose JSON document is valid JSON, or fail with one line that names the log; nothing else may
// happen (no crash, no other exception, no undefined behaviour).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "replay/gamelog.h"
#include "replay/json.h"
#include "replay/record.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

void CheckRecord(const replay::TGameRecord& r) {
  Check(r.board.HasStart(), "a replayed game has a start");
  for (int n = 0; n < r.StateCount(); ++n) {
    Check(0 <= r.X(n) && r.X(n) < r.board.W() && 0 <= r.Y(n) && r.Y(n) < r.board.H(),
          "the robot stays on the board");
    Check(0 <= r.Dir(n) && r.Dir(n) < 4, "a direction");
  }
  for (size_t i = 0; i + 1 < r.steps.size(); ++i)
    Check(r.steps[i].legal, "only the last move is illegal");
  Check(r.outcome != replay::TOutcome::unfinished || r.message.empty(),
        "an unfinished game has no verdict");
  // The record leaves as JSON that any reader takes.
  const nlohmann::json doc = nlohmann::json::parse(replay::RecordJson(r), nullptr, false);
  Check(!doc.is_discarded(), "the record is valid JSON");
  Check(doc["moves"].size() == r.steps.size(), "the record holds every move");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A small move limit keeps each input quick; the bound is checked as any other.
  replay::TLogBounds bounds;
  bounds.maxMoves = 2000;
  try {
    CheckRecord(replay::Replay(replay::ParseGameLog(text, "fuzz.log", bounds)));
  } catch (const replay::TReplayError& e) {
    const std::string what = e.what();
    Check(what.compare(0, 8, "fuzz.log") == 0, "a failure names the log");
    Check(what.find('\n') == std::string::npos, "a failure is one line");
    Check(e.FileName() == "fuzz.log", "a failure keeps the log's name");
  }
  return 0;
}
