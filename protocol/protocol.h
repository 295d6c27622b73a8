// The wire of the game protocol between the test server and a robot program: every message's
// text, how each is written and how each is read.  The server, the robot client and any other
// program that speaks the protocol use this one implementation.
//
// Every server line ends with "\r\n"; a client may end its lines with "\r\n" or "\n".  The
// readers below take a line with its line end, with "\n" or "\r\n" alone, or without one.
//
//   server                         client
//   Kelvadrom 1.0           --->
//                           <---   AVE name
//   PRIJAVA USPESNA         --->
//   ZBUDI_SE w h vis        --->                 (per game)
//                           <---   BUDEN
//   QV b n y x c ...        --->                 (per turn)
//                           <---   QVR word
//   KONEC_IGRE ZMAGA|NAPAKA message  --->        (end of a game)
//   ADIJO                   --->                 (after the last game)
#ifndef TAVRIK_PROTOCOL_PROTOCOL_H
#define TAVRIK_PROTOCOL_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/tavrik.h"

// ---------------------------------------------------------------------------------------------
// Server to client

constexpr char GreetingLine[] = "Kelvadrom 1.0\r\n";
constexpr char LoginAcceptedLine[] = "PRIJAVA USPESNA\r\n";
constexpr char FarewellLine[] = "ADIJO\r\n";
constexpr char WakeUpPrefix[] = "ZBUDI_SE ";      // then w, h and vis
constexpr char ViewPrefix[] = "QV ";              // then the view
constexpr char GameOverPrefix[] = "KONEC_IGRE ";  // then "ZMAGA" or "NAPAKA", a space, the reason
constexpr char WonWord[] = "ZMAGA";
constexpr char LostWord[] = "NAPAKA";

// True when "line" is the fixed message "message" (such as GreetingLine), whatever its line end.
bool IsLine(std::string_view line, std::string_view message);

// "ZBUDI_SE w h vis\r\n".
std::string FormatWakeUp(int w, int h, int vis);
// Reads a wake-up line: three decimal numbers (leading zeros allowed) between single spaces,
// with 1 <= w <= MaxW, 1 <= h <= MaxH and 1 <= vis <= MaxVis, and nothing else.  False on
// anything else; the outputs are then left unchanged.
bool ParseWakeUp(std::string_view line, int& w, int& h, int& vis);

// The whole view line: "QV " + "B" (carrying a block) or "N", a space and the number of tiles,
// then " y x c" per tile in the list's order, then "\r\n".  A code other than '.', '#', 'x' and
// 'Z' is sent as '?'.
std::string FormatView(bool burden, const std::vector<TVisibleTile>& tiles);
// Writes view lines, the same bytes as FormatView, into a buffer that it keeps, for a caller that
// sends one with every move: once the buffer has grown to the longest line, a line allocates
// nothing, and the text " y x " of every place up to the prepared range is copied from a table
// instead of being formatted.  A writer is used by one thread at a time.
class TViewWriter {
 public:
  TViewWriter() = default;
  TViewWriter(const TViewWriter&) = delete;
  TViewWriter& operator=(const TViewWriter&) = delete;

  // Builds the table for every place up to "range" ahead (MaxVis at most), unless it reaches
  // that far already.  Tiles beyond it are still written right, digit by digit.
  // REQUIRES: range >= 0.
  void Prepare(int range);
  // The line FormatView(burden, tiles) gives.  It stays valid until the next Write.
  std::string_view Write(bool burden, const std::vector<TVisibleTile>& tiles);

 private:
  // The text " y x " of one place, and its length; 16 bytes, copied whole.
  struct TPlaceText {
    char text[15];
    uint8_t size;
  };
  // The place (y, x) in the table: row y holds x = -y .. y after the rows before it.
  static int PlaceIndex(int y, int x) { return y * y - 1 + x + y; }

  std::vector<TPlaceText> places;  // every place up to "range" ahead, by PlaceIndex
  int range = 0;                   // the farthest row of the table
  std::string line;                // the line being written; its size is only the room
};

// Reads a view line as FormatView writes it.  Strict: single spaces, decimal numbers without
// "+" or leading zeros, a tile count equal to the tiles that follow, 1 <= y <= MaxVis and
// -y <= x <= y, codes '.', '#', 'x' or 'Z'; nothing else on the line.  False on anything else;
// the outputs are then left unchanged.
bool ParseView(std::string_view line, bool& burden, std::vector<TVisibleTile>& tiles);

// "KONEC_IGRE ZMAGA message\r\n" or "KONEC_IGRE NAPAKA message\r\n".  Every white-space byte of
// the message becomes a space, so that the verdict stays on one line.
std::string FormatVerdict(bool won, const std::string& message);
// Reads a verdict line: "ZMAGA" or "NAPAKA" after the prefix, then, after one space, the message
// (which may be empty or missing).  False when the word is neither; the outputs are then left
// unchanged.
bool ParseVerdict(std::string_view line, bool& won, std::string& message);

// ---------------------------------------------------------------------------------------------
// Client to server

// The longest line a client may send, line feed not counted; the referee abandons a longer one.
constexpr size_t MaxLineLength = 65536;

constexpr char LoginPrefix[] = "AVE ";   // then the player name, on a line that is trimmed first
constexpr char ReadyPrefix[] = "BUDEN";  // whatever follows is ignored
constexpr char MovePrefix[] = "QVR ";    // then the move word

// "AVE name", without a line end.
std::string FormatLogin(const std::string& name);
// Reads a login line: trimmed, it must begin with "AVE " (capitals, one space); the rest of the
// trimmed line is the name.  False otherwise, with "name" unchanged.
bool ParseLogin(std::string_view line, std::string& name);

// True when the line's first five bytes are "BUDEN"; what follows them is ignored.
bool IsReadyLine(std::string_view line);

// How a move line reads.
enum class TMoveLine {
  move,      // "QVR " and a move word
  notAMove,  // the line does not begin with "QVR " (capitals, one space)
  badWord,   // "QVR " and something that is no move word
};
// Reads a move line: "QVR " (its first four bytes), then the move word with white space around
// it.  "word" is the trimmed word as the client wrote it, set for move and badWord; "move" is
// set for move only.
TMoveLine ParseMoveLine(std::string_view line, std::string& word, TMove_& move);
// "QVR word", without a line end.  REQUIRES: a move from moveForward to moveDrop.
std::string FormatMoveLine(TMove_ move);

// The move of a move word: "poberi", "spusti", "naprej", "levo", "desno" or "uturn", in any ASCII
// letter case, and nothing else (the caller trims the word).  False for any other word.
bool ParseMoveWord(std::string_view word, TMove_& move);
// The lower-case word of a move.  REQUIRES: a move from moveForward to moveDrop.
const char* MoveWord(TMove_ move);

// ---------------------------------------------------------------------------------------------
// The referee's complaint about a client's line (on the server's console, in the arena's record)

enum class TComplaint {
  login,     // the first line is no login
  ready,     // the answer to a wake-up is no ready line
  move,      // the answer to a view is no move line
  moveWord,  // a move line whose word is no move
};
// The fixed text in front of the client's bytes, in Windows-1250 (the login's has a 'c' with
// a caron, 0xE8), and the one after them.
const char* ComplaintHead(TComplaint what);
constexpr char ComplaintTail[] = "\".";
// The whole complaint: the head, the line trimmed (for moveWord: the word), then "\".".  For
// example "Pricakoval bi BUDEN, ne pa \"hello\"." or "Neveljaven premik: \"skok\".".
std::string Complaint(TComplaint what, std::string_view line);

#endif  // TAVRIK_PROTOCOL_PROTOCOL_H
