// Credential commands against a real Secret Service (see with-keyring.sh).
#include <gtest/gtest.h>

#include "platform/app.h"

namespace quorvia {
namespace {

TEST(SecretServiceCredentials, SetGetReplaceDelete) {
  auto store = make_credential_store();
  const std::string account = "agent@example.test";
  auto missing = store->get(account);
  ASSERT_TRUE(missing) << missing.message();
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(store->set(account, "first"));
  ASSERT_TRUE(store->set(account, "second"));
  EXPECT_EQ(store->get(account)->value_or(""), "second");

  ASSERT_TRUE(store->set("space", " "));
  EXPECT_EQ(store->get("space")->value_or(""), " ");
  const std::string nul("a\0b", 3);
  ASSERT_TRUE(store->set("binary", nul));
  EXPECT_EQ(store->get("binary")->value_or(""), nul);

  // Accounts are exact: no trimming, no case folding.
  EXPECT_FALSE(store->get("Agent@example.test")->has_value());
  EXPECT_FALSE(store->get(" agent@example.test")->has_value());

  EXPECT_TRUE(store->remove(account));
  EXPECT_TRUE(store->remove(account));
  EXPECT_FALSE(store->get(account)->has_value());
}

// Run by ctest in a process whose session bus address leads nowhere.
TEST(SecretServiceCredentials, UnavailableServiceIsReported) {
  if (!std::getenv("QUORVIA_EXPECT_NO_BUS")) GTEST_SKIP() << "needs a process without a bus";
  for (const char* account : {"someone", "other"}) {
    auto got = make_credential_store()->get(account);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.message().rfind("Credential manager unavailable: ", 0), 0u) << got.message();
    auto set = make_credential_store()->set(account, "x");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.message().rfind("Credential manager unavailable: ", 0), 0u) << set.message();
  }
}

}  // namespace
}  // namespace quorvia
