// A submission's files: one program or script, or a .tar.gz with an executable "run" at its
// top, checked and written into a folder of its own.
//
// Everything in an upload is hostile.  The archive is read here, not by an outside tool: the
// gzip stream is inflated with zlib up to a cap (so a small bomb cannot fill the disk) and the
// tar entries are parsed one by one.  Only regular files and folders are taken; a link of either
// kind, a device, an absolute path, a ".." and a name that appears twice refuse the whole upload.
// Files are created with O_EXCL | O_NOFOLLOW inside folders made here, so nothing can land
// outside the submission's folder.
#ifndef TAVRIK_LEAGUE_UPLOAD_H
#define TAVRIK_LEAGUE_UPLOAD_H

#include <cstddef>
#include <string>

namespace league {

struct TUploadLimits {
  size_t maxUpload = size_t(16) << 20;    // bytes of the upload itself
  size_t maxUnpacked = size_t(64) << 20;  // bytes of the archive's files, unpacked
  int maxFiles = 1000;                    // entries of the archive, folders included
};

// Whether "name" may name an uploaded program: 1 to 100 letters, digits, ".", "_", "-", not
// beginning with "." or "-".
bool IsUploadName(const std::string& name);

// Checks the upload "bytes" named "fileName" and writes its files into "folder", which must not
// exist yet and is created.  True with "program" set to the path, relative to "folder", of what
// is to be run ("run", or the single program's name).  False with "reason" set to one line in
// words saying what is wrong and what was expected; "folder" is then gone again.
bool UnpackSubmission(const std::string& fileName, const std::string& bytes,
                      const std::string& folder, const TUploadLimits& limits, std::string& program,
                      std::string& reason);

// Inflates the gzip stream "gz" into "out", at most "cap" bytes.  False with "reason" set for a
// stream that is no gzip, is damaged or cut short, or inflates beyond "cap".
bool Gunzip(const std::string& gz, size_t cap, std::string& out, std::string& reason);

}  // namespace league

#endif  // TAVRIK_LEAGUE_UPLOAD_H
