/*
 * Writes a board into memory through its own Save, hashes those bytes and formats the hash. The
 * steps are separate functions, so text, hash and hex form can be had one by one.
 */
#include "gen/digest.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

std::string LabyrinthText(const TBoard& b) {
  // The writer itself, into memory, so the digest can never drift from the file.
  char* data = nullptr;
  size_t size = 0;
  FILE* const f = open_memstream(&data, &size);
  if (f == nullptr)
    throw std::runtime_error(std::string("open_memstream: ") + std::strerror(errno));
  try {
    b.Save(f);
  } catch (...) {
    std::fclose(f);
    std::free(data);
    throw;
  }
  // The stream settles data and size when it is closed, so both are read only after this.
  std::fclose(f);
  std::string text(data, size);
  std::free(data);
  return text;
}

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t h = 14695981039346656037ULL;
  for (const char c : bytes) h = (h ^ uint64_t((unsigned char)c)) * 1099511628211ULL;
  return h;
}

uint64_t LabyrinthDigest(const TBoard& b) { return Fnv1a64(LabyrinthText(b)); }

std::string DigestHex(uint64_t digest) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)digest);
  return buf;
}
