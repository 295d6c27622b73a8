#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

// How many fresh names Create tries before it gives up: a clash is all but impossible, so
// several in a row mean that someone fills the folder on purpose.
constexpr int NameAttempts = 16;
// The most bytes of the real file name kept in the temporary one, so that the two stay within a
// file name's 255 bytes.
constexpr size_t MaxNameInTemporary = 200;

std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

// The part of a temporary name for "path" before its random digits: ".NAME.tmp-", with NAME the
// last part of "path" (of a folder's path without its trailing slashes), cut at
// MaxNameInTemporary bytes.
std::string TemporaryPrefix(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > MaxNameInTemporary) name.resize(MaxNameInTemporary);
  return "." + name + ".tmp-";
}

// A temporary name in the folder of "path" that no earlier name predicts: hidden, so that a
// listing of the folder (the replay's of a folder of logs) passes over it.
std::string TemporaryName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::random_device random;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", unsigned(random()), unsigned(random()));
  return dir + TemporaryPrefix(path) + suffix;
}

}  // namespace

bool IsTemporaryName(const std::string& name) {
  constexpr size_t Digits = 16;
  const std::string tag = ".tmp-";
  if (name.size() < 1 + tag.size() + Digits || name[0] != '.') return false;
  const size_t at = name.size() - Digits - tag.size();
  if (name.compare(at, tag.size(), tag) != 0) return false;
  for (size_t i = at + tag.size(); i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
        std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

bool IsTemporaryNameOf(const std::string& name, const std::string& path) {
  const std::string prefix = TemporaryPrefix(path);
  return IsTemporaryName(name) && name.size() == prefix.size() + 16 &&
         name.compare(0, prefix.size(), prefix) == 0;
}

TOutputFile::TOutputFile(TOutputFile&& o) noexcept
    : path(std::move(o.path)),
      tmpPath(std::move(o.tmpPath)),
      fd(std::move(o.fd)),
      stream(o.stream),
      published(o.published) {
  o.tmpPath.clear();
  o.stream = nullptr;
  o.published = false;
}

TOutputFile& TOutputFile::operator=(TOutputFile&& o) noexcept {
  if (this != &o) {
    Abandon();
    path = std::move(o.path);
    tmpPath = std::move(o.tmpPath);
    fd = std::move(o.fd);
    stream = o.stream;
    published = o.published;
    o.tmpPath.clear();
    o.stream = nullptr;
    o.published = false;
  }
  return *this;
}

bool TOutputFile::Create(const std::string& target, std::string& err) {
  Abandon();
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    const std::string name = TemporaryName(target);
    const int d = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (d >= 0) {
      path = target;
      tmpPath = name;
      fd.Reset(d);
      return true;
    }
    if (errno != EEXIST) break;
  }
  err = Reason(target, errno);
  return false;
}

FILE* TOutputFile::Stream() {
  if (!stream && fd.Valid()) {
    stream = ::fdopen(fd.Get(), "w");
    if (stream) fd.Release();
  }
  return stream;
}

long long TOutputFile::Size() const {
  const int d = stream ? ::fileno(stream) : fd.Get();
  if (d < 0) return -1;
  if (stream) std::fflush(stream);
  struct stat st {};
  return ::fstat(d, &st) == 0 ? (long long)st.st_size : -1;
}

bool TOutputFile::Commit(std::string& err) {
  if (tmpPath.empty()) {
    err = Reason(path, EBADF);
    return false;
  }
  int error = 0;
  if (stream) {
    // A write that failed earlier leaves the stream's error set; errno may be long gone then.
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) error = errno ? errno : EIO;
    errno = 0;
    if (std::fclose(stream) != 0 && error == 0) error = errno ? errno : EIO;
    stream = nullptr;
  } else if (::close(fd.Release()) != 0) {
    error = errno;
  }
  if (error == 0 && !published && ::rename(tmpPath.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    if (!published) ::unlink(tmpPath.c_str());
    tmpPath.clear();
    published = false;
    err = Reason(path, error);
    return false;
  }
  tmpPath.clear();
  published = false;
  return true;
}

void TOutputFile::Abandon() {
  if (stream) std::fclose(stream);
  stream = nullptr;
  fd.Reset();
  if (!tmpPath.empty() && !published) ::unlink(tmpPath.c_str());
  tmpPath.clear();
  published = false;
}

bool TOutputFile::Publish(std::string& err) {
  if (tmpPath.empty() || published) {
    err = Reason(path, EBADF);
    return false;
  }
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
    err = Reason(path, errno);
    return false;
  }
  published = true;
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view text, std::string& err) {
  TOutputFile out;
  if (!out.Create(path, err)) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(out.Fd(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = Reason(path, n < 0 ? errno : EIO);
      return false;
    }
    done += size_t(n);
  }
  return out.Commit(err);
}

bool MakeTemporaryFolder(const std::string& path, std::string& tmpPath, std::string& err) {
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    const std::string name = TemporaryName(target);
    if (::mkdir(name.c_str(), 0777) == 0) {
      tmpPath = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  err = Reason(path, errno);
  return false;
}

bool PublishFolder(const std::string& tmpPath, const std::string& path, std::string& err) {
  if (::rename(tmpPath.c_str(), path.c_str()) == 0) return true;
  err = Reason(path, errno);
  return false;
}

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::string ForeignFolderReason(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return std::string("writable by every user (mode ") + mode + " without the sticky bit)";
  }
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "owned by user " + std::to_string(st.st_uid);
  return "";
}

void WarnOfForeignFolder(FILE* out, const char* program, const std::string& dir) {
  const std::string why = ForeignFolderReason(dir);
  if (out && !why.empty())
    std::fprintf(out, "%s: warning: %s is %s; another user could replace what is written there\n",
                 program, dir.c_str(), why.c_str());
}

}  // namespace platform
