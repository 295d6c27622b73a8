// The command line of an external robot, as given in "--robot NAME=COMMAND".
//
// COMMAND is split into words without a shell, by these rules only:
//   - words are separated by spaces and tabs;
//   - inside '...' every byte is literal;
//   - inside "..." a backslash makes the next byte literal (for \" and \\), every other byte is
//     literal;
//   - outside quotes a backslash makes the next byte literal;
//   - quotes join with what touches them: a"b c"d is the one word "ab cd"; '' is an empty word.
// Nothing else is special: no variables, globs, pipes or redirections.  In every word "{host}"
// and "{port}" are replaced by the address and the port that the robot must connect to.
#ifndef TAVRIK_ARENA_COMMAND_H
#define TAVRIK_ARENA_COMMAND_H

#include <optional>
#include <string>
#include <vector>

namespace arena {

// The words of "command", or nothing with "err" set for an unclosed quote or a backslash at the
// end.  An empty command gives no words.
std::optional<std::vector<std::string>> SplitCommand(const std::string& command, std::string& err);

// Every word with "{host}" and "{port}" replaced.
std::vector<std::string> SubstituteAddress(const std::vector<std::string>& words,
                                           const std::string& host, int port);

}  // namespace arena

#endif  // TAVRIK_ARENA_COMMAND_H
