// Any bytes, as a stranger's submission to the league, either unpack into the submission's own
// folder or are refused with one line of reason and leave nothing behind; nothing is ever written
// beside that folder, and what it holds is only folders and regular files within the limits, with
// the program to run among them.
//
// The first byte chooses the form: bit 0 set, the rest is a tar that is gzipped here first, so
// that the archive reader is reached past the gzip check; bit 1 set (bit 0 clear), the rest is
// uploaded as a single program; otherwise the rest is uploaded as a .tar.gz as it is.
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "league/upload.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

std::string Gzip(const std::string& bytes) {
  z_stream zs{};
  deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, uLong(bytes.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = uInt(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A folder of this process's own in $TMPDIR, or else in the working folder, for the
// submissions' folders; gone when the process ends.
struct TBase {
  std::string path;
  TBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : ".") + "/upload-fuzz.XXXXXX";
    Check(mkdtemp(&name[0]) != nullptr, "a folder for the submissions");
    path = fs::absolute(name).string();
  }
  ~TBase() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& Base() {
  static const TBase base;
  return base.path;
}

// Walks what an accepted submission unpacked: only folders and regular files, none through a
// link, within the limits; the program among them.
void CheckUnpacked(const std::string& folder, const std::string& program,
                   const league::TUploadLimits& limits) {
  Check(!program.empty() && program[0] != '/' && program.find("..") == std::string::npos,
        "the program is a path inside the folder");
  const fs::file_status p = fs::symlink_status(folder + "/" + program);
  Check(fs::is_regular_file(p), "the program is a regular file");
  Check((p.permissions() & fs::perms::owner_exec) != fs::perms::none, "the program may run");
  std::uintmax_t bytes = 0;
  int entries = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    const fs::file_status s = e.symlink_status();
    Check(fs::is_directory(s) || fs::is_regular_file(s), "only folders and regular files");
    if (fs::is_regular_file(s)) bytes += e.file_size();
    ++entries;
  }
  Check(bytes <= limits.maxUnpacked, "the unpacked bytes stay within the limit");
  Check(entries <= limits.maxFiles, "the entries stay within the limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool tar = (data[0] & 1) != 0, single = !tar && (data[0] & 2) != 0;
  const std::string bytes = tar ? Gzip(rest) : rest;
  const std::string fileName = single ? "robot" : "r.tar.gz";
  league::TUploadLimits limits;
  limits.maxUpload = 1 << 20;
  limits.maxUnpacked = 4 << 20;
  limits.maxFiles = 64;

  const std::string folder = Base() + "/s";
  std::string program, reason;
  const bool ok = league::UnpackSubmission(fileName, bytes, folder, limits, program, reason);
  if (ok) {
    CheckUnpacked(folder, program, limits);
  } else {
    Check(!reason.empty() && reason.find('\n') == std::string::npos, "one line of reason");
    Check(!fs::exists(fs::symlink_status(folder)), "a refusal leaves no folder");
  }
  // Nothing beside the submission's folder.
  for (const fs::directory_entry& e : fs::directory_iterator(Base()))
    Check(e.path().filename() == "s", "nothing written beside the folder");
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}
