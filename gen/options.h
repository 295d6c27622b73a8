// What a generated labyrinth is made of: its kind, size, visibility, seed and the options of its
// kind, with the one reader of option texts that the command line, the batch recipe
// string and the language bindings share, so that every caller names and checks options alike.
//
// The recipe names a kind and its options in one word:
//     KIND[:name=value,...]
// for example "maze:size=50x50,vis=5,algo=prim,blocks=0.1,seeds=1-100".  The names are those of
// the command line without the dashes.  A piece without "=" is a flag ("sealed") or, otherwise,
// continues the value before it, so "start=3,4,E" keeps its commas.  "seeds=A-B" asks for the
// seeds A to B, the same as "seed=A,count=B-A+1".
#ifndef TAVRIK_GEN_OPTIONS_H
#define TAVRIK_GEN_OPTIONS_H

#include <cstdint>
#include <string>

#include "gen/random.h"

// The families of labyrinths.
enum TGenKind_ : int {
  kindMaze = 0,   // a perfect maze: corridors one tile wide, exactly one way between two cells
  kindBraid = 1,  // a maze with a share of its dead ends opened into loops
  kindRooms = 2,  // rectangular rooms joined by doors and corridors
  kindField = 3,  // open floor with scattered single walls
  kindCaves = 4,  // organic caves grown by a cellular automaton
};

// How a maze is carved; each leaves its own texture.
enum TMazeAlgo_ : int {
  algoBacktracker = 0,  // "dfs": depth-first backtracker, long winding corridors
  algoPrim = 1,         // "prim": randomised Prim, many short dead ends
  algoWilson = 2,       // "wilson": loop-erased random walks, every maze equally likely
};

enum TStartMode_ : int {
  startRandom = 0,  // drawn by the generator and marked in the file
  startNone = 1,    // not marked: the program that plays it draws one
  startGiven = 2,   // at xStart, yStart, dirStart
};

// What happens to pockets of floor that the largest area of floor does not reach.
enum TPockets_ : int { pocketsJoin = 0, pocketsFill = 1 };

constexpr int MinGenSide = 3;              // the smallest labyrinth side: a border and one tile
constexpr uint64_t MaxGenCount = 1000000;  // the most labyrinths of one batch

struct TGenOptions {
  TGenKind_ kind = kindMaze;
  int w = 21, h = 21;  // size in tiles, border included; MinGenSide to MaxW / MaxH
  int vis = 5;         // visibility range written into the file, 1 to MaxVis
  uint64_t seed = 1;
  int exits = 1;          // exits on the border, never in a corner
  TFraction blocks;       // share of the free floor tiles that hold movable blocks
  TFraction hiddenWalls;  // inner walls next to blocks, per block placed
  bool sealed = false;    // every exit walled in
  TStartMode_ start = startRandom;
  int xStart = -1, yStart = -1, dirStart = -1;  // the start, with startGiven

  // Options of some kinds only.
  TMazeAlgo_ algo = algoBacktracker;  // maze, braid
  TFraction loops{500000};            // braid: share of the dead ends opened into loops
  TFraction walls{250000};            // field: wall density; caves: the initial share of rock
  TPockets_ pockets = pocketsJoin;    // field, caves
};

// A batch: the labyrinths of the seeds options.seed to options.seed + count - 1.
struct TGenRecipe {
  TGenOptions options;
  uint64_t count = 1;
};

// How messages name an option: "--walls" on the command line, "walls" in a recipe.
enum class TOptionStyle { CommandLine, Recipe };

// "maze", "braid", "rooms", "field", "caves".
const char* KindName(TGenKind_ kind);
// False for a name that is none of them.
bool ParseKind(const std::string& name, TGenKind_& kind);
// "dfs", "prim", "wilson".
const char* AlgoName(TMazeAlgo_ algo);
// The defaults of a kind (for caves, walls is 0.45 rather than 0.25).
TGenOptions DefaultOptions(TGenKind_ kind);

// Reads a decimal fraction from 0 to 1 with at most six decimals ("0", "1", "0.25", ".5", "1.0")
// exactly; false for anything else.
bool ParseFraction(const std::string& text, TFraction& f);
// The shortest decimal text of f: "0", "1", "0.25", "0.000001".
std::string FormatFraction(TFraction f);

// True for the options that take no value ("sealed").
bool IsFlagOption(const std::string& name);
// True for every name that SetRecipeOption knows, whatever the kind.
bool IsGenOption(const std::string& name);
// Sets option "name" (without dashes) of o.kind from its text; "" is the value of a flag.  False,
// with one line in "err" naming the option and what it needs, for an unknown name, a bad value,
// or an option that o.kind does not have.  Checks that involve other options wait for
// CheckOptions.
bool SetOption(TGenOptions& o, const std::string& name, const std::string& value,
               TOptionStyle style, std::string& err);
// As SetOption, plus the batch options "count" and "seeds".
bool SetRecipeOption(TGenRecipe& recipe, const std::string& name, const std::string& value,
                     TOptionStyle style, std::string& err);
// "" when Generate can make a labyrinth of o; otherwise one line naming the option that does not
// fit the others (an exit count beyond the border, a start outside the inner tiles, ...).
std::string CheckOptions(const TGenOptions& o, TOptionStyle style);
// CheckOptions, and a seed range that stays within 64 bits.
std::string CheckRecipe(const TGenRecipe& recipe, TOptionStyle style);

// Reads a recipe (see the top of this file) over the kind's defaults.  False with
// one line in "err" when it is malformed or CheckRecipe rejects it; "recipe" is then unchanged.
bool ParseGenRecipe(const std::string& text, TGenRecipe& recipe, std::string& err);
// The same without CheckRecipe, for a caller that sets more options before it checks them all.
bool ReadGenRecipe(const std::string& text, TGenRecipe& recipe, std::string& err);

// The options that are not size, vis, seed or start, as "name=value" pieces in a fixed order,
// for example "algo=dfs,exits=1,blocks=0,hidden-walls=0" (with ",sealed" when sealed).
std::string FormatOptions(const TGenOptions& o);
// The start as the option's text: "random", "none" or "X,Y,DIR".
std::string FormatStart(const TGenOptions& o);
// A recipe of one labyrinth that ParseGenRecipe reads back into o, for example
// "maze:size=21x21,vis=5,seed=1,algo=dfs,exits=1,blocks=0,hidden-walls=0,start=random".
std::string FormatRecipe(const TGenOptions& o);

#endif  // TAVRIK_GEN_OPTIONS_H
