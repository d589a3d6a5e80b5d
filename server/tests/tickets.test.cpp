/*
 * Drives the ticket endpoints over HTTP and checks the answers, the stored records, and the
 * timeline and audit entries they leave behind. Each test starts its own server, so ticket
 * numbers, totals and versions can be compared with exact values. A test usually logs in, looks up
 * customer or membership ids through the helpers, creates tickets with create() and builds later
 * paths from the returned id. Several writes are followed by a fresh read, which shows whether a
 * refused request changed anything. Step order matters within a test, because versions, statuses
 * and list totals build on the requests before them.
 */
#include <gtest/gtest.h>

#include <set>

#include "commerce_support.hpp"
#include "core/clock.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/tickets";

// Finds a seeded customer by display name and returns its id. The search must match exactly one
// record, because the first item is taken without comparing its name.
std::string customer_id(TestServer& srv, const std::string& token, int n = 0) {
  auto r = srv.get("/api/v1/customers?search=Acme%20Customer%20" + std::to_string(n), token);
  EXPECT_EQ(r.body["total"], 1) << r.raw;
  return r.body["items"][0]["id"];
}

// Returns the membership id, which is what assignment takes; the user id of the same person is a
// different value. An email that is not on the team gives an empty string.
std::string membership_of(TestServer& srv, const std::string& token, const std::string& email) {
  for (const auto& m : srv.get("/api/v1/team", token).body) {
    if (m["email"] == email) return m["membership_id"];
  }
  return "";
}

Json create(TestServer& srv, const std::string& token, Json body) {
  auto r = srv.post(kBase, body, token);
  // EXPECT is used since ASSERT returns without a value and so does not compile in a function that
  // returns one. A refusal is recorded here and the caller still runs on with the error body.
  EXPECT_EQ(r.status, 201) << r.raw;
  return r.body;
}

std::string path_of(const Json& ticket) { return kBase + "/" + ticket["id"].get<std::string>(); }

}  // namespace

TEST(Tickets, FullRecordCarriesLinksNotesAndTimeline) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  std::string customer = customer_id(srv, token, 2);
  std::string agent = membership_of(srv, token, "agent@acme.test");
  Json t = create(srv, token,
                  {{"title", "  <script>alert(1)</script> Torn sack "},
                   {"description", "Two bags fine,\none torn."},
                   {"customer_id", customer},
                   {"source", "order"},
                   {"priority", "high"},
                   {"category", "delivery_issue"},
                   {"assigned_membership_id", agent},
                   {"due_at", "2031-05-04T09:30"},
                   {"status", "in_progress"},
                   {"tags", {"courier", " courier ", "urgent-call"}}});
  EXPECT_EQ(t["title"], "<script>alert(1)</script> Torn sack") << "stored as given, trimmed";
  EXPECT_EQ(t["ticket_number"], "TKT-0001");
  EXPECT_EQ(t["description"], "Two bags fine,\none torn.");
  EXPECT_EQ(t["customer_id"], customer);
  EXPECT_EQ(t["customer_name"], "Acme Customer 2");
  EXPECT_EQ(t["source"], "order");
  EXPECT_EQ(t["status"], "in_progress") << "a status given on creation is kept";
  // The padded courier tag is trimmed before duplicates are dropped, so the three tags sent become
  // two, in the order they first appeared.
  EXPECT_EQ(t["tags"], Json::array({"courier", "urgent-call"}));
  EXPECT_EQ(t["assigned_membership_id"], agent);
  // Nairobi is three hours ahead of UTC, so 09:30 is stored as 06:30Z.
  EXPECT_EQ(t["due_at"], "2031-05-04T06:30:00.000Z") << "a time without zone is Nairobi time";
  EXPECT_TRUE(t["conversation_id"].is_null());
  EXPECT_TRUE(t["order_id"].is_null());
  EXPECT_TRUE(t["created_by_user_id"].is_string());
  EXPECT_TRUE(t["resolved_at"].is_null());
  EXPECT_EQ(t["version"], 1);

  auto note = srv.post(path_of(t) + "/notes", {{"body", " Called <b>courier</b> "}}, token);
  ASSERT_EQ(note.status, 201) << note.raw;
  EXPECT_EQ(note.body["body"], "Called <b>courier</b>");
  EXPECT_EQ(note.body["author_user_id"], t["created_by_user_id"]);

  Json full = srv.get(path_of(t), token).body;
  ASSERT_EQ(full["notes"].size(), 1u);
  EXPECT_EQ(full["notes"][0]["id"], note.body["id"]);
  ASSERT_EQ(full["timeline"].size(), 2u);
  EXPECT_EQ(full["timeline"][0]["event"], "note_added") << "newest first";
  EXPECT_EQ(full["timeline"][1]["event"], "created");
  // Adding a note counts as a change to the ticket and raises the version from 1 to 2.
  EXPECT_EQ(full["version"], 2);

  Json summary = srv.get(kBase, token).body["items"][0];
  EXPECT_EQ(summary["id"], t["id"]);
  EXPECT_EQ(summary["due_at"], t["due_at"]) << "the list shows due times";
  EXPECT_EQ(summary["customer_name"], "Acme Customer 2");
  EXPECT_FALSE(summary.contains("notes"));
  EXPECT_FALSE(summary.contains("description"));

  // Numbers count up per workspace.
  EXPECT_EQ(create(srv, token, {{"title", "Second"}})["ticket_number"], "TKT-0002");
}

TEST(Tickets, StatusMovesOnlyAlongTheTransitionTable) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  // Here "to" is the status asked for, "status" the expected HTTP answer and "now" the ticket's
  // status afterwards. The rows form one walk and depend on their order: each starts from the
  // "now" of the row before, and the first from open. For example, closed is refused from open and
  // accepted later from resolved.
  struct Step {
    std::string to;
    int status;
    std::string now;
  } steps[] = {
      {"closed", 422, "open"},
      {"waiting_on_customer", 422, "open"},
      {"in_progress", 200, "in_progress"},
      {"reopened", 422, "in_progress"},
      {"waiting_on_customer", 200, "waiting_on_customer"},
      {"in_progress", 200, "in_progress"},
      {"resolved", 200, "resolved"},
      {"in_progress", 422, "resolved"},
      {"closed", 200, "closed"},
      {"resolved", 422, "closed"},
      {"reopened", 200, "reopened"},
      {"open", 422, "reopened"},
      {"resolved", 200, "resolved"},
      {"nonsense", 422, "resolved"},
  };
  Json t = create(srv, token, {{"title", "Walk the table"}});
  std::string path = path_of(t);
  for (const auto& s : steps) {
    auto r = srv.post(path + "/status", {{"status", s.to}}, token);
    EXPECT_EQ(r.status, s.status) << "to " << s.to << ": " << r.raw;
    if (s.status == 422) {
      EXPECT_EQ(r.body["detail"]["field"], "status");
    }
    EXPECT_EQ(srv.get(path, token).body["status"], s.now) << "after asking for " << s.to;
  }
  Json resolved = srv.get(path, token).body;
  EXPECT_TRUE(resolved["resolved_at"].is_string());
  // The walk closed this ticket once and then reopened it, so a null here shows that reopening
  // cleared the earlier closing time.
  EXPECT_TRUE(resolved["closed_at"].is_null());
  auto closed = srv.post(path + "/status", {{"status", "closed"}}, token).body;
  EXPECT_TRUE(closed["closed_at"].is_string());
  // Closing sets its own time and leaves the time of resolution alone.
  EXPECT_EQ(closed["resolved_at"], resolved["resolved_at"]);
  auto reopened = srv.post(path + "/status", {{"status", "reopened"}}, token).body;
  EXPECT_TRUE(reopened["resolved_at"].is_null());
  EXPECT_TRUE(reopened["closed_at"].is_null());
  // Asking for the current status changes nothing.
  auto same = srv.post(path + "/status", {{"status", "reopened"}}, token);
  EXPECT_EQ(same.status, 200);
  EXPECT_EQ(same.body["version"], reopened["version"]);
  auto events = srv.get(path, token).body["timeline"];
  EXPECT_EQ(events[0]["event"], "status_changed");
  // The newest event is still the move from closed to reopened, so the repeated request added no
  // entry of its own.
  EXPECT_EQ(events[0]["detail"], "Status changed from closed to reopened.");
}

TEST(Tickets, FiltersSearchAndPagesReachTheList) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  std::string c0 = customer_id(srv, token, 0), c1 = customer_id(srv, token, 1);
  std::string agent = membership_of(srv, token, "agent@acme.test");
  // Five tickets chosen so that the filters give different counts. An empty customer means the
  // ticket is created with no customer, and assigned tickets go to the same agent.
  struct Seed {
    const char* title;
    const char* priority;
    const char* category;
    std::string customer;
    bool assigned;
  } seeds[] = {
      {"Late parcel 100%", "high", "delivery_issue", c0, true},
      {"Refund please", "urgent", "payment_issue", c1, false},
      {"Colour question", "low", "product_question", c0, false},
      {"Rude rider", "high", "complaint", c1, true},
      {"Blank page", "normal", "technical", "", false},
  };
  for (const auto& s : seeds) {
    Json body{{"title", s.title}, {"priority", s.priority}, {"category", s.category}};
    if (!s.customer.empty()) body["customer_id"] = s.customer;
    if (s.assigned) body["assigned_membership_id"] = agent;
    create(srv, token, body);
  }
  std::string refund = srv.get(kBase + "?search=refund", token).body["items"][0]["id"];
  // Resolving one of the five gives the status filter something to separate: four open and one
  // resolved.
  ASSERT_EQ(srv.post(kBase + "/" + refund + "/status", {{"status", "resolved"}}, token).status,
            200);

  // The totals follow from the seeds. Customer c1 has the refund and the rider tickets, but the
  // refund one is resolved, so adding status=open brings 2 down to 1. TKT-0003 is the third ticket
  // created, the colour question. %25 decodes to a percent sign; read as a wildcard it would match
  // all five tickets instead of one.
  struct Case {
    std::string query;
    int total;
  } cases[] = {
      {"", 5},
      {"?status=all&priority=all&category=all&customer_id=all&assigned_membership_id=all", 5},
      {"?status=open", 4},
      {"?status=resolved", 1},
      {"?priority=high", 2},
      {"?priority=high&category=complaint", 1},
      {"?category=technical", 1},
      {"?customer_id=" + c0, 2},
      {"?customer_id=" + c1 + "&status=open", 1},
      {"?assigned_membership_id=" + agent, 2},
      {"?search=RUDE", 1},
      {"?search=TKT-0003", 1},
      {"?search=Acme%20Customer%201", 2},  // by the customer's name
      {"?search=100%25", 1},               // % is a character, not a wildcard
      {"?search=%25", 1},
      {"?search=nobody", 0},
  };
  for (const auto& c : cases) {
    auto r = srv.get(kBase + c.query, token);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.raw;
    EXPECT_EQ(r.body["total"], c.total) << c.query;
    EXPECT_EQ(r.body["items"].size(), static_cast<std::size_t>(c.total)) << c.query;
  }
  for (const char* bad : {"?status=lost", "?priority=meh", "?category=x", "?page=0",
                          "?page_size=101", "?page_size=abc"}) {
    EXPECT_EQ(srv.get(kBase + bad, token).status, 422) << bad;
  }

  // Newest first, each record on exactly one page.
  auto first = srv.get(kBase + "?page=1&page_size=2", token).body;
  // Five tickets at two a page need three pages, holding 2, 2 and 1.
  EXPECT_EQ(first["pages"], 3);
  EXPECT_EQ(first["page_size"], 2);
  EXPECT_EQ(first["items"][0]["title"], "Blank page");
  std::set<std::string> seen;
  for (int p = 1; p <= 3; ++p) {
    Json items = srv.get(kBase + "?page_size=2&page=" + std::to_string(p), token).body["items"];
    for (const auto& t : items) seen.insert(t["id"].get<std::string>());
  }
  // Collecting ids in a set catches overlapping pages: a ticket shown twice leaves another one
  // out, and the set ends up smaller than five.
  EXPECT_EQ(seen.size(), 5u);
}

TEST(Tickets, EachRoleReachesWhatItsGrantsAllow) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string agent_member = membership_of(srv, owner, "agent@acme.test");
  // The numbers are expected HTTP statuses, one column for each kind of request. An agent may edit
  // but not assign; a viewer may read and nothing else.
  struct Case {
    const char* email;
    int list, create, edit, assign, resolve, close, reopen, note;
  } cases[] = {
      {"owner@acme.test", 200, 201, 200, 200, 200, 200, 200, 201},
      {"administrator@acme.test", 200, 201, 200, 200, 200, 200, 200, 201},
      {"manager@acme.test", 200, 201, 200, 200, 200, 200, 200, 201},
      {"agent@acme.test", 200, 201, 200, 403, 200, 200, 200, 201},
      {"viewer@acme.test", 200, 403, 403, 403, 403, 403, 403, 403},
  };
  for (const auto& c : cases) {
    std::string token = srv.login(c.email);
    // Each role gets a new ticket made by the owner, so it starts open and even the viewer, who
    // cannot create, has one to try.
    Json t = create(srv, owner, {{"title", std::string("For ") + c.email}});
    std::string path = path_of(t);
    EXPECT_EQ(srv.get(kBase, token).status, c.list) << c.email;
    EXPECT_EQ(srv.get(path, token).status, c.list) << c.email;
    EXPECT_EQ(srv.post(kBase, {{"title", "Mine"}}, token).status, c.create) << c.email;
    EXPECT_EQ(srv.patch(path, {{"priority", "urgent"}}, token).status, c.edit) << c.email;
    EXPECT_EQ(srv.post(path + "/assign", {{"membership_id", agent_member}}, token).status, c.assign)
        << c.email;
    EXPECT_EQ(srv.post(path + "/status", {{"status", "resolved"}}, token).status, c.resolve)
        << c.email;
    if (c.resolve != 200) {
      // The owner resolves the ticket in place of a role that may not, because closing is refused
      // from open and allowed from resolved. Without this the next request would start from the
      // wrong status.
      ASSERT_EQ(srv.post(path + "/status", {{"status", "resolved"}}, owner).status, 200);
    }
    auto closed = srv.post(path + "/status", {{"status", "closed"}}, token);
    EXPECT_EQ(closed.status, c.close) << c.email;
    if (c.close == 403) {
      // A missing grant is reported as a plain string naming the grant, unlike field errors, where
      // detail is an object.
      EXPECT_NE(closed.body["detail"].get<std::string>().find("tickets.close"), std::string::npos);
      // Moves the ticket to closed for the same reason, so that the request to reopen it starts
      // from a status that allows it.
      ASSERT_EQ(srv.post(path + "/status", {{"status", "closed"}}, owner).status, 200);
    }
    EXPECT_EQ(srv.post(path + "/status", {{"status", "reopened"}}, token).status, c.reopen)
        << c.email;
    EXPECT_EQ(srv.post(path + "/notes", {{"body", "hello"}}, token).status, c.note) << c.email;
  }
  // Assigning through an edit needs the assign grant too.
  std::string agent = srv.login("agent@acme.test");
  Json t = create(srv, owner, {{"title", "Edit assign"}});
  // The agent gets 200 for a plain edit above, so the 403 comes from the assignee in the body.
  EXPECT_EQ(srv.patch(path_of(t), {{"assigned_membership_id", agent_member}}, agent).status, 403);
  EXPECT_EQ(
      srv.post(kBase, {{"title", "x"}, {"assigned_membership_id", agent_member}}, agent).status,
      403);
  EXPECT_EQ(srv.get(kBase).status, 401);
}

TEST(Tickets, AssignTakesAMembershipAndNullUnassigns) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  std::string agent = membership_of(srv, token, "agent@acme.test");
  Json t = create(srv, token, {{"title", "Who takes it"}});
  auto a = srv.post(path_of(t) + "/assign", {{"membership_id", agent}}, token);
  ASSERT_EQ(a.status, 200) << a.raw;
  EXPECT_EQ(a.body["assigned_membership_id"], agent);
  EXPECT_EQ(a.body["timeline"][0]["detail"], "Assigned to agent Tester.");
  auto again = srv.post(path_of(t) + "/assign", {{"membership_id", agent}}, token);
  EXPECT_EQ(again.body["version"], a.body["version"]) << "same assignee: no change";
  // A user id is not a membership id.
  std::string user_id = a.body["created_by_user_id"];
  auto wrong = srv.post(path_of(t) + "/assign", {{"membership_id", user_id}}, token);
  EXPECT_EQ(wrong.status, 422);
  EXPECT_EQ(wrong.body["detail"]["field"], "membership_id");
  auto cleared = srv.post(path_of(t) + "/assign", {{"membership_id", nullptr}}, token);
  ASSERT_EQ(cleared.status, 200);
  EXPECT_TRUE(cleared.body["assigned_membership_id"].is_null());
  // Unassigning takes an explicit null; a body without membership_id is refused rather than read
  // as null.
  EXPECT_EQ(srv.post(path_of(t) + "/assign", Json::object(), token).status, 422);

  auto audit = srv.get("/api/v1/audit", srv.login("owner@acme.test")).body;
  std::vector<std::string> actions;
  for (const auto& e : audit) {
    if (e["entity_id"] == t["id"]) actions.push_back(e["action"].get<std::string>());
  }
  // Newest first: the clearing, the first assignment, the creation. The repeated assignment, the
  // user id and the empty body left no entry.
  EXPECT_EQ(actions,
            (std::vector<std::string>{"ticket.assigned", "ticket.assigned", "ticket.created"}));
}

TEST(Tickets, AnotherWorkspaceIsNeverReached) {
  TestServer srv;
  std::string globex = srv.login("agent@globex.test", "globex");
  Json theirs = create(srv, globex, {{"title", "Globex private"}});
  std::string globex_customer = srv.get("/api/v1/customers", globex).body["items"][0]["id"];
  std::string globex_member = membership_of(srv, globex, "agent@globex.test");

  std::string acme = srv.login("owner@acme.test");
  std::string path = path_of(theirs);
  // Another workspace's ticket is answered like one that does not exist, with 404 and not 403, so
  // the reply does not reveal it.
  EXPECT_EQ(srv.get(path, acme).status, 404);
  EXPECT_EQ(srv.patch(path, {{"title", "Hijack"}}, acme).status, 404);
  EXPECT_EQ(srv.post(path + "/status", {{"status", "resolved"}}, acme).status, 404);
  EXPECT_EQ(srv.post(path + "/notes", {{"body", "peek"}}, acme).status, 404);
  EXPECT_EQ(srv.post(path + "/assign", {{"membership_id", nullptr}}, acme).status, 404);
  EXPECT_EQ(srv.get(kBase + "?search=Globex", acme).body["total"], 0);
  auto linked = srv.post(kBase, {{"title", "x"}, {"customer_id", globex_customer}}, acme);
  EXPECT_EQ(linked.status, 422);
  EXPECT_EQ(linked.body["detail"]["field"], "customer_id");
  EXPECT_EQ(
      srv.post(kBase, {{"title", "x"}, {"assigned_membership_id", globex_member}}, acme).status,
      422);
  // The two refused creations above came first in this workspace, and the number is still 0001, so
  // a refused ticket uses up no number.
  EXPECT_EQ(create(srv, acme, {{"title", "Acme first"}})["ticket_number"], "TKT-0001")
      << "numbers are per workspace";
  EXPECT_EQ(srv.get(path, globex).body["title"], "Globex private");
  EXPECT_EQ(srv.get(kBase, globex).body["total"], 1);
}

TEST(Tickets, LinkedOrdersAndConversationsBelongToTheWorkspace) {
  TestServer srv(qt::commerce_seed());
  std::string globex = srv.login("manager@globex.test", "globex");
  std::string gc = qt::id_where(srv, "/api/v1/customers", globex, "display_name",
                                "Globex Secret Customer");
  // A real order in the other workspace, so its refusal below cannot be put down to an id that
  // does not exist.
  auto theirs = srv.post("/api/v1/orders", {{"customer_id", gc}}, globex);
  ASSERT_EQ(theirs.status, 201) << theirs.raw;

  std::string acme = srv.login("manager@acme.test");
  auto ours = srv.post("/api/v1/orders", {{"customer_id", customer_id(srv, acme, 1)}}, acme);
  ASSERT_EQ(ours.status, 201) << ours.raw;
  Json t = create(srv, acme, {{"title", "Late parcel"}, {"order_id", ours.body["id"]}});
  EXPECT_EQ(t["order_id"], ours.body["id"]);

  // An order of another workspace gets the same 422 as an unknown id.
  const std::pair<const char*, Json> refused[] = {
      {"order_id", theirs.body["id"]},
      {"order_id", "no-such-order"},
      {"conversation_id", "no-such-conversation"},
  };
  for (const auto& [field, id] : refused) {
    auto created = srv.post(kBase, {{"title", "x"}, {field, id}}, acme);
    EXPECT_EQ(created.status, 422) << field << " " << id;
    EXPECT_EQ(created.body["detail"]["field"], field);
  }
}

TEST(Tickets, BadInputIsRefusedWithTheFieldNamed) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  // The second member is the field expected in the error. Apart from the first row, which has no
  // title at all, rows spoil one value of a body that would pass. Lengths of 201, 10001 and 41
  // characters go over the limits for title, description and tag. 2031-02-30T10:00 has the right
  // shape but names no real day, and 25:00 no real hour.
  struct Case {
    Json body;
    std::string field;
  } cases[] = {
      {Json::object(), "title"},
      {{{"title", "   "}}, "title"},
      {{{"title", 42}}, "title"},
      {{{"title", std::string(201, 'x')}}, "title"},
      {{{"title", "t"}, {"description", std::string(10001, 'x')}}, "description"},
      {{{"title", "t"}, {"priority", "critical"}}, "priority"},
      {{{"title", "t"}, {"priority", nullptr}}, "priority"},
      {{{"title", "t"}, {"category", "billing"}}, "category"},
      {{{"title", "t"}, {"source", "email"}}, "source"},
      {{{"title", "t"}, {"status", "done"}}, "status"},
      {{{"title", "t"}, {"due_at", "tomorrow"}}, "due_at"},
      {{{"title", "t"}, {"due_at", "2031-02-30T10:00"}}, "due_at"},
      {{{"title", "t"}, {"due_at", "2031-02-10T25:00"}}, "due_at"},
      {{{"title", "t"}, {"customer_id", "no-such-customer"}}, "customer_id"},
      {{{"title", "t"}, {"customer_id", 7}}, "customer_id"},
      {{{"title", "t"}, {"tags", "one"}}, "tags"},
      {{{"title", "t"}, {"tags", {"ok", ""}}}, "tags"},
      {{{"title", "t"}, {"tags", {std::string(41, 't')}}}, "tags"},
  };
  for (const auto& c : cases) {
    auto r = srv.post(kBase, c.body, token);
    EXPECT_EQ(r.status, 422) << c.body.dump() << " " << r.raw;
    EXPECT_EQ(r.body["detail"]["field"], c.field) << c.body.dump();
  }
  EXPECT_EQ(srv.get(kBase, token).body["total"], 0) << "nothing half-created";
  // The malformed text goes through call(), which takes the body as a string. Text that cannot be
  // parsed gives 400, while the array below parses but is not an object and gives 422.
  EXPECT_EQ(srv.call("POST", kBase, "{not json", {{"Authorization", "Bearer " + token}}).status,
            400);
  EXPECT_EQ(srv.post(kBase, Json::array({1}), token).status, 422);

  Json t = create(srv, token, {{"title", "Valid"}, {"due_at", "2031-01-01T10:00:00+01:00"}});
  // The +01:00 offset is applied, so 10:00 becomes 09:00 UTC; Nairobi time is not assumed when an
  // offset is given.
  EXPECT_EQ(t["due_at"], "2031-01-01T09:00:00.000Z");
  EXPECT_EQ(srv.patch(path_of(t), {{"title", ""}}, token).body["detail"]["field"], "title");
  EXPECT_EQ(srv.post(path_of(t) + "/notes", {{"body", " \n "}}, token).status, 422);
  EXPECT_EQ(srv.post(path_of(t) + "/notes", {{"body", std::string(5001, 'n')}}, token).status, 422);
  EXPECT_EQ(srv.post(path_of(t) + "/status", Json::object(), token).status, 422);
  for (const char* missing : {"/does-not-exist", "/does-not-exist/notes"}) {
    EXPECT_EQ(srv.get(kBase + missing, token).status, 404) << missing;
  }
  auto unknown = srv.post(kBase + "/does-not-exist/status", {{"status", "resolved"}}, token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body["detail"], "Ticket not found.");
  // Clearing the due time with null.
  auto cleared = srv.patch(path_of(t), {{"due_at", nullptr}}, token);
  // Null clears this optional field, whereas priority, which must have a value, refuses it in the
  // table above.
  EXPECT_TRUE(cleared.body["due_at"].is_null());
}

TEST(Tickets, AStaleVersionIsRefusedOnEveryWrite) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  std::string agent = membership_of(srv, token, "agent@acme.test");
  Json t = create(srv, token, {{"title", "Versioned"}});
  std::string path = path_of(t);
  // The new ticket is at version 1, so this expected_version matches and the edit goes through. It
  // raises the version to 2, which makes 1 stale for the writes below.
  auto edited = srv.patch(path, {{"priority", "urgent"}, {"expected_version", 1}}, token);
  ASSERT_EQ(edited.status, 200) << edited.raw;
  EXPECT_EQ(edited.body["version"], 2);
  EXPECT_EQ(edited.body["timeline"][0]["event"], "priority_changed");

  struct Case {
    std::string path;
    Json body;
  } writes[] = {
      {path, {{"title", "Lost"}}},
      {path + "/status", {{"status", "resolved"}}},
      {path + "/assign", {{"membership_id", agent}}},
      {path + "/notes", {{"body", "lost note"}}},
  };
  // Copied, not referenced, because expected_version is added to the body.
  for (auto w : writes) {
    w.body["expected_version"] = 1;
    auto r = w.path == path ? srv.patch(w.path, w.body, token) : srv.post(w.path, w.body, token);
    EXPECT_EQ(r.status, 409) << w.path << " " << r.raw;
  }
  // Nothing of the four refused writes may show: version, title, status and notes are as the first
  // edit left them.
  Json now = srv.get(path, token).body;
  EXPECT_EQ(now["version"], 2);
  EXPECT_EQ(now["title"], "Versioned");
  EXPECT_EQ(now["status"], "open");
  EXPECT_TRUE(now["notes"].empty());
  // An edit that changes nothing keeps the version.
  EXPECT_EQ(srv.patch(path, {{"priority", "urgent"}}, token).body["version"], 2);
}

TEST(Tickets, ReplayedWritesApplyOnce) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  httplib::Headers key{{"X-Idempotency-Key", "ticket-create-1"}};
  auto first = srv.post(kBase, {{"title", "Once"}}, token, key);
  ASSERT_EQ(first.status, 201);
  auto second = srv.post(kBase, {{"title", "Once"}}, token, key);
  EXPECT_EQ(second.status, 201);
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(second.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(srv.get(kBase, token).body["total"], 1);

  std::string path = path_of(first.body);
  httplib::Headers note_key{{"X-Idempotency-Key", "ticket-note-1"}};
  EXPECT_EQ(srv.post(path + "/notes", {{"body", "one"}}, token, note_key).status, 201);
  EXPECT_EQ(srv.post(path + "/notes", {{"body", "one"}}, token, note_key).status, 201);
  // Both posts answered 201, so the count of notes is what shows that the second was not applied.
  EXPECT_EQ(srv.get(path, token).body["notes"].size(), 1u);
  httplib::Headers status_key{{"X-Idempotency-Key", "ticket-status-1"}};
  auto moved = srv.post(path + "/status", {{"status", "in_progress"}}, token, status_key);
  auto replay = srv.post(path + "/status", {{"status", "in_progress"}}, token, status_key);
  EXPECT_EQ(replay.body["version"], moved.body["version"]);
}

TEST(Tickets, WritesAreAudited) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  Json t = create(srv, token, {{"title", "Audit me"}});
  std::string path = path_of(t);
  srv.patch(path, {{"priority", "high"}}, token);
  // A patch of the priority alone is audited as ticket.priority_changed, while title and category
  // together give one ticket.updated.
  srv.patch(path, {{"title", "Audit me twice"}, {"category", "other"}}, token);
  srv.post(path + "/status", {{"status", "in_progress"}}, token);
  srv.post(path + "/status", {{"status", "resolved"}}, token);
  srv.post(path + "/status", {{"status", "closed"}}, token);
  srv.post(path + "/status", {{"status", "reopened"}}, token);
  srv.post(path + "/notes", {{"body", "secret-ish detail"}}, token);
  srv.post(path + "/status", {{"status", "closed"}}, token);  // refused: not audited

  std::vector<std::string> actions;
  Json status_change;
  for (const auto& e : srv.get("/api/v1/audit", srv.login("owner@acme.test")).body) {
    if (e["entity_id"] != t["id"]) continue;
    // The audit list comes newest first; inserting at the front turns it round, so actions reads
    // in the order of the requests.
    actions.insert(actions.begin(), e["action"].get<std::string>());
    EXPECT_EQ(e["entity_type"], "ticket");
    EXPECT_EQ(e["entity_label"], "TKT-0001");
    // Matches once: resolved, closed and reopened have actions of their own, which leaves the move
    // to in_progress.
    if (e["action"] == "ticket.status_changed") status_change = e;
  }
  EXPECT_EQ(actions,
            (std::vector<std::string>{"ticket.created", "ticket.priority_changed", "ticket.updated",
                                      "ticket.status_changed", "ticket.resolved", "ticket.closed",
                                      "ticket.reopened", "ticket.note_added"}));
  EXPECT_EQ(status_change["summary"], "Ticket TKT-0001 status changed to in_progress.");
  EXPECT_EQ(status_change["changes"][0],
            (Json{{"field", "status"}, {"before", "open"}, {"after", "in_progress"}}));
}

TEST(Tickets, DemoDataCoversEveryStatusPriorityAndCategory) {
  TestServer srv(qt::shipped_demo());
  auto login = srv.post("/api/v1/auth/login", {{"email", "manager@savanna-goods.example"},
                                               {"password", "Savanna-Manager-2024"},
                                               {"organization_slug", "savanna-goods"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  std::string token = login.body["access_token"];
  // Larger pages are refused, so one request holds the whole list as long as the demo has at most
  // 100 tickets.
  auto all = srv.get(kBase + "?page_size=100", token).body;
  ASSERT_GE(all["total"].get<int>(), 20);
  const std::string now = quorvia::now_iso();
  std::set<std::string> statuses, priorities, categories;
  int linked = 0, overdue = 0, assigned = 0;
  for (const auto& t : all["items"]) {
    statuses.insert(t["status"].get<std::string>());
    priorities.insert(t["priority"].get<std::string>());
    categories.insert(t["category"].get<std::string>());
    if (t["customer_id"].is_string() && !t["customer_name"].get<std::string>().empty()) ++linked;
    if (t["assigned_membership_id"].is_string()) ++assigned;
    bool done = t["status"] == "resolved" || t["status"] == "closed";
    // Compares the times as text, which follows time order as long as both use the same UTC
    // layout. Resolved and closed tickets are not counted as overdue, whatever their due time.
    if (!done && t["due_at"].is_string() && t["due_at"].get<std::string>() < now) {
      ++overdue;
    }
  }
  // Six is the number of statuses in the transition test: open, in_progress, waiting_on_customer,
  // resolved, closed and reopened.
  EXPECT_EQ(statuses.size(), 6u);
  EXPECT_EQ(priorities.size(), 4u);
  EXPECT_EQ(categories.size(), 8u);
  EXPECT_EQ(linked, all["total"].get<int>());
  EXPECT_GE(overdue, 3);
  EXPECT_GE(assigned, 10);
  int with_notes = 0;
  // The list rows carry no notes, so each ticket is fetched again to look at them.
  for (const auto& t : all["items"]) {
    if (!srv.get(kBase + "/" + t["id"].get<std::string>(), token).body["notes"].empty()) {
      ++with_notes;
    }
  }
  EXPECT_GE(with_notes, 5);

  auto lake = srv.post("/api/v1/auth/login", {{"email", "agent@lakeside-traders.example"},
                                              {"password", "Lakeside-Agent-2024"},
                                              {"organization_slug", "lakeside-traders"}});
  // The second workspace is compared when its login succeeds and needs no further step; an answer
  // asking for MFA is passed over. value() gives false when the key is absent.
  if (lake.status == 200 && !lake.body.value("mfa_required", false)) {
    auto theirs = srv.get(kBase, lake.body["access_token"]).body;
    EXPECT_GE(theirs["total"].get<int>(), 1);
    EXPECT_LT(theirs["total"].get<int>(), all["total"].get<int>());
  }
}
