// Contracts: conditions that must hold for the program to be right.
//
// A violated contract throws TContractError whose what() is the condition's own source text, so
//   REQUIRE(0 < w && w <= MaxW && 0 < h && h <= MaxH);
// fails with exactly "0 < w && w <= MaxW && 0 < h && h <= MaxH".  Write each condition spaced as
// the message should read.  Only the process entries catch it: they print one line on standard
// error and exit with status 3.  Illegal moves are results, never contract failures.
#ifndef TAVRIK_GAME_CONTRACT_H
#define TAVRIK_GAME_CONTRACT_H

#include <functional>
#include <stdexcept>
#include <string>

// Where in an input file a contract failed; only the labyrinth reader fills it in.
struct TFilePlace {
  std::string fileName;  // the file as named by the caller
  int line = 0;          // 1-based; 0 when the failure concerns the file as a whole
  int column = 0;        // 1-based byte column within the line
  int byte = -1;         // the offending byte (0..255), or -1 for the end of the file
  // What is wrong, in words for a person: the system's reason when the file could not be
  // opened, or what the reader or the check of a playable board found and what it expected,
  // with the condition in parentheses; "" when only the condition tells.
  std::string reason;
};

class TContractError : public std::logic_error {
 public:
  explicit TContractError(const char* condition) : std::logic_error(condition) {}
  TContractError(const char* condition, TFilePlace place)
      : std::logic_error(condition), place_(std::move(place)) {}

  // The failed condition's source text.
  const char* Condition() const { return what(); }
  // The place in the input file, when the failure came from reading one.
  bool HasPlace() const { return !place_.fileName.empty(); }
  const TFilePlace& Place() const { return place_; }

 private:
  TFilePlace place_;  // empty fileName when the failure has no file
};

// One line describing the failure, without a program prefix or line feed: "CONDITION" without a
// place; "FILE: REASON" or "FILE:LINE:COLUMN: REASON" with the reason in words, for example
// "lab.txt:3:4: unknown tile 'q' (tiles: . # W w Z z B b O x X : > ^ < v)"; without words
// "FILE: CONDITION", or "FILE:LINE:COLUMN: CONDITION (byte 0x7a 'z')" / "(end of file)".
std::string DescribeContractError(const TContractError& e);

// What every program's entry does around its work: runs "body" and gives its status; a violated
// contract or any other exception becomes one line "PROGRAM: WHAT" on standard error, after what
// standard output holds, and status 3.
int RunReportingFailures(const char* program, const std::function<int()>& body);

#define REQUIRE(c) ((c) ? (void)0 : throw TContractError(#c))

#endif  // TAVRIK_GAME_CONTRACT_H
