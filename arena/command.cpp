/*
 * Turns a robot's command text into argument words in one pass over its bytes, then puts the
 * address into a copy of those words. As splitting comes first, a substituted host or port cannot
 * make or break a word.
 */
#include "arena/command.h"

namespace arena {

namespace {

void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

}  // namespace

std::optional<std::vector<std::string>> SplitCommand(const std::string& command, std::string& err) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;  // a word has begun, possibly empty ('' or "")
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == command.size()) {
        err = "a backslash ends the command";
        return std::nullopt;
      }
      word += command[i];
    } else if (c == '\'' || c == '"') {
      const size_t open = i;
      for (++i; i < command.size() && command[i] != c; ++i) {
        // Takes the byte after a backslash as it is, so \" does not close the quote. A backslash
        // at the very end is kept, and the quote is then reported as unclosed.
        if (c == '"' && command[i] == '\\' && i + 1 < command.size()) ++i;
        word += command[i];
      }
      if (i == command.size()) {
        err = std::string("the quote ") + c + " at byte " + std::to_string(open + 1) +
              " is not closed";
        return std::nullopt;
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::vector<std::string> SubstituteAddress(const std::vector<std::string>& words,
                                           const std::string& host, int port) {
  std::vector<std::string> out = words;
  for (std::string& w : out) {
    ReplaceAll(w, "{host}", host);
    ReplaceAll(w, "{port}", std::to_string(port));
  }
  return out;
}

}  // namespace arena
