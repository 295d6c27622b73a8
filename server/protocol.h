// The lines of the game protocol that the test server and a robot client must agree on: the
// fixed messages, the view line and the move words.  Both ends use this one implementation.
//
// Every server line ends with "\r\n"; a client may end its lines with "\r\n" or "\n".
#ifndef TAVRIK_SERVER_PROTOCOL_H
#define TAVRIK_SERVER_PROTOCOL_H

#include <string>
#include <vector>

#include "game/tavrik.h"

// Server to client.
constexpr char GreetingLine[] = "Kelvadrom 1.0\r\n";
constexpr char LoginAcceptedLine[] = "PRIJAVA USPESNA\r\n";
constexpr char FarewellLine[] = "ADIJO\r\n";
constexpr char WakeUpPrefix[] = "ZBUDI_SE ";   // then w, h and vis
constexpr char ViewPrefix[] = "QV ";           // then the view
constexpr char GameOverPrefix[] = "KONEC_IGRE ";  // then "ZMAGA" or "NAPAKA", a space, the reason
constexpr char WonWord[] = "ZMAGA";
constexpr char LostWord[] = "NAPAKA";

// Client to server.
constexpr char LoginPrefix[] = "AVE ";  // then the player name, on a line that is trimmed first
constexpr char ReadyPrefix[] = "BUDEN";  // whatever follows is ignored
constexpr char MovePrefix[] = "QVR ";    // then the move word

// The whole view line: "QV " + "B" (carrying a block) or "N", a space and the number of tiles,
// then " y x c" per tile in the list's order, then "\r\n".  A code other than '.', '#', 'x' and
// 'Z' is sent as '?'.
std::string FormatView(bool burden, const std::vector<TVisibleTile>& tiles);

// Reads a view line as FormatView writes it, with "\r\n", "\n" or no terminator.  Strict: single
// spaces, decimal numbers without "+" or leading zeros, a tile count equal to the tiles that
// follow, 1 <= y <= MaxVis and -y <= x <= y, codes '.', '#', 'x' or 'Z'; nothing else on the
// line.  False on anything else; the outputs are then left unchanged.
bool ParseView(const std::string& line, bool& burden, std::vector<TVisibleTile>& tiles);

// The move of a move word: "poberi", "spusti", "naprej", "levo", "desno" or "uturn", in any ASCII
// letter case, and nothing else (the caller trims the word).  False for any other word.
bool ParseMoveWord(const std::string& word, TMove_& move);

// True when "a" and "b" are the same bytes but for the letter case of ASCII letters (the move
// words and the server's options are compared so).
bool EqualsNoCase(const std::string& a, const std::string& b);

// The lower-case word of a move.  REQUIRES: a move from moveForward to moveDrop.
const char* MoveWord(TMove_ move);

#endif  // TAVRIK_SERVER_PROTOCOL_H
