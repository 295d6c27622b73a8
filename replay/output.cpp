/*
 * Turns command-line arguments into a list of logs, derives output names from them, and makes the
 * folders, files and relative links of the output. ExpandInput lists a folder and sorts it with
 * NaturalLess; RelativeLink compares two paths as the lists that Segments makes and escapes what
 * it keeps with UrlSegment. The functions share no state, and those that can fail return false
 * with the reason in "err".
 */
#include "replay/output.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/output_file.h"

namespace replay {

namespace {

std::string Errno() { return std::strerror(errno); }

bool WriteAll(FILE* f, const std::string& text) {
  // The flush brings out an error that buffering would hide, such as a full disk, while it can
  // still be reported.
  return std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
}

// Natural order: runs of digits compare by their value, so "game2" < "game10".
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = isdigit((unsigned char)a[i]), db = isdigit((unsigned char)b[j]);
    if (da && db) {
      size_t ie = i, je = j;
      while (ie < a.size() && isdigit((unsigned char)a[ie])) ++ie;
      while (je < b.size() && isdigit((unsigned char)b[je])) ++je;
      const std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
      const size_t za = na.find_first_not_of('0'), zb = nb.find_first_not_of('0');
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text. So no run is too long to compare: "9" and "010" become "9" and "10", and
      // 1 digit sorts before 2. "7" and "007" tie, and the comparison goes on behind them.
      const std::string va = za == std::string::npos ? "" : na.substr(za);
      const std::string vb = zb == std::string::npos ? "" : nb.substr(zb);
      if (va.size() != vb.size()) return va.size() < vb.size();
      if (va != vb) return va < vb;
      i = ie, j = je;
    } else {
      if (a[i] != b[j]) return (unsigned char)a[i] < (unsigned char)b[j];
      ++i, ++j;
    }
  }
  // One name has run out, so the one with less left comes first: "game" before "game1".
  return a.size() - i < b.size() - j;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// "path" as absolute segments, "." and ".." resolved by name (symbolic links are not followed).
std::vector<std::string> Segments(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    full = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
  }
  std::vector<std::string> segs;
  size_t i = 0;
  while (i <= full.size()) {
    size_t slash = full.find('/', i);
    if (slash == std::string::npos) slash = full.size();
    const std::string s = full.substr(i, slash - i);
    if (s == "..") {
      // At the root ".." has nothing to drop and stays there.
      if (!segs.empty()) segs.pop_back();
    } else if (!s.empty() && s != ".") {
      segs.push_back(s);
    }
    i = slash + 1;
  }
  return segs;
}

// A path segment as it may stand in a link.
std::string UrlSegment(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    const unsigned char c = ch;
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      char buf[4];
      // Two hex digits per byte, so a space becomes %20 and a UTF-8 character one escape for each
      // of its bytes; buf holds these three characters and the terminating zero.
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& text, std::string& err) {
  if (path != "-") return platform::WriteWholeFile(path, text, err);
  if (WriteAll(stdout, text)) return true;
  err = "standard output: " + Errno();
  return false;
}

std::string OutputBeside(const std::string& log, const std::string& ext) {
  const size_t slash = log.rfind('/');
  const size_t dot = log.rfind('.');
  // A dot counts only inside the file name and not as its first character after a slash:
  // "run.1/game" becomes "run.1/game.html" and "logs/.game" becomes "logs/.game.html".
  std::string out = (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
                        ? log.substr(0, dot) + ext
                        : log + ext;
  // A log "a.html" with the extension ".html" would be overwritten by its own output; it gets
  // "a.html.html".
  if (out == log) out = log + ext;
  return out;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ExpandInput(const std::string& arg, std::vector<std::string>& logs, std::string& err) {
  if (!IsDirectory(arg)) {
    logs.push_back(arg);
    return true;
  }
  DIR* d = opendir(arg.c_str());
  if (!d) {
    err = Errno();
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.' || !(EndsWith(name, ".txt") || EndsWith(name, ".log"))) continue;
    const std::string path = (EndsWith(arg, "/") ? arg : arg + "/") + name;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is listed too.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(path);
  }
  closedir(d);
  // readdir gives no particular order. Only this folder's names are sorted; they go behind the
  // logs already in the list.
  std::sort(names.begin(), names.end(), NaturalLess);
  logs.insert(logs.end(), names.begin(), names.end());
  return true;
}

bool MakeDirectories(const std::string& path, std::string& err) {
  std::string prefix;
  for (size_t i = 0; i <= path.size(); ++i) {
    // Each prefix that ends before a slash, then the whole path: "a/b/c" makes "a", "a/b" and
    // "a/b/c". The slash at 0 is passed over, as the prefix before it is empty.
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      prefix = path.substr(0, i);
      // EEXIST is let through because another process may make the folder between the check and
      // mkdir. It also comes when a plain file has the name, which the check after the loop
      // catches for the full path.
      if (!IsDirectory(prefix) && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
        err = Errno();
        return false;
      }
    }
  }
  if (!IsDirectory(path)) {
    err = "exists and is not a folder";
    return false;
  }
  return true;
}

std::string RelativeLink(const std::string& fromDir, const std::string& to) {
  const std::vector<std::string> from = Segments(fromDir.empty() ? "." : fromDir);
  const std::vector<std::string> target = Segments(to);
  size_t common = 0;
  // The last segment of the target is never counted as common, so the link keeps its name. From
  // /a/out to /a/logs/g.html one segment is common, which gives "../logs/g.html".
  while (common < from.size() && common + 1 < target.size() && from[common] == target[common])
    ++common;
  std::string link;
  for (size_t i = common; i < from.size(); ++i) link += "../";
  for (size_t i = common; i < target.size(); ++i)
    link += UrlSegment(target[i]) + (i + 1 < target.size() ? "/" : "");
  return link;
}

}  // namespace replay
