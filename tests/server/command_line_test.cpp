// The server's command line: help words, option readers and their messages, the labyrinth and
// its random start, called in this process with the console captured.
#include "server/servermain.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/server/support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TCapture;
using testsupport::TTempDir;
using testsupport::WriteFile;

// Goes to standard output ahead of the usage text, both for a help word and for a missing
// labyrinth; the error messages are expected on standard error.
const char* const Banner = "Mrovlje - testni streznik (verzija 1.1)\n";

// The expected text is kept in a data file, so a change to the printed usage needs the same change
// there.
std::string Usage() { return ReadFile(std::string(TAVRIK_TEST_DATA) + "/server_usage.txt"); }

// argv for a command line, with the program's name in front; it owns its strings.
class TArgv {
 public:
  // The program's name is inserted before any pointer is taken: inserting moves the strings, and
  // pointers taken earlier would dangle.
  explicit TArgv(std::vector<std::string> args) : strings(std::move(args)) {
    strings.insert(strings.begin(), "tavrik-server");
    for (const std::string& a : strings) ptrs.push_back(a.c_str());
  }
  // Counts the program's name too, as argc does. Unlike the argv of main, the array has no null
  // pointer after its last entry, so readers must stop at this size.
  int size() const { return int(ptrs.size()); }
  const char* const* data() const { return ptrs.data(); }

 private:
  std::vector<std::string> strings;  // the arguments
  std::vector<const char*> ptrs;     // pointers into "strings"
};

// A copied TArgv would hold pointers into the strings of its source. Returning it here makes no
// copy, as C++17 builds the result directly in the caller's variable.
TArgv Argv(const std::vector<std::string>& args) { return TArgv(args); }

TEST(CommandLine, UsageTextIsExact) {
  TCapture cap;
  // The 2 is also what ServerMain returns when it finds a help word, which tells help apart from
  // the 1 for a faulty command line.
  EXPECT_EQ(2, PrintUsage());
  EXPECT_EQ(Usage(), cap.Out());
}

TEST(CommandLine, HelpWordAnywhereShowsUsageAndNothingElse) {
  // Letter case does not matter, and a word that starts with "?" counts whatever follows it.
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},
      {"/h"},
      {"--help"},
      {"-HELP"},
      {"/?"},
      {"-?"},
      {"?"},
      {"?whatever"},
      {"-port", "1", "/Help"},
      // The client's arguments are looked at too.
      {"-client", "robot.exe", "-h"},
      // Even before a faulty option or a missing labyrinth.
      {"-bogus", "-lab", "/nonexistent/lab.txt", "-H"},
  };
  for (const auto& args : cases) {
    const TArgv argv = Argv(args);
    TCapture cap;
    EXPECT_EQ(2, ServerMain(argv.size(), argv.data())) << args[0];
    // Both streams are compared whole. The last case names an unknown option and a file that does
    // not exist, so an empty error stream shows that the help word is found before any option is
    // handled.
    EXPECT_EQ(Banner + Usage(), cap.Out()) << args[0];
    EXPECT_EQ("", cap.Err()) << args[0];
  }
  // The program's own name counts as well.
  const char* argv[] = {"-h"};
  TCapture cap;
  EXPECT_EQ(2, ServerMain(1, argv));
}

TEST(CommandLine, WordsThatAreNotHelp) {
  // The accepted spellings are narrow: "-h" and "--help" are help words, but "--h" is not, and
  // neither are longer words such as "-helpme".
  for (const char* word : {"-hh", "h", "help", "--h", "---help", "-helpme", "+h"}) {
    const TArgv argv = Argv({word});
    TCapture cap;
    EXPECT_EQ(1, ServerMain(argv.size(), argv.data())) << word;
    // An unknown word does not stop the parsing: it is reported first, and the missing labyrinth
    // after it.
    EXPECT_EQ("Neznan parameter: \"" + std::string(word) +
                  "\"\nNapaka: manjka parameter -lab, ki pove ime datoteke z labirintom.\n\n",
              cap.Err())
        << word;
  }
}

TEST(CommandLine, MissingLabyrinthIsExitCodeOne) {
  const TArgv argv = Argv({"-port", "5000"});
  TCapture cap;
  EXPECT_EQ(1, ServerMain(argv.size(), argv.data()));
  // The usage text appears here as well, so only the exit code and the error text separate this
  // case from a request for help.
  EXPECT_EQ(Banner + Usage(), cap.Out());
  EXPECT_EQ("Napaka: manjka parameter -lab, ki pove ime datoteke z labirintom.\n\n", cap.Err());
}

TEST(CommandLine, IsOptionTakesOneOrTwoDashesInAnyCase) {
  EXPECT_TRUE(IsOption("-port", "port"));
  EXPECT_TRUE(IsOption("--PORT", "port"));
  EXPECT_TRUE(IsOption("-stiger", "stIger"));
  EXPECT_FALSE(IsOption("/port", "port"));
  EXPECT_FALSE(IsOption("---port", "port"));
  EXPECT_FALSE(IsOption("port", "port"));
  EXPECT_FALSE(IsOption("-portx", "port"));
  // The whole name is needed; a shortened option is not recognised, just as a longer one is not.
  EXPECT_FALSE(IsOption("-por", "port"));
  EXPECT_FALSE(IsOption("-", "port"));
  // A null argument is answered with false and not read.
  EXPECT_FALSE(IsOption(nullptr, "port"));
}

// What ParseArguments made of a command line that names no labyrinth.
struct TParsed {
  // Joins the fields that ParseArguments spreads over TServerSettings and TCommandLine, so that
  // one row of the table can be compared with them.
  int port, nGames, maxPotez, maxCpu;
  bool echo, slike;
  std::string fnLog, fnClient;
  int clientArg;
  bool badParam;
  std::string err;
};

TParsed Parse(const std::vector<std::string>& args) {
  const TArgv argv = Argv(args);
  TServerSettings settings;
  // The port is set before parsing, so a row that still shows 1176 proves that the option left it
  // alone.
  settings.port = 1176;
  TCommandLine cl;
  TCapture cap;
  ParseArguments(argv.size(), argv.data(), settings, cl);
  // The values follow the order of the members of TParsed. Several neighbours share a type, so
  // swapping two of them would still compile.
  return {settings.port, cl.nGames,      settings.maxPotez, settings.maxCpu,
          settings.echo, settings.slike, settings.fnLog,    cl.fnClient,
          cl.clientArg,  cl.badParam,    cap.Err()};
}

TEST(CommandLine, OptionsAndTheirMessages) {
  struct Case {
    std::vector<std::string> args;
    // These columns stand in the order of the rows below: port, games, move limit, processor-time
    // limit.
    int port, nGames, maxPotez, maxCpu;
    bool echo, slike;
    const char* fnLog;
    // Index in argv of the client's name, with the program's own name at 0: "-client robot.exe"
    // gives 2, "-echo -client r x" gives 3. It is -1 without a client.
    int clientArg;
    // Set by unknown words only. A known option with a missing or unreadable value writes a
    // message but leaves this false.
    bool badParam;
    const char* err;
  };
  // A number is read as far as its digits go, so "12abc" gives 12, and leading blanks are skipped.
  // The option readers are tried in a fixed order, and a failed one uses up its value. After
  // "-maxCpu abc" the word "-port" meets only the readers after that of maxCpu, so it and "5" are
  // both unknown; after "-port x" the reader of "-maxPotez" is still to come and takes the 7. When
  // an option is repeated, its last value stays.
  const Case cases[] = {
      {{}, 1176, 1, 1000, -1, false, false, "", -1, false, ""},
      {{"-PORT", "5000"}, 5000, 1, 1000, -1, false, false, "", -1, false, ""},
      {{"--port", "5000"}, 5000, 1, 1000, -1, false, false, "", -1, false, ""},
      {{"/port", "5000"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       true,
       "Neznan parameter: \"/port\"\nNeznan parameter: \"5000\"\n"},
      {{"-port", "12abc"}, 12, 1, 1000, -1, false, false, "", -1, false, ""},
      {{"-port", "+8"}, 8, 1, 1000, -1, false, false, "", -1, false, ""},
      {{"-port", "65535"}, 65535, 1, 1000, -1, false, false, "", -1, false, ""},
      // A number outside 1 to 65535 is reported as one that is no number is: the port stays as
      // it was, so that the port the server shows is the one it listens on.
      {{"-port", " \t-7"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo od 1 do 65535, ne pa \" \t-7\".\n"},
      {{"-port", "99999999999"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo od 1 do 65535, ne pa "
       "\"99999999999\".\n"},
      // As after "-port abc", the readers after the port's see the next argument.
      {{"-port", "70000x", "-echo"},
       1176,
       1,
       1000,
       -1,
       true,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo od 1 do 65535, ne pa \"70000x\".\n"},
      {{"-port", "-1", "-stIger", "3"},
       1176,
       3,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo od 1 do 65535, ne pa \"-1\".\n"},
      {{"-port", "0"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo od 1 do 65535, ne pa \"0\".\n"},
      {{"-port", "65536"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo od 1 do 65535, ne pa \"65536\".\n"},
      {{"-port", "abc", "-echo"},
       1176,
       1,
       1000,
       -1,
       true,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo, ne pa \"abc\".\n"},
      // After a failed reader only the readers later in the order see the next argument.
      {{"-maxCpu", "abc", "-port", "5"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       true,
       "Napaka: za parametrom \"-maxCpu\" mora biti celo stevilo, ne pa \"abc\".\n"
       "Neznan parameter: \"-port\"\nNeznan parameter: \"5\"\n"},
      {{"-port", "x", "-maxPotez", "7"},
       1176,
       1,
       7,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo, ne pa \"x\".\n"},
      {{"-port"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-port\" mora biti celo stevilo.\n"},
      {{"-echo", "--MAXPOTEZ"},
       1176,
       1,
       1000,
       -1,
       true,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"--MAXPOTEZ\" mora biti celo stevilo.\n"},
      {{"-log"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-log\" mora biti nek niz.\n"},
      {{"-client"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       false,
       "Napaka: za parametrom \"-client\" mora biti nek niz.\n"},
      {{"-stIger", "0"}, 1176, 0, 1000, -1, false, false, "", -1, false, ""},
      {{"-stiger", "-1"}, 1176, -1, 1000, -1, false, false, "", -1, false, ""},
      {{"-maxPotez", "0", "-maxCpu", "3"}, 1176, 1, 0, 3, false, false, "", -1, false, ""},
      {{"-Echo", "--SLIKE"}, 1176, 1, 1000, -1, true, true, "", -1, false, ""},
      // A text value is taken as it is, even when it looks like an option.
      {{"-log", "-echo"}, 1176, 1, 1000, -1, false, false, "-echo", -1, false, ""},
      {{"-log", "g%d.txt", "-log", "h.txt"},
       1176,
       1,
       1000,
       -1,
       false,
       false,
       "h.txt",
       -1,
       false,
       ""},
      // Everything after the client's name belongs to the client.
      {{"-client", "robot.exe", "-port", "1"}, 1176, 1, 1000, -1, false, false, "", 2, false, ""},
      {{"-echo", "-client", "r", "x"}, 1176, 1, 1000, -1, true, false, "", 3, false, ""},
      {{"foo", "-port", "9", "-bar"},
       9,
       1,
       1000,
       -1,
       false,
       false,
       "",
       -1,
       true,
       "Neznan parameter: \"foo\"\nNeznan parameter: \"-bar\"\n"},
  };
  for (const Case& c : cases) {
    const TParsed p = Parse(c.args);
    // The arguments are joined into one text that names the row when a check fails; the checks do
    // not stop the loop, so one run shows every failing row.
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    EXPECT_EQ(c.port, p.port) << what;
    EXPECT_EQ(c.nGames, p.nGames) << what;
    EXPECT_EQ(c.maxPotez, p.maxPotez) << what;
    EXPECT_EQ(c.maxCpu, p.maxCpu) << what;
    EXPECT_EQ(c.echo, p.echo) << what;
    EXPECT_EQ(c.slike, p.slike) << what;
    EXPECT_EQ(c.fnLog, p.fnLog) << what;
    EXPECT_EQ(c.clientArg, p.clientArg) << what;
    EXPECT_EQ(c.badParam, p.badParam) << what;
    EXPECT_EQ(c.err, p.err) << what;
  }
  // The table has no column for the client's name, so it is checked here.
  EXPECT_EQ("robot.exe", Parse({"-client", "robot.exe", "-port", "1"}).fnClient);
}

// Provides three small labyrinth files to parse. Two mark the robot's start with an arrow and one
// has no mark, which is the case where a start must be drawn.
class LabyrinthOption : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first two numbers are the width and height: 5 by 4 here. The rows below must match them.
    WriteFile(withStart, "5 4 2\nZZZZZ\nZ.^.x\nZ...Z\nZZZZZ\n");
    WriteFile(other, "6 3 4\nZZZZZZ\nZ...<x\nZZZZZZ\n");
    WriteFile(noStart, "5 4 3\nZZZZZ\nZ.#.x\nZ...Z\nZZZZZ\n");
  }
  // Parses arguments that must give no error output. What was written to standard output is handed
  // over only when the caller passes a string for it.
  TCommandLine ParseOk(const std::vector<std::string>& args, std::string* out = nullptr) {
    const TArgv argv = Argv(args);
    TServerSettings settings;
    TCommandLine cl;
    TCapture cap;
    ParseArguments(argv.size(), argv.data(), settings, cl);
    if (out) *out = cap.Out();
    EXPECT_EQ("", cap.Err());
    return cl;
  }

  // Must stay declared before the three paths: members are initialised in the order of
  // declaration, and the paths are made from this directory.
  TTempDir dir;
  const std::string withStart = dir.File("start.txt");
  const std::string other = dir.File("other.txt");
  const std::string noStart = dir.File("nostart.txt");
};

TEST_F(LabyrinthOption, TheLaterOfTwoIsPlayedAndAMarkedStartDrawsNothing) {
  std::srand(1);
  // Remembers the first number after seeding, then seeds again. If parsing drew even one number,
  // the draw at the end of the test would be the second of the sequence and not this one.
  const int firstDraw = std::rand();
  std::srand(1);
  std::string out;
  const TCommandLine cl = ParseOk({"-lab", withStart, "-lab", other}, &out);
  EXPECT_TRUE(cl.hasBoard);
  EXPECT_EQ(other, cl.fnBoard);
  // Comparing with a board loaded directly from the second file shows that nothing of the first
  // one remains.
  EXPECT_EQ(TBoard(other), cl.board);
  EXPECT_EQ("", out);
  // No random draw was made.
  EXPECT_EQ(firstDraw, std::rand());
}

TEST_F(LabyrinthOption, UnmarkedStartIsDrawnOnceAndReported) {
  // The server never seeds the generator; start from its default state.
  std::srand(1);
  std::string out;
  const TCommandLine cl = ParseOk({"-lab", noStart}, &out);
  // The same seed repeats the same draws, so choosing a start on a board loaded here must give the
  // one that parsing chose. An additional draw before the choice would shift the sequence.
  std::srand(1);
  TBoard expected(noStart);
  ChooseRandomStart(expected);
  EXPECT_EQ(expected, cl.board);
  // Indexed by the start direction: 0 is right, 1 up, 2 left and 3 down.
  const char* arrows[] = {">", "^", "<", "v"};
  // Stops the test before a direction outside 0 to 3 could index past the arrows.
  ASSERT_TRUE(0 <= expected.DirStart() && expected.DirStart() < 4);
  // In the "C" locale the message is in Windows-1250.
  const std::string message =
      "V opisu labirinta ni bil ozna\xE8"
      "en za\xE8"
      "etni polo\x9E"
      "aj robota, zato sem ga izbral naklju\xE8"
      "no: (" +
      std::to_string(expected.XStart()) + ", " + std::to_string(expected.YStart()) + "), smer " +
      arrows[expected.DirStart()] + ".\n";
  const char* const old = std::getenv("LC_ALL");
  // Copied before the variable is changed, since setenv may invalidate the text that getenv
  // returned.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  // Seeded once more, so that this second parse draws the start already described in the expected
  // message.
  std::srand(1);
  ParseOk({"-lab", noStart}, &out);
  // The environment belongs to the whole process, so it is put back for later tests. A variable
  // that was not set is removed and not left empty.
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  // Compared only after the environment is restored, with the output of the second parse, which
  // replaced that of the first.
  EXPECT_EQ(message, out);
}

TEST_F(LabyrinthOption, FaultyFileFailsItsContract) {
  const std::string bad = dir.File("bad.txt");
  WriteFile(bad, "3 3 1\nZZZ\nZzx\nZZZ\n");
  const TArgv argv = Argv({"-lab", bad});
  TServerSettings settings;
  TCommandLine cl;
  try {
    ParseArguments(argv.size(), argv.data(), settings, cl);
    FAIL() << "no contract failure";
  } catch (const TContractError& e) {
    EXPECT_EQ(bad +
                  ":3:2: 'z' inside the board, in row 2 of 3, column 2 of 3; 'Z' and 'z' are "
                  "walls of the border only (x == 0 || x == w - 1 || y == 0 || y == h - 1)",
              DescribeContractError(e));
  }
  // The failed load must not leave the command line claiming to have a board.
  EXPECT_FALSE(cl.hasBoard);
}

TEST(CommandLine, TheLimitOptions) {
  struct Case {
    std::vector<std::string> args;
    // With no option given these are -1, -1, 0 and -1. A user id of 0 is a value of its own,
    // distinct from the -1 of an absent option.
    int maxMs, firstMs, maxMem, peerUid;
    bool timing, badParam;
    const char* err;
  };
  // The same order of readers applies here: after "-maxMs abc" the word "-timing" is still
  // recognised, while after "-maxMem x" the reader of "-maxMs" has already been passed, so
  // "-maxMs" and "5" are reported as unknown.
  const Case cases[] = {
      {{}, -1, -1, 0, -1, false, false, ""},
      {{"-maxMs", "300", "--FIRSTMS", "5000", "-maxMem", "256", "-peerUid", "0", "-Timing"},
       300,
       5000,
       256,
       0,
       true,
       false,
       ""},
      {{"-maxMs", "abc", "-timing"},
       -1,
       -1,
       0,
       -1,
       true,
       false,
       "Napaka: za parametrom \"-maxMs\" mora biti celo stevilo, ne pa \"abc\".\n"},
      {{"-peerUid"},
       -1,
       -1,
       0,
       -1,
       false,
       false,
       "Napaka: za parametrom \"-peerUid\" mora biti celo stevilo.\n"},
      // After a failed reader only the readers later in the order see the next argument.
      {{"-maxMem", "x", "-maxMs", "5"},
       -1,
       -1,
       0,
       -1,
       false,
       true,
       "Napaka: za parametrom \"-maxMem\" mora biti celo stevilo, ne pa \"x\".\n"
       "Neznan parameter: \"-maxMs\"\nNeznan parameter: \"5\"\n"},
      {{"-log", "g.txt", "-maxMs", "7"}, 7, -1, 0, -1, false, false, ""},
      // They belong to the client after its name.
      {{"-client", "robot", "-maxMs", "7", "-timing"}, -1, -1, 0, -1, false, false, ""},
  };
  for (const Case& c : cases) {
    const TArgv argv = Argv(c.args);
    TServerSettings settings;
    TCommandLine cl;
    TCapture cap;
    ParseArguments(argv.size(), argv.data(), settings, cl);
    const std::string err = cap.Err();
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    // The settings use other names than the options: "-maxMs" fills moveMs, and "-firstMs" on the
    // next line fills firstMoveMs.
    EXPECT_EQ(c.maxMs, settings.moveMs) << what;
    EXPECT_EQ(c.firstMs, settings.firstMoveMs) << what;
    EXPECT_EQ(c.maxMem, settings.maxMem) << what;
    EXPECT_EQ(c.peerUid, settings.peerUid) << what;
    EXPECT_EQ(c.timing, settings.timing) << what;
    EXPECT_EQ(c.badParam, cl.badParam) << what;
    EXPECT_EQ(c.err, err) << what;
  }
}

}  // namespace
