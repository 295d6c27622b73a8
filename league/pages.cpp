/*
 * Builds the league's web pages as HTML text from views that the caller has already filled;
 * nothing here reads the database. A page function puts together a body from cells and rows, and
 * Page wraps it in the head, the style and the navigation. Plain text has to pass through Html
 * before it enters a cell or a body, since Td and Page take those as finished HTML. The standings
 * table is drawn twice, first here and then again and again by the script in the browser, so the
 * two drawings must agree.
 */
#include "league/pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/console.h"

namespace league {

namespace {

// The class names are shared with the functions below: n aligns numbers to the right, while lab,
// text and comparison let long cells wrap and give them a line of their own on a phone. The phone
// layout hides the table heads, so a cell there has only the data-label that Td writes to say what
// it is.
constexpr char Style[] = R"CSS(
*{box-sizing:border-box}
body{font:15px/1.4 system-ui,sans-serif;margin:0;color:#1d2329;background:#f6f7f9}
header{background:#24323f;color:#fff;padding:.6em 1em;display:flex;flex-wrap:wrap;gap:.4em 1.2em;align-items:baseline}
header b{font-size:1.15em}
header a{color:#cfe3ff;text-decoration:none}
main{padding:.8em 1em;max-width:1100px;margin:auto}
h1{font-size:1.35em;margin:.4em 0}
h2{font-size:1.1em;margin:1.2em 0 .4em}
.scroll{overflow-x:auto;-webkit-overflow-scrolling:touch;background:#fff;border:1px solid #dde2e7;border-radius:4px}
table{border-collapse:collapse;width:100%}
th,td{padding:.35em .55em;text-align:left;white-space:nowrap;border-bottom:1px solid #eceff2}
th{background:#eef1f4;font-weight:600}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
td.lab{white-space:normal;overflow-wrap:anywhere;min-width:12em}
td.comparison{white-space:normal;min-width:12em}
tr.provisional td{color:#5c6670;font-style:italic}
.note{background:#fff4d6;border:1px solid #e8cf7a;padding:.5em .8em;border-radius:4px;margin:.6em 0}
.muted{color:#66707a}
form.submit{display:flex;flex-wrap:wrap;gap:.5em;align-items:center;background:#fff;border:1px solid #dde2e7;padding:.7em;border-radius:4px}
form.submit input[type=password]{flex:1 1 14em;min-width:0;padding:.35em}
form.submit input[type=file]{flex:1 1 14em;min-width:0}
button{padding:.4em 1em}
#submit-state{margin:.5em 0;font-weight:600}
.better{color:#16794a}.worse{color:#b3261e}
svg{max-width:100%;height:auto;background:#fff;border:1px solid #dde2e7;border-radius:4px}
td.text{white-space:normal;overflow-wrap:anywhere;min-width:7em}
code,p,h1{overflow-wrap:anywhere}
@media (max-width:600px){body{font-size:14px}main{padding:.5em}th,td{padding:.3em .4em}}
/* On a phone each row of a table is a card: its cells follow each other and wrap to further
   lines, each named by its column (data-label), so that no table is wider than the screen. */
@media (max-width:600px){
.scroll{overflow-x:visible}
.scroll table,.scroll tbody,.scroll tr{display:block;width:auto}
.scroll thead{display:none}
.scroll tr{padding:.35em .5em;border-bottom:1px solid #eceff2}
.scroll td{display:inline-block;border:0;padding:.1em .9em .1em 0;white-space:normal;overflow-wrap:anywhere;min-width:0;max-width:100%;text-align:left}
.scroll td[data-label]::before{content:attr(data-label) " ";color:#66707a;font-style:normal}
.scroll td.lab,.scroll td.comparison,.scroll td.text{display:block}
}
)CSS";

// Rounds to a fixed number of decimals, so Fixed(1.23456) gives 1.235 and Fixed(12.34, 1) gives
// 12.3. A text longer than the buffer is cut short by snprintf, not written past its end.
std::string Fixed(double v, int decimals = 3) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The result is HTML, a dash when there is no score, and goes into Td without Html: escaping it
// again would show the entity's letters.
std::string ScoreCell(const score::TScore& s) { return s.score ? Fixed(*s.score) : "&ndash;"; }

std::string IntervalCell(const score::TScore& s) {
  return s.score ? Fixed(s.low) + " &ndash; " + Fixed(s.high) : "&ndash;";
}

// A cell of a table, named by its column "label" for the phone's layout of a row as a card
// ("" names none).  "html" is HTML already.
std::string Td(const std::string& label, const std::string& html, const std::string& cls = "") {
  // Label and class are put into their attributes unescaped, so they should be fixed words from
  // this file, not text from an entrant. An empty one leaves its attribute out.
  return "<td" + (cls.empty() ? std::string() : " class=\"" + cls + "\"") +
         (label.empty() ? std::string() : " data-label=\"" + label + "\"") + ">" + html + "</td>";
}

// The name is escaped for HTML but not percent-encoded for the address. That is enough because
// IsEntrantName admits only letters, digits, dots, underscores and hyphens, none of which needs
// encoding in a path.
std::string EntrantLink(const std::string& name) {
  return "<a href=\"/entrants/" + Html(name) + "\">" + Html(name) + "</a>";
}

// The title is plain text and is escaped here, so callers pass names as they are; escaping them
// first would do it twice. The body and the script go in unchanged.
std::string Page(const TPageFrame& f, const std::string& title, const std::string& body,
                 const std::string& script = "") {
  std::string p =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" +
      Html(title) + "</title><style>" + Style +
      "</style></head><body>"
      "<header><b>tavrik league</b><a href=\"/\">Standings</a><a href=\"/#submit\">Submit</a>"
      "<a href=\"/practice\">Practice set</a><a href=\"/api/standings\">API</a></header><main>";
  // Since the notice is added here and not by the single pages, it appears on all of them, the
  // error page included.
  if (f.unboxed)
    p += "<p class=\"note\" id=\"unboxed\">The organiser runs this league without the robot's box: "
         "entrants' programs play in a plain sandbox (their own process group with limits), not "
         "in a box of their own.</p>";
  p += body + "</main>";
  // The script comes after the body because it looks up the submit form as soon as it runs; in the
  // head it would find no such element and stop.
  if (!script.empty()) p += "<script>" + script + "</script>";
  return p + "</body></html>\n";
}

// Every two seconds refresh fetches the standings and replaces the table's rows; after a failed
// request the old rows stay until the next round. The form's listener sends the file as the raw
// request body with the token in the Authorization header, expects status 202 with an id, and then
// watch asks for that submission once a second until it is ranked or refused. The function row
// must make the same eight cells as StandingRow, and updates counts the redraws that succeeded.
constexpr char StandingsScript[] = R"JS(
"use strict";
const esc = s => String(s).replace(/[&<>"']/g, c => ({"&":"&amp;","<":"&lt;",">":"&gt;","\"":"&quot;","'":"&#39;"}[c]));
const num = v => v === null ? "\u2013" : v.toFixed(3);
function row(r) {
  const cls = r.state === "playing" ? " class=\"provisional\"" : "";
  const td = (label, html, cls) => "<td" + (cls ? " class=\"" + cls + "\"" : "") +
    (label ? " data-label=\"" + label + "\"" : "") + ">" + html + "</td>";
  return "<tr" + cls + " data-entrant=\"" + esc(r.entrant) + "\">" + td("", esc(r.rank.replace("-", "\u2013"))) +
    td("", "<a href=\"/entrants/" + encodeURIComponent(r.entrant) + "\">" + esc(r.entrant) + "</a>") +
    td("version", r.version, "n") + td("score", num(r.score), "n") +
    td("95% interval", r.score === null ? "\u2013" : num(r.ci_low) + " \u2013 " + num(r.ci_high), "n") +
    td("games", r.games, "n") + td("won", r.won, "n") + td("", r.state === "playing" ? "playing" : "ranked") + "</tr>";
}
let revision = 0;
async function refresh() {
  try {
    const res = await fetch("/api/standings", {cache: "no-store"});
    if (!res.ok) return;
    const rows = await res.json();
    document.getElementById("standings-body").innerHTML = rows.map(row).join("") ||
      "<tr><td colspan=\"8\" class=\"muted\">No version has played a game yet.</td></tr>";
    window.tavrikLeague.updates = ++revision;
  } catch (e) { /* the next round tries again */ }
}
window.tavrikLeague = {updates: 0, refresh};
setInterval(refresh, 2000);
async function watch(id) {
  const out = document.getElementById("submit-state");
  for (;;) {
    const res = await fetch("/api/submissions/" + id, {cache: "no-store"});
    const s = await res.json();
    out.textContent = "Submission " + id + ": " + s.state_text;
    out.dataset.state = s.state;
    if (s.state === "ranked" || s.state === "refused") return;
    await new Promise(r => setTimeout(r, 1000));
  }
}
document.getElementById("submit-form").addEventListener("submit", async e => {
  e.preventDefault();
  const out = document.getElementById("submit-state");
  const file = document.getElementById("submit-file").files[0];
  const token = document.getElementById("submit-token").value.trim();
  if (!file || !token) { out.textContent = "Give your token and a file."; return; }
  out.textContent = "Uploading " + file.name + " ...";
  out.dataset.state = "uploading";
  const res = await fetch("/api/submit?file=" + encodeURIComponent(file.name), {
    method: "POST", headers: {"Authorization": "Bearer " + token, "Content-Type": "application/octet-stream"}, body: file});
  const answer = await res.json().catch(() => ({error: "the server said " + res.status}));
  if (res.status !== 202) { out.textContent = "Refused: " + answer.error; out.dataset.state = "refused"; return; }
  watch(answer.id);
});
)JS";

// The cells follow the order of the head in StandingsPage. A row made here lasts only until the
// script's first refresh, so a change to a cell, a label or the provisional class belongs in the
// script's row function too. A state other than playing is shown as ranked.
std::string StandingRow(const TStanding& r) {
  return std::string("<tr") + (r.state == "playing" ? " class=\"provisional\"" : "") +
         " data-entrant=\"" + Html(r.entrant) + "\">" + Td("", score::RankText(r.rank, "&ndash;")) +
         Td("", EntrantLink(r.entrant)) + Td("version", std::to_string(r.version), "n") +
         Td("score", ScoreCell(r.score), "n") + Td("95% interval", IntervalCell(r.score), "n") +
         Td("games", std::to_string(r.games), "n") + Td("won", std::to_string(r.won), "n") +
         Td("", r.state == "playing" ? "playing" : "ranked") + "</tr>";
}

// Draws one upright line for the interval, one dot for the score and one label for each version
// that has a score, and joins the dots. Versions without a score are left out, and when none has
// one the result is empty and the page simply has no chart. The pointers refer into the caller's
// vector, which outlives them.
std::string VersionsChart(const std::vector<TVersionView>& versions) {
  std::vector<const TVersionView*> shown;
  for (const TVersionView& v : versions)
    if (v.score.score) shown.push_back(&v);
  if (shown.empty()) return "";
  // The limits start beyond what a score can reach, so the first interval replaces both. They span
  // the intervals and not just the scores, which keeps the upright lines inside the chart.
  double lo = 1e300, hi = 0;
  for (const TVersionView* v : shown) {
    lo = std::min(lo, v->score.low);
    hi = std::max(hi, v->score.high);
  }
  // A log axis: ratios are multiplicative, and the worst-case games lie far above the rest.
  const double l0 = std::log(std::max(lo, 1e-9)), l1 = std::log(std::max(hi, lo * 1.01));
  const int W = 640, H = 200, padL = 50, padR = 10, padT = 10, padB = 30;
  // Versions are spaced by their place in the list, not by their number. Three of them stand at
  // 50, 340 and 630; a single one is put in the middle, at 340, since the general formula would
  // divide by 0.
  const auto X = [&](size_t i) {
    return shown.size() == 1 ? (padL + W - padR) / 2.0
                             : padL + double(i) * (W - padL - padR) / double(shown.size() - 1);
  };
  // SVG counts downwards, so the highest value lies at 10 and the lowest at 170, and a better
  // version sits lower. With limits 1 and 4 a score of 2 falls halfway, at 90, because the axis is
  // logarithmic.
  const auto Y = [&](double v) {
    return padT + (l1 - std::log(v)) / (l1 - l0) * (H - padT - padB);
  };
  std::string s = "<svg id=\"versions-chart\" viewBox=\"0 0 " + std::to_string(W) + " " +
                  std::to_string(H) +
                  "\" role=\"img\" aria-label=\"score of each version, lower is better\">";
  // The two figures at the left name the ends of the axis, which are the outermost interval bounds
  // and not the best and worst scores.
  s += "<text x=\"4\" y=\"14\" font-size=\"11\">" + Fixed(hi) + "</text><text x=\"4\" y=\"" +
       std::to_string(H - padB) + "\" font-size=\"11\">" + Fixed(lo) + "</text>";
  std::string line;
  for (size_t i = 0; i < shown.size(); ++i) {
    // The score can be read without a check from here on, because only versions that have one were
    // put into the list.
    const TVersionView& v = *shown[i];
    const std::string x = Fixed(X(i), 1);
    s += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + Fixed(Y(v.score.low), 1) + "\" y2=\"" +
         Fixed(Y(v.score.high), 1) + "\" stroke=\"#8aa\" stroke-width=\"2\"/>";
    s += "<circle cx=\"" + x + "\" cy=\"" + Fixed(Y(*v.score.score), 1) +
         "\" r=\"4\" fill=\"#24323f\"><title>version " + std::to_string(v.sub.version) + ": " +
         Fixed(*v.score.score) + "</title></circle>";
    s += "<text x=\"" + x + "\" y=\"" + std::to_string(H - 10) +
         "\" font-size=\"11\" text-anchor=\"middle\">v" + std::to_string(v.sub.version) + "</text>";
    // Collects the points for the joining line as pairs parted by spaces, such as "50.0,90.0
    // 340.0,70.5"; the first pair gets no space before it.
    line += (i ? " " : "") + x + "," + Fixed(Y(*v.score.score), 1);
  }
  return s + "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"#24323f\"/></svg>";
}

// Gives finished HTML, with a dash for a version that has nothing to be compared with. The median
// can be missing even when there is a comparison, so it is tested by itself. The p value has four
// decimals, so one below 0.00005 reads 0.0000.
std::string ComparisonCell(const TVersionView& v) {
  if (!v.vsPrevious) return "&ndash;";
  const score::TComparison& c = *v.vsPrevious;
  std::string s = "vs v" + std::to_string(v.previousVersion) + ": <span class=\"better\">" +
                  std::to_string(c.better) + " better</span>, <span class=\"worse\">" +
                  std::to_string(c.worse) + " worse</span>, " + std::to_string(c.equal) + " equal";
  if (c.median) s += "; median ratio &times;" + Fixed(*c.median);
  return s + "; sign test p = " + Fixed(c.pValue, 4);
}

// A labyrinth's name (a generator's recipe is long) that may break after each comma, so that a
// table of games fits its page.
std::string LabyrinthCell(const std::string& name) {
  std::string out;
  // The name is escaped first and the break marks are added afterwards; the other way round Html
  // would turn the marks into visible text. Entities contain no comma, so none is torn apart.
  for (const char c : Html(name)) {
    out += c;
    if (c == ',') out += "<wbr>";
  }
  // The result is a whole cell, unlike that of ScoreCell or IntervalCell, and must not be wrapped
  // in Td again.
  return Td("", out, "lab");
}

// Without the version the row has the eight cells that GameHeader names, in its order. With it one
// more cell comes first, and the table's head then needs a column in front of GameHeader.
std::string GameRowHtml(const TGameRow& g, bool withVersion) {
  std::string s = "<tr>";
  if (withVersion) s += Td("version", std::to_string(g.version), "n");
  const std::string id = std::to_string(g.id);
  // These pages are public, so the labyrinth goes through PublicLabyrinthName: the full recipe of
  // a season's labyrinth contains its seed. The link to a comparison appears only for a comparable
  // game and names the version before, so a game of version 3 offers "against v2".
  return s + LabyrinthCell(PublicLabyrinthName(g.labyrinth, g.kind)) +
         Td("start", std::to_string(g.startIndex), "n") + Td("", Html(g.cause)) +
         Td("moves", std::to_string(g.moves), "n") + Td("cost", std::to_string(g.cost), "n") +
         Td("full-knowledge cost", std::to_string(g.fullCost), "n") +
         Td("ratio", Fixed(g.ratio), "n") +
         Td("",
            "<a class=\"replay\" href=\"/games/" + id + "\">replay</a> <a href=\"/games/" + id +
                "/log\">log</a>" +
                (g.comparable ? " <a class=\"compare\" href=\"/games/" + id +
                                    "/compare\">against v" + std::to_string(g.version - 1) + "</a>"
                              : "")) +
         "</tr>";
}

// Shared by the table of worst games and the table of a version's games; its columns must match
// the cells of GameRowHtml.
constexpr char GameHeader[] =
    "<th>labyrinth</th><th class=\"n\">start</th><th>ending</th><th class=\"n\">moves</th>"
    "<th class=\"n\">cost</th><th class=\"n\">full-knowledge cost</th><th class=\"n\">ratio</th><th></th>";

}  // namespace

std::string Html(const std::string& text) { return platform::HtmlText(text); }

// The ids of the table body, the form, its two fields and the state line are the ones
// StandingsScript looks up, so a renamed id has to be changed there as well.
std::string StandingsPage(const TPageFrame& f, const std::vector<TStanding>& rows) {
  std::string b =
      "<h1>Standings</h1><p class=\"muted\">Score: the geometric mean over the season of "
      "each game's cost over the cost of a robot that knows the whole labyrinth "
      "(lower is better; a game not won counts as the worst the move limit allows). "
      "Entrants whose 95&nbsp;% intervals overlap share a rank range. " +
      std::to_string(f.seasonLabyrinths) + " hidden labyrinths, " + std::to_string(f.seasonGames) +
      " games per version. Italic rows are still playing.</p>";
  b += "<div class=\"scroll\"><table id=\"standings\"><thead><tr><th>rank</th><th>entrant</th>"
       "<th class=\"n\">version</th><th class=\"n\">score</th><th class=\"n\">95% interval</th>"
       "<th class=\"n\">games</th><th class=\"n\">won</th><th>state</th></tr></thead>"
       "<tbody id=\"standings-body\">";
  for (const TStanding& r : rows) b += StandingRow(r);
  // The script writes the same row when it receives an empty list, so the text does not change at
  // the first refresh. The span of 8 is the number of columns.
  if (rows.empty())
    b += "<tr><td colspan=\"8\" class=\"muted\">No version has played a game yet.</td></tr>";
  b += "</tbody></table></div>";
  // The fields have ids but no names, because the form is not sent by the browser itself: the
  // script reads them and makes the request, which puts the token into a header and not into the
  // address.
  b +=
      "<h2 id=\"submit\">Submit a robot</h2><form class=\"submit\" id=\"submit-form\">"
      "<input type=\"password\" id=\"submit-token\" placeholder=\"your token\" autocomplete=\"off\">"
      "<input type=\"file\" id=\"submit-file\"><button type=\"submit\">Submit</button></form>"
      "<p id=\"submit-state\" aria-live=\"polite\"></p><p class=\"muted\">A program, a script "
      "that begins with <code>#!</code>, or a <code>.tar.gz</code> with an executable "
      "<code>run</code> at its top. It is started as <code>run HOST PORT</code> and plays over "
      "the game's protocol; it qualifies with one short game on a practice labyrinth, then "
      "plays the whole season. From a script: <code>curl -H 'Authorization: Bearer TOKEN' "
      "--data-binary @robot.tar.gz 'http://HOST/api/submit?file=robot.tar.gz'</code>.</p>";
  return Page(f, "tavrik league: standings", b, StandingsScript);
}

// The chart takes the versions in the order given, from left to right, and the table lists them in
// reverse. The view is therefore expected with the oldest first, which puts the newest at the top
// of the table.
std::string EntrantPage(const TPageFrame& f, const TEntrantView& v) {
  std::string b = "<h1>" + Html(v.entrant.name) + "</h1><p class=\"muted\">Entrant since " +
                  Html(v.entrant.added) + ".</p><h2>Versions</h2>" + VersionsChart(v.versions);
  b +=
      "<div class=\"scroll\"><table id=\"versions\"><thead><tr><th class=\"n\">version</th>"
      "<th>submitted</th><th>file</th><th>state</th><th class=\"n\">games</th><th class=\"n\">won</th>"
      "<th class=\"n\">score</th><th class=\"n\">95% interval</th><th>against the version before</th>"
      "</tr></thead><tbody>";
  for (auto it = v.versions.rbegin(); it != v.versions.rend(); ++it) {
    const TVersionView& x = *it;
    // A submission that has not qualified has version 0 and gets a dash, not a link. The address
    // uses the id of the submission and the visible text the version number: version 2 with id 17
    // links to /versions/17.
    const std::string version = x.sub.version > 0
                                    ? "<a href=\"/versions/" + std::to_string(x.sub.id) + "\">" +
                                          std::to_string(x.sub.version) + "</a>"
                                    : "&ndash;";
    // The state text is escaped because a refusal's reason can quote a file name or words from the
    // robot.
    b += "<tr data-submission=\"" + std::to_string(x.sub.id) + "\">" + Td("version", version, "n") +
         Td("submitted", Html(x.sub.submitted)) + Td("file", Html(x.sub.fileName), "text") +
         Td("", Html(StateText(x.sub, f.seasonGames)), "text") +
         Td("games", std::to_string(x.games), "n") + Td("won", std::to_string(x.won), "n") +
         Td("score", ScoreCell(x.score), "n") + Td("95% interval", IntervalCell(x.score), "n") +
         Td("", ComparisonCell(x), "comparison") + "</tr>";
  }
  b += "</tbody></table></div>";
  // The groups and the worst games are headed with the number of this version, so the caller has
  // to fill them from the same one. When no version is chosen both tables are left out.
  if (v.shown) {
    const std::string which = "version " + std::to_string(v.shown->sub.version);
    b += "<h2>By labyrinth kind and size (" + which +
         ")</h2><div class=\"scroll\"><table id=\"groups\">"
         "<thead><tr><th>kind</th><th>size</th><th class=\"n\">games</th><th class=\"n\">won</th>"
         "<th class=\"n\">score</th><th class=\"n\">95% interval</th></tr></thead><tbody>";
    for (const TGroupScore& g : v.groups)
      b += "<tr>" + Td("", Html(g.kind)) +
           Td("", std::to_string(g.w) + " &times; " + std::to_string(g.h)) +
           Td("games", std::to_string(g.games), "n") + Td("won", std::to_string(g.won), "n") +
           Td("score", ScoreCell(g.score), "n") + Td("95% interval", IntervalCell(g.score), "n") +
           "</tr>";
    b += "</tbody></table></div><h2>Worst games (" + which +
         ")</h2><div class=\"scroll\">"
         "<table id=\"worst\"><thead><tr>" +
         std::string(GameHeader) + "</tr></thead><tbody>";
    // The games are written in the order they come; choosing and sorting the worst is up to the
    // caller.
    for (const TGameRow& g : v.worst) b += GameRowHtml(g, false);
    b += "</tbody></table></div>";
  }
  return Page(f, "tavrik league: " + v.entrant.name, b);
}

// Here first counts from 0 and the text from 1: with first 50, 50 games and a total of 120 the
// page says "Games 51 to 100 of 120", and its links lead to 0 and 100.
std::string VersionPage(const TPageFrame& f, const TVersionView& v,
                        const std::vector<TGameRow>& games, int first, int total, int pageSize) {
  std::string b =
      "<h1>" + EntrantLink(v.sub.entrantName) + ", version " + std::to_string(v.sub.version) +
      "</h1><p>" + Html(StateText(v.sub, f.seasonGames)) + "; score " + ScoreCell(v.score) + " (" +
      IntervalCell(v.score) + "). Games " + std::to_string(first + 1) + " to " +
      std::to_string(first + int(games.size())) + " of " + std::to_string(total) + ".</p>";
  b += "<div class=\"scroll\"><table id=\"games\"><thead><tr>" + std::string(GameHeader) +
       "</tr></thead><tbody>";
  for (const TGameRow& g : games) b += GameRowHtml(g, false);
  b += "</tbody></table></div><p>";
  const std::string base = "/versions/" + std::to_string(v.sub.id) + "?from=";
  // The step back stops at 0, so from 30 with pages of 50 the link goes to 0 and not to -20.
  if (first > 0)
    b += "<a href=\"" + base + std::to_string(std::max(0, first - pageSize)) + "\">earlier</a> ";
  // The test uses the rows actually shown: from 100 with 20 rows of 120 there is nothing left and
  // no link. The step uses pageSize, so a page before the last must be full, or games would be
  // passed over.
  if (first + int(games.size()) < total)
    b += "<a href=\"" + base + std::to_string(first + pageSize) + "\">later</a>";
  return Page(f, "tavrik league: " + v.sub.entrantName + " v" + std::to_string(v.sub.version),
              b + "</p>");
}

// The labyrinths are only borrowed for the call, and the pointers must not be null, as they are
// followed without a test.
std::string PracticePage(const TPageFrame& f, const std::vector<const TSeasonLabyrinth*>& labs) {
  std::string b =
      "<h1>Practice set</h1><p class=\"muted\">Labyrinths made as the season's are, "
      "from other seeds: the season itself stays hidden. Each file is a labyrinth "
      "file with its start marked; the full-knowledge cost is what a robot that "
      "knew the whole labyrinth would pay.</p><div class=\"scroll\"><table id=\"practice\">"
      "<thead><tr><th>labyrinth</th><th>kind</th><th>size</th><th class=\"n\">vis</th>"
      "<th class=\"n\">full-knowledge cost</th><th></th></tr></thead><tbody>";
  // The name is shown whole, without PublicLabyrinthName, since these labyrinths are offered for
  // download anyway. One without a start gets an empty cost cell, where PracticeJson gives 0.
  for (const TSeasonLabyrinth* l : labs)
    b += "<tr>" + LabyrinthCell(l->name) + Td("", Html(l->kind)) +
         Td("", std::to_string(l->w) + " &times; " + std::to_string(l->h)) +
         Td("vis", std::to_string(l->vis), "n") +
         Td("full-knowledge cost", l->starts.empty() ? "" : std::to_string(l->starts[0].fullCost),
            "n") +
         Td("", "<a href=\"/practice/" + std::to_string(l->id) + ".lab\" download>download</a>") +
         "</tr>";
  return Page(f, "tavrik league: practice set", b + "</tbody></table></div>");
}

// The status is only text on the page here; the caller has to set it on the response too. The
// message is plain text and is escaped, so it may quote what was asked for.
std::string ErrorPage(const TPageFrame& f, int status, const std::string& message) {
  return Page(f, "tavrik league: " + std::to_string(status),
              "<h1>" + std::to_string(status) + "</h1><p>" + Html(message) + "</p>");
}

}  // namespace league
