/*
 * Passes descriptors and streams from owner to owner without closing them twice, and reads small
 * files through such an owner.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

TFd& TFd::operator=(TFd&& o) noexcept {
  if (this != &o) Reset(o.Release());
  return *this;
}

void TFd::Reset(int newFd) {
  if (fd >= 0 && fd != newFd) {
    // The descriptor is released by close() even when it reports EINTR, so it is never retried.
    const int saved = errno;
    ::close(fd);
    // An earlier call's errno thus survives the cleanup of an owner destroyed before the caller
    // reads it.
    errno = saved;
  }
  fd = newFd;
}

int TFd::Release() {
  const int old = fd;
  fd = -1;
  return old;
}

TFile& TFile::operator=(TFile&& o) noexcept {
  if (this != &o) {
    Close();
    f = o.f;
    o.f = nullptr;
  }
  return *this;
}

void TFile::Reset(FILE* nf) {
  if (nf != f) Close();
  f = nf;
}

int TFile::Close() {
  FILE* const old = f;
  // Emptied first, so a later Close, the destructor's included, finds nothing to close again.
  f = nullptr;
  if (!old) return 0;
  if (old == stdout || old == stderr) return std::fflush(old);
  return std::fclose(old);
}

bool ReadSmallFile(const std::string& path, std::string& text, size_t most) {
  const TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return false;
  char buf[4096];
  text.clear();
  while (text.size() < most) {
    // With "most" 5000, the first read asks for 4096 bytes and, if that is filled, the next for
    // 904.
    const ssize_t n = read(fd.Get(), buf, std::min(sizeof buf, most - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  return true;
}

}  // namespace platform
