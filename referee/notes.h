// The robot's notes: the lines a robot program writes to its standard error while it plays, each
// kept with the number of the move during which it arrived, for the replay to show beside the
// board at that move.  The protocol does not change: standard error is the robot's own.
//
// The program's standard error is a pipe (WriteEnd) that the referee's thread reads: while the
// robot is awaited (TReferee::WhileWaiting), before each view goes out and when its move has
// arrived, before the move is played (Observer()).  A robot that writes a note and then sends its
// move has the note in the pipe by the time the move arrives, so the note is kept with that move
// exactly.  Move n is the n-th move of the game; notes before the first view are move 0.
//
// A notes file holds one line per note: the move's number, a space, and the line as the robot
// wrote it (without its line feed, and a carriage return before it).  A game keeps at most "cap"
// bytes of its robot's standard error; the rest is counted, and a last line says how much was
// dropped:
//   0 tavrik: notes cut after 1048576 bytes; 20480 more bytes dropped
// The bytes may also be copied as they come to a second file (the robot's whole output).
#ifndef TAVRIK_REFEREE_NOTES_H
#define TAVRIK_REFEREE_NOTES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "game/match.h"
#include "platform/file.h"

class TRobotNotes {
 public:
  TRobotNotes() = default;
  TRobotNotes(const TRobotNotes&) = delete;
  TRobotNotes& operator=(const TRobotNotes&) = delete;

  // Makes the pipe.  False with "why" set when it cannot be made.
  bool Open(std::string& why);
  // The write end, for the program's standard error (close-on-exec here); -1 once closed.
  int WriteEnd() const { return write.Get(); }
  // Closes this process's copy of the write end once the program has it.
  void CloseWriteEnd() { write.Reset(-1); }

  // The notes from now on go to "sink" (not owned; null: none are kept), a game's budget of
  // "cap" bytes begins, and the bytes are also copied to "copy" (-1: none).
  void NewGame(FILE* sink, int64_t cap, int copy = -1);
  // Reads what the program has written so far; its whole lines are notes of move "move".
  void Take(int move);
  // The game is over at move "move": what is there is read, an unfinished last line is kept as
  // a note of its own, and the note of what was dropped is written.
  void EndGame(int move);

  // An observer of a game that reads the notes of each move as it arrives, numbered by "moveOf"
  // (the referee's move number: the moves asked for so far), and ends the game's notes with its
  // verdict.
  IMatchObserver& Observer(std::function<int()> moveOf);

 private:
  class TObserver : public IMatchObserver {
   public:
    explicit TObserver(TRobotNotes& notes) : notes(notes) {}
    // Before the view of a move goes out: what came since the last move is that move's.
    void OnAsk(const TMatch&) override { notes.Take(moveOf()); }
    void OnMove(const TMatch&, TMove_) override { notes.Take(moveOf()); }
    void OnVerdict(const TMatch&, const TVerdict&) override { notes.EndGame(moveOf()); }
    std::function<int()> moveOf;

   private:
    TRobotNotes& notes;
  };
  void Keep(int move, const char* line, size_t n);

  platform::TFd read, write;  // the pipe
  FILE* sink = nullptr;       // the game's notes file
  int copy = -1;              // where the bytes are copied
  int64_t cap = 0, kept = 0, dropped = 0;
  std::string pending;  // the bytes after the last line feed read
  TObserver observer{*this};
};

#endif  // TAVRIK_REFEREE_NOTES_H
