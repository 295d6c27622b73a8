// An entrant's secret token: made once, shown once, kept only as a salted slow hash.
//
// A token reads "tvk_" ID "_" SECRET: ID is 12 hex digits that name the token in the database
// (public, so that a token can be looked up without trying every entrant's), SECRET is 32 random
// bytes from OpenSSL's generator in 43 base64url characters.  What is stored is a random 16-byte
// salt and PBKDF2-HMAC-SHA256 of the whole token with TokenIterations rounds; a check compares
// the hash in constant time.  A token of 256 random bits cannot be guessed anyway: the slow hash
// guards a copy of the database that leaks, and the salt makes each hash its own.
#ifndef TAVRIK_LEAGUE_TOKEN_H
#define TAVRIK_LEAGUE_TOKEN_H

#include <string>

namespace league {

constexpr int TokenIterations = 100000;

struct TStoredToken {
  std::string id;    // 12 hex digits
  std::string salt;  // 16 bytes
  std::string hash;  // 32 bytes
};

// A new token and what is to be stored of it.  Throws std::runtime_error when the system's
// random generator fails.
std::string NewToken(TStoredToken& stored);

// The ID part of a token as written; "" when "token" is not of the token's form.
std::string TokenId(const std::string& token);

// Whether "token" is the one whose salt and hash are "stored", in time that does not depend on
// where the two differ.
bool TokenMatches(const std::string& token, const TStoredToken& stored);

// Random bytes from OpenSSL's generator.  Throws std::runtime_error when it fails.
std::string RandomBytes(size_t n);

// Lower-case hex of "bytes".
std::string Hex(const std::string& bytes);

// SHA-256 of "bytes", in hex.
std::string Sha256Hex(const std::string& bytes);

}  // namespace league

#endif  // TAVRIK_LEAGUE_TOKEN_H
