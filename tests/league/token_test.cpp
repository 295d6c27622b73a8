// An entrant's token: only its hash is kept, and only the token itself matches it.
#include "league/token.h"

#include <gtest/gtest.h>

namespace {

TEST(Token, OnlyTheTokenItselfMatchesWhatIsStored) {
  league::TStoredToken stored;
  const std::string token = league::NewToken(stored);
  EXPECT_EQ(league::TokenId(token), stored.id);
  EXPECT_TRUE(league::TokenMatches(token, stored));
  // Nothing stored holds the secret.
  const std::string secret = token.substr(token.rfind('_') + 1);
  EXPECT_EQ(stored.hash.find(secret), std::string::npos);
  EXPECT_EQ(stored.salt.size(), 16u);
  EXPECT_EQ(stored.hash.size(), 32u);

  std::string changed = token;
  changed.back() = changed.back() == 'A' ? 'B' : 'A';
  EXPECT_FALSE(league::TokenMatches(changed, stored));
  // The same token of another salt is another hash.
  league::TStoredToken other;
  league::NewToken(other);
  EXPECT_FALSE(league::TokenMatches(token, other));
}

TEST(Token, AMalformedTokenHasNoId) {
  league::TStoredToken stored;
  const std::string token = league::NewToken(stored);
  for (const std::string& bad :
       {std::string(""), std::string("tvk_"), token.substr(1), token + "x",
        "xvk_" + token.substr(4), token.substr(0, 16) + "-" + token.substr(17),
        token.substr(0, 20) + "!" + token.substr(21)})
    EXPECT_EQ(league::TokenId(bad), "") << bad;
}

}  // namespace
