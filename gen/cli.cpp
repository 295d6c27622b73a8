// The command line of tavrik-gen: seeded labyrinths of every kind, and the full-knowledge cost
// of any labyrinth (the usage text below).
#include "gen/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/tavrik.h"
#include "gen/cost.h"
#include "gen/digest.h"
#include "gen/generate.h"
#include "gen/options.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "platform/progress.h"
#include "platform/text.h"

namespace {

// Run prints this text on standard output when help is asked for. A bad command line gets one line
// on standard error instead, so the text never mixes with an error.
const char* const usage =
    "usage: tavrik-gen KIND[:name=value,...] [options] [-o FILE]\n"
    "       tavrik-gen KIND[:name=value,...] [options] --count N --out DIR\n"
    "       tavrik-gen --cost FILE [--start X,Y,DIR]\n"
    "\n"
    "Writes a labyrinth file (to standard output without -o): the same bytes for the same\n"
    "kind, options and seed on every machine.\n"
    "\n"
    "Kinds:\n"
    "  maze    a perfect maze, corridors one tile wide   --algo dfs|prim|wilson (dfs)\n"
    "  braid   a maze with dead ends opened into loops    --algo, --loops F (0.5)\n"
    "  rooms   rooms joined by doors and corridors\n"
    "  field   open floor with scattered walls            --walls F (0.25), --pockets\n"
    "  caves   caves grown by a cellular automaton       --walls F (0.45), --pockets\n"
    "\n"
    "Options (F is a decimal fraction from 0 to 1 with at most 6 decimals):\n"
    "  --size WxH          width and height, 3 to 100 each; N for N x N (21x21)\n"
    "  --vis N             visibility range written into the file, 1 to 100 (5)\n"
    "  --seed S            0 to 18446744073709551615 (1)\n"
    "  --exits N           exits on the border, never in a corner (1)\n"
    "  --blocks F          share of the free floor holding movable blocks (0)\n"
    "  --hidden-walls F    inner walls next to blocks, per block (0); needs --blocks\n"
    "  --sealed            every exit walled in: no robot can win\n"
    "  --pockets join|fill (field, caves) floor cut off by walls: tunnelled to or walled up\n"
    "                      (join)\n"
    "  --start random|none|X,Y,DIR\n"
    "                      drawn and marked, left to the player, or given (DIR: E N W S)\n"
    "  --count N           N labyrinths, seeds S to S+N-1 (1); needs --out or --digest\n"
    "  --out DIR           write DIR/KIND-SEED.lab and DIR/index.tsv\n"
    "  -o FILE             write the labyrinth to FILE\n"
    "  --digest            print the 64-bit FNV-1a digest of each labyrinth file\n"
    "  --cost FILE         print the full-knowledge cost of any labyrinth file, or none\n"
    "\n"
    "KIND may carry its options as a recipe, as the batch runner takes it:\n"
    "  maze:size=50x50,vis=5,algo=prim,blocks=0.1,seeds=1-100\n"
    "(names without dashes; seeds=A-B is seed=A,count=B-A+1; options after it override it).\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be written, 2 a bad command line, 3 a faulty\n"
    "labyrinth file for --cost.\n";

// A bad command line: the message for stderr.
struct TUsageError {
  // Holds no program name and no line end; GenMain adds both when it catches the error.
  std::string message;
};

// What the command line asks for.
struct TCommand {
  // Kept unparsed, since --cost takes no KIND; ReadRecipe takes it apart. Empty means that none
  // was given.
  std::string kindRecipe;                                    // the first plain argument
  // Names stand here without their dashes. A flag given without "=" has an empty value, and a
  // repeated option stays in the list twice, so that the later one is applied last.
  std::vector<std::pair<std::string, std::string>> options;  // generator options, in order
  // Not empty selects PrintCost; no batch is then read or made.
  std::string costFile;
  std::string outFile;  // -o
  // Not empty selects WriteBatch, even for a single labyrinth.
  std::string outDir;   // --out
  bool digest = false;
};

bool IsHelp(const std::string& a) { return a == "-h" || a == "--help"; }

// Sorts the arguments without judging the values of generator options: those are only collected
// here, and ReadRecipe or PrintCost checks them once it is known which of the two commands runs.
TCommand ReadCommandLine(int argc, char** argv) {
  TCommand cmd;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" is too short to be an option and counts as a plain argument.
    if (a.size() < 2 || a[0] != '-') {
      if (!cmd.kindRecipe.empty())
        throw TUsageError{"unexpected argument " + platform::QuoteLine(a, 400)};
      cmd.kindRecipe = a;
      continue;
    }
    if (a == "--digest") {
      cmd.digest = true;
      continue;
    }
    // "-o FILE", "--name VALUE" or "--name=VALUE".
    const bool isShort = a == "-o";
    // Past this line the argument is "-o" or starts with two dashes, which the cut at position 2
    // below relies on.
    if (!isShort && a.compare(0, 2, "--") != 0) throw TUsageError{"unknown option " + a};
    const size_t eq = a.find('=');
    // For "--seed=7" the sign is at 6, so the name is the 4 characters from position 2, "seed",
    // and the value is "7". Without a sign the length is npos, which takes the rest of the
    // argument.
    const std::string name = isShort ? "o" : a.substr(2, eq == std::string::npos ? eq : eq - 2);
    const bool ownOption = name == "o" || name == "out" || name == "cost";
    // The message leaves out "=" and the value, so it names the option alone.
    if (!ownOption && !IsGenOption(name)) throw TUsageError{"unknown option " + a.substr(0, eq)};
    std::string value;
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (ownOption || !IsFlagOption(name)) {
      // The next argument is taken as the value whatever it looks like, even with a leading dash.
      // A flag never gets here, so the argument after it is read on its own.
      if (i + 1 >= argc) throw TUsageError{a + " needs a value"};
      value = argv[++i];
    }
    if (name == "o")
      cmd.outFile = value;
    else if (name == "out")
      cmd.outDir = value;
    else if (name == "cost")
      cmd.costFile = value;
    else
      cmd.options.emplace_back(name, value);
  }
  return cmd;
}

// The batch that the kind and the options describe, checked as a whole.
TGenRecipe ReadRecipe(const TCommand& cmd) {
  // Run has already sent --cost elsewhere, so a KIND is required from here on.
  if (cmd.kindRecipe.empty())
    throw TUsageError{"missing KIND (maze, braid, rooms, field or caves) or --cost FILE"};
  TGenRecipe recipe;
  std::string err;
  if (!ReadGenRecipe(cmd.kindRecipe, recipe, err)) throw TUsageError{err};
  // The recipe inside KIND is read first and the options follow in their order, so "maze:seed=3
  // --seed 5" ends with seed 5.
  for (const auto& [name, value] : cmd.options)
    if (!SetRecipeOption(recipe, name, value, TOptionStyle::CommandLine, err))
      throw TUsageError{err};
  // Checked only after the last option, because some need one another and may come in either
  // order: --hidden-walls is valid only with --blocks.
  err = CheckRecipe(recipe, TOptionStyle::CommandLine);
  if (!err.empty()) throw TUsageError{err};
  if (!cmd.outFile.empty() && !cmd.outDir.empty())
    throw TUsageError{"-o and --out exclude each other"};
  // Each labyrinth of the batch would replace the one before it under the same name.
  if (recipe.count > 1 && !cmd.outFile.empty())
    throw TUsageError{"-o writes one labyrinth; use --out DIR with --count"};
  // With --digest alone a batch is allowed without a folder: WriteSingle then prints one digest
  // per seed.
  if (recipe.count > 1 && cmd.outDir.empty() && !cmd.digest)
    throw TUsageError{"--count " + std::to_string(recipe.count) + " needs --out DIR or --digest"};
  return recipe;
}

// Writes "text" to "path" through a temporary file in the same folder (platform/output_file.h),
// so that a failed write never leaves a half-written labyrinth under the real name and a link
// planted there is replaced, not written through.  False with "err" set on failure.
bool WriteFileWhole(const std::string& path, const std::string& text, std::string& err) {
  if (platform::WriteWholeFile(path, text, err)) return true;
  err = "cannot write " + err;
  return false;
}

// A warning line when others may change what is written into the folder "dir".
void WarnOfForeignFolder(const std::string& dir) {
  platform::WarnOfForeignFolder(stderr, "tavrik-gen", dir);
}

// The folder of a file's path.
std::string FolderOf(const std::string& path) {
  // "a/b.lab" gives "a", "b.lab" gives "." and "/b.lab" gives "/", where cutting at the slash
  // would leave an empty path.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteStdout(const std::string& text, std::string& err) {
  // The flush is part of the test: fwrite may only fill the buffer, and a full disk or closed pipe
  // would then show up after success had been reported.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    err = std::string("cannot write standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The start that tavrik and tavrik-server draw for a labyrinth without one: ChooseRandomStart
// as the first use of rand() in a fresh process, whose state is that of srand(1).
TBoard WithPlayersStart(const TBoard& b) {
  // Works on a copy, so the caller's board still marks no start and its text and digest stay those
  // of the file.
  TBoard withStart = b;
  // Seeded anew on every call, so the start drawn for one labyrinth of a batch does not depend on
  // those before it.
  std::srand(1);
  ChooseRandomStart(withStart);
  return withStart;
}

// Both callers of WithPlayersStart ask this first, since a start can be drawn only when there is a
// clear tile for it.
bool HasClearTile(const TBoard& b) { return CountTiles(b, tileClear) > 0; }

std::string CostText(const std::optional<int>& cost) {
  return cost ? std::to_string(*cost) : "none";
}

// One line of DIR/index.tsv.
std::string IndexLine(const std::string& file, const TGenOptions& o, const TBoard& b) {
  // A marked start is used as it is, and a missing one is drawn on a copy. With no start and no
  // clear tile the board goes in unchanged, and its cost is none.
  const std::optional<int> cost =
      FullKnowledgeCost(b.XStart() >= 0 || !HasClearTile(b) ? b : WithPlayersStart(b));
  // Ties the two columns together: a labyrinth has a cost exactly when it is not sealed. A sealed
  // one with a way out, or an open one without, stops here and never reaches the index.
  REQUIRE(cost.has_value() != o.sealed);
  // Tells what the file marks, so it reads "none" even when the cost beside it was counted from a
  // drawn start.
  const std::string start = b.XStart() < 0
                                ? "none"
                                : std::to_string(b.XStart()) + "," + std::to_string(b.YStart()) +
                                      "," + DirLetter(b.DirStart());
  // The eleven fields must keep the order of indexHeader.
  return file + "\t" + KindName(o.kind) + "\t" + std::to_string(o.w) + "x" + std::to_string(o.h) +
         "\t" + std::to_string(o.vis) + "\t" + std::to_string(o.seed) + "\t" + FormatOptions(o) +
         "\t" + start + "\t" + (o.sealed ? "sealed" : "solvable") + "\t" + CostText(cost) + "\t" +
         std::to_string(CountTiles(b, tileBlock)) + "\t" + DigestHex(LabyrinthDigest(b)) + "\n";
}

const char* const indexHeader =
    "file\tkind\tsize\tvis\tseed\toptions\tstart\tstatus\tcost\tblocks\tdigest\n";

// How far a batch has come, in the words of the progress display on standard error.
std::string BatchProgressText(uint64_t done, uint64_t total) {
  return std::to_string(done) + "/" + std::to_string(total) + " labyrinths";
}

// Writes the labyrinths of the batch and their index.  Returns the exit status.
int WriteBatch(const TCommand& cmd, const TGenRecipe& recipe) {
  std::error_code ec;
  // With the error code given, a failure is reported through "ec" and not thrown. A folder that
  // already exists is no error.
  std::filesystem::create_directories(cmd.outDir, ec);
  if (ec) {
    std::fprintf(stderr, "tavrik-gen: cannot create %s: %s\n", cmd.outDir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  WarnOfForeignFolder(cmd.outDir);
  // The index grows in memory and is written after the last labyrinth. A batch that fails midway
  // leaves the labyrinths written so far, but no index for them.
  std::string index = indexHeader, err;
  TGenOptions o = recipe.options;
  platform::TProgress progress(stderr, isatty(STDERR_FILENO) != 0, "tavrik-gen");
  // The seed moves with the counter: seed 5 and count 3 give seeds 5, 6 and 7. As the seed is part
  // of the file name, no labyrinth replaces another of the same batch.
  for (uint64_t i = 0; i < recipe.count; ++i, ++o.seed) {
    const TBoard b = Generate(o);
    const std::string file = std::string(KindName(o.kind)) + "-" + std::to_string(o.seed) + ".lab";
    if (!WriteFileWhole(cmd.outDir + "/" + file, LabyrinthText(b), err)) {
      std::fprintf(stderr, "tavrik-gen: %s\n", err.c_str());
      return 1;
    }
    index += IndexLine(file, o, b);
    if (cmd.digest) std::printf("%s\n", DigestHex(LabyrinthDigest(b)).c_str());
    progress.Update(int64_t(i + 1), int64_t(recipe.count),
                    [&] { return BatchProgressText(i + 1, recipe.count); });
  }
  // Closed before the messages below, which share standard error with the display.
  progress.Close(int64_t(recipe.count), int64_t(recipe.count),
                 BatchProgressText(recipe.count, recipe.count));
  if (!WriteFileWhole(cmd.outDir + "/index.tsv", index, err)) {
    std::fprintf(stderr, "tavrik-gen: %s\n", err.c_str());
    return 1;
  }
  std::fprintf(stderr, "tavrik-gen: wrote %llu labyrinths and %s/index.tsv\n",
               (unsigned long long)recipe.count, cmd.outDir.c_str());
  return 0;
}

// One labyrinth to -o FILE or standard output, or only the digests.  Returns the exit status.
int WriteSingle(const TCommand& cmd, const TGenRecipe& recipe) {
  // Unlike --out, -o creates no folder.
  if (!cmd.outFile.empty()) WarnOfForeignFolder(FolderOf(cmd.outFile));
  std::string err;
  TGenOptions o = recipe.options;
  // Goes round more than once only for --digest without -o; ReadRecipe has refused every other
  // batch that has no folder.
  for (uint64_t i = 0; i < recipe.count; ++i, ++o.seed) {
    const TBoard b = Generate(o);
    const std::string text = LabyrinthText(b);
    bool ok = true;
    // Hashes the text already made, the same bytes that the lines below may write.
    if (cmd.digest) ok = WriteStdout(DigestHex(Fnv1a64(text)) + "\n", err);
    // With -o the file is written whether or not a digest was printed. Without it, --digest keeps
    // the labyrinth itself off standard output, so only digests appear there.
    if (ok && !cmd.outFile.empty())
      ok = WriteFileWhole(cmd.outFile, text, err);
    else if (ok && !cmd.digest)
      ok = WriteStdout(text, err);
    if (!ok) {
      std::fprintf(stderr, "tavrik-gen: %s\n", err.c_str());
      return 1;
    }
  }
  return 0;
}

// --cost FILE [--start X,Y,DIR].  Returns the exit status.
int PrintCost(const TCommand& cmd) {
  if (!cmd.kindRecipe.empty()) throw TUsageError{"--cost takes a labyrinth file, not a KIND"};
  // Serves only to have SetOption parse X,Y,DIR; nothing is generated from it.
  TGenOptions start;
  for (const auto& [name, value] : cmd.options) {
    std::string err;
    if (name != "start") throw TUsageError{"--cost takes no --" + name};
    // The words "random" and "none" are valid for the generator but name no position, so the
    // second test refuses them here.
    if (!SetOption(start, name, value, TOptionStyle::CommandLine, err) || start.start != startGiven)
      throw TUsageError{"--start with --cost needs X,Y,DIR with DIR one of E, N, W, S"};
  }
  TBoard b(cmd.costFile);
  if (start.start == startGiven) {
    // A robot stands only on a clear tile or an exit: any other start has no cost, and "none"
    // would say, wrongly, that no exit can be reached from it.
    const bool inside =
        0 <= start.xStart && start.xStart < b.W() && 0 <= start.yStart && start.yStart < b.H();
    // The tile is read only for a position on the board. One outside counts as a wall, so the test
    // below refuses both cases and the message tells them apart.
    const TTile_ t = inside ? b.Get(start.xStart, start.yStart) : tileWall;
    if (t != tileClear && t != tileExit)
      throw TUsageError{
          "--start " + FormatStart(start) +
          (inside ? " is neither a clear tile nor an exit of " : " lies outside the tiles of ") +
          cmd.costFile + " (" + std::to_string(b.W()) + "x" + std::to_string(b.H()) + ")"};
    // Takes the place of any start that the file marks.
    b.SetStart(start.xStart, start.yStart, start.dirStart);
  } else if (b.XStart() < 0 || b.YStart() < 0) {
    if (!HasClearTile(b)) {
      std::fprintf(stderr, "tavrik-gen: %s marks no start and has no clear tile for one\n",
                   cmd.costFile.c_str());
      return 3;
    }
    b = WithPlayersStart(b);
    // Goes to standard error, so that standard output holds the cost and nothing else.
    std::fprintf(stderr,
                 "tavrik-gen: %s marks no start; from the start that tavrik draws, %d,%d,%s\n",
                 cmd.costFile.c_str(), b.XStart(), b.YStart(), DirLetter(b.DirStart()));
  }
  std::string err;
  if (!WriteStdout(CostText(FullKnowledgeCost(b)) + "\n", err)) {
    std::fprintf(stderr, "tavrik-gen: %s\n", err.c_str());
    return 1;
  }
  // A cost of "none" is an answer too, and also ends with status 0.
  return 0;
}

// Looks for help among all the arguments before any is parsed, so --help works on a line that is
// otherwise faulty. Then --cost goes its own way, and for the rest the recipe is checked in full
// before the first labyrinth is made; --out decides between WriteBatch and WriteSingle.
int Run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsHelp(argv[i])) {
      std::fputs(usage, stdout);
      return 0;
    }
  const TCommand cmd = ReadCommandLine(argc, argv);
  if (!cmd.costFile.empty()) return PrintCost(cmd);
  const TGenRecipe recipe = ReadRecipe(cmd);
  return cmd.outDir.empty() ? WriteSingle(cmd, recipe) : WriteBatch(cmd, recipe);
}

}  // namespace

// Turns a TUsageError, thrown at any depth of the parsing or by PrintCost, into one line and
// status 2. The other statuses come back as return values. These errors are all thrown before any
// output is written.
int GenMain(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "tavrik-gen: %s\n", e.message.c_str());
    return 2;
  }
}
