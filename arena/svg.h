// Small SVG charts for the run's page, drawn as text: a box plot on a logarithmic axis, a paired
// scatter of two robots' ratios, and grouped bars.  Every chart has axes, ticks, a legend when it
// shows several series, and a <title> tooltip on its marks.  Each carries its own size in a
// viewBox, so that a page may scale it down to a narrow screen.
#ifndef TAVRIK_ARENA_SVG_H
#define TAVRIK_ARENA_SVG_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace arena {

// The colour of series i, from a fixed palette that repeats.
const char* SeriesColour(size_t i);

// One row of a box plot: a named distribution of positive values, and a mark with its range
// (a score with its interval, say) drawn over it when given.
struct TBoxRow {
  std::string name;
  std::vector<double> values;  // all > 0
  std::optional<double> mark;
  double markLow = 0, markHigh = 0;
};

// One box per row: the range as whiskers, the quartiles as the box, the median as a line, the
// mark as a diamond on its range; the value axis is horizontal and logarithmic.  A row without
// values is drawn as "no data".
std::string SvgLogBoxPlot(const std::vector<TBoxRow>& rows, const std::string& axis);

// One point of a paired scatter: x and y both > 0.
struct TPairPoint {
  double x = 1, y = 1;
  bool filled = true;  // false: drawn hollow
  std::string title;   // the point's tooltip
};

// The most points a paired scatter draws, so that a page of many games stays small: a caller
// with more draws the sample of EvenSample.
constexpr size_t MaxScatterPoints = 1000;

// min(n, total) of the indices 0 .. total - 1, ascending and spread evenly from 0: all of them
// when total <= n, else index k * total / n for k = 0 .. n - 1.
std::vector<size_t> EvenSample(size_t total, size_t n);

// A square scatter with both axes logarithmic over the same range and the diagonal x = y, so
// that a point above it has the greater y.  "heading" is drawn above the plot.  "total": the
// points the ones given were drawn from; when there were more, the plot says how many of how
// many it shows.  REQUIRES: points.size() <= min(total, MaxScatterPoints).
std::string SvgPairedScatter(const std::vector<TPairPoint>& points, size_t total,
                             const std::string& heading, const std::string& xAxis,
                             const std::string& yAxis, const char* colour);

// One group of bars per category, one bar per series, values between 0 and 1 (shown as %).
std::string SvgGroupedBars(const std::vector<std::string>& categories,
                           const std::vector<std::string>& series,
                           const std::vector<std::vector<std::optional<double>>>& values,
                           const std::string& axis);

// "Nice" tick values covering [lo, hi]: about "count" of them, at 1, 2 or 5 times a power of 10.
std::vector<double> NiceTicks(double lo, double hi, int count);

// Ticks for a logarithmic axis over [lo, hi] (both > 0), ascending: the values 1, 2 and 5 times
// a power of 10 from the greatest one at or below lo to the least one at or above hi, thinned
// to the powers of 10 alone when there would be more than 10.
std::vector<double> LogTicks(double lo, double hi);

}  // namespace arena

#endif  // TAVRIK_ARENA_SVG_H
