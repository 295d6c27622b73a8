#include "arena/json.h"

#include <gtest/gtest.h>

#include "arena/result.h"

namespace arena {
namespace {

// Texts leave as UTF-8 and read back as that text: UTF-8 as it is, Windows-1250 as its letters,
// the control characters escaped; numbers in the writer's fixed formats.
TEST(Json, TextsLeaveAsUtf8AndNumbersInFixedFormats) {
  std::string controls;
  for (int c = 1; c < 0x20; ++c) controls += char(c);
  const struct {
    std::string bytes, written, read;
  } cases[] = {
      {"lab-\xc4\x8d\xc5\xa1\xc5\xbe.lab", "\"lab-\xc4\x8d\xc5\xa1\xc5\xbe.lab\"",
       "lab-\xc4\x8d\xc5\xa1\xc5\xbe.lab"},
      {"lab-\x9e\xe8\x9a.lab", "\"lab-\xc5\xbe\xc4\x8d\xc5\xa1.lab\"",
       "lab-\xc5\xbe\xc4\x8d\xc5\xa1.lab"},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {controls,
       "\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
       "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
       "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"",
       controls},
  };
  for (const auto& c : cases) {
    TJsonWriter j;
    j.Str("s", c.bytes);
    EXPECT_EQ(j.Text(), "{\"s\":" + c.written + "}");
    const auto rec = ParseJsonRecord(j.Text());
    ASSERT_TRUE(rec) << j.Text();
    EXPECT_EQ(rec->at("s").get<std::string>(), c.read);
  }
  TJsonWriter j;
  j.Int("n", -42).Num("x", 1.5, 3).Num("inf", 1.0 / 0.0, 3).Bool("b", false).Null("z");
  EXPECT_EQ(j.Text(), "{\"n\":-42,\"x\":1.500,\"inf\":null,\"b\":false,\"z\":null}");
}

TEST(Json, RejectsWhatIsNotOneWholeFlatObject) {
  const char* const bad[] = {
      "",
      "{\"a\":1",             // torn
      "{\"a\":1,\"b\":\"xy",  // torn inside a string
      "{\"a\":1}x",           // trailing bytes
      "{\"a\":1,\"a\":2}",    // duplicate key
      "{\"a\":{\"b\":1}}",    // nesting
      "{\"a\":[1]}",
      "{\"a\":01x}",
      "{\"a\":\"\xff\"}",  // not UTF-8
      "{a:1}",
      "[1]",
  };
  for (const char* line : bad) EXPECT_FALSE(ParseJsonRecord(line)) << line;
  EXPECT_TRUE(ParseJsonRecord("  {}  "));
  EXPECT_TRUE(ParseJsonRecord("{\"a\" : 1e3 , \"b\":-0.5, \"c\":\"\\u0100\"}"));
}

TGameResult SampleResult() {
  TGameResult r;
  r.robot = "wall-follower";
  r.labyrinth = "labs/a \"b\".lab";
  r.digest = "0123456789abcdef";
  r.kind = "file";
  r.w = 10;
  r.h = 8;
  r.vis = 3;
  r.startIndex = 2;
  r.x = 4;
  r.y = 5;
  r.dir = dirSouth;
  r.cause = TEnding::won;
  r.message = "Cestitamo, prisel si do izhoda.";
  r.moves = 12;
  r.stats.nStepsWoBurden = 7;
  r.stats.nTurnsWoBurden = 3;
  r.stats.nPickups = 1;
  r.stats.nStepsWithBurden = 1;
  r.fullCost = 11;
  r.cpuSeconds = 0.25;
  r.wallSeconds = 1.125;
  r.moveMs = {1.5, 1.25, 3, 4};
  r.log = "logs/x.log";
  return r;
}

TEST(Json, AResultReadsBackAsWritten) {
  const TGameResult r = SampleResult();
  std::string err;
  const auto back = ResultFromJson(ResultToJson(r), err);
  ASSERT_TRUE(back) << err;
  // Comparing the JSON texts covers each written field without needing an equality operator.
  EXPECT_EQ(ResultToJson(*back), ResultToJson(r));
  EXPECT_EQ(back->Key(), r.Key());
  ASSERT_TRUE(back->Ratio());
  EXPECT_DOUBLE_EQ(*back->Ratio(), 14.0 / 11.0);
  // A game without a log, as runs recorded one whose log could not be made before such a game
  // stopped the run.
  TGameResult noLog = r;
  noLog.log.clear();
  EXPECT_TRUE(ResultFromJson(ResultToJson(noLog), err)) << err;
}

TEST(Json, AResultWithAWrongFieldIsNamed) {
  const std::string good = ResultToJson(SampleResult());
  const struct {
    std::string from, to, field;
  } cases[] = {
      {"\"cause\":\"won\"", "\"cause\":\"lost\"", "cause"},
      {"\"dir\":\"S\"", "\"dir\":\"Q\"", "dir"},
      {"\"cost\":14", "\"cost\":15", "cost"},
      {"\"moves\":12,", "", "moves"},
      {"\"w\":10", "\"w\":\"10\"", "w"},
      // A log must stay inside the run's directory (merge copies it) and be a plain link.
      {"\"logs/x.log\"", "\"../x.log\"", "log"},
      {"\"logs/x.log\"", "\"logs/../../x.log\"", "log"},
      {"\"logs/x.log\"", "\"/etc/x.log\"", "log"},
      {"\"logs/x.log\"", "\"logs/sub/x.log\"", "log"},
      {"\"logs/x.log\"", "\"logs/x.html\"", "log"},
      {"\"logs/x.log\"", "\"javascript:alert(1)//.log\"", "log"},
      {"\"logs/x.log\"", "\"logs/a\\u0022b.log\"", "log"},
      // A robot's name goes to the terminal's table and summary.csv: only a name that a run
      // takes, never a terminal's control sequence.
      {"\"wall-follower\"", "\"\\u001b]2;owned\\u0007\"", "robot"},
      {"\"wall-follower\"", "\"wall follower\"", "robot"},
      {"\"wall-follower\"", "\"" + std::string(65, 'w') + "\"", "robot"},
      {"\"wall-follower\"", "\"\"", "robot"},
      // A number that does not fit its field, and fields that disagree.
      {"\"moves\":12", "\"moves\":99999999999999999999999", "moves"},
      {"\"moves\":12", "\"moves\":-1", "moves"},
      {"\"start\":2", "\"start\":4294967298", "start"},
      {"\"nStepsWoBurden\":7", "\"nStepsWoBurden\":4294967303", "nStepsWoBurden"},
      {"\"nStepsWoBurden\":7", "\"nStepsWoBurden\":2147483647", "cost"},
      {"\"w\":10", "\"w\":101", "w"},
      {"\"x\":4", "\"x\":10", "x"},
      {"\"full_cost\":11", "\"full_cost\":11.5", "full_cost"},
      {"\"won\":true", "\"won\":false", "won"},
      // A measurement that cannot have been made: a negative time, or one whose sum overflows.
      {"\"cpu_s\":0.250000", "\"cpu_s\":-1", "cpu_s"},
      {"\"wall_s\":1.125000", "\"wall_s\":1e308", "wall_s"},
      {"\"move_ms_max\":4.000", "\"move_ms_max\":-0.5", "move_ms_max"},
      {"\"won\":true", "\"won\":1", "won"},
  };
  for (const auto& c : cases) {
    std::string line = good;
    const size_t at = line.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    line.replace(at, c.from.size(), c.to);
    std::string err;
    EXPECT_FALSE(ResultFromJson(line, err)) << line;
    EXPECT_NE(err.find("\"" + c.field + "\""), std::string::npos) << err;
  }
}

TEST(Json, TheDeterministicPartLeavesOutTheMeasurements) {
  TGameResult a = SampleResult(), b = SampleResult();
  b.cpuSeconds = 9;
  b.wallSeconds = 9;
  b.moveMs = {9, 9, 9, 9};
  b.log = "elsewhere";
  EXPECT_EQ(DeterministicPart(a), DeterministicPart(b));
  // A counter belongs to the game itself, so a single drop must show.
  b.stats.nDrops = 1;
  EXPECT_NE(DeterministicPart(a), DeterministicPart(b));
}

}  // namespace
}  // namespace arena
