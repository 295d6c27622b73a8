// Reading the generator's options: one text per option for the command line and the
// recipe, the checks across options, and the recipe's round trip.
#include "gen/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/tavrik.h"

namespace {

// Sets the options in order on the kind's defaults, then checks them as a whole; the first
// message, or "".
std::string Problem(TGenKind_ kind, const std::vector<std::pair<std::string, std::string>>& opts) {
  // Starting from the kind's defaults lets a case give only what it is about, but the expected
  // messages then lean on those defaults: the case with only start 0,5,E expects 21x21, the maze's
  // default size.
  TGenOptions o = DefaultOptions(kind);
  std::string err;
  // The options are set one by one and the loop stops at the first that SetOption refuses, so
  // neither the later options nor the checks across options are reached in that case.
  for (const auto& [name, value] : opts)
    if (!SetOption(o, name, value, TOptionStyle::CommandLine, err)) return err;
  // Reached only when each option was accepted by itself. An empty result here is what
  // GoodOptionsPass takes as success.
  return CheckOptions(o, TOptionStyle::CommandLine);
}

// The messages are compared whole, so any change of wording, range or default size in the options
// code has to be repeated in this table.
TEST(OptionsTest, BadOptionsNameTheOptionAndWhatItNeeds) {
  struct TCase {
    TGenKind_ kind;
    std::vector<std::pair<std::string, std::string>> opts;
    std::string message;
  };
  // The limits across options follow from the board. 5x5 has 3 border tiles a side away from the
  // corners, 4 * 3 = 12, so 13 exits are one too many. Sealed 3x3 has 1 inner tile, not more than
  // its 1 default exit. Sealed 10x10 has 4 * 8 = 32 such border tiles, and a start on 1,1 touches
  // two of them, (1,0) and (0,1), which leaves 30. Directions may be given in lower case but are
  // reported in upper case, as 5,7,w shows.
  const std::vector<TCase> cases = {
      {kindMaze,
       {{"size", "2x5"}},
       "--size needs WxH (or N for N x N) with W and H from 3 to 100, not \"2x5\""},
      {kindMaze,
       {{"size", "101"}},
       "--size needs WxH (or N for N x N) with W and H from 3 to 100, not \"101\""},
      {kindMaze,
       {{"size", "5x"}},
       "--size needs WxH (or N for N x N) with W and H from 3 to 100, not \"5x\""},
      {kindMaze, {{"vis", "0"}}, "--vis needs a whole number from 1 to 100, not \"0\""},
      {kindMaze,
       {{"seed", "-1"}},
       "--seed needs a whole number from 0 to 18446744073709551615, not \"-1\""},
      {kindMaze,
       {{"seed", "18446744073709551616"}},
       "--seed needs a whole number from 0 to 18446744073709551615, not "
       "\"18446744073709551616\""},
      {kindField,
       {{"walls", "1.5"}},
       "--walls needs a number from 0 to 1 with at most 6 decimals, not \"1.5\""},
      {kindMaze,
       {{"blocks", "-0.1"}},
       "--blocks needs a number from 0 to 1 with at most 6 decimals, not \"-0.1\""},
      {kindMaze, {{"algo", "kruskal"}}, "--algo needs dfs, prim or wilson, not \"kruskal\""},
      {kindCaves, {{"pockets", "keep"}}, "--pockets needs join or fill, not \"keep\""},
      {kindMaze,
       {{"start", "1,1"}},
       "--start needs random, none or X,Y,DIR with DIR one of E, N, W, S, not \"1,1\""},
      {kindMaze,
       {{"start", "1,1,Q"}},
       "--start needs random, none or X,Y,DIR with DIR one of E, N, W, S, not \"1,1,Q\""},
      {kindMaze, {{"exits", "0"}}, "--exits needs a whole number of at least 1, not \"0\""},
      {kindMaze, {{"colour", "red"}}, "unknown option --colour"},
      {kindMaze, {{"sealed", "yes"}}, "--sealed takes no value"},
      // Options of other kinds.
      {kindMaze, {{"loops", "0.5"}}, "--loops applies only to braid, not to maze"},
      {kindRooms, {{"algo", "prim"}}, "--algo applies only to maze and braid, not to rooms"},
      {kindMaze, {{"walls", "0.2"}}, "--walls applies only to field and caves, not to maze"},
      {kindRooms, {{"pockets", "fill"}}, "--pockets applies only to field and caves, not to rooms"},
      // Checks across options.
      {kindMaze,
       {{"size", "5x5"}, {"exits", "13"}},
       "--exits 13 is more than the 12 border tiles away from the corners of 5x5"},
      {kindMaze,
       {{"size", "3"}, {"sealed", ""}},
       "--exits 1 with --sealed needs more inner tiles than exits, and 3x3 has 1"},
      {kindMaze,
       {{"size", "3x4"}, {"sealed", ""}, {"exits", "2"}},
       "--exits 2 with --sealed needs more inner tiles than exits, and 3x4 has 2"},
      {kindMaze,
       {{"size", "10"}, {"sealed", ""}, {"exits", "31"}, {"start", "1,1,N"}},
       "--exits 31 with --sealed and --start 1,1,N leaves room for only 30 exits not in front "
       "of the start"},
      {kindMaze,
       {{"start", "0,5,E"}},
       "--start 0,5,E lies outside the inner tiles of 21x21 (X from 1 to 19, Y from 1 to 19)"},
      {kindMaze,
       {{"size", "10x8"}, {"start", "5,7,w"}},
       "--start 5,7,W lies outside the inner tiles of 10x8 (X from 1 to 8, Y from 1 to 6)"},
      {kindMaze, {{"hidden-walls", "0.5"}}, "--hidden-walls needs --blocks above 0"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Problem(c.kind, c.opts), c.message) << c.message;
}

// Several cases sit exactly on a limit whose other side fails in the test above: 12 exits on 5x5,
// 30 sealed exits with a start on 1,1, the largest 64-bit seed, and sides of 3 and 100.
TEST(OptionsTest, GoodOptionsPass) {
  const std::vector<std::pair<TGenKind_, std::vector<std::pair<std::string, std::string>>>> good = {
      {kindMaze, {{"size", "3"}}},
      {kindMaze, {{"size", "100x3"}, {"vis", "100"}, {"seed", "18446744073709551615"}}},
      {kindBraid, {{"algo", "wilson"}, {"loops", "1"}}},
      {kindCaves, {{"walls", "0.5"}, {"pockets", "fill"}}},
      {kindMaze, {{"size", "5x5"}, {"exits", "12"}}},
      // Sealed 3 x 4: the start below the one walled tile.
      {kindMaze, {{"size", "3x4"}, {"sealed", ""}, {"start", "1,2,s"}}},
      {kindMaze, {{"size", "10"}, {"sealed", ""}, {"exits", "30"}, {"start", "1,1,N"}}},
      {kindMaze, {{"blocks", "1"}, {"hidden-walls", "1"}, {"start", "none"}}},
  };
  for (const auto& [kind, opts] : good) EXPECT_EQ(Problem(kind, opts), "");
}

// One TGenRecipe is parsed into three times, so the test also shows that a successful parse keeps
// nothing from the recipe before it.
TEST(OptionsTest, RecipesReadAsTheCommandLineDoes) {
  TGenRecipe s;
  std::string err;
  // A seed range includes both ends: 5-104 gives first seed 5 and count 104 - 5 + 1 = 100. A
  // failed parse ends the test here, since the fields below would mean nothing.
  ASSERT_TRUE(ParseGenRecipe("maze:size=50x40,vis=7,algo=prim,blocks=0.1,seeds=5-104", s, err))
      << err;
  EXPECT_EQ(s.options.kind, kindMaze);
  EXPECT_EQ(s.options.w, 50);
  EXPECT_EQ(s.options.h, 40);
  EXPECT_EQ(s.options.vis, 7);
  EXPECT_EQ(s.options.algo, algoPrim);
  // Fractions are held as whole millionths, so 0.1 is exactly 100000 and can be compared without
  // rounding.
  EXPECT_EQ(s.options.blocks.millionths, 100000);
  EXPECT_EQ(s.options.seed, 5u);
  EXPECT_EQ(s.count, 100u);

  // A start keeps its commas; a flag stands alone; later options override earlier ones.
  ASSERT_TRUE(ParseGenRecipe("rooms:start=3,4,E,sealed,exits=2,seed=9,count=3,seed=10", s, err))
      << err;
  EXPECT_EQ(s.options.start, startGiven);
  EXPECT_EQ(s.options.xStart, 3);
  EXPECT_EQ(s.options.yStart, 4);
  EXPECT_EQ(s.options.dirStart, int(dirEast));
  EXPECT_TRUE(s.options.sealed);
  EXPECT_EQ(s.options.exits, 2);
  // The seed is given as 9 and then as 10, with count=3 between them; the last seed wins and the
  // count stays.
  EXPECT_EQ(s.options.seed, 10u);
  EXPECT_EQ(s.count, 3u);

  // A kind alone, without a colon, is a complete recipe. The count falls back from the 3 of the
  // previous recipe to 1.
  ASSERT_TRUE(ParseGenRecipe("caves", s, err)) << err;
  EXPECT_EQ(s.options.walls.millionths, 450000);  // the caves' own default
  EXPECT_EQ(s.count, 1u);
}

// In recipes the messages name options without the leading dashes, and checks across options are
// reported by the parser itself.
TEST(OptionsTest, BadRecipesSayWhy) {
  // The range 0-1000000 holds 1000001 seeds, one over the limit. Seed 18446744073709551615 with
  // count 2 would need a seed that no longer fits in 64 bits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mazes", "unknown kind \"mazes\" (maze, braid, rooms, field or caves)"},
      {"maze:size", "expected name=value, not \"size\""},
      {"maze:vis=5,,seed=1", "empty option in \"vis=5,,seed=1\""},
      {"maze:sealed,5", "expected name=value, not \"5\""},
      {"maze:vis=0", "vis needs a whole number from 1 to 100, not \"0\""},
      {"maze:loops=0.5", "loops applies only to braid, not to maze"},
      {"field:seeds=9-3",
       "seeds needs A-B, seeds A to B with A <= B, at most 1000000 of them, not \"9-3\""},
      {"field:seeds=0-1000000",
       "seeds needs A-B, seeds A to B with A <= B, at most 1000000 of them, not "
       "\"0-1000000\""},
      {"field:count=0", "count needs a whole number from 1 to 1000000, not \"0\""},
      {"field:seed=18446744073709551615,count=2",
       "count 2 from seed 18446744073709551615 runs past the largest seed"},
      {"maze:size=5x5,exits=13",
       "exits 13 is more than the 12 border tiles away from the corners of 5x5"},
  };
  for (const auto& [text, message] : cases) {
    TGenRecipe s;
    // A value that is neither the default count of 1 nor in any of the texts, so a parser that
    // wrote to its result before failing would be noticed.
    s.count = 77;
    std::string err;
    EXPECT_FALSE(ParseGenRecipe(text, s, err)) << text;
    EXPECT_EQ(err, message) << text;
    EXPECT_EQ(s.count, 77u) << text;  // unchanged
  }
}

// The round trip is judged by text: options are formatted, parsed and formatted again, and both
// texts must be equal.
TEST(OptionsTest, FormatRecipeReadsBack) {
  std::vector<TGenOptions> all;
  // The casts need the five kinds to be numbered 0 to 4. Their defaults fill places 0 to 4 of the
  // list, which the index 5 further down relies on.
  for (int k = 0; k < 5; ++k) all.push_back(DefaultOptions(TGenKind_(k)));
  TGenOptions o = DefaultOptions(kindBraid);
  std::string err;
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"size", "33x17"},
                                                        {"vis", "9"},
                                                        {"seed", "123456789012"},
                                                        {"algo", "wilson"},
                                                        {"loops", "0.125"},
                                                        {"exits", "4"},
                                                        {"blocks", "0.05"},
                                                        {"hidden-walls", "0.5"},
                                                        {"sealed", ""},
                                                        {"start", "2,3,S"}})
    ASSERT_TRUE(SetOption(o, name, value, TOptionStyle::CommandLine, err)) << err;
  all.push_back(o);
  o = DefaultOptions(kindCaves);
  // Pockets apply only to field and caves, so the braid options above cannot cover them.
  ASSERT_TRUE(SetOption(o, "pockets", "fill", TOptionStyle::CommandLine, err));
  ASSERT_TRUE(SetOption(o, "start", "none", TOptionStyle::CommandLine, err));
  all.push_back(o);
  for (const TGenOptions& want : all) {
    const std::string text = FormatRecipe(want);
    TGenRecipe got;
    ASSERT_TRUE(ParseGenRecipe(text, got, err)) << text << ": " << err;
    EXPECT_EQ(FormatRecipe(got.options), text);
  }
  // Place 5 is the braid set up above. This pins the order of the options, the bare name for a
  // flag and fractions without trailing zeros.
  EXPECT_EQ(FormatRecipe(all[5]),
            "braid:size=33x17,vis=9,seed=123456789012,algo=wilson,loops=0.125,exits=4,"
            "blocks=0.05,hidden-walls=0.5,sealed,start=2,3,S");
  // FormatOptions leaves out the kind, size, vis and seed, and also options that rooms do not
  // take, such as algo and loops.
  EXPECT_EQ(FormatOptions(DefaultOptions(kindRooms)), "exits=1,blocks=0,hidden-walls=0");
}

}  // namespace
