// Runs a fuzz target once over each file it is given (its seed inputs), without libFuzzer: the
// ordinary test build uses it so that the targets keep compiling with the project's compiler and
// warnings, and their seeds keep passing, between the runs of fuzz/run.sh.
//   TARGET_seeds FILE_OR_FOLDER...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A seed is a small file of the project's own; a larger one is a mistake.
constexpr std::uintmax_t MaxSeedBytes = 1 << 20;

bool RunFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) ||
      std::filesystem::file_size(path, ec) > MaxSeedBytes) {
    std::fprintf(stderr, "%s: not a regular file of at most 1 MiB\n", path.c_str());
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(argv[i], ec)) {
      for (const auto& e : std::filesystem::directory_iterator(argv[i], ec))
        paths.push_back(e.path());
    } else {
      paths.push_back(argv[i]);
    }
    for (const auto& p : paths) {
      if (!RunFile(p)) return 2;
      ++files;
    }
  }
  std::printf("%d inputs, no finding\n", files);
  return files > 0 ? 0 : 2;
}
