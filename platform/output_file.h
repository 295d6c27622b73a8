// Writing the files that a program makes for a person (game logs, records, pages, labyrinths) so
// that neither a kill nor someone else on the machine can turn the write against them.
//
// Every such file is first written under a fresh temporary name in its own folder, created with
// O_CREAT | O_EXCL | O_NOFOLLOW, so that nothing planted there beforehand (a symbolic link to
// another file, say) is opened or followed, and is renamed onto its real name only when it is
// whole.  The rename replaces whatever stands under that name, a link included, and never
// writes through it; a reader sees the old file or the new one, never half of either.  Files
// that are only appended to (a run's records) are opened with O_NOFOLLOW instead.
//
//   platform::TOutputFile log;
//   if (!log.Create(path, err)) ...;
//   WriteTheGame(log.Stream());
//   if (!log.Commit(err)) ...;          // the file appears under "path" whole, or not at all
//
// A folder that someone else may change (writable by every user without the sticky bit, or owned
// by another user) lets them replace a file after it is written; ForeignFolderReason tells the
// caller so, for a warning line.
#ifndef TAVRIK_PLATFORM_OUTPUT_FILE_H
#define TAVRIK_PLATFORM_OUTPUT_FILE_H

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// One file being written under a temporary name beside its real one.  Move-only; destroying it
// before Commit removes the temporary file, so that a failure leaves nothing behind.
class TOutputFile {
 public:
  TOutputFile() = default;
  ~TOutputFile() { Abandon(); }
  TOutputFile(TOutputFile&& o) noexcept;
  TOutputFile& operator=(TOutputFile&& o) noexcept;
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Creates the temporary file in the folder of "path" (mode 0666 less the umask, as a new
  // file gets), after abandoning one this object was writing.  False, with "err" set to
  // "PATH: reason", when it cannot be made.
  bool Create(const std::string& path, std::string& err);

  // The temporary file's descriptor (for a program's output), or -1 when none is being written.
  int Fd() const { return fd.Get(); }
  // A stdio stream on the temporary file, made on the first call; null when none is being
  // written or the stream cannot be made.  It is closed by Commit or Abandon.
  FILE* Stream();
  // The bytes written so far, or -1 when that cannot be told.
  long long Size() const;

  // Flushes and closes the temporary file and renames it onto the real name.  False, with "err"
  // set to "PATH: reason", when a write, the close or the rename failed; the temporary file is
  // then removed and the real name left as it was.  False with EBADF's reason when no file is
  // being written.
  bool Commit(std::string& err);
  // Closes and removes the temporary file; the real name is left as it was.  Does nothing when
  // none is being written.
  void Abandon();

  // For a file that a reader follows while it is written (a game's notes): renames the file onto
  // its real name now, replacing whatever stands there (a link included) as Commit does, and the
  // writes go on into it there; Commit then flushes and closes it, and Abandon leaves it.  False,
  // with "err" set to "PATH: reason", when the rename fails; the file is still the temporary one.
  bool Publish(std::string& err);

 private:
  std::string path;        // the real name
  std::string tmpPath;     // the temporary name; "" when none is being written
  TFd fd;                  // the temporary file, unless the stream owns it
  FILE* stream = nullptr;  // the stream on it, once made; it owns the descriptor then
  bool published = false;  // it stands under its real name already
};

// Writes "text" to "path" through a TOutputFile.  False, with "err" set to "PATH: reason", on
// failure; nothing changes under "path" then.
bool WriteWholeFile(const std::string& path, std::string_view text, std::string& err);

// Opens "path" for appending (created with mode 0666 less the umask when missing) without
// following a symbolic link at its last step, close-on-exec.  The descriptor, or -1 with errno
// set (ELOOP for a link).
int OpenForAppend(const std::string& path);

// Whether "name" (a file name without its folder) is one that TOutputFile or
// MakeTemporaryFolder gives a file while it is written: what a killed writer leaves behind.
bool IsTemporaryName(const std::string& name);

// Whether "name" (a file name without its folder) is one that TOutputFile or MakeTemporaryFolder
// gives a file or folder while it is written to become "path".
bool IsTemporaryNameOf(const std::string& name, const std::string& path);

// Makes a new, empty folder under a fresh temporary name beside "path" (mode 0777 less the
// umask), for what is built in several files and then published whole by renaming it onto
// "path" (PublishFolder).  True with "tmpPath" set; false with "err" set to "PATH: reason".
bool MakeTemporaryFolder(const std::string& path, std::string& tmpPath, std::string& err);

// Renames the folder "tmpPath" onto "path", which must not exist or be an empty folder.  False,
// with "err" set to "PATH: reason", when it cannot be; "tmpPath" is then left as it is.
bool PublishFolder(const std::string& tmpPath, const std::string& path, std::string& err);

// Why someone other than this user may change what is written into the folder "dir", or ""
// when nobody else can (or the folder cannot be looked at: the write will say why).  "writable
// by every user (mode 0777 without the sticky bit)" or "owned by user 1001".  A folder of the
// superuser's counts as this user's own.
std::string ForeignFolderReason(const std::string& dir);

// Prints the one warning line of every program to "out" when ForeignFolderReason gives a reason
// for "dir": "PROGRAM: warning: DIR is REASON; another user could replace what is written there".
// Nothing otherwise, or when "out" is null.
void WarnOfForeignFolder(FILE* out, const char* program, const std::string& dir);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_OUTPUT_FILE_H
