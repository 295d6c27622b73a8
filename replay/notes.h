// The robot's notes beside a game log, and its output: what the replay page shows of what the
// robot wrote while it played.  A notes file is written by the referee (referee/notes.h): one
// line per note, the move's number, a space and the note's text.  Both come from a robot, so
// both are read with bounds, from regular files only, and shown as text.
#ifndef TAVRIK_REPLAY_NOTES_H
#define TAVRIK_REPLAY_NOTES_H

#include <string>
#include <vector>

namespace replay {

struct TNote {
  int move;          // 0 before the first move
  std::string text;  // as the robot wrote it
};

// The most bytes of a notes file or of a robot's output that a page holds: a robot's budget of
// output per game, and a few lines more.
constexpr size_t MaxNotesBytes = (1 << 20) + 4096;

// One line of a notes file, without its line feed: "MOVE TEXT" with MOVE from 0 to "moves".  False,
// with "err" saying what was expected, when it is not.
bool ParseNote(const std::string& line, int moves, TNote& note, std::string& err);

// Reads the notes file "path" (a regular file; a link is not followed): at most MaxNotesBytes,
// and no note of a move past "moves".  False, with "err" set to "PATH:LINE: reason", when it
// cannot be read or a line is not "MOVE TEXT".
bool ReadNotes(const std::string& path, int moves, std::vector<TNote>& notes, std::string& err);

// The first "most" bytes of the regular file "path" (a link is not followed), and its size;
// false when it is not one or cannot be read.
bool ReadHead(const std::string& path, size_t most, std::string& head, long long& size);

// Drops an unfinished UTF-8 character at the end of "text", the first bytes of a longer text.
void CutAtCharacter(std::string& text);

// The notes file and the robot's output that stand beside a log of a run of tavrik-arena:
// logs/X.log -> logs/X.notes and logs/X.out; "" for a log not so named.
std::string NotesBeside(const std::string& log);
std::string RobotOutputBeside(const std::string& log);
// The page that shows that output as text, which the arena writes beside it: logs/X.out.html.
std::string RobotOutputPageBeside(const std::string& log);

}  // namespace replay

#endif  // TAVRIK_REPLAY_NOTES_H
