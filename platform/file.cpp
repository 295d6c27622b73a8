#include "platform/file.h"

#include <unistd.h>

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
  f = nullptr;
  if (!old) return 0;
  if (old == stdout || old == stderr) return std::fflush(old);
  return std::fclose(old);
}

}  // namespace platform
