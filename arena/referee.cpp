/*
 * Runs one game through a match and adds the endings that the match cannot see for itself. The
 * caller calls Begin, then Apply while WantsMove holds, and at last Finish; Stop may come even
 * before Begin and then waits in pendingStop. A robot's fault is kept beside the match and
 * outranks it in Cause and Message. The log gathers in memory and is copied out in Finish.
 */
#include "arena/referee.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace arena {

double MoveAllowanceMs(const TRunSettings& limits, int asked) {
  // With 5000 ms for the first move and 1000 ms for the others, asked 0 gets 5000 and asked 1 gets
  // 1000. A first-move limit of 0 falls back to the general one.
  const int ms = asked == 0 && limits.firstMoveMs > 0 ? limits.firstMoveMs : limits.moveMs;
  return ms > 0 ? double(ms) : HUGE_VAL;
}

namespace {

TCause_ CauseOf(TEnding e) {
  switch (e) {
    case TEnding::won: return causeWon;
    case TEnding::illegalMove: return causeIllegal;
    case TEnding::moveLimit: return causeMoveLimit;
    case TEnding::cpuTime: return causeCpu;
    case TEnding::moveTime: return causeMoveTime;
    default: break;
  }
  REQUIRE(false);
  return causeCrash;
}

}  // namespace

TArenaReferee::TArenaReferee(const TBoard& lab, const TStart& start, int maxMoves, FILE* log)
    : board(std::make_unique<TBoard>(lab)), maxMoves(maxMoves), log(log) {
  board->xStart = start.x;
  board->yStart = start.y;
  board->dirStart = start.dir;
  game = std::make_unique<TGame>(board.get(), board->vis, start.x, start.y, start.dir);
  // If the stream cannot be opened, memory and gameLog stay null and the game is played without a
  // log.
  if (log) memory = open_memstream(&buffer, &bufferSize);
  if (memory) gameLog = std::make_unique<TGameLog>(memory);
}

TArenaReferee::~TArenaReferee() {
  // Taken down from user to used: the match holds the log and the log writes to the stream.
  // Closing the stream may still update buffer, so it is freed last.
  match.reset();
  gameLog.reset();
  if (memory) std::fclose(memory);
  std::free(buffer);
}

void TArenaReferee::Begin(const std::string& playerName) {
  REQUIRE(!match);
  TMatchRules rules;
  rules.moveLimit = maxMoves;
  rules.statsInLog = true;
  match = std::make_unique<TMatch>(*game, rules, gameLog.get(), playerName);
  // A limit reached before the match existed ends it at once, so the verdict and the log come from
  // the match as for any other stop.
  if (pendingStop != TEnding::none) match->Stop(pendingStop);
}

bool TArenaReferee::WantsMove() const { return match && !match->Over() && fault == causeWon; }

void TArenaReferee::Apply(TMove_ move, int64_t ns, bool overCpu) {
  REQUIRE(WantsMove());
  // Timed before the move is judged, so that an illegal move counts in MovesAsked too.
  timings.Add(ns);
  match->Ask();
  if (match->Play(move) && overCpu) match->Stop(TEnding::cpuTime);
}

void TArenaReferee::Fault(TCause_ cause, const std::string& message) {
  REQUIRE(!Ended());
  REQUIRE(cause == causeCrash || cause == causeProtocol);
  fault = cause;
  faultMessage = message;
}

void TArenaReferee::Stop(TCause_ limit) {
  REQUIRE(!Ended());
  REQUIRE(limit == causeMoveTime || limit == causeCpu);
  const TEnding why = limit == causeCpu ? TEnding::cpuTime : TEnding::moveTime;
  if (match)
    match->Stop(why);
  else
    pendingStop = why;
}

bool TArenaReferee::Ended() const {
  return fault != causeWon || pendingStop != TEnding::none || (match && match->Over());
}

TCause_ TArenaReferee::Cause() const {
  REQUIRE(Ended());
  // Tested first, because after a fault the match may still be running and have no verdict.
  if (fault != causeWon) return fault;
  return match ? CauseOf(match->Verdict().ending) : CauseOf(pendingStop);
}

std::string TArenaReferee::Message() const {
  REQUIRE(Ended());
  if (fault != causeWon) return faultMessage;
  if (match) return match->Verdict().message;
  return pendingStop == TEnding::cpuTime ? CpuTimeMessage : MoveTimeMessage;
}

void TArenaReferee::Finish(std::vector<TExtraStat> extra, TGameResult& r) {
  REQUIRE(match && Ended());
  r.cause = Cause();
  r.message = Message();
  r.moves = match->Moves();
  r.stats = game->Stats();
  const TMoveTimingSummary t = timings.Summary();
  r.moveMs = {t.meanMs, t.medianMs, t.p95Ms, t.maxMs};
  if (fault == causeWon) {
    for (const auto& [name, value] : {std::pair<const char*, double>{"MoveMsMean", r.moveMs.mean},
                                      {"MoveMsMedian", r.moveMs.median},
                                      {"MoveMsP95", r.moveMs.p95},
                                      {"MoveMsMax", r.moveMs.max}})
      extra.push_back({name, value});
    match->Finish(extra);
  }
  // The flush brings buffer and bufferSize up to date, which a memory stream promises only after a
  // flush or close. The stream exists only when log is not null.
  if (memory && std::fflush(memory) == 0) std::fwrite(buffer, 1, bufferSize, log);
  if (log) std::fflush(log);
}

}  // namespace arena
