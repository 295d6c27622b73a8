// Small helpers of the replay tests: files, logs written by the real runner, and the engine's
// own account of a game to hold a replay against.
#ifndef TAVRIK_TESTS_REPLAY_HELPERS_H
#define TAVRIK_TESTS_REPLAY_HELPERS_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "tests/support/temp_dir.h"

namespace testing_replay {

inline std::string ReadFile(const std::string& name) {
  std::string s;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

inline void WriteFile(const std::string& name, const std::string& text) {
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string Data(const std::string& name) {
  return ReadFile(std::string(TAVRIK_REPLAY_DATA) + "/" + name);
}

using testsupport::TTempDir;

// What the game itself reported while it was played: the view handed to the behaviour before
// each move, and the position after it, read back from the runner's console trace.
struct TLiveState {
  bool burden;
  std::vector<TVisibleTile> view;  // before the move
  int x, y, dir;                   // after the move
};

// Wraps a behaviour and records what the runner hands it.
class TRecordingBehavior : public IBehavior {
 public:
  explicit TRecordingBehavior(IBehavior& inner) : inner(inner) {}
  std::string GetName() override { return inner.GetName(); }
  void NewGame(int w, int h, int vis) override { inner.NewGame(w, h, vis); }
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> visibleTiles) override {
    live.push_back(TLiveState{burden, visibleTiles, 0, 0, 0});
    return inner.GetMove(burden, std::move(visibleTiles));
  }
  void GameOver(bool won, std::string message) override { inner.GameOver(won, message); }

  IBehavior& inner;
  std::vector<TLiveState> live;
};

// Plays what a script says, move after move, then turns left for ever.
class TScriptBehavior : public IBehavior {
 public:
  explicit TScriptBehavior(std::vector<TMove_> moves) : moves(std::move(moves)) {}
  std::string GetName() override { return "Script"; }
  void NewGame(int, int, int) override {}
  TMove_ GetMove(bool, std::vector<TVisibleTile>) override {
    return next < moves.size() ? moves[next++] : moveTurnLeft;
  }
  void GameOver(bool, std::string) override {}

 private:
  std::vector<TMove_> moves;
  size_t next = 0;
};

}  // namespace testing_replay

#endif  // TAVRIK_TESTS_REPLAY_HELPERS_H
