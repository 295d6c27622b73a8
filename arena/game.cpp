/*
 * Builds the board, the game that points to it and, when a log is wanted, a writer over a memory
 * stream; Finish turns them into a result and one write to the file.
 */
#include "arena/game.h"

#include <cstdlib>

namespace arena {

TArenaGame::TArenaGame(const TBoard& lab, const TStart& start, FILE* log)
    : board(std::make_unique<TBoard>(lab)), log(log) {
  board->SetStart(start.x, start.y, start.dir);
  game = std::make_unique<TGame>(board.get(), board->Vis(), start.x, start.y, start.dir);
  if (log) memory = open_memstream(&buffer, &bufferSize);
  if (memory) gameLog = std::make_unique<TGameLog>(memory);
}

TArenaGame::~TArenaGame() {
  // The writer uses the stream and the stream uses the buffer, so they go in that order.
  gameLog.reset();
  if (memory) std::fclose(memory);
  std::free(buffer);
}

void TArenaGame::Finish(const TVerdict& verdict, const TMoveTimings& times, TGameResult& r) {
  r.cause = verdict.ending;
  r.message = verdict.message;
  r.stats = game->Stats();
  // Every legal move raises one counter.
  r.moves = r.stats.TotalMoves();
  const TMoveTimingSummary t = times.Summary();
  r.moveMs = {t.meanMs, t.medianMs, t.p95Ms, t.maxMs};
  // The flush brings buffer and bufferSize up to date; memory is open only when log is not null.
  if (memory && std::fflush(memory) == 0) std::fwrite(buffer, 1, bufferSize, log);
  if (log) std::fflush(log);
}

}  // namespace arena
