// One game's state and the rules of the six moves.
#include "game/tavrik.h"
#include "game/view.h"

#include <algorithm>

const char* MoveName(TMove_ move) {
  static const char* const names[6] = {"Forward", "Left", "Right", "UTurn", "PickUp", "Drop"};
  if (0 <= move && move < 6) return names[move];
  REQUIRE(false);
  return "???";
}

const char* LogMoveName(TMove_ move) {
  static const char* const names[6] = {"Forward", "TurnLeft", "TurnRight",
                                       "UTurn",   "PickUp",   "Drop"};
  return (0 <= move && move < 6) ? names[move] : "Invalid";
}

void TGameStats::Add(const TGameStats& o) {
  for (const TCounter& c : Counters) this->*c.field += o.*c.field;
}

int TGameStats::TotalMoves() const {
  int n = 0;
  for (const TCounter& c : Counters) n += this->*c.field;
  return n;
}

int TGameStats::TotalCost() const {
  int cost = 0;
  for (const TCounter& c : Counters) cost += c.cost * (this->*c.field);
  return cost;
}

namespace {

// Checked before the board is read: the constructor's contracts come first.
TBoard* CheckedBoard(TBoard* board, int vis) {
  REQUIRE(board);
  REQUIRE(vis > 0);
  return board;
}

}  // namespace

TGame::TGame(TBoard* board, int vis, int x, int y, int dir, TSeenMap seen, const TGame* sameRange)
    : x(x),
      y(y),
      dir(dir),
      vis(vis),
      w(CheckedBoard(board, vis)->W()),
      h(board->H()),
      wPad(w + 2 * vis),
      hPad(h + 2 * vis),
      seenKept(seen == TSeenMap::kept),
      board(board),
      view(std::make_unique<TGameView>()) {
  TGameMechanism::PrepareSweep(*this, sameRange);
  Reset(x, y, dir);
}

TGame::~TGame() = default;

int TGameMechanism::CheckBorder(const TGame& game) {
  bool hasExits = false;
  int exits = 0;
  auto check = [&](int i, int j, bool awayFromCorner) {
    const TTile_ tile = game.board->Get(i, j);
    REQUIRE(tile == tileWall || tile == tileExit);
    exits += tile == tileExit;
    if (tile == tileExit && awayFromCorner) hasExits = true;
  };
  // Each border tile once.
  for (int i = 0; i < game.w; ++i) {
    check(i, 0, 0 < i && i < game.w - 1);
    if (game.h > 1) check(i, game.h - 1, 0 < i && i < game.w - 1);
  }
  for (int j = 1; j < game.h - 1; ++j) {
    check(0, j, true);
    if (game.w > 1) check(game.w - 1, j, true);
  }
  REQUIRE(hasExits);
  return exits;
}

// The view reports exits only on the border; an exit inside would stop the game the moment the
// robot saw it, so such a board is refused before the game starts.
void TGameMechanism::CheckInnerTiles(const TGame& game, int borderExits) {
  // Counting the board's exits is much cheaper than looking at every inner tile, and a game
  // checks its board at every reset.
  if (game.board->Count(tileExit) == borderExits) return;
  for (int j = 1; j < game.h - 1; ++j)
    for (int i = 1; i < game.w - 1; ++i) {
      const TTile_ tile = game.board->Get(i, j);
      REQUIRE(tile != tileExit);
    }
}

void TGame::Reset(int x, int y, int dir) {
  this->x = x;
  this->y = y;
  this->dir = dir;
  burden = false;
  REQUIRE(0 <= x && x < w && 0 <= y && y < h);
  const TTile_ tile = board->Get(x, y);
  REQUIRE(tile == tileClear || tile == tileExit);
  // A start direction outside 0..3 would index the step tables out of range.
  REQUIRE(0 <= dir && dir < 4);
  if (seenKept) view->seenMap.assign(size_t(wPad) * size_t(hPad), 0);  // sized here, the first time
  view->viewStamped = false;
  view->facingX = -1;
  TGameMechanism::CheckInnerTiles(*this, TGameMechanism::CheckBorder(*this));
  stats.Clear();
  TGameMechanism::ComputeView(*this);
  TGameMechanism::StampView(*this);
}

bool TGame::DoMove(TMove_ move, std::string& err) {
  const int fx = x + dx[dir], fy = y + dy[dir];
  const TTile_ t = board->Get(fx, fy);
  const bool frontFree = t == tileClear || t == tileExit;
  switch (move) {
    case moveForward:
      if (!frontFree) {
        err = "Zadel si se v zid.";
        return false;
      }
      x = fx;
      y = fy;
      ++(burden ? stats.nStepsWithBurden : stats.nStepsWoBurden);
      return true;
    case moveTurnLeft:
    case moveTurnRight:
      dir = (dir + (move == moveTurnLeft ? 1 : 3)) % 4;
      ++(burden ? stats.nTurnsWithBurden : stats.nTurnsWoBurden);
      return true;
    case moveUTurn:
      dir = (dir + 2) % 4;
      ++(burden ? stats.nUTurnsWithBurden : stats.nUTurnsWoBurden);
      return true;
    case movePickUp:
      if (burden) {
        err = "Ne mores pobrati kocke, ce eno ze nosis.";
        return false;
      }
      if (frontFree) {
        err = "Ne mores pobrati kocke, ce je pred tabo prazno polje.";
        return false;
      }
      if (t == tileWall) {
        ++stats.nPickupAttempts;
        return true;
      }
      burden = true;
      ++stats.nPickups;
      TGameMechanism::SetTile(*this, fx, fy, t == tileBlockExit ? tileExit : tileClear);
      return true;
    case moveDrop:
      if (!burden) {
        err = "Ne mores spustiti kocke, ce je ne nosis.";
        return false;
      }
      if (!frontFree) {
        err = "Ne mores odloziti kocke, ce polje pred tabo ni prazno.";
        return false;
      }
      ++stats.nDrops;
      burden = false;
      TGameMechanism::SetTile(*this, fx, fy, t == tileExit ? tileBlockExit : tileBlock);
      return true;
  }
  REQUIRE(false);
  return false;
}

bool TGame::Step(TMove_ move, std::string& err) {
  // The cells of the view become "seen earlier" with the next stamp, unless the seen map was
  // written since or the robot moved by DoMove alone: then cell by cell, as the rules say.
  if (seenKept &&
      (!view->viewStamped || x != view->viewX || y != view->viewY || dir != view->viewDir))
    MarkVisibleTiles(false);
  const int oldX = x, oldY = y, oldDir = dir;
  const bool ok = DoMove(move, err);
  TGameMechanism::ViewAfterMove(*this, oldX, oldY, oldDir,
                                ok && (move == movePickUp || move == moveDrop));
  TGameMechanism::StampView(*this);
  return ok;
}
