// The robot's life cycle: a game starts with a fresh map and fresh plans; every move is the
// decider's turn on the map.
#include "robot/tavrikmy.h"

std::string TMyBehavior::GetName() { return "TMyBehavior"; }

void TMyBehavior::NewGame(int w, int h, int vis) {
  map.NewGame(w, h, vis);
  decider.NewGame();
}

TMove_ TMyBehavior::GetMove(bool carries_, std::vector<TVisibleTile> visibleTiles) {
  return decider.Move(carries_, visibleTiles);
}

void TMyBehavior::GameOver(bool, std::string) {}

std::unique_ptr<IBehavior> CreateMyBehavior() { return std::make_unique<TMyBehavior>(); }
