/*
 * Builds the labyrinths of a season and its practice set, stores them with the limits of play, and
 * loads them again. MakeSeason fills one list, season first and practice after it, from recipes or
 * folders; both ways end in TakeLabyrinths, which computes the cost of each start and refuses one
 * without an exit. StoreSeason then writes the list and the settings in one transaction and puts
 * the new row ids into the list. LoadSeason reads the same rows back and throws on a damaged
 * number, so the names, ranges and formats of the settings must agree on both sides.
 */
#include "league/season.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "arena/labyrinths.h"
#include "gen/options.h"
#include "league/token.h"
#include "platform/text.h"

namespace league {

namespace {

// A board as its labyrinth file.
std::string BoardText(const TBoard& b) {
  char* buf = nullptr;
  size_t size = 0;
  // The stream allocates the buffer itself; buf and size are sure to be current only after a flush
  // or close, so the text is copied after fclose and the buffer is freed here.
  FILE* f = open_memstream(&buf, &size);
  REQUIRE(f != nullptr);
  b.Save(f);
  std::fclose(f);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

// Folds eight random bytes into one number, the first byte highest; the shift leaves 62 bits.
uint64_t RandomSeed() {
  uint64_t v = 0;
  for (const unsigned char c : RandomBytes(8)) v = (v << 8) | c;
  return v >> 2;  // within the range that a command line's --seed takes
}

// Whether the recipe names its own seeds or count, which the season gives instead.
bool NamesSeeds(const std::string& recipe) {
  const size_t colon = recipe.find(':');
  if (colon == std::string::npos) return false;
  // The comma put in front lets one search find a key in first place too: "maze:seed=7" becomes
  // ",seed=7", which holds ",seed=". A key that merely ends in "seed" does not match.
  const std::string opts = "," + recipe.substr(colon + 1);
  for (const char* key : {",seed=", ",seeds=", ",count="})
    if (opts.find(key) != std::string::npos) return true;
  return false;
}

// The recipe of "count" labyrinths of "recipe" from seed "seed".
bool BatchRecipe(const std::string& recipe, uint64_t seed, int count, std::string& text,
                 std::string& err) {
  if (NamesSeeds(recipe)) {
    err = "--gen " + recipe + ": give the seeds with --seed and --count, not in the recipe";
    return false;
  }
  TGenRecipe r;
  if (!ParseGenRecipe(recipe, r, err)) {
    err = "--gen " + recipe + ": " + err;
    return false;
  }
  // The seed goes in through the parsed options and the count is appended as text, so the recipe
  // is written out afresh rather than pasted together from the input.
  r.options.seed = seed;
  text = FormatRecipe(r.options) + ",count=" + std::to_string(count);
  return true;
}

// The labyrinths of "source" as the league keeps them; false when a start reaches no exit.
bool TakeLabyrinths(const std::vector<arena::TLabyrinth>& source, bool practice,
                    const std::string& folder, std::vector<TSeasonLabyrinth>& labs,
                    std::string& err) {
  for (const arena::TLabyrinth& a : source) {
    TSeasonLabyrinth l;
    l.practice = practice;
    l.name = a.name;
    // Compares with the folder and its slash, so that "labs/a.txt" from folder "labs" becomes
    // "a.txt", while a name that only begins with the same letters stays whole.
    if (!folder.empty() && l.name.compare(0, folder.size() + 1, folder + "/") == 0)
      l.name = l.name.substr(folder.size() + 1);
    l.kind = a.kind;
    l.w = a.w;
    l.h = a.h;
    l.vis = a.vis;
    l.digest = a.digest;
    const TBoard board = a.Board();
    l.board = BoardText(board);
    for (const arena::TStart& s : a.starts) {
      // A cost of 0 or less counts as no way out; the starts table also demands a full_cost above
      // 0.
      const int cost = arena::FullKnowledgeCost(board, s);
      if (cost <= 0) {
        err = a.name + ": start " + std::to_string(s.index) + " at (" + std::to_string(s.x) + ", " +
              std::to_string(s.y) + ") reaches no exit; every labyrinth of a league needs one " +
              "that every start can reach";
        return false;
      }
      // The id stays 0 until StoreSeason has inserted the row.
      l.starts.push_back({0, s, cost});
    }
    labs.push_back(std::move(l));
  }
  return true;
}

// Collects the labyrinths of all recipes first and makes them together, so the threads are shared
// across recipes. Each recipe begins at the same seed, which also goes along for the drawn starts.
bool Generated(const std::vector<std::string>& recipes, uint64_t seed, int count, int extra,
               int jobs, bool practice, std::vector<TSeasonLabyrinth>& labs, std::string& err) {
  std::vector<arena::TLabyrinth> made;
  for (const std::string& recipe : recipes) {
    std::string text;
    if (!BatchRecipe(recipe, seed, count, text, err)) return false;
    if (!arena::AddGenerated(text, {extra, seed}, made, err)) {
      err = "--gen " + recipe + ": " + err;
      return false;
    }
  }
  if (!arena::MakeLabyrinths(made, jobs, err)) return false;
  return TakeLabyrinths(made, practice, "", labs, err);
}

// The files supply the labyrinths, so the seed serves only for the extra starts; the folder is
// passed on to shorten the names.
bool FromFolder(const std::string& folder, int extra, uint64_t seed, bool practice,
                std::vector<TSeasonLabyrinth>& labs, std::string& err) {
  std::vector<arena::TLabyrinth> loaded;
  if (!arena::AddLabyrinthPath(folder, {extra, seed}, loaded, err) ||
      !arena::MakeLabyrinths(loaded, 1, err))
    return false;
  return TakeLabyrinths(loaded, practice, folder, labs, err);
}

// Practice labyrinths that are also in the season would show the season: they are left out.
void DropSeasonRepeats(std::vector<TSeasonLabyrinth>& labs) {
  // The digests are copied out before any labyrinth is moved. Only a practice labyrinth can be
  // dropped: the order of the rest and repeats within the season are kept.
  std::vector<std::string> season;
  for (const TSeasonLabyrinth& l : labs)
    if (!l.practice) season.push_back(l.digest);
  std::vector<TSeasonLabyrinth> kept;
  for (TSeasonLabyrinth& l : labs)
    if (!l.practice || std::find(season.begin(), season.end(), l.digest) == season.end())
      kept.push_back(std::move(l));
  labs = std::move(kept);
}

// The name is the table's primary key, so storing a setting again replaces its value.
void PutSetting(TDb& db, const std::string& name, const std::string& value) {
  TStatement(db, "INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)")
      .Bind(1, name)
      .Bind(2, value)
      .Run();
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "\n") + s;
  return out;
}

// Undoes Join: "a\nb" gives "a" and "b". An empty string gives an empty list, which is how a
// season from a folder loads without recipes.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < s.size()) {
    // Without a further newline, find gives npos, and the minimum turns that into the end of the
    // text.
    const size_t nl = std::min(s.find('\n', at), s.size());
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

}  // namespace

// Rebuilds the option list without its seeds: "maze:size=15x15,seed=7,vis=5" becomes
// "maze:size=15x15,vis=5". When the seed was the only option, "maze:" is left.
std::string PublicLabyrinthName(const std::string& name, const std::string& kind) {
  const size_t colon = name.find(':');
  if (kind == "file" || colon == std::string::npos) return name;
  std::string kept;
  for (size_t at = colon + 1; at <= name.size();) {
    const size_t comma = std::min(name.find(',', at), name.size());
    const std::string opt = name.substr(at, comma - at);
    if (opt.compare(0, 5, "seed=") != 0 && opt.compare(0, 6, "seeds=") != 0)
      kept += (kept.empty() ? "" : ",") + opt;
    at = comma + 1;
  }
  return name.substr(0, colon + 1) + kept;
}

// qualifyMoves is not carried over; Qualify lowers maxMoves to it for its own game.
arena::TRunSettings TLimits::RunSettings() const {
  arena::TRunSettings s;
  s.maxMoves = maxMoves;
  s.moveMs = moveMs;
  s.firstMoveMs = firstMoveMs;
  s.maxCpu = maxCpu;
  return s;
}

bool MakeSeason(const TSeasonPlan& plan, std::vector<TSeasonLabyrinth>& labs, uint64_t& seed,
                uint64_t& practiceSeed, std::string& err) {
  // Both seeds are handed back because StoreSeason records them, drawn or given.
  seed = plan.seed ? *plan.seed : RandomSeed();
  practiceSeed = plan.practiceSeed ? *plan.practiceSeed : RandomSeed();
  labs.clear();
  if (!plan.folder.empty()) {
    if (!FromFolder(plan.folder, plan.starts, seed, false, labs, err)) return false;
    if (!plan.practiceFolder.empty()) {
      // Practice labyrinths get no drawn starts, and where they are generated there is at least
      // one per recipe, even for a count of 0.
      if (!FromFolder(plan.practiceFolder, 0, practiceSeed, true, labs, err)) return false;
    } else if (!Generated({"maze:size=15x15,vis=5"}, practiceSeed, std::max(1, plan.practiceCount),
                          0, plan.jobs, true, labs, err)) {
      return false;
    }
  } else {
    if (!Generated(plan.recipes, seed, plan.count, plan.starts, plan.jobs, false, labs, err) ||
        !Generated(plan.recipes, practiceSeed, std::max(1, plan.practiceCount), 0, plan.jobs, true,
                   labs, err))
      return false;
  }
  // Runs once both sets are in the list, and before the check below, since it may remove the last
  // practice labyrinth.
  DropSeasonRepeats(labs);
  // Entrants qualify on a practice labyrinth: a league without one could qualify nobody.
  if (std::none_of(labs.begin(), labs.end(),
                   [](const TSeasonLabyrinth& l) { return l.practice; })) {
    err =
        "every practice labyrinth is one of the season's (which stays hidden), so none is left "
        "to qualify on: give practice seeds (--practice-seed) or labyrinths that the season "
        "does not use";
    return false;
  }
  return true;
}

// Writes settings, labyrinths and starts under one transaction, committed at the very end, and
// sets the ids in "labs" as it goes.
void StoreSeason(TDb& db, const TSeasonPlan& plan, uint64_t seed, uint64_t practiceSeed,
                 std::vector<TSeasonLabyrinth>& labs) {
  TTransaction t(db);
  PutSetting(db, "max_moves", std::to_string(plan.limits.maxMoves));
  PutSetting(db, "move_ms", std::to_string(plan.limits.moveMs));
  PutSetting(db, "first_move_ms", std::to_string(plan.limits.firstMoveMs));
  char cpu[32];
  // Three decimals: 1.5 is stored as "1.500", which SecondsSetting reads back.
  std::snprintf(cpu, sizeof cpu, "%.3f", plan.limits.maxCpu);
  PutSetting(db, "max_cpu", cpu);
  PutSetting(db, "qualify_moves", std::to_string(plan.limits.qualifyMoves));
  PutSetting(db, "seed", std::to_string(seed));
  PutSetting(db, "practice_seed", std::to_string(practiceSeed));
  PutSetting(db, "starts", std::to_string(plan.starts));
  PutSetting(db, "recipes", plan.folder.empty() ? Join(plan.recipes) : "");
  TStatement lab(db,
                 "INSERT INTO labyrinths (practice, name, kind, w, h, vis, digest, board) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  TStatement start(db,
                   "INSERT INTO starts (labyrinth, idx, x, y, dir, full_cost) "
                   "VALUES (?, ?, ?, ?, ?, ?)");
  for (TSeasonLabyrinth& l : labs) {
    lab.Bind(1, l.practice ? 1 : 0).Bind(2, l.name).Bind(3, l.kind).Bind(4, l.w).Bind(5, l.h);
    lab.Bind(6, l.vis).Bind(7, l.digest).Bind(8, l.board).Run();
    // Read before the starts are inserted, because each insert changes the last id; the starts
    // refer to the labyrinth by it.
    l.id = db.LastInsertId();
    for (TSeasonStart& s : l.starts) {
      start.Bind(1, l.id).Bind(2, s.start.index).Bind(3, s.start.x).Bind(4, s.start.y);
      start.Bind(5, s.start.dir).Bind(6, s.fullCost).Run();
      s.id = db.LastInsertId();
    }
  }
  t.Commit();
}

// A missing setting and one stored empty look the same to the caller.
std::string Setting(TDb& db, const std::string& name) {
  TStatement st(db, "SELECT value FROM settings WHERE name = ?");
  st.Bind(1, name);
  return st.Step() ? st.Text(0) : "";
}

namespace {

// A number of the settings from "lo" to "hi" (as init takes it); throws TDbError when it is
// missing or damaged, rather than play a season with limits it was not made with.
int64_t IntSetting(TDb& db, const std::string& name, int64_t lo, int64_t hi) {
  const std::string text = Setting(db, name);
  int64_t v = 0;
  if (!platform::ParseIntIn(text, platform::TIntSyntax::canonical, lo, hi, v))
    throw TDbError("the league's setting " + name + " is damaged: " + platform::QuoteLine(text) +
                   " (a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                   " was expected)");
  return v;
}

double SecondsSetting(TDb& db, const std::string& name) {
  const std::string text = Setting(db, name);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "1.5s" stops at the "s" and is refused. Written as !(v >= 0),
  // the test also catches NaN, and the upper bound catches infinity.
  if (text.empty() || *end != '\0' || !(v >= 0) || v > 1e6)
    throw TDbError("the league's setting " + name + " is damaged: " + platform::QuoteLine(text) +
                   " (seconds, 0 or more, were expected)");
  return v;
}

}  // namespace

// Counts starts, not labyrinths: three season labyrinths with two starts each make six games per
// version.
int TSeason::SeasonGames() const {
  int n = 0;
  for (const TSeasonLabyrinth& l : labs)
    if (!l.practice) n += int(l.starts.size());
  return n;
}

// Only practice labyrinths count k down, as the test of l.practice comes first. The pointer leads
// into labs and holds only while that list is unchanged.
const TSeasonLabyrinth* TSeason::Practice(size_t k) const {
  for (const TSeasonLabyrinth& l : labs)
    if (l.practice && k-- == 0) return &l;
  return nullptr;
}

TSeason LoadSeason(TDb& db) {
  TSeason s;
  // A move limit must be at least 1, while the two times may be 0.
  s.limits.maxMoves = int(IntSetting(db, "max_moves", 1, 10000000));
  s.limits.moveMs = int(IntSetting(db, "move_ms", 0, 3600000));
  s.limits.firstMoveMs = int(IntSetting(db, "first_move_ms", 0, 3600000));
  s.limits.maxCpu = SecondsSetting(db, "max_cpu");
  s.limits.qualifyMoves = int(IntSetting(db, "qualify_moves", 1, 10000000));
  // The seed is an unsigned 64-bit number, so it is parsed apart from the signed, ranged settings.
  if (!platform::ParseUnsigned(Setting(db, "seed"), s.seed))
    throw TDbError("the league's setting seed is damaged: " +
                   platform::QuoteLine(Setting(db, "seed")));
  s.starts = int(IntSetting(db, "starts", 0, 1000));
  s.recipes = Split(Setting(db, "recipes"));
  // Practice is 0 or 1, so this order puts the season's labyrinths first, each set in the order it
  // was stored.
  TStatement lab(db,
                 "SELECT id, practice, name, kind, w, h, vis, digest, board FROM labyrinths "
                 "ORDER BY practice, id");
  while (lab.Step()) {
    TSeasonLabyrinth l;
    l.id = lab.Int(0);
    l.practice = lab.Int(1) != 0;
    l.name = lab.Text(2);
    l.kind = lab.Text(3);
    l.w = int(lab.Int(4));
    l.h = int(lab.Int(5));
    l.vis = int(lab.Int(6));
    l.digest = lab.Text(7);
    l.board = lab.Text(8);
    s.labs.push_back(std::move(l));
  }
  TStatement st(
      db, "SELECT id, idx, x, y, dir, full_cost FROM starts WHERE labyrinth = ? ORDER BY idx");
  for (TSeasonLabyrinth& l : s.labs) {
    st.Bind(1, l.id);
    while (st.Step()) {
      TSeasonStart ss;
      ss.id = st.Int(0);
      // The values fill arena::TStart by position, so the columns of the query must stay in the
      // order index, x, y, direction.
      ss.start = {int(st.Int(1)), int(st.Int(2)), int(st.Int(3)), int(st.Int(4))};
      ss.fullCost = int(st.Int(5));
      l.starts.push_back(ss);
    }
    // The one statement serves all labyrinths; SQLite refuses a new binding on a stepped statement
    // until it is reset.
    st.Reset();
  }
  return s;
}

}  // namespace league
