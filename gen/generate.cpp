#include "gen/generate.h"

#include <algorithm>
#include <vector>

#include "gen/carve.h"
#include "gen/layouts.h"
#include "gen/random.h"

namespace {

// The random streams of the steps; their numbers are part of what a labyrinth is.
enum TStep { stepLayout = 1, stepExits = 2, stepStart = 3, stepBlocks = 4, stepHiddenWalls = 5 };

// The inner tile in front of the border tile (x, y), which is not a corner.
int Inward(const TBoard& b, int x, int y) {
  const int ix = x == 0 ? 1 : x == b.W() - 1 ? b.W() - 2 : x;
  const int iy = y == 0 ? 1 : y == b.H() - 1 ? b.H() - 2 : y;
  return iy * b.W() + ix;
}

// The border tiles away from the corners: the top row, the bottom row, the left column, the
// right column.
std::vector<int> ExitPlaces(const TBoard& b) {
  const int w = b.W(), h = b.H();
  std::vector<int> places;
  for (const int y : {0, h - 1})
    for (int x = 1; x < w - 1; ++x) places.push_back(y * w + x);
  for (const int x : {0, w - 1})
    for (int y = 1; y < h - 1; ++y) places.push_back(y * w + x);
  return places;
}

// Per tile, 1 for an inner tile in front of an exit.
std::vector<uint8_t> FrontOfExits(const TBoard& b) {
  std::vector<uint8_t> front(size_t(b.W() * b.H()), 0);
  for (const int p : ExitPlaces(b))
    if (b.Get(p % b.W(), p / b.W()) == tileExit) front[size_t(Inward(b, p % b.W(), p / b.W()))] = 1;
  return front;
}

int StartTile(const TBoard& b, const TGenOptions& o) {
  return o.start == startGiven ? o.yStart * b.W() + o.xStart : -1;
}

// The inner tiles, in row order, for which pred holds.
template <typename TPred>
std::vector<int> InnerTiles(const TBoard& b, TPred pred) {
  std::vector<int> tiles;
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x)
      if (pred(y * b.W() + x, b.Get(x, y))) tiles.push_back(y * b.W() + x);
  return tiles;
}

// Step 1. The kind's walls and floor, left as one area of floor.
void Lay(TBoard& b, const TGenOptions& o) {
  TRandom rnd = TRandom::Stream(o.seed, stepLayout);
  switch (o.kind) {
    case kindMaze: gen::LayMaze(b, rnd, o.algo, TFraction{}); break;
    case kindBraid: gen::LayMaze(b, rnd, o.algo, o.loops); break;
    case kindRooms: gen::LayRooms(b, rnd); break;
    case kindField: gen::LayField(b, rnd, o.walls); break;
    case kindCaves: gen::LayCaves(b, rnd, o.walls); break;
  }
  const bool hasPockets = o.kind == kindField || o.kind == kindCaves;
  gen::ConnectFloor(b, !hasPockets || o.pockets == pocketsJoin);
  // A given start is floor on the one area; a layout without any floor gets some in the middle.
  if (o.start == startGiven)
    gen::JoinToFloor(b, o.xStart, o.yStart);
  else if (!gen::HasFloor(b))
    gen::JoinToFloor(b, (b.W() - 1) / 2, (b.H() - 1) / 2);
}

// Step 2. Exits at random border places, those in front of floor first.  Unsealed, an exit in
// front of a wall gets a tunnel to the floor; sealed, the tile in front of each exit is walled.
void PlaceExits(TBoard& b, const TGenOptions& o) {
  TRandom rnd = TRandom::Stream(o.seed, stepExits);
  std::vector<int> places = ExitPlaces(b);
  rnd.Shuffle(places);
  const int w = b.W(), start = StartTile(b, o);
  if (o.sealed)
    places.erase(std::remove_if(places.begin(), places.end(),
                                [&](int p) { return Inward(b, p % w, p / w) == start; }),
                 places.end());
  std::stable_partition(places.begin(), places.end(), [&](int p) {
    const int in = Inward(b, p % w, p / w);
    return b.Get(in % w, in / w) == tileClear;
  });
  REQUIRE(int(places.size()) >= o.exits);
  for (int i = 0; i < o.exits; ++i) {
    const int p = places[size_t(i)], in = Inward(b, p % w, p / w);
    b.Set(p % w, p / w, tileExit);
    if (o.sealed)
      b.Set(in % w, in / w, tileWall);
    else if (b.Get(in % w, in / w) != tileClear)
      gen::JoinToFloor(b, in % w, in / w);
  }
}

// Step 3. The start: given, drawn from the clear inner tiles, or none.  Sealing may have walled
// the last floor; a random inner tile not in front of an exit then becomes floor, so that there
// is a clear tile to start on.
void PlaceStart(TBoard& b, const TGenOptions& o) {
  if (o.start == startGiven) {
    b.SetStart(o.xStart, o.yStart, o.dirStart);
    return;
  }
  TRandom rnd = TRandom::Stream(o.seed, stepStart);
  const int w = b.W();
  if (!gen::HasFloor(b)) {
    const std::vector<uint8_t> front = FrontOfExits(b);
    const std::vector<int> room =
        InnerTiles(b, [&front](int c, TTile_) { return front[size_t(c)] == 0; });
    const int c = room[rnd.Below(uint32_t(room.size()))];
    b.Set(c % w, c / w, tileClear);
  }
  if (o.start == startNone) return;
  const std::vector<int> clear = InnerTiles(b, [](int, TTile_ t) { return t == tileClear; });
  const int c = clear[rnd.Below(uint32_t(clear.size()))];
  b.SetStart(c % w, c / w, int(rnd.Below(4)));
}

// Step 4. Blocks on the given share of the free floor (clear inner tiles but the start): half of
// them, as far as there are such tiles, where they cut the passable tiles apart.  Without a
// marked start one clear tile stays free for the start that the player draws.  Returns the
// number placed.
int64_t PlaceBlocks(TBoard& b, const TGenOptions& o) {
  if (o.blocks.millionths == 0) return 0;
  TRandom rnd = TRandom::Stream(o.seed, stepBlocks);
  const std::vector<uint8_t> choke = gen::Chokepoints(b);
  const int start = b.XStart() >= 0 ? b.YStart() * b.W() + b.XStart() : -1;
  std::vector<int> atChoke, elsewhere;
  const auto isFree = [start](int c, TTile_ t) { return t == tileClear && c != start; };
  for (const int c : InnerTiles(b, isFree)) (choke[size_t(c)] ? atChoke : elsewhere).push_back(c);
  const int64_t free = int64_t(atChoke.size() + elsewhere.size());
  int64_t n = o.blocks.Of(free);
  if (o.start == startNone && n == free && n > 0) --n;
  rnd.Shuffle(atChoke);
  rnd.Shuffle(elsewhere);
  const int64_t wantChoke = std::min(int64_t(atChoke.size()), (n + 1) / 2);
  const int64_t fromElsewhere = std::min(int64_t(elsewhere.size()), n - wantChoke);
  const int64_t fromChoke = n - fromElsewhere;  // more at chokepoints when the rest runs short
  for (int64_t i = 0; i < n; ++i) {
    const int c = i < fromChoke ? atChoke[size_t(i)] : elsewhere[size_t(i - fromChoke)];
    b.Set(c % b.W(), c / b.W(), tileBlock);
  }
  return n;
}

bool NextToBlock(const TBoard& b, int x, int y) {
  for (int yy = y - 1; yy <= y + 1; ++yy)
    for (int xx = x - 1; xx <= x + 1; ++xx)
      if (b.Get(xx, yy) == tileBlock) return true;
  return false;
}

// Step 5. Hidden walls on clear tiles next to blocks, the given share of the number of blocks,
// as far as there are tiles where a wall cuts nothing apart.
void PlaceHiddenWalls(TBoard& b, const TGenOptions& o, int64_t nBlocks) {
  if (o.hiddenWalls.millionths == 0) return;
  TRandom rnd = TRandom::Stream(o.seed, stepHiddenWalls);
  const int w = b.W(), start = b.XStart() >= 0 ? b.YStart() * w + b.XStart() : -1;
  std::vector<int> spots = InnerTiles(b, [&](int c, TTile_ t) {
    return t == tileClear && c != start && NextToBlock(b, c % w, c / w);
  });
  int64_t clear = int64_t(InnerTiles(b, [](int, TTile_ t) { return t == tileClear; }).size());
  rnd.Shuffle(spots);
  const int64_t n = o.hiddenWalls.Of(nBlocks);
  int64_t placed = 0;
  for (const int c : spots) {
    if (placed == n || (o.start == startNone && clear <= 1)) break;
    if (!gen::CanWallIn(b, c % w, c / w)) continue;
    b.Set(c % w, c / w, tileWall);
    ++placed;
    --clear;
  }
}

}  // namespace

TBoard Generate(const TGenOptions& o) {
  REQUIRE(CheckOptions(o, TOptionStyle::Recipe).empty());
  TBoard b(o.w, o.h, o.vis);
  gen::FillWithWalls(b);
  Lay(b, o);
  PlaceExits(b, o);
  PlaceStart(b, o);
  const int64_t nBlocks = PlaceBlocks(b, o);
  PlaceHiddenWalls(b, o, nBlocks);
  return b;
}

int CountTiles(const TBoard& b, TTile_ tile) {
  int n = 0;
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) n += b.Get(x, y) == tile;
  return n;
}
