// Any bytes either load into a board that keeps every invariant of a board, or fail a contract
// with its condition text; nothing else may happen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/tavrik.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

void CheckBoard(const TBoard& b) {
  Check(0 < b.W() && b.W() <= MaxW && 0 < b.H() && b.H() <= MaxH, "size limits");
  Check(b.Vis() <= MaxVis, "visibility limit");
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) {
      const TTile_ t = b.Get(x, y);
      Check(t == tileClear || t == tileExit || t == tileBlock || t == tileWall, "tile code");
    }
  const int x = b.XStart(), y = b.YStart(), dir = b.DirStart();
  const bool noStart = x == -1 && y == -1 && dir == -1;
  const bool start = 0 <= x && x < b.W() && 0 <= y && y < b.H() && 0 <= dir && dir < 4 &&
                     b.Get(x, y) == tileClear;
  Check(noStart || start, "start");
}

// What Save writes must load back into the same board.
void CheckRoundTrip(const TBoard& b) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  Check(f != nullptr, "open_memstream");
  b.Save(f);
  std::fclose(f);
  TBoard again;
  again.LoadText(std::string(text, size), "saved");
  std::free(text);
  Check(again == b, "save and load give the same board");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TBoard b;
  try {
    b.LoadText(text, "fuzz");
  } catch (const TContractError& e) {
    Check(std::strlen(e.Condition()) > 0, "a failure names its condition");
    Check(e.HasPlace() && e.Place().line >= 1 && e.Place().column >= 1,
          "a failure names its place");
    Check(b.W() == 0, "a failed load leaves the board as it was");
    return 0;
  }
  CheckBoard(b);
  CheckRoundTrip(b);
  return 0;
}
