#include "python/env.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

int ObsRows(int vis) { return vis + 1; }
int ObsCols(int vis) { return 2 * vis + 1; }

namespace {

// The observation code of each visibility code, by its byte; ObsUnseen for a byte that is none.
struct TCodeTable {
  uint8_t code[256] = {};
  constexpr TCodeTable() {
    code[uint8_t(visClear)] = ObsClear;
    code[uint8_t(visExit)] = ObsExit;
    code[uint8_t(visBlockOrWall)] = ObsSolid;
    code[uint8_t(visBorderWall)] = ObsBorder;
  }
};
constexpr TCodeTable codeOf;

char CharOf(uint8_t code) {
  static const char chars[] = {visUnknown, visClear, visExit, visBlockOrWall, visBorderWall};
  return code < sizeof chars ? chars[code] : visUnknown;
}

// Uniform in 0 .. n - 1 without the bias of a plain modulo.
size_t Draw(std::mt19937_64& rng, size_t n) {
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t r;
  do r = rng();
  while (r >= limit);
  return size_t(r % n);
}

}  // namespace

void EncodeView(int vis, bool burden, const std::vector<TVisibleTile>& tiles, uint8_t* out) {
  const int cols = ObsCols(vis);
  // A grid of vis 5 is 66 bytes: clearing it whole is cheaper than finding what changed.
  std::memset(out, ObsUnseen, size_t(ObsRows(vis)) * size_t(cols));
  // The robot's row; the cell (l, d) lies d rows above it.
  uint8_t* const robot = out + size_t(vis) * size_t(cols) + size_t(vis);
  *robot = burden ? ObsRobotBlock : ObsRobot;
  for (const TVisibleTile& vt : tiles) {
    REQUIRE(vt.y <= vis);
    const uint8_t code = codeOf.code[uint8_t(vt.c)];
    REQUIRE(code != ObsUnseen);
    robot[vt.x - vt.y * cols] = code;
  }
}

void DecodeView(int vis, const uint8_t* obs, bool& burden, std::vector<TVisibleTile>& tiles) {
  const int cols = ObsCols(vis);
  const uint8_t robot = obs[size_t(vis) * size_t(cols) + size_t(vis)];
  REQUIRE(robot == ObsRobot || robot == ObsRobotBlock);
  burden = robot == ObsRobotBlock;
  tiles.clear();
  for (int d = 1; d <= vis; ++d)
    for (int l = -vis; l <= vis; ++l) {
      const uint8_t code = obs[size_t(vis - d) * size_t(cols) + size_t(l + vis)];
      if (code == ObsUnseen) continue;
      // Cells beside the cone are never seen.
      REQUIRE(-d <= l && l <= d);
      REQUIRE(code < ObsRobot);
      tiles.emplace_back(l, d, CharOf(code));
    }
  std::sort(tiles.begin(), tiles.end());
}

TEnvGame::TEnvGame(const TBoard& board_, const std::string& name, const TStartRule& start_,
                   int maxMoves, TSeenMap seen, const TEnvGame* sameRange)
    : start(board_), rule(start_), name(name), maxMoves(maxMoves), seen(seen) {
  REQUIRE(maxMoves >= 1);
  if (rule.kind == TStartRule::FromBoard && (start.XStart() < 0 || start.YStart() < 0))
    rule.kind = TStartRule::Random;
  for (int y = 0; y < start.H(); ++y)
    for (int x = 0; x < start.W(); ++x)
      if (start.Get(x, y) == tileClear) clearTiles.push_back(y * start.W() + x);
  if (rule.kind == TStartRule::Fixed) {
    // A start off the board is refused in words before the board is given it.
    CheckPlayableFrom(start, rule.x, rule.y, rule.dir, name);
    start.SetStart(rule.x, rule.y, rule.dir);
  } else if (rule.kind == TStartRule::Random) {
    if (clearTiles.empty())
      throw std::invalid_argument(
          (name.empty() ? "" : name + ": ") +
          "no start marker and no clear tile to draw a start on (! pos.empty())");
    // Every clear tile is as good as another for the checks of the border and the exits.
    start.SetStart(clearTiles[0] % start.W(), clearTiles[0] / start.W(), dirEast);
  }
  CheckPlayable(start, name);
  ruleStart[0] = start.XStart();
  ruleStart[1] = start.YStart();
  ruleStart[2] = start.DirStart();
  Begin(sameRange ? &sameRange->Game() : nullptr);
}

void TEnvGame::DrawStart() {
  const int p = clearTiles[Draw(rng, clearTiles.size())];
  start.SetStart(p % start.W(), p / start.W(), int(Draw(rng, 4)));
}

void TEnvGame::Reset() { Begin(nullptr); }

void TEnvGame::ResetAt(int x, int y, int dir) {
  // A start off the board is refused in words before the board is given it.
  CheckPlayableFrom(start, x, y, dir, name);
  start.SetStart(x, y, dir);
  Begin(nullptr, true);
}

unsigned TEnvGame::LegalActions() const {
  if (ended) return 0;
  const int x = game->X(), y = game->Y(), d = game->Dir();
  const TTile_ t = board.Get(x + dx[d], y + dy[d]);
  const bool frontFree = t == tileClear || t == tileExit;
  const bool burden = game->Burden();
  unsigned bits = (1u << moveTurnLeft) | (1u << moveTurnRight) | (1u << moveUTurn);
  if (frontFree) bits |= 1u << moveForward;
  if (!burden && !frontFree) bits |= 1u << movePickUp;
  if (burden && frontFree) bits |= 1u << moveDrop;
  return bits;
}

void TEnvGame::ContinueFrom(const TEnvGame& other) {
  rng = other.rng;
  episode = other.episode;
}

std::string TEnvGame::RngState() const {
  std::ostringstream s;
  s << rng;
  return s.str();
}

bool TEnvGame::SetRngState(const std::string& state) {
  std::istringstream s(state);
  std::mt19937_64 r;
  if (!(s >> r)) return false;
  rng = r;
  return true;
}

void TEnvGame::Begin(const TGame* sameRange, bool startGiven) {
  if (!startGiven && rule.kind == TStartRule::Random) {
    DrawStart();
  } else if (!startGiven) {
    start.SetStart(ruleStart[0], ruleStart[1], ruleStart[2]);
  }
  if (!game) {
    board = start;
    game = std::make_unique<TGame>(&board, start.Vis(), start.XStart(), start.YStart(),
                                   start.DirStart(), seen, sameRange);
  } else {
    // Only pick-ups and drops change the board; most episodes leave it as it was.
    const TGameStats& s = game->Stats();
    if (s.nPickups > 0 || s.nDrops > 0) board = start;
    game->Reset(start.XStart(), start.YStart(), start.DirStart());
  }
  TMatchRules rules;
  rules.moveLimit = maxMoves;
  match.emplace(*game, rules);
  nMoves = 0;
  totalCost = 0;
  actions.clear();
  ++episode;
  ended = won = false;
  message.clear();
}

TStepOutcome TEnvGame::Step(int action) {
  REQUIRE(0 <= action && action < ActionCount);
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! ended);
  // clang-format on
  TStepOutcome o;
  actions.push_back(uint8_t(action));
  match->Play(TMove_(action));
  const int before = totalCost;
  totalCost = game->Stats().TotalCost();
  o.cost = totalCost - before;
  nMoves = match->Moves();
  if (match->Over()) {
    const TVerdict v = match->Verdict();
    ended = true;
    won = o.won = v.won;
    o.terminated = v.ending == TEnding::won || v.ending == TEnding::illegalMove;
    o.truncated = v.ending == TEnding::moveLimit;
    message = v.message;
  }
  return o;
}

void TEnvGame::WriteObservation(uint8_t* out) const {
  EncodeView(game->Vis(), game->Burden(), game->VisibleTiles(), out);
}
