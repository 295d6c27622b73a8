/*
 * Turns an uploaded file into a folder with a program to start, or refuses it with a reason in
 * words. UnpackSubmission checks the name and size, makes the folder, and then takes one of two
 * ways. An archive is unzipped in memory, unpacked entry by entry by TUntar, and must leave an
 * executable "run" at the top; anything else must itself be a script or an ELF file and is written
 * under its own name. The steps report failure by returning false with "reason" set. They may
 * leave files behind, because UnpackSubmission removes the whole folder when either way fails.
 */
#include "league/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/text.h"

namespace league {

namespace {

// A tar archive is a row of 512-byte blocks: a header, then the entry's data padded to whole
// blocks.
constexpr size_t Block = 512;
constexpr int MaxDepth = 32;
constexpr size_t MaxPath = 1024;

// Rounds down: a limit of 1.5 MiB would read "1 MiB".
std::string Mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

bool IsGzip(const std::string& b) {
  return b.size() >= 2 && (unsigned char)b[0] == 0x1f && (unsigned char)b[1] == 0x8b;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsProgramText(const std::string& b) {
  // The literal is split because "\x7fE" would be read as one longer hex escape, E being a hex
  // digit.
  return (b.size() >= 2 && b[0] == '#' && b[1] == '!') || (b.size() >= 4 && b.compare(0, 4,
                                                                                      "\x7f"
                                                                                      "ELF") == 0);
}

// Makes the folder "path" open to every user to read and enter, whatever the process's umask:
// the robot's box runs the program as a user of its own.
bool MakeOpenFolder(const std::string& path) {
  // A path that exists fails with errno EEXIST. UnpackSubmission treats that as an error, while
  // MakeParents accepts it, so errno must survive until the caller looks at it.
  return ::mkdir(path.c_str(), 0755) == 0 && ::chmod(path.c_str(), 0755) == 0;
}

// O_EXCL makes an existing name an error, so nothing is overwritten, and a symbolic link in the
// last place is not followed.
bool WriteFileExcl(const std::string& path, const char* data, size_t size, bool exec,
                   std::string& reason) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        exec ? 0755 : 0644);
  if (fd < 0) {
    reason = "cannot write a file of the submission: " + std::string(std::strerror(errno));
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = "cannot write a file of the submission: " + std::string(std::strerror(errno));
      ::close(fd);
      return false;
    }
    // A write may take only part of the data; the loop goes on from where it stopped.
    done += size_t(n);
  }
  // The mode is set outright: the process's umask must not take the executable bit away.
  if (::fchmod(fd, exec ? 0755 : 0644) != 0 || ::close(fd) != 0) {
    reason = "cannot write a file of the submission: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

// The text of a fixed-size header field, up to its first NUL.
std::string Field(const char* p, size_t n) {
  // A field filled to its last byte has no NUL, so the length is bounded by "n".
  size_t len = 0;
  while (len < n && p[len] != '\0') ++len;
  return std::string(p, len);
}

// An octal number field; false when it holds anything else (base-256 sizes are refused: no
// file of a submission comes near 8 GiB).
bool Octal(const char* p, size_t n, uint64_t& v) {
  v = 0;
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool any = false;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
    // Checked before multiplying: from at most 2^60, one more digit gives at most 2^63 + 7, which
    // still fits in 64 bits.
    if (v > (uint64_t(1) << 60)) return false;
    v = v * 8 + uint64_t(p[i] - '0');
    any = true;
  }
  // Only blanks and NULs may follow the digits: "0000644" with a NUL gives 420, while "12 3" is
  // refused. A field without digits is refused as well.
  for (; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\0') return false;
  return any;
}

// The checksum is the sum of the header's 512 bytes, taken as unsigned, with its own 8 bytes at
// 148 counted as blanks (8 * 32 = 256), since the sum was not yet known when it was made.
bool ChecksumOk(const char* h) {
  uint64_t stored = 0;
  if (!Octal(h + 148, 8, stored)) return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < Block; ++i)
    sum += (i >= 148 && i < 156) ? uint64_t(' ') : uint64_t((unsigned char)h[i]);
  return sum == stored;
}

// The path of an entry made safe: no leading "./", no trailing "/", and false for an absolute
// path, a "..", an empty or "." component inside, a control byte or a depth beyond MaxDepth.
bool CleanPath(std::string path, std::string& clean) {
  while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty() || path == "." || path[0] == '/' || path.size() > MaxPath) return false;
  int depth = 0;
  size_t at = 0;
  for (;;) {
    // The min turns "no more slashes" into the end of the path, so the last component passes the
    // same checks as the others.
    const size_t slash = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, slash - at);
    // "a//b" fails on its empty component, "a/../b" on the "..", and a path of 33 components on
    // the depth. "./src/run/" has been trimmed to "src/run" by now and passes.
    if (part.empty() || part == "." || part == ".." || ++depth > MaxDepth) return false;
    for (const unsigned char c : part)
      if (c < 0x20 || c == 0x7f) return false;
    if (slash == path.size()) break;
    at = slash + 1;
  }
  clean = path;
  return true;
}

// The value of "path" in a pax extended header's records ("LEN path=VALUE\n"); "" when none.
std::string PaxPath(const std::string& data) {
  std::string path;
  size_t at = 0;
  while (at < data.size()) {
    size_t space = data.find(' ', at);
    if (space == std::string::npos) break;
    int64_t len = 0;
    // LEN counts the whole record, its own digits, the blank and the newline included: "12
    // path=run\n" is 12 bytes. A length beyond the data, or too short to hold the blank and the
    // newline, ends the reading, and the path found so far is kept.
    if (!platform::ParseIntIn(std::string_view(data).substr(at, space - at),
                              platform::TIntSyntax::digits, 1, int64_t(data.size() - at), len) ||
        space + 2 > at + size_t(len))
      break;
    const std::string rec = data.substr(space + 1, at + size_t(len) - space - 2);
    // A later path record replaces an earlier one.
    if (rec.compare(0, 5, "path=") == 0) path = rec.substr(5);
    at += size_t(len);
  }
  return path;
}

// The unpacking of one archive into its folder.
class TUntar {
 public:
  // Keeps references only, so the archive, the folder's name and the limits must outlive the
  // object.
  TUntar(const std::string& tar, const std::string& folder, const TUploadLimits& limits)
      : tar(tar), folder(folder), limits(limits) {}

  // Each pass handles one header with its data, and "at" moves from header to header. The archive
  // ends at the first block of zeros, or exactly at the end of the data; a partial block there
  // means that it was cut short.
  bool Run(std::string& reason) {
    std::string longName;  // from a GNU long-name or pax header, for the next entry
    for (size_t at = 0;;) {
      if (at + Block > tar.size())
        return at == tar.size() ? true : Fail("the archive is cut short", reason);
      const char* h = tar.data() + at;
      if (std::all_of(h, h + Block, [](char c) { return c == '\0'; })) return true;
      if (!ChecksumOk(h))
        return Fail("the archive is damaged (a header's checksum is wrong)", reason);
      uint64_t size = 0;
      if (!Octal(h + 124, 12, size))
        return Fail("the archive is damaged (a size is not a number)", reason);
      const char type = h[156];
      const size_t dataAt = at + Block;
      // The size is compared with the bytes that are left. Adding it to "dataAt" instead could
      // wrap around for a huge size.
      if (size > tar.size() - std::min(tar.size(), dataAt))
        return Fail("the archive is cut short", reason);
      const std::string data = tar.substr(dataAt, size_t(size));
      // Skips the padding too: 700 bytes of data take (700 + 511) / 512 = 2 blocks, so the next
      // header is 1024 bytes on.
      at = dataAt + (size_t(size) + Block - 1) / Block * Block;
      // Counts every header, folders and long-name headers included, so the limit can be reached
      // with fewer files than it says.
      if (++entries > limits.maxFiles)
        return Fail("the archive holds more than " + std::to_string(limits.maxFiles) + " entries",
                    reason);

      if (type == 'L' || type == 'x') {
        longName = type == 'L' ? Field(data.data(), data.size()) : PaxPath(data);
        continue;
      }
      if (type == 'g') continue;  // pax global header: nothing a file needs
      // A long name holds for one entry only, so it is taken and cleared together; otherwise the
      // next entry would get it too.
      std::string name = longName;
      longName.clear();
      if (name.empty()) {
        name = Field(h, 100);
        const std::string prefix = Field(h + 345, 155);
        // A ustar header splits a longer path in two: prefix "a/b" and name "run" make "a/b/run".
        if (Field(h + 257, 5) == "ustar" && !prefix.empty()) name = prefix + "/" + name;
      }
      std::string clean;
      if (!CleanPath(name, clean))
        return Fail("the archive names " + platform::QuoteLine(name) +
                        ": only relative paths inside its folder are taken (no leading /, no ..)",
                    reason);
      // A link could point out of the folder and a later entry be written through it, which
      // CleanPath cannot tell from the names alone.
      if (type == '1' || type == '2' || type == 'K')
        return Fail("the archive holds a link (" + platform::QuoteLine(clean) +
                        "): only regular files and folders are taken",
                    reason);
      // Only the owner's executable bit of the archive's mode is used. Files are written as 0755
      // or 0644, so setuid and other bits are dropped.
      uint64_t mode = 0;
      Octal(h + 100, 8, mode);
      if (type == '5') {
        if (!MakeDir(clean, reason)) return false;
      } else if (type == '0' || type == '\0' || type == '7') {
        if (!AddFile(clean, data, (mode & 0100) != 0, reason)) return false;
      } else {
        return Fail("the archive holds " + platform::QuoteLine(clean) +
                        ", which is neither a regular file nor a folder",
                    reason);
      }
    }
  }

 private:
  static bool Fail(const std::string& why, std::string& reason) {
    reason = why;
    return false;
  }

  // Makes the folders of "path" (itself included when "self"), each once.
  bool MakeParents(const std::string& path, bool self, std::string& reason) {
    // Stops at each slash and once more at the end: "a/b/c" makes "a", "a/b" and, with "self",
    // "a/b/c". Parents come first, so an archive need not list its folders.
    for (size_t at = 0; at <= path.size(); ++at) {
      if (at < path.size() && path[at] != '/') continue;
      if (at == path.size() && !self) break;
      const std::string part = path.substr(0, at);
      // Catches a file "a" followed by "a/b"; AddFile catches the opposite order.
      if (files.count(part))
        return Fail(
            "the archive uses " + platform::QuoteLine(part) + " both as a file and as a folder",
            reason);
      if (!dirs.insert(part).second) continue;
      if (!MakeOpenFolder(folder + "/" + part) && errno != EEXIST)
        return Fail("cannot make a folder of the submission: " + std::string(std::strerror(errno)),
                    reason);
    }
    return true;
  }

  bool MakeDir(const std::string& path, std::string& reason) {
    return MakeParents(path, true, reason);
  }

  bool AddFile(const std::string& path, const std::string& data, bool exec, std::string& reason) {
    // A path seen before as a folder is refused here too, as when "a" comes as a file after "a/b".
    if (files.count(path) || dirs.count(path))
      return Fail("the archive holds " + platform::QuoteLine(path) + " twice", reason);
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && !MakeParents(path.substr(0, slash), true, reason))
      return false;
    files.insert(path);
    return WriteFileExcl(folder + "/" + path, data.data(), data.size(), exec, reason);
  }

  const std::string& tar;
  const std::string& folder;
  const TUploadLimits& limits;
  int entries = 0;
  std::set<std::string> files, dirs;  // what was made, relative to the folder
};

// Why an archive has no "run" to start, in words.
std::string NoRunReason(const std::string& folder) {
  namespace fs = std::filesystem;
  // Called once the check for "run" has failed, to tell the likely packing mistakes apart: a
  // missing executable bit, or everything packed one folder too deep.
  std::error_code ec;
  const fs::path run = fs::path(folder) / "run";
  if (fs::is_regular_file(fs::symlink_status(run, ec)))
    return "the archive's \"run\" is not executable: pack it with its executable bit (chmod +x run)";
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(folder, ec))
    top.push_back(e.path().filename().string());
  // Applies when the top holds a single entry, as with "robot/run" in place of "run".
  if (top.size() == 1 &&
      fs::is_regular_file(fs::symlink_status(fs::path(folder) / top[0] / "run", ec)))
    return "the archive has no \"run\" at its top, only in " + platform::QuoteLine(top[0] + "/") +
           ": pack the folder's contents, not the folder";
  return "the archive has no executable \"run\" at its top";
}

bool UnpackArchive(const std::string& bytes, const std::string& folder, const TUploadLimits& limits,
                   std::string& program, std::string& reason) {
  std::string tar;
  if (!Gunzip(bytes, limits.maxUnpacked, tar, reason)) return false;
  if (!TUntar(tar, folder, limits).Run(reason)) return false;
  struct stat st {};
  // lstat does not follow links, so "run" must itself be a regular file, with the executable bit
  // that AddFile kept from the archive.
  if (::lstat((folder + "/run").c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & S_IXUSR) == 0) {
    reason = NoRunReason(folder);
    return false;
  }
  program = "run";
  return true;
}

// The file name becomes part of a path unchanged, so it must have passed IsUploadName, as it has
// in UnpackSubmission.
bool UnpackProgram(const std::string& fileName, const std::string& bytes, const std::string& folder,
                   std::string& program, std::string& reason) {
  if (!IsProgramText(bytes)) {
    reason = "\"" + fileName +
             "\" is neither a program (an ELF executable) nor a script that begins with #!, "
             "nor a .tar.gz";
    return false;
  }
  if (!WriteFileExcl(folder + "/" + fileName, bytes.data(), bytes.size(), true, reason))
    return false;
  program = fileName;
  return true;
}

}  // namespace

// No slash passes, so the name is a single path component. The ban on a leading "." rules out "."
// and "..", and a leading "-" could be taken for an option on a command line.
bool IsUploadName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.' || name[0] == '-') return false;
  for (const char c : name)
    if (!std::isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

bool Gunzip(const std::string& gz, size_t cap, std::string& out, std::string& reason) {
  if (!IsGzip(gz)) {
    reason = "the file is not gzip-compressed (a .tar.gz was expected)";
    return false;
  }
  z_stream zs{};
  // 15 is zlib's largest window, and adding 16 makes it accept the gzip format only.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) {
    reason = "the archive cannot be read: zlib failed to start";
    return false;
  }
  out.clear();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = uInt(gz.size());
  char chunk[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - zs.avail_out);
    // Checked after each chunk, so "out" exceeds the cap by at most 64 KiB, however much the
    // archive would unpack to.
    if (out.size() > cap) {
      inflateEnd(&zs);
      reason = "the archive unpacks to more than " + Mib(cap);
      return false;
    }
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  // Only Z_STREAM_END says that the stream is complete and agrees with its gzip trailer.
  // Z_BUF_ERROR means that inflate could not go on because the input ran out.
  if (rc != Z_STREAM_END) {
    reason = rc == Z_BUF_ERROR ? "the archive is cut short" : "the archive is damaged (gzip)";
    return false;
  }
  return true;
}

bool UnpackSubmission(const std::string& fileName, const std::string& bytes,
                      const std::string& folder, const TUploadLimits& limits, std::string& program,
                      std::string& reason) {
  if (!IsUploadName(fileName)) {
    reason = "the file name " + platform::QuoteLine(fileName) +
             " must be 1 to 100 letters, digits, '.', '_' or '-', not beginning with '.' or '-'";
    return false;
  }
  if (bytes.size() > limits.maxUpload) {
    reason = "the upload is larger than " + Mib(limits.maxUpload);
    return false;
  }
  if (bytes.empty()) {
    reason = "the upload is empty";
    return false;
  }
  // The folder must not exist yet. A failure here returns without the removal below, so a folder
  // that was already there keeps its contents.
  if (!MakeOpenFolder(folder)) {
    reason = "cannot make the submission's folder: " + std::string(std::strerror(errno));
    return false;
  }
  // The name counts as well as the content, so a ".tar.gz" that is not gzip is refused by Gunzip
  // with a fitting reason, not as a program that cannot be run.
  const bool archive = IsGzip(bytes) || EndsWith(fileName, ".tar.gz") || EndsWith(fileName, ".tgz");
  const bool ok = archive ? UnpackArchive(bytes, folder, limits, program, reason)
                          : UnpackProgram(fileName, bytes, folder, program, reason);
  if (!ok) {
    // An error of the removal is ignored, so the reason given stays that of the refusal.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  return ok;
}

}  // namespace league
