/*
 * Turns an exception that ends a program's work into one line of text and status 3.
 */
#include "game/contract.h"

#include <cctype>
#include <cstdio>

std::string DescribeContractError(const TContractError& e) {
  if (!e.HasPlace()) return e.Condition();
  const TFilePlace& p = e.Place();
  std::string where = p.fileName;
  if (p.line > 0) where += ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
  if (!p.reason.empty()) return where + ": " + p.reason;
  if (p.line == 0) return where + ": " + e.Condition();
  // Reached only with a line number and no reason in words, so the offending byte has to tell what
  // was found.
  std::string s = where + ": " + e.Condition();
  char buf[32];
  if (p.byte < 0)
    std::snprintf(buf, sizeof buf, " (end of file)");
  else if (std::isprint(p.byte))
    std::snprintf(buf, sizeof buf, " (byte 0x%02x '%c')", p.byte, p.byte);
  else
    std::snprintf(buf, sizeof buf, " (byte 0x%02x)", p.byte);
  return s + buf;
}

int RunReportingFailures(const char* program, const std::function<int()>& body) {
  // TContractError is itself a std::exception, so its handler must stand first, or the message
  // would lose the place in the file. What is thrown but not derived from std::exception passes
  // through.
  try {
    return body();
  } catch (const TContractError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, DescribeContractError(e).c_str());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, e.what());
  }
  return 3;
}
