// A stable digest of a labyrinth: the 64-bit FNV-1a hash of the labyrinth file's bytes exactly as
// TBoard::Save writes them, start marker included.
//
// FNV-1a: h = 14695981039346656037; for every byte c: h = (h ^ c) * 1099511628211 (mod 2^64).
#ifndef TAVRIK_GEN_DIGEST_H
#define TAVRIK_GEN_DIGEST_H

#include <cstdint>
#include <string>

#include "game/tavrik.h"

// The bytes that TBoard::Save writes for "b".
std::string LabyrinthText(const TBoard& b);
// FNV-1a over "bytes".
uint64_t Fnv1a64(const std::string& bytes);
// Fnv1a64 of LabyrinthText(b).
uint64_t LabyrinthDigest(const TBoard& b);
// 16 lower-case hexadecimal digits, most significant first.
std::string DigestHex(uint64_t digest);

#endif  // TAVRIK_GEN_DIGEST_H
