// Small SVG charts for the run's page, drawn as text: a box plot, a line chart with markers,
// and grouped bars.  Every chart has axes, ticks, a legend when it shows several series, and a
// <title> tooltip on each mark.
#ifndef TAVRIK_ARENA_SVG_H
#define TAVRIK_ARENA_SVG_H

#include <optional>
#include <string>
#include <vector>

namespace arena {

// The colour of series i, from a fixed palette that repeats.
const char* SeriesColour(size_t i);

// One box per named distribution: the range as whiskers, the quartiles as the box, the median
// as a line; the value axis is horizontal.  Empty distributions are drawn as "no data".
std::string SvgBoxPlot(const std::vector<std::string>& names,
                       const std::vector<std::vector<double>>& values, const std::string& axis);

// One series per name over the same categories (the horizontal axis, in order); a missing value
// leaves a gap.  "labels" names the categories in tooltips; the axis shows their numbers.
std::string SvgLineChart(const std::vector<std::string>& labels,
                         const std::vector<std::string>& series,
                         const std::vector<std::vector<std::optional<double>>>& values,
                         const std::string& axis);

// One group of bars per category, one bar per series, values between 0 and 1 (shown as %).
std::string SvgGroupedBars(const std::vector<std::string>& categories,
                           const std::vector<std::string>& series,
                           const std::vector<std::vector<std::optional<double>>>& values,
                           const std::string& axis);

// "Nice" tick values covering [lo, hi]: about "count" of them, at 1, 2 or 5 times a power of 10.
std::vector<double> NiceTicks(double lo, double hi, int count);

}  // namespace arena

#endif  // TAVRIK_ARENA_SVG_H
