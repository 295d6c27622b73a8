// A robot program's side of the test server's protocol: one conversation over a connected
// socket, played by any behaviour.
#ifndef TAVRIK_CLIENT_SESSION_H
#define TAVRIK_CLIENT_SESSION_H

#include <cstddef>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "platform/line_reader.h"

// Plays every game that the server offers on one connection: it logs in with "AVE " and the
// behaviour's name, answers each wake-up with NewGame and "BUDEN", each view with GetMove and
// "QVR " plus the move word, passes each verdict to GameOver, and stops at the farewell.
//
// Anything the server sends out of turn or out of shape ends the conversation as a failure, as
// does the connection closing before the farewell: the session never waits for a line that
// cannot come.  Neither the socket nor the behaviour is owned.
class TClientSession {
 public:
  // The longest line taken from the server; the largest view of a 100-row cone is about 100 KB.
  static constexpr size_t MaxServerLine = size_t(1) << 20;

  TClientSession(int fd, IBehavior& robot);
  TClientSession(const TClientSession&) = delete;
  TClientSession& operator=(const TClientSession&) = delete;

  // The whole conversation.  0 after the farewell; 1 after a failure, described by Error().
  // Contract failures of the behaviour propagate (TContractError).
  int Run();

  // Why Run failed, in one line without a line feed; "" after success.
  const std::string& Error() const { return error; }
  int GamesPlayed() const { return nGames; }
  int GamesWon() const { return nWon; }

 private:
  // Where the conversation stands, i.e. which server lines may come next.
  enum class TPhase {
    greeting,      // "Kelvadrom 1.0"
    loginReply,    // "PRIJAVA USPESNA"
    betweenGames,  // "ZBUDI_SE w h vis" or "ADIJO"
    inGame,        // "QV ..." or "KONEC_IGRE ..."
    done,          // after "ADIJO"
  };

  bool HandleLine(const std::string& line);
  bool OnGreeting(const std::string& line);
  bool OnLoginReply(const std::string& line);
  bool OnBetweenGames(const std::string& line);
  bool OnInGame(const std::string& line);
  bool OnView(const std::string& line);
  bool OnGameOver(const std::string& line);
  // Sends "text" and a line feed in one piece.
  bool Send(const std::string& text);
  // Records the reason of a failure; gives false so that handlers can "return Fail(...)".
  bool Fail(const std::string& why);
  bool Unexpected(const std::string& line);
  const char* PhaseText() const;

  int fd;                        // the connection, not owned
  platform::TLineReader reader;  // lines from the server
  std::string outLine;           // reused for the bytes of one outgoing line
  IBehavior& robot;
  TPhase phase = TPhase::greeting;
  int vis = 0;                      // visibility range of the current game
  int nGames = 0, nWon = 0;         // finished games and wins
  std::vector<TVisibleTile> tiles;  // the last view, reused between moves
  std::string error;                // the reason of the failure, "" while none
};

#endif  // TAVRIK_CLIENT_SESSION_H
