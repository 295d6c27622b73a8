#include "replay/compare.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "replay/json.h"
#include "replay/page.h"
#include "replay/page_template.h"
#include "replay/text.h"

namespace replay {

bool SameLabyrinth(const TBoard& a, const TBoard& b) {
  if (a.W() != b.W() || a.H() != b.H() || a.Vis() != b.Vis()) return false;
  for (int y = 0; y < a.H(); ++y)
    for (int x = 0; x < a.W(); ++x)
      if (a.Get(x, y) != b.Get(x, y)) return false;
  return true;
}

std::string UrlPath(const std::string& path) {
  std::string out;
  for (const char ch : path) {
    const unsigned char c = ch;
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      out += ch;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

namespace {

// A page's bytes as an attribute's value: only what would end or begin markup is replaced, so
// that the frame gets the page exactly.
std::string AttributeText(const std::string& html) {
  std::string out;
  out.reserve(html.size() + html.size() / 8);
  for (const char c : html) switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  return out;
}

std::string Frame(const TComparedGame& g, const char* side) {
  const std::string name = platform::HtmlText(g.player.empty() ? "(no name)" : g.player);
  std::string file = g.log;
  if (const size_t slash = file.rfind('/'); slash != std::string::npos) file.erase(0, slash + 1);
  std::string frame = std::string("<div class=\"game ") + side +
                      "\"><div class=\"caption\" title=\"" + platform::HtmlText(g.log) + "\"><b>" +
                      name + "</b> &#8212; " + platform::HtmlText(file) +
                      "<div class=\"now\"></div></div><iframe title=\"" + name + "\" ";
  if (g.link.empty()) {
    TPageExtras extras;
    extras.embedded = true;
    frame += "srcdoc=\"" + AttributeText(ReplayPage(*g.record, extras)) + "\"";
  } else {
    frame += "src=\"" + platform::HtmlText(UrlPath(g.link)) + "#embed\"";
  }
  return frame + "></iframe></div>";
}

std::string GameJson(const TComparedGame& g) {
  return "{\"log\":" + JsonString(g.log) + ",\"player\":" + JsonString(g.player) + "}";
}

void ReplaceOnce(std::string& s, const char* marker, const std::string& by) {
  const size_t at = s.find(marker);
  REQUIRE(at != std::string::npos);
  s.replace(at, std::strlen(marker), by);
}

}  // namespace

TComparedGame Compared(const TGameRecord& record) {
  TComparedGame g;
  g.player = record.playerName;
  g.log = record.fileName;
  g.record = &record;
  return g;
}

std::string ComparePage(const TComparedGame& a, const TComparedGame& b) {
  REQUIRE((a.record || !a.link.empty()) && (b.record || !b.link.empty()));
  REQUIRE(!a.record || !b.record || SameLabyrinth(a.record->board, b.record->board));
  std::string page = CompareTemplate;
  // The data and the frames first: the title may not hold their markers, nor the frames the
  // data's.
  ReplaceOnce(page, "%%TAVRIK_DATA%%", "{\"games\":[" + GameJson(a) + "," + GameJson(b) + "]}");
  ReplaceOnce(page, "%%TAVRIK_FRAMES%%", Frame(a, "a") + Frame(b, "b"));
  ReplaceOnce(page, "%%TAVRIK_TITLE%%",
              "Compare: " + platform::HtmlText(a.player) + " &#8212; " + platform::HtmlText(a.log) +
                  " vs " + platform::HtmlText(b.player) + " &#8212; " + platform::HtmlText(b.log));
  return page;
}

}  // namespace replay
