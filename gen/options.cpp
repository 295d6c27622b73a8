/*
 * Turns text into the options of a labyrinth and back, and checks that a set of options can be
 * built. One table, optionRows, drives the parsing: SetOption looks the name up, tests it against
 * the kind and lets the row's function read the value, while messages and FormatOptions consult
 * the same rows. Values are judged in two stages, first each alone as it is read, then all
 * together in CheckOptions and CheckRecipe, because options may come in any order. ParseGenRecipe
 * runs both stages; ReadGenRecipe runs only the first. FormatRecipe writes text that the same
 * reader accepts.
 */
#include "gen/options.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

#include "game/tavrik.h"
#include "platform/text.h"

namespace {

// Indexed by the enum's value, and ParseName casts an index back to the enum, so the order here
// must follow the enum; the same holds for algoNames.
const char* const kindNames[] = {"maze", "braid", "rooms", "field", "caves"};
const char* const algoNames[] = {"dfs", "prim", "wilson"};
// A letter's position is the direction number kept in dirStart: E is 0, N 1, W 2, S 3.
const char* const dirLetters = "ENWS";

std::string Opt(TOptionStyle style, const std::string& name) {
  return style == TOptionStyle::CommandLine ? "--" + name : name;
}

// A value of the command line or a recipe, as a message quotes it: whole, as long as a recipe
// may reasonably be.
std::string Quoted(const std::string& text) { return platform::QuoteLine(text, 400); }

// Digits only, no sign, within 64 bits: the project's one integer reader.
bool ParseUnsigned(const std::string& text, uint64_t& value) {
  return platform::ParseUnsigned(text, value);
}

// Digits only, from lo to hi.
bool ParseIntIn(const std::string& text, int lo, int hi, int& value) {
  // The reader delivers 64 bits; the narrowing below loses nothing, since v lies between two ints.
  // On failure value keeps what it had.
  int64_t v = 0;
  if (!platform::ParseIntIn(text, platform::TIntSyntax::digits, lo, hi, v)) return false;
  value = int(v);
  return true;
}

// "WxH", or "N" for a square.
bool ParseSize(const std::string& text, int& w, int& h) {
  // Splits at the first "x", so "20x10x5" leaves "10x5" for the height, which the digits-only
  // reader refuses. A lone N serves both sides and must therefore fit the smaller maximum.
  const size_t x = text.find('x');
  int ww = 0, hh = 0;
  if (x == std::string::npos) {
    if (!ParseIntIn(text, MinGenSide, std::min(MaxW, MaxH), ww)) return false;
    hh = ww;
  } else if (!ParseIntIn(text.substr(0, x), MinGenSide, MaxW, ww) ||
             !ParseIntIn(text.substr(x + 1), MinGenSide, MaxH, hh)) {
    return false;
  }
  w = ww;
  h = hh;
  return true;
}

// "X,Y,DIR" with DIR one of E, N, W, S in either case.
bool ParseGivenStart(const std::string& text, int& x, int& y, int& dir) {
  // The first and last comma must differ, with exactly one character after the last. In "3,4,N"
  // they are at 1 and 3, and 3 + 2 is the length 5. Further commas end up in the Y part and fail
  // there as non-digits.
  const size_t c1 = text.find(','), c2 = text.rfind(',');
  if (c1 == std::string::npos || c1 == c2 || c2 + 2 != text.size()) return false;
  const char d = char(std::toupper((unsigned char)text[c2 + 1]));
  const char* const at = std::strchr(dirLetters, d);
  // strchr also finds the terminating zero, so a zero character would pass as direction 4 without
  // the test of d.
  if (d == 0 || at == nullptr) return false;
  // Only the largest board bounds X and Y here, because the size may be read after the start;
  // CheckStart compares them with the actual size.
  if (!ParseIntIn(text.substr(0, c1), 0, MaxW - 1, x)) return false;
  if (!ParseIntIn(text.substr(c1 + 1, c2 - c1 - 1), 0, MaxH - 1, y)) return false;
  dir = int(at - dirLetters);
  return true;
}

// Reads a given start into locals first, so a bad value leaves the options as they were. The words
// "random" and "none" reset the coordinates to -1, so that none linger from an earlier given
// start.
bool ParseStart(const std::string& text, TGenOptions& o) {
  if (text == "random" || text == "none") {
    o.start = text == "random" ? startRandom : startNone;
    o.xStart = o.yStart = o.dirStart = -1;
    return true;
  }
  int x = 0, y = 0, dir = 0;
  if (!ParseGivenStart(text, x, y, dir)) return false;
  o.start = startGiven;
  o.xStart = x;
  o.yStart = y;
  o.dirStart = dir;
  return true;
}

// N comes from the array itself, so a longer name list needs no change here. The match is exact,
// case included, and value is written only on success.
template <typename TEnum, size_t N>
bool ParseName(const std::string& text, const char* const (&names)[N], TEnum& value) {
  for (size_t i = 0; i < N; ++i)
    if (text == names[i]) {
      value = TEnum(i);
      return true;
    }
  return false;
}

bool SetPockets(TGenOptions& o, const std::string& v) {
  if (v != "join" && v != "fill") return false;
  o.pockets = v == "join" ? pocketsJoin : pocketsFill;
  return true;
}

// The value can go unread: SetOption refuses a non-empty one for a flag before it gets here.
bool SetSealed(TGenOptions& o, const std::string& /*v*/) {
  o.sealed = true;
  return true;
}

// A set of kinds, one bit each.
constexpr unsigned KindBit(TGenKind_ k) { return 1u << int(k); }
constexpr unsigned AllKinds = KindBit(kindMaze) | KindBit(kindBraid) | KindBit(kindRooms) |
                              KindBit(kindField) | KindBit(kindCaves);

constexpr char FractionNeeds[] = "a number from 0 to 1 with at most 6 decimals";

// One option of a labyrinth: its name, the kinds that have it, what its value needs (null for a
// flag, which takes none), and how its value is read into the options (false for a bad value).
struct TOptionRow {
  // Written without dashes, as in a recipe; Opt adds them for command line messages.
  const char* name;
  unsigned kinds;
  // Null is also what IsFlagOption goes by, and through it how SplitItems cuts a recipe.
  const char* needs;
  bool (*set)(TGenOptions& o, const std::string& value);
};

// Every option of a labyrinth; the batch options "count" and "seeds" are the recipe's.
const TOptionRow optionRows[] = {
    {"size", AllKinds, "WxH (or N for N x N) with W and H from 3 to 100",
     [](TGenOptions& o, const std::string& v) { return ParseSize(v, o.w, o.h); }},
    {"vis", AllKinds, "a whole number from 1 to 100",
     [](TGenOptions& o, const std::string& v) { return ParseIntIn(v, 1, MaxVis, o.vis); }},
    {"seed", AllKinds, "a whole number from 0 to 18446744073709551615",
     [](TGenOptions& o, const std::string& v) { return ParseUnsigned(v, o.seed); }},
    {"exits", AllKinds, "a whole number of at least 1",
     [](TGenOptions& o, const std::string& v) {
       // No real upper limit yet: how many exits fit depends on the size, the sealing and the
       // start, which CheckExits weighs once all are known.
       return ParseIntIn(v, 1, std::numeric_limits<int>::max(), o.exits);
     }},
    {"blocks", AllKinds, FractionNeeds,
     [](TGenOptions& o, const std::string& v) { return ParseFraction(v, o.blocks); }},
    {"hidden-walls", AllKinds, FractionNeeds,
     [](TGenOptions& o, const std::string& v) { return ParseFraction(v, o.hiddenWalls); }},
    {"start", AllKinds, "random, none or X,Y,DIR with DIR one of E, N, W, S",
     [](TGenOptions& o, const std::string& v) { return ParseStart(v, o); }},
    {"algo", KindBit(kindMaze) | KindBit(kindBraid), "dfs, prim or wilson",
     [](TGenOptions& o, const std::string& v) { return ParseName(v, algoNames, o.algo); }},
    {"loops", KindBit(kindBraid), FractionNeeds,
     [](TGenOptions& o, const std::string& v) { return ParseFraction(v, o.loops); }},
    {"walls", KindBit(kindField) | KindBit(kindCaves), FractionNeeds,
     [](TGenOptions& o, const std::string& v) { return ParseFraction(v, o.walls); }},
    {"pockets", KindBit(kindField) | KindBit(kindCaves), "join or fill", SetPockets},
    {"sealed", AllKinds, nullptr, SetSealed},
};

const TOptionRow* FindOption(const std::string& name) {
  for (const TOptionRow& r : optionRows)
    if (name == r.name) return &r;
  return nullptr;
}

// The option "name" of the table.  REQUIRES: it is one.
const TOptionRow& OptionRow(const std::string& name) {
  const TOptionRow* r = FindOption(name);
  // Callers pass names spelt out in the code, so a miss means that a name and the table have come
  // apart, not that the user typed something wrong.
  REQUIRE(r != nullptr);
  return *r;
}

// Lets FormatOptions leave out options that SetOption would refuse for the kind when the text is
// read back.
bool KindHas(TGenKind_ kind, const std::string& name) {
  return (OptionRow(name).kinds & KindBit(kind)) != 0;
}

// The kinds of "row" for a message: "braid", "maze and braid".
std::string KindsText(const TOptionRow& row) {
  std::vector<std::string> names;
  // Walks the enum by number, so the kinds must stay consecutive, with kindMaze first and
  // kindCaves last.
  for (int k = kindMaze; k <= kindCaves; ++k)
    if (row.kinds & KindBit(TGenKind_(k))) names.push_back(KindName(TGenKind_(k)));
  std::string s;
  // The separator goes before each name: nothing before the first, " and " before the last, a
  // comma between. Three names would read "maze, braid and rooms".
  for (size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return s;
}

// What the value of option "name" needs.
const char* Needs(const std::string& name) { return OptionRow(name).needs; }

// Border tiles away from the corners: where exits may go.
int BorderPlaces(int w, int h) { return 2 * (w - 2) + 2 * (h - 2); }

// Border tiles away from the corners whose inward neighbour is (x, y).
int BorderPlacesNextTo(const TGenOptions& o, int x, int y) {
  // An inner tile in a corner counts twice, once for each side. On a 3x3 board the single inner
  // tile (1, 1) meets all four conditions and gives 4.
  return int(x == 1) + int(x == o.w - 2) + int(y == 1) + int(y == o.h - 2);
}

std::string CheckStart(const TGenOptions& o, TOptionStyle style) {
  if (o.start != startGiven) return "";
  // Border tiles are excluded: on a side of 10 the coordinates 1 to 8 pass, 0 and 9 do not.
  if (1 <= o.xStart && o.xStart <= o.w - 2 && 1 <= o.yStart && o.yStart <= o.h - 2) return "";
  return Opt(style, "start") + " " + FormatStart(o) + " lies outside the inner tiles of " +
         std::to_string(o.w) + "x" + std::to_string(o.h) + " (X from 1 to " +
         std::to_string(o.w - 2) + ", Y from 1 to " + std::to_string(o.h - 2) + ")";
}

// Returns "" when the exits fit, otherwise the message. PlaceExits requires enough places to be
// left, so the limits here must match the places it discards.
std::string CheckExits(const TGenOptions& o, TOptionStyle style) {
  const std::string exits = Opt(style, "exits") + " " + std::to_string(o.exits);
  const int places = BorderPlaces(o.w, o.h);
  if (o.exits > places)
    return exits + " is more than the " + std::to_string(places) +
           " border tiles away from the corners of " + std::to_string(o.w) + "x" +
           std::to_string(o.h);
  if (!o.sealed) return "";
  // Sealing walls the inner tile in front of every exit, and the start needs a clear tile.
  const int inner = (o.w - 2) * (o.h - 2);
  // An exit walls at most one inner tile, so fewer exits than inner tiles leave at least one to
  // start on. A 5x4 board has 6 inner tiles and takes up to 5 sealed exits.
  if (o.exits >= inner)
    return exits + " with " + Opt(style, "sealed") + " needs more inner tiles than exits, and " +
           std::to_string(o.w) + "x" + std::to_string(o.h) + " has " + std::to_string(inner);
  // A given start must not be walled in by sealing, so the border places in front of it are lost.
  // On 6x6, 15 exits pass the test above, but a start at (1, 1) takes 2 of the 16 places, and 15
  // is more than 14.
  if (o.start == startGiven) {
    const int room = places - BorderPlacesNextTo(o, o.xStart, o.yStart);
    if (o.exits > room)
      return exits + " with " + Opt(style, "sealed") + " and " + Opt(style, "start") + " " +
             FormatStart(o) + " leaves room for only " + std::to_string(room) +
             " exits not in front of the start";
  }
  return "";
}

// Splits "name=value,..." into pieces: a piece without "=" is a flag or continues the value
// before it.  False for an empty piece or one that continues nothing.
bool SplitItems(const std::string& text, std::vector<std::pair<std::string, std::string>>& items,
                std::string& err) {
  size_t b = 0;
  // The "<=" gives a trailing comma one more round, in which the empty piece is found and refused.
  // After the last piece b is one past the length and the loop ends.
  while (b <= text.size()) {
    size_t e = text.find(',', b);
    if (e == std::string::npos) e = text.size();
    const std::string piece = text.substr(b, e - b);
    const size_t eq = piece.find('=');
    if (piece.empty()) {
      err = "empty option in " + Quoted(text);
      return false;
    }
    if (eq != std::string::npos) {
      // Only the first "=" divides; later ones stay in the value. Names are not checked here,
      // since SetOption reports unknown ones.
      items.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    } else if (IsFlagOption(piece)) {
      items.emplace_back(piece, "");
    } else if (!items.empty() && !IsFlagOption(items.back().first)) {
      // Puts back the commas that belong to a value: "start=3,4,N,sealed" arrives as four pieces,
      // "4" and "N" rejoin "3", and "sealed" becomes an item of its own. Nothing can continue a
      // flag.
      items.back().second += "," + piece;
    } else {
      err = "expected name=value, not " + Quoted(piece);
      return false;
    }
    b = e + 1;
  }
  return true;
}

// "A-B", or "A" alone.
bool ParseSeedRange(const std::string& text, uint64_t& first, uint64_t& count) {
  const size_t dash = text.find('-');
  uint64_t a = 0, b = 0;
  if (dash == std::string::npos) {
    if (!ParseUnsigned(text, a)) return false;
    b = a;
  } else if (!ParseUnsigned(text.substr(0, dash), a) || !ParseUnsigned(text.substr(dash + 1), b) ||
             b < a) {
    return false;
  }
  // Compares the difference before adding 1: for the full range of seeds, b - a + 1 would wrap to
  // 0. The test b < a above keeps the subtraction from wrapping.
  if (b - a >= MaxGenCount) return false;
  first = a;
  count = b - a + 1;
  return true;
}

}  // namespace

const char* KindName(TGenKind_ kind) { return kindNames[int(kind)]; }

bool ParseKind(const std::string& name, TGenKind_& kind) {
  return ParseName(name, kindNames, kind);
}

const char* AlgoName(TMazeAlgo_ algo) { return algoNames[int(algo)]; }

// The kind decides the defaults, so this must come before options are read, or it would undo them.
// Caves begin with a wall share of 0.45.
TGenOptions DefaultOptions(TGenKind_ kind) {
  TGenOptions o;
  o.kind = kind;
  if (kind == kindCaves) o.walls.millionths = 450000;
  return o;
}

// Works in whole millionths, without floating point: "0.25" gives 2 * 100000 + 5 * 10000 = 250000.
// Either side of the dot may be empty, but not both, so ".5" and "1." pass and "." fails.
bool ParseFraction(const std::string& text, TFraction& f) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && decimals.empty()) return false;
  int64_t v = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Stopping as soon as the whole part exceeds 1 also keeps a long row of digits from
    // overflowing v.
    if (v > 1) return false;
  }
  v *= TFraction::One;
  int64_t scale = TFraction::One / 10;
  for (const char c : decimals) {
    if (c < '0' || c > '9') return false;
    // After six decimals scale has reached 0, so "0.1234560" is accepted and "0.1234561" is
    // refused rather than rounded.
    if (scale == 0 && c != '0') return false;  // a seventh decimal that matters
    v += (c - '0') * scale;
    scale /= 10;
  }
  // Catches a whole part of 1 with decimals behind it, such as "1.5".
  if (v > TFraction::One) return false;
  f.millionths = int32_t(v);
  return true;
}

std::string FormatFraction(TFraction f) {
  const int32_t m = f.millionths;
  std::string s = std::to_string(m / TFraction::One);
  int32_t rest = m % TFraction::One;
  if (rest == 0) return s;
  std::string digits = std::to_string(rest);
  // Restores the leading zeros that to_string drops: 50000 millionths become "050000", trimmed to
  // "05", hence "0.05". The trimming stops in time because rest is not 0.
  digits.insert(0, 6 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return s + "." + digits;
}

bool IsFlagOption(const std::string& name) {
  const TOptionRow* r = FindOption(name);
  return r && !r->needs;
}

// Wider than the table: "count" and "seeds" are understood by SetRecipeOption but not by
// SetOption.
bool IsGenOption(const std::string& name) {
  return FindOption(name) || name == "count" || name == "seeds";
}

// Sets one option after checking its name, kind and value, in that order; o.kind must already be
// final. How options fit together is left to CheckOptions.
bool SetOption(TGenOptions& o, const std::string& name, const std::string& value,
               TOptionStyle style, std::string& err) {
  const std::string opt = Opt(style, name);
  const TOptionRow* row = FindOption(name);
  if (!row) {
    err = "unknown option " + opt;
    return false;
  }
  if (!(row->kinds & KindBit(o.kind))) {
    err = opt + " applies only to " + KindsText(*row) + ", not to " + KindName(o.kind);
    return false;
  }
  if (!row->needs && !value.empty()) {
    err = opt + " takes no value";
    return false;
  }
  if (!row->set(o, value)) {
    // Null needs must not reach this message. The one flag's setter returns true, so it does not;
    // a flag whose setter can fail would need a message of its own.
    err = opt + " needs " + row->needs + ", not " + Quoted(value);
    return false;
  }
  return true;
}

bool SetRecipeOption(TGenRecipe& recipe, const std::string& name, const std::string& value,
                     TOptionStyle style, std::string& err) {
  if (name == "count") {
    uint64_t n = 0;
    if (!ParseUnsigned(value, n) || n < 1 || n > MaxGenCount) {
      err = Opt(style, name) + " needs a whole number from 1 to " + std::to_string(MaxGenCount) +
            ", not " + Quoted(value);
      return false;
    }
    recipe.count = n;
    return true;
  }
  if (name == "seeds") {
    // Writes both the first seed and the count, so the order of items matters: "seeds=5-9,count=2"
    // ends as two labyrinths from seed 5.
    if (!ParseSeedRange(value, recipe.options.seed, recipe.count)) {
      err = Opt(style, name) + " needs A-B, seeds A to B with A <= B, at most " +
            std::to_string(MaxGenCount) + " of them, not " + Quoted(value);
      return false;
    }
    return true;
  }
  return SetOption(recipe.options, name, value, style, err);
}

// Returns the first problem as a message, or "" when there is none, which Generate requires.
// Ranges are tested again here because the fields can be set without the parsers. The size comes
// first, since the later checks calculate with it.
std::string CheckOptions(const TGenOptions& o, TOptionStyle style) {
  if (!(MinGenSide <= o.w && o.w <= MaxW && MinGenSide <= o.h && o.h <= MaxH))
    return Opt(style, "size") + " needs " + Needs("size");
  if (!(1 <= o.vis && o.vis <= MaxVis)) return Opt(style, "vis") + " needs " + Needs("vis");
  if (o.exits < 1) return Opt(style, "exits") + " needs " + Needs("exits");
  const std::pair<const char*, TFraction> fractions[] = {{"blocks", o.blocks},
                                                         {"hidden-walls", o.hiddenWalls},
                                                         {"loops", o.loops},
                                                         {"walls", o.walls}};
  for (const auto& [name, f] : fractions)
    if (!(0 <= f.millionths && f.millionths <= TFraction::One))
      return Opt(style, name) + " needs " + Needs(name);
  // Must precede the two checks below, whose messages print the start and look up the letter of
  // its direction.
  if (o.start == startGiven && !(0 <= o.dirStart && o.dirStart < 4))
    return Opt(style, "start") + " needs " + Needs("start");
  std::string err = CheckStart(o, style);
  if (err.empty()) err = CheckExits(o, style);
  // Hidden walls are a share of the number of blocks and stand next to them, so without blocks
  // there would be none to place.
  if (err.empty() && o.hiddenWalls.millionths > 0 && o.blocks.millionths == 0)
    err = Opt(style, "hidden-walls") + " needs " + Opt(style, "blocks") + " above 0";
  return err;
}

std::string CheckRecipe(const TGenRecipe& recipe, TOptionStyle style) {
  if (recipe.count < 1 || recipe.count > MaxGenCount)
    return Opt(style, "count") + " needs a whole number from 1 to " + std::to_string(MaxGenCount);
  // The last seed is seed + count - 1; moving count to the other side avoids the overflow being
  // tested for. The largest seed passes with a count of 1 and fails with 2. The check above
  // ensures that count - 1 does not wrap.
  if (recipe.options.seed > std::numeric_limits<uint64_t>::max() - (recipe.count - 1))
    return Opt(style, "count") + " " + std::to_string(recipe.count) + " from " +
           Opt(style, "seed") + " " + std::to_string(recipe.options.seed) +
           " runs past the largest seed";
  return CheckOptions(recipe.options, style);
}

bool ReadGenRecipe(const std::string& text, TGenRecipe& recipe, std::string& err) {
  const size_t colon = text.find(':');
  // Without a colon this takes the whole text, so "maze" and "maze:" both mean a maze with its
  // defaults.
  const std::string kindText = text.substr(0, colon);
  TGenKind_ kind = kindMaze;
  if (!ParseKind(kindText, kind)) {
    err = "unknown kind " + Quoted(kindText) + " (maze, braid, rooms, field or caves)";
    return false;
  }
  // Filled in apart from the caller's recipe, which therefore stays untouched when any item fails.
  TGenRecipe s;
  s.options = DefaultOptions(kind);
  std::vector<std::pair<std::string, std::string>> items;
  const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (!rest.empty() && !SplitItems(rest, items, err)) return false;
  // Applied from left to right, so a repeated option keeps its last value.
  for (const auto& [name, value] : items)
    if (!SetRecipeOption(s, name, value, TOptionStyle::Recipe, err)) return false;
  recipe = s;
  return true;
}

bool ParseGenRecipe(const std::string& text, TGenRecipe& recipe, std::string& err) {
  TGenRecipe s;
  if (!ReadGenRecipe(text, s, err)) return false;
  // Checked only after the last item, so a start may be written before the size it has to fit.
  // Success leaves err empty.
  err = CheckRecipe(s, TOptionStyle::Recipe);
  if (!err.empty()) return false;
  recipe = s;
  return true;
}

// Leaves out size, vis, seed and start, which FormatRecipe adds around it. "sealed" appears only
// when set, because a flag has no written form for off.
std::string FormatOptions(const TGenOptions& o) {
  std::string s;
  auto add = [&s](const std::string& piece) { s += (s.empty() ? "" : ",") + piece; };
  if (KindHas(o.kind, "algo")) add(std::string("algo=") + AlgoName(o.algo));
  if (KindHas(o.kind, "loops")) add("loops=" + FormatFraction(o.loops));
  if (KindHas(o.kind, "walls")) add("walls=" + FormatFraction(o.walls));
  if (KindHas(o.kind, "pockets")) add(o.pockets == pocketsJoin ? "pockets=join" : "pockets=fill");
  add("exits=" + std::to_string(o.exits));
  add("blocks=" + FormatFraction(o.blocks));
  add("hidden-walls=" + FormatFraction(o.hiddenWalls));
  if (o.sealed) add("sealed");
  return s;
}

std::string FormatStart(const TGenOptions& o) {
  if (o.start == startRandom) return "random";
  if (o.start == startNone) return "none";
  return std::to_string(o.xStart) + "," + std::to_string(o.yStart) + "," + DirLetter(o.dirStart);
}

// Gives one labyrinth, so no count is written, for example
// "maze:size=20x10,vis=5,seed=7,algo=dfs,exits=1,blocks=0,hidden-walls=0,start=random". The commas
// of a given start are rejoined by SplitItems on reading.
std::string FormatRecipe(const TGenOptions& o) {
  return std::string(KindName(o.kind)) + ":size=" + std::to_string(o.w) + "x" +
         std::to_string(o.h) + ",vis=" + std::to_string(o.vis) + ",seed=" + std::to_string(o.seed) +
         "," + FormatOptions(o) + ",start=" + FormatStart(o);
}
