/*
 * Table-driven checks of the input rules: which account and secret pairs are accepted, which URLs
 * may be opened, how a navigation is judged and what the content security policy allows. The tests
 * call the rule functions directly with literal values and share no state, so a new case is
 * usually just a new row.
 */
#include <gtest/gtest.h>

#include "app/web_policy.h"
#include "rules/credential_rules.h"
#include "rules/url_rules.h"

namespace quorvia {
namespace {

TEST(CredentialRules, AccountAndSecretTable) {
  // 100 copies of a two-byte character make 200 bytes, which is under the 256 accepted below.
  std::string two_byte_200;
  for (int i = 0; i < 100; ++i) two_byte_200 += "\xc3\xa9";  // é
  struct row {
    std::string account;
    std::string secret;
    const char* expected;  // nullptr: accepted
  };
  // The rows at 256 and 257 characters pin both sides of the length limit. The row with a zero
  // byte needs its explicit length, or the string would shrink to a valid "a".
  const std::vector<row> rows = {
      {"user@example.test", "s3cret", nullptr},
      {std::string(256, 'a'), "x", nullptr},
      {two_byte_200, "x", nullptr},
      {" spaced ", " ", nullptr},  // not trimmed; whitespace is content
      {"", "x", kInvalidAccount},
      {std::string(257, 'a'), "x", kInvalidAccount},
      {"a/b", "x", kInvalidAccount},
      {"a\\b", "x", kInvalidAccount},
      {std::string("a\0b", 3), "x", kInvalidAccount},
      {"a/b", "", kInvalidAccount},  // the account is checked first
      {"ok", "", kEmptySecret},
  };
  for (const auto& r : rows) {
    auto checked = check_credential_set(r.account, r.secret);
    if (r.expected) {
      // ASSERT ends the test here, because message() on the next line is only meaningful for a
      // failed result.
      ASSERT_FALSE(checked) << r.account;
      EXPECT_EQ(checked.message(), r.expected) << r.account;
    } else {
      EXPECT_TRUE(checked) << r.account << ": " << checked.message();
    }
    // The account-only check must agree with the pair check. A row refused for its empty secret
    // still has a valid account, so only kInvalidAccount counts; wrapping it in std::string
    // compares text, not pointers.
    EXPECT_EQ(is_valid_credential_account(r.account),
              !(r.expected && std::string(r.expected) == kInvalidAccount))
        << r.account;
  }
}

TEST(UrlRules, SchemeTable) {
  const std::vector<std::pair<const char*, bool>> rows = {
      {"http://example.test", true},
      {"HTTPS://Example.test/path", true},
      {"mailto:someone@example.test", true},
      {"tel:+254700000000", true},
      {"ftp://example.test", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"quorvia://app/index.html", false},
      {"https:", false},
      {"//example.test", false},
      {"https://example.test/\nrm", false},
      {"", false},
  };
  for (const auto& [url, allowed] : rows) EXPECT_EQ(is_openable_url(url), allowed) << url;
  EXPECT_EQ(url_scheme("HtTp://x"), "http");
  EXPECT_EQ(url_scheme("no scheme"), "");
}

TEST(WebPolicy, NavigationVerdicts) {
  EXPECT_EQ(judge_navigation("quorvia://app/index.html", false), navigation_verdict::stay);
  EXPECT_EQ(judge_navigation("quorvia://app/app/dashboard", false), navigation_verdict::stay);
  EXPECT_EQ(judge_navigation("quorvia://application/x", false), navigation_verdict::drop);
  // With the flag set, even the app's own page is dropped, while the https address below is opened
  // outside either way.
  EXPECT_EQ(judge_navigation("quorvia://app/index.html", true), navigation_verdict::drop);
  EXPECT_EQ(judge_navigation("https://example.test", false), navigation_verdict::open_outside);
  EXPECT_EQ(judge_navigation("https://example.test", true), navigation_verdict::open_outside);
  EXPECT_EQ(judge_navigation("file:///etc/passwd", true), navigation_verdict::drop);
  EXPECT_EQ(judge_navigation("about:blank", false), navigation_verdict::drop);
}

TEST(WebPolicy, ContentSecurityPolicyLimitsOrigins) {
  const std::string csp = content_security_policy("https://api.example.test");
  // The semicolon in the searched text proves that 'self' ends the directive and no further source
  // follows it.
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("style-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self' https://api.example.test;"), std::string::npos);
  // One search rules out both 'unsafe-inline' and 'unsafe-eval' in any directive.
  EXPECT_EQ(csp.find("unsafe"), std::string::npos);
}

}  // namespace
}  // namespace quorvia
