// The tests' temporary folder: one fresh private folder per object, removed with what it holds
// when the object goes.
#ifndef TAVRIK_TESTS_SUPPORT_TEMP_DIR_H
#define TAVRIK_TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace testsupport {

// A folder made by mkdtemp in $TMPDIR (in /tmp when TMPDIR is unset or empty), named
// PREFIX-XXXXXX.  When the folder cannot be made the constructor throws std::runtime_error
// naming the parent folder and the system's reason: there is no object then, so nothing is ever
// removed that this object did not make.  The destructor removes the folder and everything in
// it without following symbolic links out of it.
class TTempDir {
 public:
  // "prefix" names the folder for whoever finds one left behind; it holds no '/'.
  explicit TTempDir(const std::string& prefix = "tavrik-test");
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return path; }
  // The path of "name" inside the folder.
  std::string File(const std::string& name) const { return path + "/" + name; }

 private:
  std::string path;  // the folder that mkdtemp made; never empty
};

}  // namespace testsupport

#endif  // TAVRIK_TESTS_SUPPORT_TEMP_DIR_H
