// Owners of operating-system resources, a file descriptor and a stdio stream, and the reader of
// a small system file.
#ifndef TAVRIK_PLATFORM_FILE_H
#define TAVRIK_PLATFORM_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Owns one file descriptor (a socket, a pipe, a file) and closes it when destroyed or reset.
// -1 means "none".  Move-only.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& o) noexcept : fd(o.Release()) {}
  TFd& operator=(TFd&& o) noexcept;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return fd; }
  bool Valid() const { return fd >= 0; }
  // Closes the descriptor held (if any) and takes "newFd" instead.
  void Reset(int newFd = -1);
  // Gives up ownership without closing; the descriptor held, or -1.
  int Release();

 private:
  int fd = -1;  // owned descriptor, -1 when none
};

// Owns one stdio stream and closes it when destroyed or reset, except standard output and
// standard error, which are only flushed and stay open.  Null means "none".  Move-only.
class TFile {
 public:
  TFile() = default;
  explicit TFile(FILE* f) : f(f) {}
  ~TFile() { Close(); }
  TFile(TFile&& o) noexcept : f(o.f) { o.f = nullptr; }
  TFile& operator=(TFile&& o) noexcept;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  FILE* Get() const { return f; }
  explicit operator bool() const { return f != nullptr; }
  // Closes the stream held (see above) and holds "nf" instead.
  void Reset(FILE* nf = nullptr);
  // Closes the stream held and holds none.  Gives 0, or EOF when the close (with its final
  // flush) failed; errno then says why.
  int Close();

 private:
  FILE* f = nullptr;  // the stream, owned unless it is stdout or stderr
};

// Reads a small file of the system (a /proc or control-group entry) whole into "text", at most
// its first "most" bytes; false when it cannot be opened.  A read that fails midway ends the
// text there.
bool ReadSmallFile(const std::string& path, std::string& text, size_t most = size_t(1) << 20);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_FILE_H
