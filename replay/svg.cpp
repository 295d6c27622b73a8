// The picture of a whole game.  Tiles of one kind are drawn as one path of row runs, so that a
// 100 x 100 board stays a small file; the robot's path is one polyline through the cells it
// stepped to.
#include "replay/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/console.h"
#include "replay/text.h"

namespace replay {

namespace {

// Turns a game record or a board into SVG text by joining strings. GameSvg takes the final board
// from BoardAt, settles one cell side in pixels and hands it to the helpers, which work in board
// coordinates; a translated group then moves their output below the caption. SVG paints in
// document order, so the order of the appends decides what covers what: tiles first, then the
// shading of visits, then the path with its start and end marks. BoardThumbnail shares the tile
// drawing and leaves out the rest.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// One path of the cells of "board" for which "pick" holds, each row's runs as rectangles.
template <class F>
std::string RunsPath(const TBoard& board, double cell, F pick) {
  std::string d;
  for (int y = 0; y < board.H(); ++y)
    for (int x = 0; x < board.W();) {
      if (!pick(x, y)) {
        ++x;
        continue;
      }
      // The cell at x has passed pick, so end moves at least one step and the outer loop advances.
      int end = x;
      while (end < board.W() && pick(end, y)) ++end;
      // With cell 10, a run over x = 2..4 in row 1 has end = 5 and gives "M20 10h30v10h-30z"; z
      // draws the left side.
      d += "M" + Num(x * cell) + " " + Num(y * cell) + "h" + Num((end - x) * cell) + "v" +
           Num(cell) + "h" + Num(-(end - x) * cell) + "z";
      x = end;
    }
  return d;
}

std::string PathElement(const std::string& d, const char* style) {
  return d.empty() ? "" : "<path d=\"" + d + "\" " + style + "/>\n";
}

std::string BoardPaths(const TBoard& b, double cell) {
  // The inner lambda copies t, a parameter that is gone once "is" returns, but may refer to b,
  // which outlives the calls.
  auto is = [&](TTile_ t) { return [&b, t](int x, int y) { return b.Get(x, y) == t; }; };
  return PathElement(RunsPath(b, cell, is(tileWall)), "fill=\"#3d3d3d\"") +
         PathElement(RunsPath(b, cell, is(tileExit)), "fill=\"#2ea043\"") +
         PathElement(RunsPath(b, cell, is(tileBlockExit)), "fill=\"#8c5014\"") +
         PathElement(RunsPath(b, cell, is(tileBlock)), "fill=\"#b5651d\"");
}

std::string Heat(const TGameRecord& r, double cell) {
  const std::vector<int> visits = VisitCounts(r);
  // The dereference needs at least one entry in visits.
  const int most = *std::max_element(visits.begin(), visits.end());
  std::string out = "<g fill=\"#1f6feb\">\n";
  const int w = r.board.W();
  for (size_t c = 0; c < visits.size(); ++c) {
    // An unvisited cell gets no rectangle, and its logarithm would be minus infinity.
    if (visits[c] == 0) continue;
    // Logarithmic, so that a cell crossed twice stands apart from one crossed a hundred times.
    const double share = most > 1 ? std::log(double(visits[c])) / std::log(double(most)) : 0;
    // Opacity runs from 0.12 for one visit to 0.62 for the most visited cell: with most = 100, ten
    // visits give share 0.5 and opacity 0.37. If most is 1, share is set to 0, since the quotient
    // would be 0 / 0. The row, int(c) / w, is an integer division done before the scaling.
    out += "<rect x=\"" + Num(int(c) % w * cell) + "\" y=\"" + Num(int(c) / w * cell) +
           "\" width=\"" + Num(cell) + "\" height=\"" + Num(cell) + "\" opacity=\"" +
           Num(0.12 + 0.5 * share) + "\"><title>" + std::to_string(visits[c]) +
           (visits[c] == 1 ? " visit" : " visits") + "</title></rect>\n";
  }
  return out + "</g>\n";
}

// The cells the robot stepped to, in order; turns and refused moves add none.
std::vector<int> PathCells(const TGameRecord& r) {
  std::vector<int> cells;
  for (int n = 0; n < r.StateCount(); ++n) {
    const int c = r.X(n) + r.Y(n) * r.board.W();
    // Only repeats in a row are dropped, so cells 5, 5, 6, 5 become 5, 6, 5 and a return to a cell
    // stays in the path.
    if (cells.empty() || cells.back() != c) cells.push_back(c);
  }
  return cells;
}

std::string Path(const TGameRecord& r, double cell) {
  const std::vector<int> cells = PathCells(r);
  const int w = r.board.W();
  // The centre of a cell: with w = 10 and cell = 20, index 23 is column 3, row 2, so px gives 70
  // and py 50.
  auto px = [&](int c) { return Num((c % w + 0.5) * cell); };
  auto py = [&](int c) { return Num((c / w + 0.5) * cell); };
  std::string out;
  if (cells.size() > 1) {
    out += "<polyline fill=\"none\" stroke=\"#0b4fb3\" stroke-width=\"" + Num(cell / 8) +
           "\" stroke-linejoin=\"round\" marker-end=\"url(#arrow)\" points=\"";
    for (size_t i = 0; i < cells.size(); ++i)
      out += (i ? " " : "") + px(cells[i]) + "," + py(cells[i]);
    out += "\"/>\n";
    // Arrows along the way show the direction of travel.
    const size_t every = std::max<size_t>(1, cells.size() / 24);
    // For 240 cells the step is 10 and i runs 10, 20 to 230. The lower bound of 1 on the step
    // keeps the loop moving on short paths and i - 1 valid. The last cell is left out because the
    // polyline's own marker-end stands there.
    for (size_t i = every; i + 1 < cells.size(); i += every) {
      const int a = cells[i - 1], b = cells[i];
      // The line itself is invisible; it exists to give its marker a place, at b, and a direction,
      // from a to b.
      out += "<line x1=\"" + px(a) + "\" y1=\"" + py(a) + "\" x2=\"" + px(b) + "\" y2=\"" + py(b) +
             "\" stroke=\"none\" marker-end=\"url(#arrow)\"/>\n";
    }
  }
  // Needs a record with at least one state, or cells would be empty.
  const int start = cells.front(), end = cells.back();
  out += "<circle cx=\"" + px(start) + "\" cy=\"" + py(start) + "\" r=\"" + Num(cell * 0.38) +
         "\" fill=\"none\" stroke=\"#1a7f37\" stroke-width=\"" + Num(cell / 6) +
         "\"><title>start</title></circle>\n";
  const int n = r.StateCount() - 1;
  // Indexed by direction: east, north, west, south. SVG's y axis points down and positive angles
  // turn clockwise, so north is -90. The triangle below has its tip on the positive x axis, which
  // is east before rotation.
  const double ang[4] = {0, -90, 180, 90};
  out += "<g transform=\"translate(" + px(end) + " " + py(end) + ") rotate(" + Num(ang[r.Dir(n)]) +
         ")\"><polygon points=\"" + Num(cell * 0.42) + ",0 " + Num(-cell * 0.34) + "," +
         Num(cell * 0.32) + " " + Num(-cell * 0.34) + "," + Num(-cell * 0.32) + "\" fill=\"" +
         (r.outcome == TOutcome::won ? "#1a7f37" : "#c4320a") +
         "\" stroke=\"#fff\" stroke-width=\"" + Num(cell / 16) +
         "\"><title>end</title></polygon></g>\n";
  return out;
}

std::string Caption(const TGameRecord& r) {
  // State 0 precedes the first move, so the last state's index is also the number of moves.
  const int n = r.StateCount() - 1;
  std::string verdict = r.outcome == TOutcome::unfinished
                            ? "unfinished"
                            : (r.outcome == TOutcome::won ? "won: " : "error: ") + r.message;
  const std::string name = r.playerName.empty() ? "(no name)" : platform::HtmlText(r.playerName);
  return name + " \xc2\xb7 " + std::to_string(n) + " moves \xc2\xb7 cost " +
         std::to_string(r.Stats(n).TotalCost()) + " \xc2\xb7 " + platform::HtmlText(verdict);
}

}  // namespace

std::string GameSvg(const TGameRecord& r, int cellSize) {
  const TBoard end = BoardAt(r, r.StateCount() - 1);
  // A 10 x 10 board gives 64, cut to 32; a 100 x 100 board gives 6; a board 200 wide gives 3,
  // raised to 6, and so comes out 1200 pixels wide.
  const double cell =
      cellSize > 0 ? cellSize : std::max(6, std::min(32, 640 / std::max(end.W(), end.H())));
  const double bw = end.W() * cell, bh = end.H() * cell, top = 22;
  const double width = std::max(bw, 360.0);  // room for the caption beside a small board
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) +
                    "\" height=\"" + Num(bh + top) + "\" viewBox=\"0 0 " + Num(width) + " " +
                    Num(bh + top) + "\">\n";
  out += "<title>Replay of " + platform::HtmlText(r.fileName) + "</title>\n";
  // The id is what Path refers to as url(#arrow). userSpaceOnUse keeps the arrow's size
  // independent of stroke width, and refX and refY put its middle on the point it marks.
  out += "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" markerWidth=\"" +
         Num(std::max(4.0, cell / 3)) + "\" markerHeight=\"" + Num(std::max(4.0, cell / 3)) +
         "\" markerUnits=\"userSpaceOnUse\" orient=\"auto\"><path d=\"M0 0L10 5L0 10z\" "
         "fill=\"#0b4fb3\"/></marker></defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out += "<text x=\"4\" y=\"15\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#1d2330\">" +
         Caption(r) + "</text>\n";
  out += "<g transform=\"translate(0 " + Num(top) + ")\">\n";
  out += "<rect width=\"" + Num(bw) + "\" height=\"" + Num(bh) +
         "\" fill=\"#fff\" stroke=\"#ccc\"/>\n";
  out += BoardPaths(end, cell);
  // Blocks that the robot carried away: where they stood at the start.
  out +=
      PathElement(RunsPath(end, cell,
                           [&](int x, int y) {
                             // Compares the first board with the last: a cell counts if it held a
                             // block at the start and its tile differs at the end.
                             const TTile_ t0 = r.board.Get(x, y);
                             return (t0 == tileBlock || t0 == tileBlockExit) && end.Get(x, y) != t0;
                           }),
                  "fill=\"none\" stroke=\"#b5651d\" stroke-dasharray=\"2 2\"");
  out += Heat(r, cell);
  out += Path(r, cell);
  return out + "</g>\n</svg>\n";
}

std::string BoardThumbnail(const TBoard& b, int maxSide) {
  // The longer side fills maxSide: a 30 x 20 board at 120 gets cell 4 and a picture of 120 x 80.
  // The cast keeps the division from dropping its fraction.
  const double cell = double(maxSide) / std::max(b.W(), b.H());
  const double bw = b.W() * cell, bh = b.H() * cell;
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(bw) + "\" height=\"" + Num(bh) +
         "\" viewBox=\"0 0 " + Num(bw) + " " + Num(bh) + "\">" +
         "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>" + BoardPaths(b, cell) + "</svg>";
}

}  // namespace replay
