// The protocol's words and lines, the trimming of received lines and the log name template.
#include "server/protocol.h"

#include <gtest/gtest.h>

#include "server/server.h"

namespace {

TEST(Protocol, MoveWordsInAnyCaseAndNothingElse) {
  struct Case {
    const char* word;
    bool ok;
    TMove_ move;
  };
  const Case cases[] = {
      {"poberi", true, movePickUp},   {"SPUSTI", true, moveDrop},
      {"Naprej", true, moveForward},  {"levo", true, moveTurnLeft},
      {"dEsNo", true, moveTurnRight}, {"uturn", true, moveUTurn},
      {"UTURN", true, moveUTurn},     {"", false, moveForward},
      {"naprej naprej", false, moveForward}, {"naprejj", false, moveForward},
      {"napre", false, moveForward},  {"u-turn", false, moveForward},
      {" levo", false, moveForward},
  };
  for (const Case& c : cases) {
    // Starts as a value outside the enumeration, so a parser that returned true without storing a
    // move would fail the comparison below.
    TMove_ m = TMove_(-1);
    EXPECT_EQ(c.ok, ParseMoveWord(c.word, m)) << c.word;
    // On a rejected word only the return value is checked; what m then holds is not pinned down
    // here.
    if (c.ok) {
      EXPECT_EQ(c.move, m) << c.word;
    }
  }
  // A NUL inside the word is part of it, not its end.
  TMove_ m;
  // The explicit length 6 keeps the NUL and the x. Built from the bare literal, the string would
  // end at "levo", which is a valid move.
  EXPECT_FALSE(ParseMoveWord(std::string("levo\0x", 6), m));
}

TEST(Protocol, MoveWordRoundTripsEveryMove) {
  // Relies on the moves being numbered without gaps from moveForward to moveDrop; a move added
  // outside that range would not be visited.
  for (int i = moveForward; i <= moveDrop; ++i) {
    TMove_ m = TMove_(-1);
    ASSERT_TRUE(ParseMoveWord(MoveWord(TMove_(i)), m)) << i;
    EXPECT_EQ(i, m);
  }
  EXPECT_STREQ("naprej", MoveWord(moveForward));
  EXPECT_STREQ("poberi", MoveWord(movePickUp));
  EXPECT_THROW(MoveWord(TMove_(6)), TContractError);
}

TEST(Protocol, FormatViewWritesTilesInListOrder) {
  // The constructor takes the sideways offset first and the distance second, while the line
  // carries them the other way round: (-1, 1, 'Z') is written as "1 -1 Z".
  const std::vector<TVisibleTile> tiles = {TVisibleTile(-1, 1, 'Z'), TVisibleTile(0, 2, '#'),
                                           TVisibleTile(2, 3, 'x'), TVisibleTile(0, 1, '.')};
  EXPECT_EQ("QV N 4 1 -1 Z 2 0 # 3 2 x 1 0 .\r\n", FormatView(false, tiles));
  EXPECT_EQ("QV B 0\r\n", FormatView(true, {}));
  // A code that is not a view code travels as "?".
  EXPECT_EQ("QV N 1 1 0 ?\r\n", FormatView(false, {TVisibleTile(0, 1, 'B')}));
}

TEST(Protocol, ParseViewReadsWhatFormatViewWrites) {
  // Holds the extremes that must pass: an offset as large as its distance, to either side, and the
  // distance 100; the table of bad lines has 101.
  const std::vector<TVisibleTile> tiles = {TVisibleTile(-3, 3, '.'), TVisibleTile(0, 1, 'x'),
                                           TVisibleTile(100, 100, '#'), TVisibleTile(0, 2, 'Z')};
  for (const bool burden : {false, true}) {
    const std::string line = FormatView(burden, tiles);
    // The same view ending in CR LF, in nothing and in LF alone; cutting two characters removes
    // the CR LF that FormatView appends.
    for (const std::string& l : {line, line.substr(0, line.size() - 2),
                                 line.substr(0, line.size() - 2) + "\n"}) {
      // Starts as the opposite of the expected value, so the check fails unless the parser stores
      // the flag.
      bool b = !burden;
      std::vector<TVisibleTile> t;
      ASSERT_TRUE(ParseView(l, b, t)) << l;
      EXPECT_EQ(burden, b);
      EXPECT_EQ(tiles, t);
    }
  }
}

TEST(Protocol, ParseViewRejectsMalformedLines) {
  // Numbers have one spelling only (no plus sign, leading zero or "-0"), the count must match the
  // tiles exactly, and an offset may not exceed its distance.
  const char* bad[] = {
      "",                       "QV",                     "QV N",
      "QV N ",                  "qv N 0",                 "QV X 0",
      "QV  N 0",                "QV N  0",                "QV N 0 ",
      "QV N 1",                 "QV N 2 1 0 .",           "QV N 1 1 0 . 1 0 .",
      "QV N 1 1 0 ?",           "QV N 1 1 0 B",           "QV N 1 0 0 .",
      "QV N 1 1 2 .",           "QV N 1 1 -2 .",          "QV N 1 2 -0 .",
      "QV N 1 +1 0 .",          "QV N 01 1 0 .",          "QV N 1 01 0 .",
      "QV N 1 101 0 .",         "QV N 1 1 0 ..",          "QV N 1 1 0 .\r",
      "QV N 1 1 0 .\n\n",       "QV N 1 1 0 .\r\n ",      "QV N 99999999999999999999",
      "QV N 1 1\t0 .",          "QV N 1 1 0 . x",         "QV N 0\n\r",
  };
  for (const char* line : bad) {
    bool b = true;
    std::vector<TVisibleTile> t = {TVisibleTile(0, 1, '.')};
    EXPECT_FALSE(ParseView(line, b, t)) << '"' << line << '"';
    // Nothing is changed on a failure.
    EXPECT_TRUE(b);
    EXPECT_EQ(1u, t.size());
  }
  bool b;
  std::vector<TVisibleTile> t;
  // Twelve visible characters and a NUL. It stands apart from the table because a const char*
  // would end before the NUL and leave a valid line.
  EXPECT_FALSE(ParseView(std::string("QV N 1 1 0 .\0", 13), b, t));
}

TEST(Transport, TrimRemovesCSpaceOnly) {
  EXPECT_EQ("AVE Bob", Trim(" \t\r\n\v\fAVE Bob \r\n"));
  EXPECT_EQ("", Trim(" \r\n"));
  EXPECT_EQ("", Trim(""));
  EXPECT_EQ("a  b", Trim("a  b"));
  // Bytes above 127 are not white space, whatever the sign of char.
  EXPECT_EQ("\xA0x\xA0", Trim(" \xA0x\xA0 "));
  // Only the outer spaces go: four characters in, the NUL and the x out.
  EXPECT_EQ(std::string("\0x", 2), Trim(std::string(" \0x ", 4)));
}

TEST(Games, LogFileNameReplacesOnlyTheFirstPercentD) {
  struct Case {
    const char* tmpl;
    int g;
    const char* name;
  };
  // The template is searched for "%d" and not interpreted as a printf format: in "100%%d" the
  // match begins at the second percent sign, so the first stays and 5 gives "100%5".
  const Case cases[] = {
      {"game%d.txt", 0, "game0.txt"},       {"game%d.txt", 12, "game12.txt"},
      {"log.txt", 3, "log.txt"},            {"%d-%d.txt", 1, "1-%d.txt"},
      {"%s%n%x%d", 7, "%s%n%x7"},           {"100%%d", 5, "100%5"},
      {"%", 2, "%"},                        {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, LogFileName(c.tmpl, c.g)) << c.tmpl;
}

}  // namespace
