/*
 * Runs registration against a new server per test and covers its three outcomes: a 201 that yields
 * a working session, a 409 for a taken email or slug, and a 422 for malformed input. Each request
 * starts from the same valid body and overwrites at most one key. A refusal can therefore be
 * traced to that key, and the unchanged body doubles as the success case.
 */
#include <gtest/gtest.h>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {
Json valid() {
  return {{"organization_name", "  Nairobi Blooms "},
          {"organization_slug", "nairobi-blooms"},
          {"first_name", "Zawadi"},
          {"last_name", "Njeri"},
          {"email", "Zawadi@Blooms.test"},
          {"password", "long enough pw"}};
}
}  // namespace

TEST(Register, CreatesOrganizationAndSignedInOwner) {
  TestServer srv;
  auto r = srv.post("/api/v1/auth/register", valid());
  ASSERT_EQ(r.status, 201) << r.raw;
  for (const char* f : {"access_token", "user_id", "first_name", "last_name", "user_email",
                        "role_type", "organization_id", "organization_name", "permissions"}) {
    EXPECT_TRUE(r.body.contains(f)) << f;
  }
  EXPECT_EQ(r.body["role_type"], "owner");
  EXPECT_EQ(r.body["user_email"], "zawadi@blooms.test");
  EXPECT_EQ(r.body["organization_name"], "Nairobi Blooms");
  EXPECT_FALSE(r.body["permissions"].empty());
  EXPECT_FALSE(r.cookie().empty());

  auto me = srv.get("/api/v1/auth/me", r.body["access_token"]);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body["organization_slug"], "nairobi-blooms");
  // And the new owner signs in with what was registered.
  auto login = srv.post("/api/v1/auth/login", {{"email", "zawadi@blooms.test"},
                                               {"password", "long enough pw"},
                                               {"organization_slug", "nairobi-blooms"}});
  EXPECT_EQ(login.status, 200);
}

TEST(Register, ConflictsNameTheirField) {
  TestServer srv;
  Json taken_email = valid();
  taken_email["email"] = "agent@acme.test";
  auto r1 = srv.post("/api/v1/auth/register", taken_email);
  EXPECT_EQ(r1.status, 409);
  EXPECT_EQ(r1.body["detail"]["field"], "email");

  // The first attempt carried the valid slug and this one carries the valid email, so a leftover
  // from either would turn the final registration into a 409.
  Json taken_slug = valid();
  taken_slug["organization_slug"] = "acme";
  auto r2 = srv.post("/api/v1/auth/register", taken_slug);
  EXPECT_EQ(r2.status, 409);
  EXPECT_NE(r2.body["detail"]["field"], "email");
  // Nothing of the refused attempts was kept.
  EXPECT_EQ(srv.post("/api/v1/auth/register", valid()).status, 201);
}

TEST(Register, InvalidInputIs422WithTheField) {
  TestServer srv;
  // The number 12345678 and the null email have the wrong JSON type, so type errors must also come
  // back as a 422 with the field.
  struct Case {
    std::string field;
    Json value;
  } cases[] = {
      {"organization_name", "   "}, {"organization_slug", "ab"}, {"organization_slug", "Bad Slug"},
      {"first_name", ""},           {"last_name", " "},          {"email", "not-an-email"},
      {"password", "short"},        {"password", 12345678},      {"email", nullptr},
  };
  for (const auto& c : cases) {
    Json body = valid();
    body[c.field] = c.value;
    auto r = srv.post("/api/v1/auth/register", body);
    EXPECT_EQ(r.status, 422) << c.field << " " << c.value.dump();
    EXPECT_EQ(r.body["detail"]["field"], c.field) << r.raw;
  }
}
