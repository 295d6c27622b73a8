// Small helpers shared by the game tests: boards from text, captured output, a scripted robot.
#ifndef TAVRIK_TESTS_GAME_HELPERS_H
#define TAVRIK_TESTS_GAME_HELPERS_H

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "tests/support/temp_dir.h"

namespace testing_game {

// A board from the bytes of a labyrinth file.
inline TBoard Lab(const std::string& text) {
  TBoard b;
  b.LoadText(text, "test.lab");
  return b;
}

// Everything written so far to "f", from its start.
inline std::string ReadAll(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// A temporary file that is removed when closed; a FILE* owner for the tests.
class TTempFile {
 public:
  TTempFile() : f(std::tmpfile()) {}
  ~TTempFile() {
    if (f) std::fclose(f);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  FILE* get() const { return f; }
  std::string Text() const { return ReadAll(f); }

 private:
  FILE* f;
};

// Writes "text" to a fresh file in a folder of its own (testsupport::TTempDir) and gives its
// name; the folder goes with the object.
class TTempPath {
 public:
  explicit TTempPath(const std::string& text = "") : name(dir.File("file")) {
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  TTempPath(const TTempPath&) = delete;
  TTempPath& operator=(const TTempPath&) = delete;
  const std::string& Name() const { return name; }

 private:
  testsupport::TTempDir dir;
  std::string name;
};

// The contents of a file, or "" when it does not open.
inline std::string FileText(const std::string& name) {
  std::string s;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    s = ReadAll(f);
    std::fclose(f);
  }
  return s;
}

// Replaces every "CPU time = N.NN sec" by "CPU time = * sec": the only figures of the trace and
// report that differ from run to run.
inline std::string MaskCpu(const std::string& s) {
  static const std::string key = "CPU time = ";
  std::string out;
  size_t i = 0;
  for (size_t k; (k = s.find(key, i)) != std::string::npos;) {
    out.append(s, i, k - i).append(key).append("*");
    i = k + key.size();
    while (i < s.size() && (std::isdigit((unsigned char)s[i]) || s[i] == '.')) ++i;
  }
  return out.append(s, i, std::string::npos);
}

// A behaviour that plays a fixed list of moves, then repeats "then" forever, and records what the
// runner told it.
class TScripted : public IBehavior {
 public:
  explicit TScripted(std::vector<TMove_> moves, TMove_ then = moveTurnLeft)
      : moves(std::move(moves)), then(then) {}

  std::string GetName() override {
    ++nGetName;
    return "Scripted";
  }
  void NewGame(int w, int h, int vis) override {
    ++nNewGame;
    newGameArgs = {w, h, vis};
  }
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> visibleTiles) override {
    burdens.push_back(burden);
    lastView = std::move(visibleTiles);
    const size_t k = nGetMove++;
    return k < moves.size() ? moves[k] : then;
  }
  void GameOver(bool won, std::string message) override {
    ++nGameOver;
    this->won = won;
    this->message = std::move(message);
  }

  std::vector<TMove_> moves;  // played first, in order
  TMove_ then;                // played after the list
  int nGetName = 0, nNewGame = 0, nGameOver = 0;
  size_t nGetMove = 0;
  std::vector<int> newGameArgs;
  std::vector<bool> burdens;           // the burden flag of every GetMove
  std::vector<TVisibleTile> lastView;  // the list handed to the last GetMove
  bool won = false;
  std::string message;
};

}  // namespace testing_game

#endif  // TAVRIK_TESTS_GAME_HELPERS_H
