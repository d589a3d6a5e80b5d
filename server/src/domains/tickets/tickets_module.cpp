/*
 * Plugs tickets into the server as a module: it supplies the tables, builds the store and service,
 * loads demo tickets and maps HTTP routes onto service methods. start must run before seed and
 * routes, which dereference the objects it creates. Each route names the permission it needs, and
 * its handler passes the caller and the request's data to TicketService, returning errors
 * unchanged. Seeding takes another path: it writes through the store directly, so it has to check
 * values and add timeline events itself.
 */
#include <cstdio>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/tickets/desk_modules.hpp"
#include "domains/tickets/ticket_service.hpp"
#include "domains/tickets/ticket_store.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
using http::Call;
using http::needs;
using http::Reply;

// In milliseconds, like now_ms(), so a number of hours times kHour can be added to a timestamp
// directly.
constexpr std::int64_t kHour = 3600 * 1000;

// Moves the JSON out, so out must hold a value and is spent afterwards; that is why handlers
// return the error first.
Reply answer(result<Json>& out, int status = 200) { return Reply::json(std::move(*out), status); }

// Stops at the first bad value and names its field, so a mistyped status is an error and not an
// empty list. The membership and customer ids pass through unchecked.
result<TicketFilters> read_filters(const Call& c) {
  TicketFilters f;
  f.status = c.filter("status");
  f.priority = c.filter("priority");
  f.category = c.filter("category");
  f.assigned_membership_id = c.filter("assigned_membership_id");
  f.customer_id = c.filter("customer_id");
  f.search = c.query("search");
  if (!f.status.empty() && !valid_ticket_status(f.status)) {
    return make_error(ErrorKind::invalid, "Unknown status.", "status");
  }
  if (!f.priority.empty() && !valid_ticket_priority(f.priority)) {
    return make_error(ErrorKind::invalid, "Unknown priority.", "priority");
  }
  if (!f.category.empty() && !valid_ticket_category(f.category)) {
    return make_error(ErrorKind::invalid, "Unknown category.", "category");
  }
  if (f.search.size() > 200) {
    return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
  }
  return f;
}

// A missing key and a value of another type both give the fallback, so a demo ticket with
// "status": 5 is seeded as open.
std::string text_of(const Json& j, const char* key, const std::string& fallback = "") {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Takes JSON integers only: 1.5 or "2" gives the fallback, not a converted number.
std::int64_t int_of(const Json& j, const char* key, std::int64_t fallback = 0) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

class TicketsModule : public Module {
 public:
  const char* name() const override { return "tickets"; }

  std::vector<storage::Migration> migrations() const override {
    // conversation_id and order_id have no foreign key, because their tables may be absent (see
    // linked_record_exists). The first index has the sort order of TicketStore::list, so a page
    // can be read from it without a separate sort. Deleting a ticket cascades to its notes and
    // events.
    return {storage::Migration{9, "tickets", R"SQL(
CREATE TABLE tickets (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  ticket_number TEXT NOT NULL, number_seq INTEGER NOT NULL, title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '', status TEXT NOT NULL, priority TEXT NOT NULL,
  category TEXT NOT NULL, source TEXT NOT NULL, customer_id TEXT REFERENCES customers(id),
  conversation_id TEXT, order_id TEXT, assigned_membership_id TEXT, created_by_user_id TEXT,
  tags TEXT NOT NULL DEFAULT '[]', due_at TEXT, resolved_at TEXT, closed_at TEXT,
  version INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  UNIQUE (organization_id, number_seq));
CREATE INDEX tickets_org_created ON tickets(organization_id, created_at DESC, number_seq DESC);
CREATE INDEX tickets_org_customer ON tickets(organization_id, customer_id);
CREATE INDEX tickets_org_status ON tickets(organization_id, status);
CREATE TABLE ticket_notes (
  id TEXT PRIMARY KEY, ticket_id TEXT NOT NULL REFERENCES tickets(id) ON DELETE CASCADE,
  author_user_id TEXT, body TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX ticket_notes_ticket ON ticket_notes(ticket_id, created_at DESC);
CREATE TABLE ticket_events (
  id TEXT PRIMARY KEY, ticket_id TEXT NOT NULL REFERENCES tickets(id) ON DELETE CASCADE,
  event TEXT NOT NULL, detail TEXT, actor_user_id TEXT, created_at TEXT NOT NULL);
CREATE INDEX ticket_events_ticket ON ticket_events(ticket_id, created_at DESC);
)SQL"}};
  }

  status start(Platform& p) override {
    // The store is built first because the service is handed a reference to it.
    store_ = std::make_unique<storage::TicketStore>(p.db);
    service_ = std::make_unique<TicketService>(*store_, p.audit);
    p.registry.provide(*service_);
    return ok();
  }

  // Each demo ticket names its customer by position among the workspace's active customers
  // (ordered by phone, so generated ones are stable), its assignee by e-mail, and its times
  // in hours from the moment of seeding.
  status seed(Platform& p, SeedWorkspace& ws) override {
    auto it = ws.data.find("tickets");
    // Demo data without a tickets array is not an error; the workspace just gets none.
    if (it == ws.data.end() || !it->is_array()) return ok();
    std::vector<std::string> customers;
    {
      auto st = p.db.prepare(
          "SELECT id FROM customers WHERE organization_id = ?1 AND is_archived = 0 "
          "ORDER BY primary_phone, id");
      st.bind(1, ws.organization_id);
      while (st.step()) customers.push_back(st.text(0));
    }
    // Read once, so the offsets of all tickets in this run count from the same instant.
    const std::int64_t now = now_ms();
    // Asked once and then counted up locally, which holds as long as nothing else adds tickets to
    // this workspace during the loop.
    std::int64_t seq = store_->next_number(ws.organization_id);
    for (const auto& t : *it) {
      storage::TicketRow row;
      row.id = crypto::new_id();
      row.organization_id = ws.organization_id;
      row.number_seq = seq++;
      char number[32];
      // Pads to four digits and grows beyond them: 7 gives TKT-0007 and 12345 gives TKT-12345. The
      // buffer has room for any 64-bit value.
      std::snprintf(number, sizeof number, "TKT-%04lld", static_cast<long long>(row.number_seq));
      row.ticket_number = number;
      row.title = text_of(t, "title");
      row.description = text_of(t, "description");
      row.status = text_of(t, "status", "open");
      row.priority = text_of(t, "priority", "normal");
      row.category = text_of(t, "category", "general");
      row.source = text_of(t, "source", "manual");
      // Checked before this ticket is written, since the table has no constraint on the allowed
      // values and would store an unknown status as it is.
      if (row.title.empty() || !valid_ticket_status(row.status) ||
          !valid_ticket_priority(row.priority) || !valid_ticket_category(row.category)) {
        return make_error(ErrorKind::bad_request, "demo data: a ticket is not valid");
      }
      // The default of -1 means no customer. Larger positions wrap round: with 8 customers, index
      // 10 gives 10 % 8 = 2, the third one. The empty test also prevents a division by zero.
      auto index = int_of(t, "customer_index", -1);
      if (index >= 0 && !customers.empty()) {
        row.customer_id = customers[static_cast<std::size_t>(index) % customers.size()];
      }
      // An empty id leaves the link unset. A given one is stored without checking that the record
      // exists.
      if (auto c = text_of(t, "conversation_id"); !c.empty()) row.conversation_id = c;
      if (auto o = text_of(t, "order_id"); !o.empty()) row.order_id = o;
      std::optional<std::string> actor;
      // An assignee who is missing or not among the members leaves the ticket unassigned instead
      // of failing the seed.
      if (auto m = ws.members.find(lower(text_of(t, "assignee"))); m != ws.members.end()) {
        row.assigned_membership_id = m->second.membership_id;
      }
      // The assignee is kept as a membership id but the creator as a user id, because notes and
      // events name people by user. The creator is also the actor of all the events and notes
      // below.
      if (auto m = ws.members.find(lower(text_of(t, "created_by"))); m != ws.members.end()) {
        row.created_by_user_id = m->second.user_id;
        actor = m->second.user_id;
      }
      for (const auto& tag : t.value("tags", Json::array())) {
        if (tag.is_string()) row.tags.push_back(tag.get<std::string>());
      }
      // Without times of its own, a ticket was created 24 hours ago and last updated 1 hour ago.
      std::int64_t created = now - int_of(t, "created_hours_ago", 24) * kHour;
      row.created_at = iso8601(created);
      row.updated_at = iso8601(now - int_of(t, "updated_hours_ago", 1) * kHour);
      // Presence is tested separately because 0 is a real value, due right now; -5 makes a ticket
      // five hours overdue.
      if (t.contains("due_in_hours")) row.due_at = iso8601(now + int_of(t, "due_in_hours") * kHour);
      // A closed ticket gets both times and a resolved one only resolved_at, each taken from its
      // last update.
      if (row.status == "resolved" || row.status == "closed") row.resolved_at = row.updated_at;
      if (row.status == "closed") row.closed_at = row.updated_at;
      // The ticket goes in before its events and notes, whose ticket_id refers to it.
      store_->insert(row);
      store_->insert_event(row.id, "created", "Ticket created.", actor, row.created_at);
      if (row.status != "open") {
        store_->insert_event(row.id, "status_changed", "Status changed to " + row.status + ".",
                             actor, row.updated_at);
      }
      // The assignment is dated half an hour after creation, whatever the other times are.
      if (row.assigned_membership_id) {
        auto name = store_->member_name(ws.organization_id, *row.assigned_membership_id);
        store_->insert_event(row.id, "assigned",
                             "Assigned to " + name.value_or("a team member") + ".", actor,
                             iso8601(created + kHour / 2));
      }
      // Counts only the notes that are kept, so a skipped entry leaves no gap in the times.
      std::int64_t offset = 0;
      for (const auto& n : t.value("notes", Json::array())) {
        if (!n.is_string()) continue;
        // Notes are 15 minutes apart: the first falls 15 minutes after creation and the fourth 60.
        // Distinct times also fix their order in the newest-first lists.
        std::string at = iso8601(created + (++offset) * kHour / 4);
        store_->insert_note({crypto::new_id(), row.id, actor, n.get<std::string>(), at, ""});
        store_->insert_event(row.id, "note_added", "Internal note added.", actor, at);
      }
    }
    return ok();
  }

  void routes(http::Router& r) override {
    // Handlers capture the service by reference, so this module must stay alive for as long as the
    // router can call them.
    TicketService& s = *service_;
    r.get("/api/v1/tickets", needs("tickets.view"), [&s](const Call& c) -> result<Reply> {
      // Paging is read before the filters, so a request with both wrong reports the paging error.
      auto page = c.page(50, 100);
      if (!page) return page.error();
      auto filters = read_filters(c);
      if (!filters) return filters.error();
      auto out = s.list(*c.auth, *filters, *page);
      if (!out) return out.error();
      return answer(out);
    });
    // The group stops at a slash, so the id is a single path segment; handlers read it as
    // path_param(1).
    r.get(R"(/api/v1/tickets/([^/]+))", needs("tickets.view"),
          [&s](const Call& c) -> result<Reply> {
            auto out = s.get(*c.auth, c.path_param(1));
            if (!out) return out.error();
            return answer(out);
          });
    r.post("/api/v1/tickets", needs("tickets.create").with_body(),
           [&s](const Call& c) -> result<Reply> {
             auto out = s.create(*c.auth, c.body);
             if (!out) return out.error();
             return answer(out, 201);
           });
    r.patch(R"(/api/v1/tickets/([^/]+))", needs("tickets.edit").with_body(),
            [&s](const Call& c) -> result<Reply> {
              auto out = s.update(*c.auth, c.path_param(1), c.body);
              if (!out) return out.error();
              return answer(out);
            });
    r.post(R"(/api/v1/tickets/([^/]+)/assign)", needs("tickets.assign").with_body(),
           [&s](const Call& c) -> result<Reply> {
             auto out = s.assign(*c.auth, c.path_param(1), c.body);
             if (!out) return out.error();
             return answer(out);
           });
    // The key depends on the status asked for (resolve, close, reopen or edit): checked inside.
    r.post(R"(/api/v1/tickets/([^/]+)/status)", needs("tickets.view").with_body(),
           [&s](const Call& c) -> result<Reply> {
             auto out = s.set_status(*c.auth, c.path_param(1), c.body);
             if (!out) return out.error();
             return answer(out);
           });
    r.post(R"(/api/v1/tickets/([^/]+)/notes)", needs("tickets.edit").with_body(),
           [&s](const Call& c) -> result<Reply> {
             auto out = s.add_note(*c.auth, c.path_param(1), c.body);
             if (!out) return out.error();
             return answer(out, 201);
           });
  }

 private:
  // Members are destroyed in reverse order, so the service goes before the store it refers to.
  // Keep them in this order.
  std::unique_ptr<storage::TicketStore> store_;
  std::unique_ptr<TicketService> service_;
};

}  // namespace

// The class is local to this source file, so other code can obtain the module only through this
// factory.
std::unique_ptr<Module> tickets_module() { return std::make_unique<TicketsModule>(); }

}  // namespace quorvia::domains
