#include "arena/referee.h"

#include <algorithm>
#include <cmath>

namespace arena {

double MoveAllowanceMs(const TRunSettings& limits, int asked) {
  const int ms = asked == 0 && limits.firstMoveMs > 0 ? limits.firstMoveMs : limits.moveMs;
  return ms > 0 ? double(ms) : HUGE_VAL;
}

TArenaReferee::TArenaReferee(const TBoard& lab, const TStart& start, int maxMoves, FILE* log)
    : board(std::make_unique<TBoard>(lab)), maxMoves(maxMoves), log(log) {
  board->xStart = start.x;
  board->yStart = start.y;
  board->dirStart = start.dir;
  game = std::make_unique<TGame>(board.get(), board->vis, start.x, start.y, start.dir);
}

void TArenaReferee::Begin(const std::string& playerName) {
  begun = true;
  if (!log) return;
  board->Save(log);
  std::fprintf(log, "PlayerName %s\n", playerName.c_str());
  std::fflush(log);
}

bool TArenaReferee::WantsMove() {
  if (ended) return false;
  if (nMoves >= maxMoves) End(causeMoveLimit, MoveLimitMessage);
  return !ended;
}

void TArenaReferee::Apply(TMove_ move, int64_t ns, bool overCpu) {
  REQUIRE(!ended && nMoves < maxMoves);
  timings.Add(ns);
  if (log) std::fprintf(log, "Move %s\n", LogMoveName(move));
  std::string err;
  if (!game->Step(move, err)) {
    End(causeIllegal, err);
    return;
  }
  ++nMoves;
  if (overCpu)
    End(nMoves >= maxMoves ? causeMoveLimit : causeCpu,
        nMoves >= maxMoves ? MoveLimitMessage : CpuLimitMessage);
  else if (game->Board().Get(game->X(), game->Y()) == tileExit) End(causeWon, WonMessage);
}

void TArenaReferee::End(TCause_ c, const std::string& m) {
  REQUIRE(!ended);
  ended = true;
  cause = c;
  message = m;
}

void TArenaReferee::Finish(double cpuSeconds, TGameResult& r) {
  REQUIRE(ended);
  const TGameStats& s = game->Stats();
  r.cause = cause;
  r.message = message;
  r.moves = nMoves;
  r.stats = s;
  r.cpuSeconds = std::max(0.0, cpuSeconds);
  const TMoveTimingSummary t = timings.Summary();
  r.moveMs = {t.meanMs, t.medianMs, t.p95Ms, t.maxMs};
  // A robot that crashed or broke the protocol gets no verdict, as with the test server: its log
  // ends after its last move, and the reason is in the game's record.
  if (!log || cause == causeCrash || cause == causeProtocol) return;
  std::fprintf(log, "%s %s\n", cause == causeWon ? "Won" : "Error", message.c_str());
  const std::pair<const char*, int> counters[] = {
      {"nStepsWoBurden", s.nStepsWoBurden},     {"nStepsWithBurden", s.nStepsWithBurden},
      {"nTurnsWoBurden", s.nTurnsWoBurden},     {"nTurnsWithBurden", s.nTurnsWithBurden},
      {"nUTurnsWoBurden", s.nUTurnsWoBurden},   {"nUTurnsWithBurden", s.nUTurnsWithBurden},
      {"nPickups", s.nPickups},                 {"nPickupAttempts", s.nPickupAttempts},
      {"nDrops", s.nDrops},                     {"TotalMoves", s.TotalMoves()},
      {"TotalCost", s.TotalCost()}};
  for (const auto& [name, value] : counters) std::fprintf(log, "Stats %s %d\n", name, value);
  if (cpuSeconds >= 0) std::fprintf(log, "Stats CpuTimeSec %.3f\n", cpuSeconds);
  std::fprintf(log, "Stats MoveMsMean %.3f\nStats MoveMsMedian %.3f\nStats MoveMsP95 %.3f\n"
               "Stats MoveMsMax %.3f\n", r.moveMs.mean, r.moveMs.median, r.moveMs.p95,
               r.moveMs.max);
  std::fflush(log);
}

}  // namespace arena
