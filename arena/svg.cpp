#include "arena/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "arena/report.h"

namespace arena {

namespace {

constexpr const char* palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                   "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string Label(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Open(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
         "\" font-family=\"sans-serif\" font-size=\"11\">";
}

std::string Text(double x, double y, const std::string& s, const char* anchor = "middle") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\">" +
         HtmlEscape(s) + "</text>";
}

std::string Line(double x1, double y1, double x2, double y2, const char* stroke, double width = 1) {
  return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
         Num(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"" + Num(width) + "\"/>";
}

// A linear map from values to pixels.
struct TScale {
  double v0, v1, p0, p1;
  double operator()(double v) const {
    return v1 == v0 ? (p0 + p1) / 2 : p0 + (v - v0) * (p1 - p0) / (v1 - v0);
  }
};

// The range of the values, widened to nice ticks; [0, 1] when there are none.
std::pair<double, double> RangeOf(const std::vector<double>& all) {
  if (all.empty()) return {0, 1};
  double lo = *std::min_element(all.begin(), all.end());
  double hi = *std::max_element(all.begin(), all.end());
  if (lo == hi) {
    lo -= 0.5;
    hi += 0.5;
  }
  // The same ticks as the axes draw, so that the ends of the range carry labels.
  const std::vector<double> t = NiceTicks(lo, hi, 5);
  return {std::min(lo, t.front()), std::max(hi, t.back())};
}

std::string Legend(const std::vector<std::string>& series, double x, double y) {
  std::string s;
  for (size_t i = 0; i < series.size(); ++i) {
    const double yy = y + 16.0 * double(i);
    s += "<rect x=\"" + Num(x) + "\" y=\"" + Num(yy - 9) + "\" width=\"10\" height=\"10\" fill=\"" +
         SeriesColour(i) + "\"/>" + Text(x + 14, yy, series[i], "start");
  }
  return s;
}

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
    if (t < lo - 1e-9 || t > hi + 1e-9) continue;
    s += Line(x0, sy(t), x1, sy(t), "#ddd");
    s += Text(x0 - 4, sy(t) + 4, percent ? Label(t * 100) + "%" : Label(t), "end");
  }
  s += "<text transform=\"translate(12," + Num((sy(lo) + sy(hi)) / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">" + HtmlEscape(axis) + "</text>";
  return s;
}

}  // namespace

const char* SeriesColour(size_t i) { return palette[i % (sizeof palette / sizeof *palette)]; }

std::vector<double> NiceTicks(double lo, double hi, int count) {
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
    const double t = (first + k) * step;
    if (t > hi + step * 0.5 || k > 1000) break;
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  }
  return ticks;
}

std::string SvgBoxPlot(const std::vector<std::string>& names,
                       const std::vector<std::vector<double>>& values, const std::string& axis) {
  const double left = 140, right = 20, top = 10, row = 34;
  const int w = 760, h = int(top + row * double(names.size()) + 40);
  std::vector<double> all;
  for (const auto& v : values) all.insert(all.end(), v.begin(), v.end());
  const auto [lo, hi] = RangeOf(all);
  const TScale sx{lo, hi, left, w - right};
  std::string s = Open(w, h);
  const double axisY = top + row * double(names.size());
  for (const double t : NiceTicks(lo, hi, 5)) {
    if (t < lo - 1e-9 || t > hi + 1e-9) continue;
    s += Line(sx(t), top, sx(t), axisY, "#ddd") + Text(sx(t), axisY + 14, Label(t));
  }
  s += Text((left + w - right) / 2, axisY + 32, axis);
  for (size_t i = 0; i < names.size(); ++i) {
    const double cy = top + row * (double(i) + 0.5);
    s += Text(left - 8, cy + 4, names[i], "end");
    std::vector<double> v = values[i];
    if (v.empty()) {
      s += Text(left + 4, cy + 4, "no data", "start");
      continue;
    }
    std::sort(v.begin(), v.end());
    const double q1 = Quantile(v, 0.25), med = Quantile(v, 0.5), q3 = Quantile(v, 0.75);
    const char* c = SeriesColour(i);
    s += "<g><title>" + HtmlEscape(names[i]) + ": n " + std::to_string(v.size()) + ", min " +
         Label(v.front()) + ", q1 " + Label(q1) + ", median " + Label(med) + ", q3 " + Label(q3) +
         ", max " + Label(v.back()) + "</title>";
    s += Line(sx(v.front()), cy, sx(v.back()), cy, c);
    s += Line(sx(v.front()), cy - 6, sx(v.front()), cy + 6, c);
    s += Line(sx(v.back()), cy - 6, sx(v.back()), cy + 6, c);
    s += "<rect x=\"" + Num(sx(q1)) + "\" y=\"" + Num(cy - 10) + "\" width=\"" +
         Num(std::max(1.0, sx(q3) - sx(q1))) + "\" height=\"20\" fill=\"" + c +
         "\" fill-opacity=\"0.35\" stroke=\"" + c + "\"/>";
    s += Line(sx(med), cy - 10, sx(med), cy + 10, c, 2.5) + "</g>";
  }
  return s + "</svg>";
}

std::string SvgLineChart(const std::vector<std::string>& labels,
                         const std::vector<std::string>& series,
                         const std::vector<std::vector<std::optional<double>>>& values,
                         const std::string& axis) {
  const double left = 70, right = 150, top = 10, bottom = 40;
  const int w = 900, h = 320;
  std::vector<double> all;
  for (const auto& v : values)
    for (const auto& x : v)
      if (x) all.push_back(*x);
  const auto [lo, hi] = RangeOf(all);
  const TScale sy{lo, hi, h - bottom, top};
  const double n = double(std::max<size_t>(labels.size(), 1));
  const TScale sx{0, std::max(1.0, n - 1), left, w - right};
  std::string s = Open(w, h) + ValueAxisY(sy, left, w - right, lo, hi, axis, false);
  for (const double t : NiceTicks(1, n, 8))
    if (t >= 1 && t <= n && t == std::floor(t)) s += Text(sx(t - 1), h - bottom + 14, Label(t));
  s += Text((left + w - right) / 2, h - 6, "labyrinth (in the order of the games table)");
  const bool markers = labels.size() <= 200;
  for (size_t k = 0; k < series.size(); ++k) {
    const char* c = SeriesColour(k);
    std::string path;
    bool pen = false;
    std::string marks;
    for (size_t i = 0; i < labels.size(); ++i) {
      if (!values[k][i]) {
        pen = false;
        continue;
      }
      const double px = sx(double(i)), py = sy(*values[k][i]);
      path += (pen ? " L" : " M") + Num(px) + " " + Num(py);
      pen = true;
      if (markers)
        marks += "<circle cx=\"" + Num(px) + "\" cy=\"" + Num(py) + "\" r=\"3\" fill=\"" + c +
                 "\"><title>" +
                 HtmlEscape(series[k] + " on " + labels[i] + ": " + Label(*values[k][i])) +
                 "</title></circle>";
    }
    if (!path.empty())
      s += "<path d=\"" + path.substr(1) + "\" fill=\"none\" stroke=\"" + c +
           "\" stroke-width=\"1.5\"/>";
    s += marks;
  }
  return s + Legend(series, w - right + 12, top + 12) + "</svg>";
}

std::string SvgGroupedBars(const std::vector<std::string>& categories,
                           const std::vector<std::string>& series,
                           const std::vector<std::vector<std::optional<double>>>& values,
                           const std::string& axis) {
  const double left = 70, right = 150, top = 10, bottom = 80;
  const double groupW = std::max(44.0, 16.0 * double(series.size()) + 14);
  const int w = int(std::max(500.0, left + right + groupW * double(categories.size())));
  const int h = 320;
  const TScale sy{0, 1, h - bottom, top};
  std::string s = Open(w, h) + ValueAxisY(sy, left, w - right, 0, 1, axis, true);
  const double barW = (groupW - 14) / double(std::max<size_t>(series.size(), 1));
  for (size_t c = 0; c < categories.size(); ++c) {
    const double gx = left + groupW * double(c) + 7;
    // Slanted, so that long category names do not run into each other.
    const double lx = gx + (groupW - 14) / 2, ly = h - bottom + 12;
    s += "<text transform=\"translate(" + Num(lx) + "," + Num(ly) +
         ") rotate(-30)\" text-anchor=\"end\">" + HtmlEscape(categories[c]) + "</text>";
    for (size_t k = 0; k < series.size(); ++k) {
      if (!values[k][c]) continue;
      const double v = *values[k][c];
      s += "<rect x=\"" + Num(gx + barW * double(k)) + "\" y=\"" + Num(sy(v)) + "\" width=\"" +
           Num(std::max(1.0, barW - 2)) + "\" height=\"" + Num(sy(0) - sy(v)) + "\" fill=\"" +
           SeriesColour(k) + "\"><title>" +
           HtmlEscape(series[k] + ", " + categories[c] + ": " + Label(v * 100) + "%") +
           "</title></rect>";
    }
  }
  return s + Legend(series, w - right + 12, top + 12) + "</svg>";
}

}  // namespace arena
