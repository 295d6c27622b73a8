/*
 * Makes, parses and checks entrants' tokens with OpenSSL's random generator and hashes. NewToken
 * returns the full token and fills in what is to be stored. For a presented token, TokenId gives
 * the ID by which the stored entry can be looked up, and TokenMatches hashes the whole token again
 * with that entry's salt.
 */
#include "league/token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace league {

namespace {

constexpr char Prefix[] = "tvk_";
constexpr size_t IdBytes = 6, SecretBytes = 32, SaltBytes = 16, HashBytes = 32;

// Written without "=" padding. Old bits shifted off the top of "acc" do no harm, as fewer than 6
// are pending when a byte is added.
std::string Base64Url(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (const unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += digits[(acc >> bits) & 63];
    }
  }
  // Leftover bits are filled up with zeros on the right: 32 bytes are 256 bits, which give 42
  // characters and 4 bits over, so 43 characters.
  if (bits > 0) out += digits[(acc << (6 - bits)) & 63];
  return out;
}

// A change of TokenIterations or HashBytes makes every hash stored before it fail to match.
std::string Pbkdf2(const std::string& token, const std::string& salt) {
  std::string out(HashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(token.data(), int(token.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                        TokenIterations, EVP_sha256(), int(out.size()),
                        reinterpret_cast<unsigned char*>(&out[0])) != 1)
    throw std::runtime_error("the token's hash could not be computed");
  return out;
}

bool IsHex(const std::string& s) {
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool IsBase64Url(const std::string& s) {
  for (const char c : s)
    if (!std::isalnum((unsigned char)c) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(&out[0]), int(n)) != 1)
    throw std::runtime_error("the system's random generator failed");
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  return Hex(std::string(reinterpret_cast<const char*>(md), sizeof md));
}

std::string NewToken(TStoredToken& stored) {
  stored.id = Hex(RandomBytes(IdBytes));
  const std::string token = Prefix + stored.id + "_" + Base64Url(RandomBytes(SecretBytes));
  stored.salt = RandomBytes(SaltBytes);
  stored.hash = Pbkdf2(token, stored.salt);
  return token;
}

std::string TokenId(const std::string& token) {
  // The sizes are 12 and (256 + 5) / 6 = 43, so a token has 4 + 12 + 1 + 43 = 60 characters. Parts
  // are found by position because the secret may itself contain "_".
  const size_t idChars = 2 * IdBytes, secretChars = (SecretBytes * 8 + 5) / 6;
  const size_t pre = sizeof Prefix - 1;
  if (token.size() != pre + idChars + 1 + secretChars || token.compare(0, pre, Prefix) != 0 ||
      token[pre + idChars] != '_')
    return "";
  const std::string id = token.substr(pre, idChars);
  if (!IsHex(id) || !IsBase64Url(token.substr(pre + idChars + 1))) return "";
  return id;
}

bool TokenMatches(const std::string& token, const TStoredToken& stored) {
  const std::string hash = Pbkdf2(token, stored.salt);
  // The sizes are compared first, since CRYPTO_memcmp reads the same number of bytes from both.
  return stored.hash.size() == hash.size() &&
         CRYPTO_memcmp(hash.data(), stored.hash.data(), hash.size()) == 0;
}

}  // namespace league
