/*
 * Draws the charts as SVG text: box plots and paired scatters on logarithmic axes, and grouped
 * bars on a scale from 0 to 100 %. Each chart function fixes its margins in pixels, builds scales
 * from values to pixels and appends elements to one string; later elements lie over earlier ones,
 * so grid lines come first. The logarithmic charts take their range from LogRangeOf, whose ends
 * are ticks of LogTicks, so the grid reaches both edges. Pixel y grows downwards, so vertical
 * scales run from a larger pixel to a smaller one. Names and titles pass through
 * platform::HtmlText on their way into the markup.
 */
#include "arena/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "arena/report.h"
#include "platform/console.h"

namespace arena {

namespace {

constexpr const char* palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                   "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// A coordinate or size with one decimal, a tenth of a pixel.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A number for the reader: up to six significant digits without trailing zeros, so 0.50 shows as
// 0.5 and 1000000 as 1e+06.
std::string Label(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Leaves the svg element open; each chart function appends the closing tag itself.
std::string Open(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
         "\" font-family=\"sans-serif\" font-size=\"11\">";
}

// "s" is escaped here, so callers pass it raw; escaping it before would show the escapes. "y" is
// the baseline of the text, which is why callers add about 4 to centre a label on a line.
std::string Text(double x, double y, const std::string& s, const char* anchor = "middle") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\">" +
         platform::HtmlText(s) + "</text>";
}

std::string Line(double x1, double y1, double x2, double y2, const char* stroke, double width = 1) {
  return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
         Num(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"" + Num(width) + "\"/>";
}

// A linear map from values to pixels.
struct TScale {
  // v0 falls on p0 and v1 on p1. p0 may be the larger: with 0..1 on 240..10 the value 0.25 falls
  // on 240 - 0.25 * 230 = 182.5.
  double v0, v1, p0, p1;
  double operator()(double v) const {
    // A range of no width would divide by zero; its values go to the middle.
    return v1 == v0 ? (p0 + p1) / 2 : p0 + (v - v0) * (p1 - p0) / (v1 - v0);
  }
};

// A logarithmic map from values > 0 to pixels.
struct TLogScale {
  double v0, v1, p0, p1;
  // Equal ratios take equal distances: with 1..100 on 0..200 pixels, 10 falls on 100. The base of
  // the logarithm cancels out.
  double operator()(double v) const {
    return TScale{std::log(v0), std::log(v1), p0, p1}(std::log(v));
  }
};

// The range of positive values widened to the ends of their logarithmic ticks; [1, 10] when
// there are none.
std::pair<double, double> LogRangeOf(const std::vector<double>& all) {
  // minmax_element would give end iterators for an empty list, which must not be read. For values
  // from 3 to 40 the ticks are 2, 5, 10, 20, 50 and the range is [2, 50].
  if (all.empty()) return {1, 10};
  const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
  const std::vector<double> t = LogTicks(*lo, *hi);
  return {t.front(), t.back()};
}

std::string Legend(const std::vector<std::string>& series, double x, double y) {
  std::string s;
  for (size_t i = 0; i < series.size(); ++i) {
    // One entry every 16 pixels; the square starts 9 above the baseline so that it stands level
    // with its text.
    const double yy = y + 16.0 * double(i);
    s += "<rect x=\"" + Num(x) + "\" y=\"" + Num(yy - 9) + "\" width=\"10\" height=\"10\" fill=\"" +
         SeriesColour(i) + "\"/>" + Text(x + 14, yy, series[i], "start");
  }
  return s;
}

// Interpolates between the two nearest values: for 1, 2, 3, 4 and q = 0.25 the position is 0.75,
// which gives 1 * 0.25 + 2 * 0.75 = 1.75. REQUIRES: "sorted" ascending and not empty, as size() -
// 1 would wrap round.
double Quantile(const std::vector<double>& sorted, double q) {
  const double at = q * double(sorted.size() - 1);
  const size_t i = size_t(at);
  const double f = at - double(i);
  return i + 1 < sorted.size() ? sorted[i] * (1 - f) + sorted[i + 1] * f : sorted[i];
}

// The vertical value axis with grid lines, on the left of the plot area.
std::string ValueAxisY(const TScale& sy, double x0, double x1, double lo, double hi,
                       const std::string& axis, bool percent) {
  std::string s;
  for (const double t : NiceTicks(lo, hi, 5)) {
    // NiceTicks may start below lo and end above hi; those ticks would lie outside the plot. The
    // small margin keeps a tick that misses an end by rounding alone.
    if (t < lo - 1e-9 || t > hi + 1e-9) continue;
    s += Line(x0, sy(t), x1, sy(t), "#ddd");
    s += Text(x0 - 4, sy(t) + 4, percent ? Label(t * 100) + "%" : Label(t), "end");
  }
  // The text is moved first and then turned about its own origin, so it reads upwards, centred on
  // the axis.
  s += "<text transform=\"translate(12," + Num((sy(lo) + sy(hi)) / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">" + platform::HtmlText(axis) + "</text>";
  return s;
}

// A box of one row: whiskers over the range, the box over the quartiles, the median's line.
std::string Box(const TBoxRow& row, const TLogScale& sx, double cy, const char* c) {
  // A sorted copy, as the row is const and Quantile needs ascending values. REQUIRES: at least one
  // value, which SvgLogBoxPlot checks before it calls.
  std::vector<double> v = row.values;
  std::sort(v.begin(), v.end());
  const double q1 = Quantile(v, 0.25), med = Quantile(v, 0.5), q3 = Quantile(v, 0.75);
  std::string s = "<g><title>" + platform::HtmlText(row.name) + ": " + std::to_string(v.size()) +
                  " games, least " + Label(v.front()) + ", first quartile " + Label(q1) +
                  ", median " + Label(med) + ", third quartile " + Label(q3) + ", greatest " +
                  Label(v.back()) + "</title>";
  s += Line(sx(v.front()), cy, sx(v.back()), cy, c);
  s += Line(sx(v.front()), cy - 6, sx(v.front()), cy + 6, c);
  s += Line(sx(v.back()), cy - 6, sx(v.back()), cy + 6, c);
  // At least one pixel wide, so that the box stays visible when the quartiles coincide.
  s += "<rect x=\"" + Num(sx(q1)) + "\" y=\"" + Num(cy - 10) + "\" width=\"" +
       Num(std::max(1.0, sx(q3) - sx(q1))) + "\" height=\"20\" fill=\"" + c +
       "\" fill-opacity=\"0.25\" stroke=\"" + c + "\"/>";
  // Drawn last, so that the median lies over the box.
  return s + Line(sx(med), cy - 10, sx(med), cy + 10, c, 2.5) + "</g>";
}

// The mark of a row: a diamond at the value on a bar over its range.
std::string Mark(const TBoxRow& row, const TLogScale& sx, double cy) {
  // REQUIRES: row.mark is set. The bar lies at cy + 14 and the diamond reaches from cy + 9 to cy +
  // 19, centred on the bar, mostly below the box, which ends at cy + 10.
  const double x = sx(*row.mark);
  return "<g><title>" + platform::HtmlText(row.name) + ": score " + Label(*row.mark) +
         ", 95 % interval " + Label(row.markLow) + " to " + Label(row.markHigh) + "</title>" +
         Line(sx(row.markLow), cy + 14, sx(row.markHigh), cy + 14, "#000", 2) + "<path d=\"M" +
         Num(x) + " " + Num(cy + 9) + " l5 5 l-5 5 l-5 -5 z\" fill=\"#000\"/></g>";
}

}  // namespace

// The colours repeat after the tenth: series 10 looks like series 0.
const char* SeriesColour(size_t i) { return palette[i % (sizeof palette / sizeof *palette)]; }

// Ticks at multiples of a round step, the least of 1, 2, 5 or 10 times a power of ten that is not
// below the raw step. For 0 to 37 and a count of 5 the raw step is 7.4, the step 10 and the ticks
// 0, 10, 20, 30, 40. The first tick may lie below lo and the last up to half a step above hi, so a
// caller with a fixed range must filter them.
std::vector<double> NiceTicks(double lo, double hi, int count) {
  // Written as a negation so that a NaN ends here too.
  if (!(hi > lo)) return {lo};
  const double raw = (hi - lo) / std::max(1, count);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * mag >= raw) {
      step = m * mag;
      break;
    }
  std::vector<double> ticks;
  const double first = std::floor(lo / step);
  for (int k = 0;; ++k) {
    // Multiplied out each time and not summed up, so rounding errors do not pile up along the
    // axis.
    const double t = (first + k) * step;
    if (t > hi + step * 0.5 || k > 1000) break;
    // A tick within a billionth of a step of zero becomes plain 0, so that no tiny remainder shows
    // up as a label.
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  }
  return ticks;
}

// Ticks at 1, 2 and 5 times powers of ten, the first at or below lo and the last at or above hi.
// More than ten of them give way to whole decades: 1 to 5000 would need twelve, so it gets 1, 10,
// 100, 1000, 10000.
std::vector<double> LogTicks(double lo, double hi) {
  // Catches NaN as well, through the negation. An infinite hi would keep the loop below from
  // ending in the normal way.
  if (!(lo > 0 && hi >= lo && std::isfinite(hi))) return {1, 10};
  const auto ticks = [lo, hi](std::initializer_list<double> mantissas) {
    std::vector<double> t;
    // From a decade below lo, so that the first value is at or below it; the values grow, so
    // the loop ends at the first one at or above hi.
    for (int k = int(std::floor(std::log10(lo))) - 1;; ++k)
      for (const double m : mantissas) {
        const double v = m * std::pow(10.0, k);
        // Each tick not above lo replaces the list, so just the last of them stays as the first
        // tick. The "continue" passes over the end test, so even lo == hi == 10 gives 10 and 20,
        // and a scale built on the ticks has some width. The margins here and below absorb the
        // rounding of pow.
        if (v <= lo * (1 + 1e-12)) {
          t.assign(1, v);
          continue;
        }
        t.push_back(v);
        if (v >= hi * (1 - 1e-12)) return t;
      }
  };
  std::vector<double> t = ticks({1, 2, 5});
  return t.size() > 10 ? ticks({1}) : t;
}

std::string SvgLogBoxPlot(const std::vector<TBoxRow>& rows, const std::string& axis) {
  const double left = 110, right = 16, top = 10, row = 40;
  const int w = 520, h = int(top + row * double(rows.size()) + 40);
  std::vector<double> all;
  for (const TBoxRow& r : rows) {
    all.insert(all.end(), r.values.begin(), r.values.end());
    // The mark and its interval widen the axis too, or they could fall outside the plot.
    if (r.mark) all.insert(all.end(), {r.markLow, r.markHigh, *r.mark});
  }
  const auto [lo, hi] = LogRangeOf(all);
  const TLogScale sx{lo, hi, left, w - right};
  std::string s = Open(w, h);
  const double axisY = top + row * double(rows.size());
  // lo and hi are ticks already, so this gives the same ticks from which LogRangeOf took them. The
  // line at 1 is darker than the others.
  for (const double t : LogTicks(lo, hi))
    s += Line(sx(t), top, sx(t), axisY, t == 1 ? "#999" : "#ddd") +
         Text(sx(t), axisY + 14, Label(t));
  s += Text((left + w - right) / 2, axisY + 32, axis);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The centre sits above the middle of the row to leave room for the mark: in row 0 it is 26,
    // the box covers 16 to 36, the diamond ends at 45 and the row at 50.
    const double cy = top + row * (double(i) + 0.4);
    std::string name = rows[i].name;
    // Lengths are in bytes; the three bytes added are an ellipsis in UTF-8. The tooltip of the box
    // keeps the whole name.
    if (name.size() > 20) name = name.substr(0, 19) + "\xe2\x80\xa6";
    s += Text(left - 8, cy + 4, name, "end");
    // An empty row keeps its place and label but gets neither box nor mark; Box could not take its
    // quartiles.
    if (rows[i].values.empty()) {
      s += Text(left + 4, cy + 4, "no data", "start");
      continue;
    }
    s += Box(rows[i], sx, cy, SeriesColour(i));
    if (rows[i].mark) s += Mark(rows[i], sx, cy);
  }
  return s + "</svg>";
}

// Indices in ascending order without repeats, spread over 0 to total - 1: 4 of 10 gives 0, 2, 5,
// 7. The product is taken in 64 bits so that it does not overflow a narrower size_t. With n = 0
// the loop does not run, so nothing is divided by zero.
std::vector<size_t> EvenSample(size_t total, size_t n) {
  std::vector<size_t> out;
  const size_t count = std::min(total, n);
  out.reserve(count);
  for (size_t k = 0; k < count; ++k)
    out.push_back(total <= n ? k : size_t(uint64_t(k) * total / n));
  return out;
}

std::string SvgPairedScatter(const std::vector<TPairPoint>& points, size_t total,
                             const std::string& heading, const std::string& xAxis,
                             const std::string& yAxis, const char* colour) {
  // "points" is the sample already drawn and "total" the number of games it stands for; this
  // function does not thin the points out itself.
  REQUIRE(points.size() <= std::min(total, MaxScatterPoints));
  const bool sampled = points.size() < total;
  // The bottom margin grows by 16 pixels when the line about the sample has to fit under the axis
  // title.
  const double left = 50, top = 24, size = 260, bottom = sampled ? 56 : 40, right = 14;
  const int w = int(left + size + right), h = int(top + size + bottom);
  std::vector<double> all;
  for (const TPairPoint& p : points) all.insert(all.end(), {p.x, p.y});
  // Both axes share one range, so the diagonal drawn below joins the places where x equals y, and
  // points above it have the greater y.
  const auto [lo, hi] = LogRangeOf(all);
  const TLogScale sx{lo, hi, left, left + size}, sy{lo, hi, top + size, top};
  std::string s = Open(w, h) + Text(left + size / 2, 14, heading);
  for (const double t : LogTicks(lo, hi)) {
    s +=
        Line(sx(t), top, sx(t), top + size, "#eee") + Line(left, sy(t), left + size, sy(t), "#eee");
    s += Text(sx(t), top + size + 14, Label(t)) + Text(left - 4, sy(t) + 4, Label(t), "end");
  }
  s += "<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(size) +
       "\" height=\"" + Num(size) + "\" fill=\"none\" stroke=\"#999\"/>";
  s += Line(sx(lo), sy(lo), sx(hi), sy(hi), "#999");
  s += Text(left + size / 2, top + size + 32, xAxis);
  if (sampled)
    s += Text(left + size / 2, top + size + 48,
              std::to_string(points.size()) + " of " + std::to_string(total) +
                  " games shown, spread evenly");
  s += "<text transform=\"translate(12," + Num(top + size / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">" + platform::HtmlText(yAxis) + "</text>";
  for (const TPairPoint& p : points) {
    // The tag is left open here; the next statement ends it, with a tooltip inside when the point
    // has a title.
    s += "<circle cx=\"" + Num(sx(p.x)) + "\" cy=\"" + Num(sy(p.y)) + "\" r=\"3\" " +
         (p.filled ? std::string("fill=\"") + colour + "\" fill-opacity=\"0.6\""
                   : std::string("fill=\"none\" stroke=\"") + colour + "\"");
    s += !p.title.empty() ? "><title>" + platform::HtmlText(p.title) + "</title></circle>"
                          : std::string("/>");
  }
  return s + "</svg>";
}

// values[k][c] belongs to series k and category c, so there must be one list per series with an
// entry for each category. The axis is fixed at 0 to 1, so the values are fractions, shown as
// percentages.
std::string SvgGroupedBars(const std::vector<std::string>& categories,
                           const std::vector<std::string>& series,
                           const std::vector<std::vector<std::optional<double>>>& values,
                           const std::string& axis) {
  const double left = 70, right = 150, top = 10, bottom = 80;
  // 16 pixels per bar and a gap of 14, but no less than 44: three series give 62 and bars 16
  // apart, one series gives 44 and a bar slot of 30.
  const double groupW = std::max(44.0, 16.0 * double(series.size()) + 14);
  const int w = int(std::max(500.0, left + right + groupW * double(categories.size())));
  const int h = 320;
  const TScale sy{0, 1, h - bottom, top};
  std::string s = Open(w, h) + ValueAxisY(sy, left, w - right, 0, 1, axis, true);
  // Counts at least one series, so that an empty list does not divide by zero.
  const double barW = (groupW - 14) / double(std::max<size_t>(series.size(), 1));
  for (size_t c = 0; c < categories.size(); ++c) {
    const double gx = left + groupW * double(c) + 7;
    // Slanted, so that long category names do not run into each other.
    const double lx = gx + (groupW - 14) / 2, ly = h - bottom + 12;
    s += "<text transform=\"translate(" + Num(lx) + "," + Num(ly) +
         ") rotate(-30)\" text-anchor=\"end\">" + platform::HtmlText(categories[c]) + "</text>";
    for (size_t k = 0; k < series.size(); ++k) {
      // A missing value draws nothing but keeps its slot, so the other bars do not move.
      if (!values[k][c]) continue;
      const double v = *values[k][c];
      // A rect is placed by its upper edge: 0.5 starts at y = 125 and is 240 - 125 = 115 high,
      // down to the zero line.
      s += "<rect x=\"" + Num(gx + barW * double(k)) + "\" y=\"" + Num(sy(v)) + "\" width=\"" +
           Num(std::max(1.0, barW - 2)) + "\" height=\"" + Num(sy(0) - sy(v)) + "\" fill=\"" +
           SeriesColour(k) + "\"><title>" +
           platform::HtmlText(series[k] + ", " + categories[c] + ": " + Label(v * 100) + "%") +
           "</title></rect>";
    }
  }
  // The legend stands in the right margin, which is kept wide for it.
  return s + Legend(series, w - right + 12, top + 12) + "</svg>";
}

}  // namespace arena
