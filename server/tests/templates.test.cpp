/*
 * Exercises the template endpoints through a server that each test creates for itself, so counts
 * start from that test's own data. valid() supplies an accepted body, which the tests post as it
 * is or with one value replaced. The first test follows one template through editing, copying,
 * archiving and restoring; the second sends refused values; the third covers role permissions,
 * separation between workspaces and repeated requests with one key.
 */
#include "engagement_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/templates";

// The table of bad values relies on the rest of this body being accepted, so a refusal can be put
// down to the replaced key.
Json valid() {
  return {{"name", "Order ready"},
          {"body", "Hello {{1}}, order {{order_number}} is ready."},
          {"variables", {"customer_name", "order_number"}},
          {"category", "utility"}};
}

}  // namespace

TEST(Templates, LifecycleOfOneTemplate) {
  TestServer srv;
  std::string token = srv.login("administrator@acme.test");
  auto created = srv.post(kBase, valid(), token);
  ASSERT_EQ(created.status, 201) << created.raw;
  // Refers to the creation response, so later comparisons with t use the values from before the
  // edit.
  const Json& t = created.body;
  EXPECT_EQ(t["language"], "en") << "language defaults to en";
  EXPECT_EQ(t["status"], "draft");
  EXPECT_EQ(t["is_archived"], false);
  EXPECT_EQ(t["variables"], Json::array({"customer_name", "order_number"}));
  std::string path = kBase + "/" + t["id"].get<std::string>();

  auto edited = srv.patch(path, {{"name", " Order ready v2 "}, {"language", "en-KE"}}, token);
  ASSERT_EQ(edited.status, 200) << edited.raw;
  EXPECT_EQ(edited.body["name"], "Order ready v2");
  EXPECT_EQ(edited.body["body"], t["body"]) << "fields not sent are kept";

  auto copy = srv.post(path + "/duplicate", Json::object(), token);
  ASSERT_EQ(copy.status, 201) << copy.raw;
  EXPECT_NE(copy.body["id"], t["id"]);
  // The copy takes the edited name, which shows that duplication reads the template as it now
  // stands.
  EXPECT_EQ(copy.body["name"], "Copy of Order ready v2");
  EXPECT_EQ(copy.body["body"], t["body"]);

  auto archived = srv.post(path + "/archive", Json::object(), token);
  ASSERT_EQ(archived.status, 200);
  EXPECT_EQ(archived.body["status"], "archived");
  EXPECT_EQ(srv.patch(path, {{"name", "Nope"}}, token).status, 422) << "archived is read-only";
  auto listed = srv.get(kBase, token).body;
  ASSERT_EQ(listed["total"], 1) << "the archived one is left out by default";
  EXPECT_EQ(listed["items"][0]["id"], copy.body["id"]);
  EXPECT_EQ(srv.get(kBase + "?include_archived=true", token).body["total"], 2);

  auto restored = srv.post(path + "/restore", Json::object(), token);
  EXPECT_EQ(restored.body["status"], "draft");
  std::string owner = srv.login("owner@acme.test");
  for (const char* a : {"template.created", "template.updated", "template.duplicated",
                        "template.archived", "template.restored"}) {
    // One entry for each action means the refused edit of the archived template left no second
    // template.updated, and the copy counted as template.duplicated without another
    // template.created.
    EXPECT_EQ(qt::audit_count(srv, owner, a), 1) << a;
  }
}

TEST(Templates, BadValuesAreRefusedAndNothingIsStored) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  std::vector<std::string> many;
  // Builds v0 to v20, which is 21 distinct, well-formed names, so the limit of 20 is the one rule
  // they break.
  for (int i = 0; i < 21; ++i) many.push_back("v" + std::to_string(i));
  // Rows hold the key to replace, its bad value, and the field and message expected back. Language
  // codes are case-sensitive: EN and en-ke fail here while en-KE passes in the lifecycle test.
  // Variable names are compared without case, so Name and name clash.
  struct Case {
    const char* key;
    Json value;
    const char* field;
    const char* message;
  } cases[] = {
      {"name", "   ", "name", "Template name is required."},
      {"name", "<b>Sale</b>", "name", "Template name cannot contain HTML."},
      {"language", "EN", "language", "Language must use a supported code such as en or en-KE."},
      {"language", "en-ke", "language", "Language must use a supported code such as en or en-KE."},
      {"body", "", "body", "Template body is required."},
      {"body", "Hello {{1}, welcome", "body",
       "Variables must be written as {{name}} or {{1}} with matching braces."},
      {"body", "Hello }} there", "body",
       "Variables must be written as {{name}} or {{1}} with matching braces."},
      {"body", "Hello {{first name}}", "body",
       "Variables must be written as {{name}} or {{1}} with matching braces."},
      {"body", "Hi <script>alert(1)</script>", "body",
       "Template body cannot contain scripts or HTML."},
      {"variables", many, "variables", "Templates can define at most 20 variables."},
      {"variables", {"Name", "name"}, "variables", "Variable names must be unique."},
      {"variables",
       {"order-id"},
       "variables",
       "Variable names may only contain letters, numbers, and underscores."},
      {"category", "promo", "category",
       "Category must be marketing, utility, authentication or service."},
  };
  for (const auto& c : cases) {
    Json body = valid();
    body[c.key] = c.value;
    auto r = srv.post(kBase, body, token);
    EXPECT_EQ(r.status, 422) << c.key << " " << c.value;
    EXPECT_EQ(r.body["detail"]["field"], c.field) << c.value;
    EXPECT_EQ(r.body["detail"]["message"], c.message) << c.value;
  }
  // Archived templates are included so that nothing stored by a refused request could stay out of
  // the count.
  EXPECT_EQ(srv.get(kBase + "?include_archived=true", token).body["total"], 0);
  // Repeated placeholders and "<" as plain text are fine.
  Json ok = valid();
  ok["body"] = "{{1}} then {{2}} then {{1}} again, for orders < 5 items";
  EXPECT_EQ(srv.post(kBase, ok, token).status, 201);
}

TEST(Templates, RolesWorkspacesAndRetries) {
  TestServer srv(qt::engagement_seed());
  std::string admin = srv.login("administrator@acme.test");
  std::string id = srv.post(kBase, valid(), admin).body["id"];
  std::string path = kBase + "/" + id;
  struct Case {
    const char* who;
    // The archive column is checked through the restore call, which answers 200 for an owner or
    // manager even though the template was not archived.
    int view, create, edit, archive;
  } roles[] = {{"owner", 200, 201, 200, 200},
               {"manager", 200, 201, 200, 200},
               {"agent", 200, 403, 403, 403},
               {"viewer", 200, 403, 403, 403}};
  for (const auto& c : roles) {
    std::string token = srv.login(std::string(c.who) + "@acme.test");
    EXPECT_EQ(srv.get(path, token).status, c.view) << c.who;
    EXPECT_EQ(srv.post(kBase, valid(), token).status, c.create) << c.who;
    EXPECT_EQ(srv.patch(path, {{"name", std::string("By ") + c.who}}, token).status, c.edit)
        << c.who;
    EXPECT_EQ(srv.post(path + "/restore", Json::object(), token).status, c.archive) << c.who;
  }

  std::string globex = srv.login("admin@globex.test", "globex");
  EXPECT_EQ(srv.get(kBase, globex).body["total"], 0);
  EXPECT_EQ(srv.get(path, globex).status, 404);
  EXPECT_EQ(srv.patch(path, {{"name", "Taken"}}, globex).status, 404);
  EXPECT_EQ(srv.post(path + "/archive", Json::object(), globex).status, 404);
  EXPECT_EQ(srv.post(path + "/duplicate", Json::object(), globex).status, 404);
  // Still zero after the refused duplicate, so no copy landed in the asking workspace.
  EXPECT_EQ(srv.get(kBase, globex).body["total"], 0);

  httplib::Headers key{{"X-Idempotency-Key", "tpl-dup-1"}};
  auto a = srv.post(path + "/duplicate", Json::object(), admin, key);
  auto b = srv.post(path + "/duplicate", Json::object(), admin, key);
  // Both requests carry the same key, so the second must answer with the copy made by the first.
  EXPECT_EQ(a.body["id"], b.body["id"]);
  EXPECT_EQ(srv.get(kBase, admin).body["total"], 4) << "original, two creates by roles, one copy";
}
