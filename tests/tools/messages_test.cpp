// A malformed labyrinth gets the same one line in words from every program that reads it, after
// the program's name, with the program's exit status; the table is tests/data/malformed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::RunIn;
using testsupport::TRun;
using testsupport::TTempDir;

const std::string Malformed = std::string(TAVRIK_TEST_DATA) + "/malformed";

std::string Bin(const std::string& program) { return std::string(TAVRIK_BIN) + "/" + program; }

struct TCase {
  std::string file;
  bool ofTheFile;  // a fault of the file itself, not of the game on it
  std::string message;
};

std::vector<TCase> Cases() {
  std::ifstream f(Malformed + "/messages.tsv");
  std::vector<TCase> cases;
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    cases.push_back(
        {line.substr(0, a), line.substr(a + 1, b - a - 1) == "file", line.substr(b + 1)});
  }
  return cases;
}

// A program's run on one labyrinth, and what it must show.
struct TProgram {
  std::string name;
  std::vector<std::string> args;  // FILE stands for the labyrinth
  int status;
  bool readsOnly;  // judges only the file, not the game on it
};

TEST(MalformedLabyrinth, EveryProgramSaysWhatIsWrongInOneLine) {
  const std::vector<TProgram> programs = {
      {"tavrik", {"FILE"}, 3, false},
      {"tavrik-server", {"-lab", "FILE", "-port", "1", "-stIger", "0"}, 3, false},
      {"tavrik-arena", {"run", "--builtin", "FILE", "--out", "arena"}, 2, false},
      {"tavrik-gen", {"--cost", "FILE"}, 3, true},
  };
  const std::vector<TCase> cases = Cases();
  ASSERT_FALSE(cases.empty());
  for (const TCase& c : cases) {
    TTempDir dir;
    std::filesystem::copy_file(Malformed + "/" + c.file, dir.File(c.file));
    for (const TProgram& p : programs) {
      if (p.readsOnly && !c.ofTheFile) continue;
      SCOPED_TRACE(p.name + " on " + c.file);
      std::vector<std::string> args = {Bin(p.name)};
      for (const std::string& a : p.args) args.push_back(a == "FILE" ? c.file : a);
      const TRun r = RunIn(args, dir.Path());
      EXPECT_EQ(p.status, r.status);
      EXPECT_EQ(p.name + ": " + c.message + "\n", r.err);
    }
  }
}

}  // namespace
