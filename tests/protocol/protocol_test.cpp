// The protocol's messages: each writer against exact bytes, each reader against what the writer
// writes and against the lines it must refuse.
#include "protocol/protocol.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Letter case is ignored, but the whole string has to match: a blank in front, a missing letter or
// an extra one is enough to refuse the word.
TEST(Protocol, MoveWordsInAnyCaseAndNothingElse) {
  struct Case {
    const char* word;
    bool ok;
    TMove_ move;
  };
  const Case cases[] = {
      {"poberi", true, movePickUp},
      {"SPUSTI", true, moveDrop},
      {"Naprej", true, moveForward},
      {"levo", true, moveTurnLeft},
      {"dEsNo", true, moveTurnRight},
      {"uturn", true, moveUTurn},
      {"UTURN", true, moveUTurn},
      {"", false, moveForward},
      {"naprej naprej", false, moveForward},
      {"naprejj", false, moveForward},
      {"napre", false, moveForward},
      {"u-turn", false, moveForward},
      {" levo", false, moveForward},
  };
  for (const Case& c : cases) {
    // No move has the value -1, so a parser that returned true without storing the move would fail
    // the comparison below.
    TMove_ m = TMove_(-1);
    EXPECT_EQ(c.ok, ParseMoveWord(c.word, m)) << c.word;
    // A refused row has no move to check; the moveForward in those rows only fills the field.
    if (c.ok) {
      EXPECT_EQ(c.move, m) << c.word;
    }
  }
  // A NUL inside the word is part of it, not its end.
  TMove_ m;
  // The explicit length of 6 carries the NUL and the x into the string. Built from the bare
  // literal, the string would end at the NUL and be the valid word "levo".
  EXPECT_FALSE(ParseMoveWord(std::string("levo\0x", 6), m));
}

TEST(Protocol, MoveWordRoundTripsEveryMove) {
  // This walks the enumeration by number, so it relies on moveForward being the first move and
  // moveDrop the last, with no gaps between them. A move added outside that range would not be
  // covered here.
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
  const std::vector<TVisibleTile> tiles = {TVisibleTile(-1, 1, 'Z'), TVisibleTile(0, 2, '#'),
                                           TVisibleTile(2, 3, 'x'), TVisibleTile(0, 1, '.')};
  // On the wire the row y comes before x, the reverse of the constructor's order: TVisibleTile(2,
  // 3, 'x') becomes "3 2 x". The number after the burden letter is the count of tiles, and the
  // tiles are not sorted.
  EXPECT_EQ("QV N 4 1 -1 Z 2 0 # 3 2 x 1 0 .\r\n", FormatView(false, tiles));
  EXPECT_EQ("QV B 0\r\n", FormatView(true, {}));
  // The widest numbers a view can hold: three digits, a sign, and a count of five digits.
  const std::vector<TVisibleTile> far(10200, TVisibleTile(-100, 100, '.'));
  const std::string line = FormatView(true, far);
  // Each tile " 100 -100 ." takes 4 + 5 + 2 = 11 bytes with its leading blanks, so the line has 5
  // + 5 + 112200 + 2 = 112212 bytes. A buffer sized from narrower numbers would fall short here.
  EXPECT_EQ(5 + 5 + 10200 * 11 + 2, int(line.size()));  // "QV B ", the count, the tiles, "\r\n"
  EXPECT_EQ("QV B 10200 100 -100 . 100 -100 .", line.substr(0, 32));
  EXPECT_EQ(" 100 -100 .\r\n", line.substr(line.size() - 13));
  // Tiles that no view holds are written as they are, with numbers of any size.
  const std::vector<TVisibleTile> huge(1000, TVisibleTile(-INT_MAX, INT_MAX, '#'));
  const std::string hugeLine = FormatView(false, huge);
  // Here the 4 is "QV N" and the 5 is " 1000" with its blank. A tile takes 11 bytes for the row,
  // 12 for x with its sign and 2 for the code, 25 in all.
  EXPECT_EQ(4 + 5 + 1000 * 25 + 2, int(hugeLine.size()));
  EXPECT_EQ(" 2147483647 -2147483647 #\r\n", hugeLine.substr(hugeLine.size() - 27));
  // A code that is not a view code travels as "?".
  EXPECT_EQ("QV N 1 1 0 ?\r\n", FormatView(false, {TVisibleTile(0, 1, 'B')}));
}

// The kept writer gives FormatView's bytes for the places of its table, for those beyond it,
// and for lists that a view never holds, however its lines follow one another.
TEST(Protocol, ViewWriterWritesWhatFormatViewWrites) {
  using T = TVisibleTile;
  // A tile's members are open, so a list may hold one that the constructor refuses.
  const auto Raw = [](int x, int y, char c) {
    // The constructor gets a place it accepts, and the coordinates are overwritten afterwards;
    // passing x and y to it directly would be refused for some of the tiles below.
    T t(0, 1, c);
    t.x = x;
    t.y = y;
    return t;
  };
  // The order of the lists matters, because one writer takes them in turn: the single tile after
  // the list of 10200 would show bytes left over from the long line.
  const std::vector<std::vector<TVisibleTile>> lists = {
      {},
      {T(0, 1, '.')},
      {T(-1, 1, 'Z'), T(0, 2, '#'), T(2, 3, 'x'), T(0, 1, '.'), T(-3, 3, '.')},
      // Beyond a small table, and at the farthest row of a full one.
      {T(4, 4, '#'), T(-5, 7, 'x'), T(100, 100, '.'), T(-100, 100, 'Z'), T(0, 100, '#')},
      // Not places of a view: no row, rows behind, x outside its row, far-off numbers.
      {Raw(0, 0, '.'), Raw(1, 0, '.'), Raw(0, -1, '#'), Raw(2, 1, 'x'), Raw(-2, 1, 'x'),
       T(0, 101, '.'), T(-101, 101, '.'), Raw(INT_MIN, INT_MAX, '.'), Raw(INT_MAX, INT_MIN, 'Z'),
       Raw(-4, 3, '#'), Raw(4, 3, '#'), Raw(0, INT_MIN, '.')},
      // Codes that are not view codes, bytes above 127 among them.
      {T(0, 1, 'B'), T(0, 2, '\0'), T(0, 3, '\x80'), T(1, 3, '\xFF'), T(-1, 3, '?'), T(0, 4, 'X')},
      // Long enough to grow the buffer, and then followed by short ones.
      std::vector<TVisibleTile>(10200, T(-100, 100, '.')),
      {T(1, 2, '#')},
  };
  // The ranges go from a table with no rows to one asked to be larger than MaxVis. FormatView is
  // the reference throughout, so the size of the table may change how a line is made but not its
  // bytes.
  for (const int range : {0, 1, 3, MaxVis, MaxVis + 50}) {
    TViewWriter writer;
    writer.Prepare(range);
    for (const bool burden : {false, true})
      for (const std::vector<TVisibleTile>& tiles : lists)
        ASSERT_EQ(FormatView(burden, tiles), writer.Write(burden, tiles))
            << "range " << range << ", " << tiles.size() << " tiles";
  }
  // A table that grows after lines were written; a smaller range keeps it as it is.
  TViewWriter writer;
  // One writer lives through all four calls: the table grows from 2 to 5, stays when 1 is asked
  // for, and grows again to MaxVis. Writing every list after each call shows that entries made
  // earlier are still right.
  for (const int range : {2, 5, 1, MaxVis}) {
    writer.Prepare(range);
    for (const std::vector<TVisibleTile>& tiles : lists)
      ASSERT_EQ(FormatView(false, tiles), writer.Write(false, tiles)) << "range " << range;
  }
  EXPECT_THROW(writer.Prepare(-1), TContractError);
}

TEST(Protocol, ParseViewReadsWhatFormatViewWrites) {
  const std::vector<TVisibleTile> tiles = {TVisibleTile(-3, 3, '.'), TVisibleTile(0, 1, 'x'),
                                           TVisibleTile(100, 100, '#'), TVisibleTile(0, 2, 'Z')};
  for (const bool burden : {false, true}) {
    const std::string line = FormatView(burden, tiles);
    // The reader has to take the line with "\r\n", with no line end and with "\n" alone.
    // FormatView ends its line with two bytes, hence the size() - 2.
    for (const std::string& l :
         {line, line.substr(0, line.size() - 2), line.substr(0, line.size() - 2) + "\n"}) {
      // Starting from the opposite value shows that ParseView stores the burden itself.
      bool b = !burden;
      std::vector<TVisibleTile> t;
      ASSERT_TRUE(ParseView(l, b, t)) << l;
      EXPECT_EQ(burden, b);
      EXPECT_EQ(tiles, t);
    }
  }
}

TEST(Protocol, ParseViewRejectsMalformedLines) {
  // Row y holds x from -y to y, so x = 2 and x = -2 are refused in row 1, and rows run from 1 to
  // 100. Each number has one spelling: "01", "+1" and "-0" are refused. The count has to match the
  // tiles exactly, and one too large for 64 bits must fail instead of wrapping to a small value.
  // The code "?" is refused too, although FormatView writes it for unknown codes.
  const char* bad[] = {
      "",
      "QV",
      "QV N",
      "QV N ",
      "qv N 0",
      "QV X 0",
      "QV  N 0",
      "QV N  0",
      "QV N 0 ",
      "QV N 1",
      "QV N 2 1 0 .",
      "QV N 1 1 0 . 1 0 .",
      "QV N 1 1 0 ?",
      "QV N 1 1 0 B",
      "QV N 1 0 0 .",
      "QV N 1 1 2 .",
      "QV N 1 1 -2 .",
      "QV N 1 2 -0 .",
      "QV N 1 +1 0 .",
      "QV N 01 1 0 .",
      "QV N 1 01 0 .",
      "QV N 1 101 0 .",
      "QV N 1 1 0 ..",
      "QV N 1 1 0 .\r",
      "QV N 1 1 0 .\n\n",
      "QV N 1 1 0 .\r\n ",
      "QV N 99999999999999999999",
      "QV N 1 1\t0 .",
      "QV N 1 1 0 . x",
      "QV N 0\n\r",
  };
  for (const char* line : bad) {
    // Most of these lines say N, which would turn b to false; a reader that stored the burden
    // before it met the fault further on would be caught by the check below.
    bool b = true;
    std::vector<TVisibleTile> t = {TVisibleTile(0, 1, '.')};
    EXPECT_FALSE(ParseView(line, b, t)) << '"' << line << '"';
    // Nothing is changed on a failure.
    EXPECT_TRUE(b);
    EXPECT_EQ(1u, t.size());
  }
  bool b;
  std::vector<TVisibleTile> t;
  // The length 13 is the 12 visible bytes plus the NUL. The reader must count that byte as
  // trailing text, although a C string would hide it.
  EXPECT_FALSE(ParseView(std::string("QV N 1 1 0 .\0", 13), b, t));
}

TEST(Protocol, FixedLinesWithAnyLineEnd) {
  EXPECT_TRUE(IsLine("Kelvadrom 1.0\r\n", GreetingLine));
  EXPECT_TRUE(IsLine("Kelvadrom 1.0\n", GreetingLine));
  EXPECT_TRUE(IsLine("Kelvadrom 1.0", GreetingLine));
  EXPECT_TRUE(IsLine("ADIJO", FarewellLine));
  // At most one line end is taken off, "\r\n" or "\n". A lone "\r" is not a line end, and "\r\r\n"
  // leaves one "\r" behind, so neither matches; blanks and letter case count as well.
  for (const char* other : {"Kelvadrom 1.0\r", "Kelvadrom 1.0\r\r\n", "Kelvadrom 1.0 ",
                            " Kelvadrom 1.0", "kelvadrom 1.0", "Kelvadrom 1.0\n\n", ""})
    EXPECT_FALSE(IsLine(other, GreetingLine)) << '"' << other << '"';
}

TEST(Protocol, WakeUpLines) {
  EXPECT_EQ("ZBUDI_SE 6 5 3\r\n", FormatWakeUp(6, 5, 3));
  int w = 0, h = 0, vis = 0;
  // Leading zeros are allowed here, unlike in ParseView: "06" reads as 6 and "003" as 3.
  for (const char* good : {"ZBUDI_SE 6 5 3\r\n", "ZBUDI_SE 6 5 3", "ZBUDI_SE 06 5 003\n"}) {
    ASSERT_TRUE(ParseWakeUp(good, w, h, vis)) << good;
    EXPECT_EQ(6, w);
    EXPECT_EQ(5, h);
    EXPECT_EQ(3, vis);
  }
  // 100 is the largest value for each of the three numbers; the list below tries 101 in each
  // place.
  ASSERT_TRUE(ParseWakeUp("ZBUDI_SE 100 100 100", w, h, vis));
  const char* bad[] = {
      "ZBUDI_SE 6 5",     "ZBUDI_SE 6 5 3 1", "ZBUDI_SE  6 5 3",          "ZBUDI_SE 6 5 3 ",
      "ZBUDI_SE 0 5 3",   "ZBUDI_SE 101 5 3", "ZBUDI_SE 6 101 3",         "ZBUDI_SE 6 5 101",
      "ZBUDI_SE 6 5 0",   "ZBUDI_SE -6 5 3",  "ZBUDI_SE +6 5 3",          "zbudi_se 6 5 3",
      "ZBUDI_SE 6 5 3\r", "ZBUDI_SE 6\t5 3",  "ZBUDI_SE 99999999999 5 3",
  };
  for (const char* line : bad) {
    // No line in the list contains a 7, so a reader that stored the width before refusing a later
    // number, as in "ZBUDI_SE 6 5 101", would be noticed.
    w = h = vis = 7;
    EXPECT_FALSE(ParseWakeUp(line, w, h, vis)) << '"' << line << '"';
    EXPECT_TRUE(w == 7 && h == 7 && vis == 7) << '"' << line << '"';
  }
}

TEST(Protocol, VerdictLinesTravelOnOneLine) {
  EXPECT_EQ("KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n",
            FormatVerdict(true, "Cestitamo, prisel si do izhoda."));
  // Each control character becomes one blank and none is dropped, so "\r\n" leaves two blanks
  // between b and c. This keeps a message from ending its line early and being read as two lines.
  EXPECT_EQ("KONEC_IGRE NAPAKA a b  c d e f\r\n", FormatVerdict(false, "a\nb\r\nc\td\ve\ff"));
  EXPECT_EQ("KONEC_IGRE NAPAKA \r\n", FormatVerdict(false, ""));
  struct Case {
    const char* line;
    bool ok, won;
    const char* message;
  };
  // Exactly one blank separates the result from the message, and the rest is kept as it came:
  // after "NAPAKA", "  two  spaces " gives " two  spaces ". The result has to be a whole word, so
  // ZMAGANO is not taken for ZMAGA.
  const Case cases[] = {
      {"KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n", true, true,
       "Cestitamo, prisel si do izhoda."},
      {"KONEC_IGRE NAPAKA Zadel si se v zid.", true, false, "Zadel si se v zid."},
      {"KONEC_IGRE NAPAKA \r\n", true, false, ""},
      {"KONEC_IGRE NAPAKA", true, false, ""},
      {"KONEC_IGRE NAPAKA  two  spaces ", true, false, " two  spaces "},
      {"KONEC_IGRE ZMAGANO x", false, false, ""},
      {"KONEC_IGRE zmaga x", false, false, ""},
      {"KONEC_IGRE  ZMAGA x", false, false, ""},
      {"KONEC_IGREZMAGA x", false, false, ""},
  };
  for (const Case& c : cases) {
    bool won = !c.won;
    std::string message = "unchanged";
    ASSERT_EQ(c.ok, ParseVerdict(c.line, won, message)) << c.line;
    // The outputs are compared for accepted lines only; the won and message fields of refused rows
    // are fillers.
    if (!c.ok) continue;
    EXPECT_EQ(c.won, won) << c.line;
    EXPECT_EQ(c.message, message) << c.line;
  }
}

TEST(Protocol, LoginLines) {
  // FormatLogin adds no line end, unlike FormatWakeUp and FormatVerdict.
  EXPECT_EQ("AVE TMyBehavior", FormatLogin("TMyBehavior"));
  struct Case {
    const char* line;
    const char* name;  // null when refused
  };
  // The line is trimmed at both ends first, and then "AVE" and one blank are taken off. A second
  // blank therefore belongs to the name, as in " Bob", while "AVE \r\n" shrinks to "AVE" and is
  // refused for want of a name. A tab does not do as the separator.
  const Case cases[] = {
      {"AVE Bob\r\n", "Bob"}, {"  AVE Bob  \r\n", "Bob"},
      {"AVE  Bob\n", " Bob"}, {"AVE Robo Cop\n", "Robo Cop"},
      {"\tAVE x", "x"},       {"AVE\r\n", nullptr},
      {"AVE \r\n", nullptr},  {"ave Bob\r\n", nullptr},
      {"AVEBob\n", nullptr},  {"AVE\tBob\n", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(c.name != nullptr, ParseLogin(c.line, name)) << c.line;
    // A refused line must leave the caller's name as it was.
    EXPECT_EQ(c.name ? c.name : "unchanged", name) << c.line;
  }
}

TEST(Protocol, ReadyLinesNeedOnlyTheirFirstFiveBytes) {
  // Whatever follows the five bytes is ignored, so "BUDENJE" passes. Nothing is trimmed in front,
  // unlike in a login line, so one leading blank is enough to refuse the line.
  for (const char* good : {"BUDEN\r\n", "BUDEN", "BUDENJE\n", "BUDEN!"})
    EXPECT_TRUE(IsReadyLine(good)) << good;
  for (const char* bad : {" BUDEN\n", "buden\n", "BUDE", "", "(povezava je prekinjena)"})
    EXPECT_FALSE(IsReadyLine(bad)) << bad;
}

TEST(Protocol, MoveLines) {
  struct Case {
    const char* line;
    TMoveLine status;
    const char* word;  // as the client wrote it, trimmed
    TMove_ move;
  };
  // The blank after QVR decides between the two failures: without it, or with anything in front,
  // the line is notAMove; with it, a wrong word is badWord. The word is handed back for badWord
  // too, trimmed but in the client's own letter case, so that a complaint can quote it.
  const Case cases[] = {
      {"QVR naprej\r\n", TMoveLine::move, "naprej", moveForward},
      {"QVR NAPREJ\n", TMoveLine::move, "NAPREJ", moveForward},
      {"QVR  levo  \r\n", TMoveLine::move, "levo", moveTurnLeft},
      {"QVR uturn", TMoveLine::move, "uturn", moveUTurn},
      {"QVR naprej naprej\n", TMoveLine::badWord, "naprej naprej", moveForward},
      {"QVR \n", TMoveLine::badWord, "", moveForward},
      {"qvr naprej\n", TMoveLine::notAMove, "", moveForward},
      {"QVRnaprej\n", TMoveLine::notAMove, "", moveForward},
      {" QVR naprej\n", TMoveLine::notAMove, "", moveForward},
      {"QVR", TMoveLine::notAMove, "", moveForward},
  };
  for (const Case& c : cases) {
    std::string word;
    // The failing rows expect this same value back, so a failure must not store another move. The
    // loop below starts from -1 and shows that a success does store one.
    TMove_ move = moveForward;
    EXPECT_EQ(c.status, ParseMoveLine(c.line, word, move)) << c.line;
    EXPECT_EQ(c.word, word) << c.line;
    EXPECT_EQ(c.move, move) << c.line;
  }
  for (int m = moveForward; m <= moveDrop; ++m) {
    std::string word;
    TMove_ back = TMove_(-1);
    EXPECT_EQ(TMoveLine::move, ParseMoveLine(FormatMoveLine(TMove_(m)), word, back));
    EXPECT_EQ(m, back);
  }
}

TEST(Protocol, ComplaintsQuoteTheClientsTrimmedLine) {
  // The texts are compared byte for byte: the login complaint has the byte E8 where the others
  // have a plain c. Its literal is split because a hexadecimal escape takes in every hex digit
  // that follows, and the a of "akoval" is one; in "\xE8rv" the r ends the escape by itself.
  const struct {
    TComplaint what;
    const char* line;
    const char* complaint;
  } cases[] = {
      {TComplaint::login, "  hello\r\n",
       "Pri\xE8"
       "akoval bi AVE, ne pa \"hello\"."},
      {TComplaint::login, "",
       "Pri\xE8"
       "akoval bi AVE, ne pa \"\"."},
      {TComplaint::ready, "BUDE\n", "Pricakoval bi BUDEN, ne pa \"BUDE\"."},
      {TComplaint::move, "\tqvr naprej \r\n", "Pricakoval bi QVR, ne pa \"qvr naprej\"."},
      {TComplaint::moveWord, "skok", "Neveljaven premik: \"skok\"."},
      {TComplaint::moveWord, "\xE8rv", "Neveljaven premik: \"\xE8rv\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Trimming takes tabs, blanks and the line end from both sides but leaves the inside alone:
    // "\tqvr naprej \r\n" is quoted as "qvr naprej". Bytes above 127 pass through unchanged.
    EXPECT_EQ(c.complaint, Complaint(c.what, c.line));
  }
}

}  // namespace
