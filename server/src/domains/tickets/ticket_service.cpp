/*
 * Applies the rules for tickets: which fields are accepted, who may change them and which status
 * may follow which. The methods that change an existing ticket open a transaction, load the row in
 * the caller's organization, compare the version the client expects, and store the row only if
 * that version is still current. They then add a timeline event and an audit entry, and commit
 * last, so a return on error never reaches the commit. The read_ helpers fill a row in memory, and
 * the wire functions turn rows into JSON for the replies.
 */
#include "domains/tickets/ticket_service.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/tickets/desk_time.hpp"

namespace quorvia {

using Json = nlohmann::json;
using storage::TicketRow;

namespace {

// The error messages below spell these limits out as text, so changing a number here means
// changing its message too.
constexpr std::size_t kMaxTitle = 200;
constexpr std::size_t kMaxDescription = 10000;
constexpr std::size_t kMaxNote = 5000;
constexpr std::size_t kMaxTags = 20;
constexpr std::size_t kMaxTag = 40;

// A status added here also needs a row in next_ticket_statuses, or a ticket that gets it can never
// leave it.
const std::vector<std::string> kStatuses{"open",     "in_progress", "waiting_on_customer",
                                         "resolved", "closed",      "reopened"};
const std::vector<std::string> kPriorities{"low", "normal", "high", "urgent"};
const std::vector<std::string> kCategories{
    "general",          "order_issue", "payment_issue", "delivery_issue",
    "product_question", "complaint",   "technical",     "other"};
const std::vector<std::string> kSources{"manual", "order", "inbox"};

bool one_of(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Gives JSON null for a missing value, so the key stays present in replies and diff() can compare
// set with unset.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

AppError not_found() { return make_error(ErrorKind::not_found, "Ticket not found."); }
AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}
AppError forbidden(const std::string& key) {
  return make_error(ErrorKind::forbidden,
                    "You don't have permission to perform this action (" + key + ").");
}
// The answer when update_if_version changes no row, meaning that the ticket moved on after it was
// read.
AppError stale() {
  return make_error(ErrorKind::conflict, "This record was changed by someone else.");
}

// Turns a stored key into readable text for messages: waiting_on_customer becomes "waiting on
// customer".
std::string words(std::string s) {
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

// Pads to at least four digits and never cuts: 7 gives TKT-0007 and 12345 gives TKT-12345. The
// cast matches %lld on platforms where int64_t is a plain long.
std::string ticket_number(std::int64_t seq) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "TKT-%04lld", static_cast<long long>(seq));
  return buf;
}

// A text field that must be one of a fixed list.
status read_choice(const Fields& f, const char* name, const std::vector<std::string>& allowed,
                   std::string& out) {
  // An absent field leaves out as it was, so create() keeps its default and update() keeps the
  // stored value. A field that is present without a value is refused, since these columns cannot
  // be cleared.
  if (!f.has(name)) return ok();
  auto v = f.optional_text(name);
  if (!v) return v.error();
  if (!*v) return invalid(std::string(name) + " is required.", name);
  if (!one_of(allowed, **v)) return invalid("Unknown " + std::string(name) + ".", name);
  out = **v;
  return ok();
}

// An optional id: absent, null and "" all mean none.
result<std::optional<std::string>> read_id(const Fields& f, const char* name) {
  auto v = f.optional_text(name);
  if (!v) return v.error();
  if (!*v || trim(**v).empty()) return std::optional<std::string>{};
  if ((*v)->size() > 100) return invalid("Unknown " + std::string(name) + ".", name);
  return std::optional<std::string>(trim(**v));
}

// Trims before checking, so a title of spaces counts as empty. The row is already changed when a
// check fails, so callers must drop it on error.
status read_title(const Fields& f, TicketRow& row) {
  auto t = f.text("title");
  if (!t) return t.error();
  row.title = trim(*t);
  if (row.title.empty()) return invalid("Title is required.", "title");
  if (row.title.size() > kMaxTitle)
    return invalid("Title must be at most 200 characters.", "title");
  return ok();
}

// A description without a value becomes empty text. An absent one does too, which is why update()
// calls this only when the field was sent.
status read_description(const Fields& f, TicketRow& row) {
  auto d = f.optional_text("description");
  if (!d) return d.error();
  row.description = trim(d->value_or(""));
  if (row.description.size() > kMaxDescription) {
    return invalid("Description must be at most 10000 characters.", "description");
  }
  return ok();
}

status read_due(const Fields& f, TicketRow& row) {
  auto d = f.optional_text("due_at");
  if (!d) return d.error();
  if (!*d || trim(**d).empty()) {
    row.due_at.reset();
    return ok();
  }
  auto ms = desk::parse_time(trim(**d));
  if (!ms) return invalid("due_at must be a date and time.", "due_at");
  // Stores the time in one format, so the same instant sent in another accepted form gives the
  // same text and diff() sees no change.
  row.due_at = iso8601(*ms);
  return ok();
}

// Absent keeps the current tags, null clears them and a list replaces them. The new list is built
// aside, so a bad tag leaves the row's tags untouched.
status read_tags(const Json& body, TicketRow& row) {
  auto it = body.find("tags");
  if (it == body.end()) return ok();
  if (it->is_null()) {
    row.tags.clear();
    return ok();
  }
  if (!it->is_array() || it->size() > kMaxTags) {
    return invalid("tags must be a list of at most 20 words.", "tags");
  }
  std::vector<std::string> tags;
  for (const auto& t : *it) {
    if (!t.is_string()) return invalid("tags must be a list of at most 20 words.", "tags");
    std::string tag = trim(t.get<std::string>());
    if (tag.empty() || tag.size() > kMaxTag) {
      return invalid("Each tag must be 1 to 40 characters.", "tags");
    }
    // Drops repeats after trimming and keeps the first: "vip", " vip ", "late" is stored as "vip",
    // "late".
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  row.tags = std::move(tags);
  return ok();
}

// The assignee in the body, checked: an active member of the workspace, or none.
status read_assignee(const Fields& f, const char* name, const AuthContext& caller,
                     storage::TicketStore& store, std::optional<std::string>& out) {
  auto id = read_id(f, name);
  if (!id) return id.error();
  // Clearing the assignee needs no lookup; only a given id has to belong to an active member of
  // the caller's organization.
  if (*id && !store.active_membership(caller.organization_id, **id)) {
    return invalid("Unknown team member.", name);
  }
  out = *id;
  return ok();
}

// Checks the ids that read_id only read as text. An unset link is skipped, and the organization id
// goes into the lookups so that a ticket links to records of its own workspace.
status check_links(const AuthContext& caller, storage::TicketStore& store, const TicketRow& row) {
  if (row.customer_id && !store.customer_exists(caller.organization_id, *row.customer_id)) {
    return invalid("Unknown customer.", "customer_id");
  }
  using Linked = storage::TicketStore::Linked;
  if (row.conversation_id &&
      store.linked_record_exists(Linked::conversation, caller.organization_id,
                                 *row.conversation_id) == false) {
    return invalid("Unknown conversation.", "conversation_id");
  }
  if (row.order_id &&
      store.linked_record_exists(Linked::order, caller.organization_id, *row.order_id) == false) {
    return invalid("Unknown order.", "order_id");
  }
  return ok();
}

// Who may move a ticket to a status.
std::string status_permission(const std::string& to) {
  // The three statuses with a key of their own come first; the remaining ones, such as
  // in_progress, fall under the general edit permission.
  if (to == "resolved") return "tickets.resolve";
  if (to == "closed") return "tickets.close";
  if (to == "reopened") return "tickets.reopen";
  return "tickets.edit";
}

// Moves the row to `to` and keeps the resolved and closed times in step.
void apply_status(TicketRow& row, const std::string& to, const std::string& at) {
  // Closing keeps an earlier resolved time and fills it in if there is none, so a closed ticket
  // has both times. Any status other than resolved or closed clears both, so a reopened ticket
  // starts without them.
  row.status = to;
  if (to == "resolved") {
    row.resolved_at = at;
    row.closed_at.reset();
  } else if (to == "closed") {
    if (!row.resolved_at) row.resolved_at = at;
    row.closed_at = at;
  } else {
    row.resolved_at.reset();
    row.closed_at.reset();
  }
}

// Statuses without an audit action of their own share ticket.status_changed; the new value is then
// found in the entry's changes.
std::string audit_status_action(const std::string& to) {
  if (to == "resolved" || to == "closed" || to == "reopened") return "ticket." + to;
  return "ticket.status_changed";
}

std::string status_summary(const TicketRow& row, const std::string& to) {
  if (to == "resolved") return "Ticket " + row.ticket_number + " resolved.";
  if (to == "closed") return "Ticket " + row.ticket_number + " was closed.";
  if (to == "reopened") return "Ticket " + row.ticket_number + " was reopened.";
  return "Ticket " + row.ticket_number + " status changed to " + to + ".";
}

// Copies the version from the row, so it must be called after touch() for the entry to name the
// version that the change produced.
AuditEntry ticket_event(const TicketRow& row, const std::string& action,
                        const std::string& summary) {
  AuditEntry e;
  e.action = action;
  e.entity_type = "ticket";
  e.entity_id = row.id;
  e.entity_label = row.ticket_number;
  e.summary = summary;
  e.metadata = {{"version", row.version}};
  return e;
}

// Callers must keep the old version before this call, because update_if_version needs it as the
// expected value. The new updated_at is also used as the time of the timeline event.
void touch(TicketRow& row) {
  row.version += 1;
  row.updated_at = now_iso();
}

struct FieldDiff {
  const char* field;
  Json before, after;
};

// Compares the fields that update() can change; a new editable field must be added here, or a
// change to it alone is treated as no change and not stored. Tags are compared as lists, so a
// different order counts as a change.
std::vector<FieldDiff> diff(const TicketRow& a, const TicketRow& b) {
  std::vector<FieldDiff> out;
  auto add = [&](const char* field, Json before, Json after) {
    if (before != after) out.push_back({field, std::move(before), std::move(after)});
  };
  add("title", a.title, b.title);
  add("description", a.description, b.description);
  add("priority", a.priority, b.priority);
  add("category", a.category, b.category);
  add("assigned_membership_id", opt(a.assigned_membership_id), opt(b.assigned_membership_id));
  add("due_at", opt(a.due_at), opt(b.due_at));
  add("tags", a.tags, b.tags);
  add("status", a.status, b.status);
  return out;
}

}  // namespace

bool valid_ticket_status(const std::string& s) { return one_of(kStatuses, s); }
bool valid_ticket_priority(const std::string& s) { return one_of(kPriorities, s); }
bool valid_ticket_category(const std::string& s) { return one_of(kCategories, s); }

// The allowed moves, read by both update() and set_status(). No status leads back to open: a
// closed ticket goes to reopened and from there to in_progress or resolved. An unknown status gets
// an empty list, so no move from it is allowed. The returned reference stays valid because both
// objects are static.
const std::vector<std::string>& next_ticket_statuses(const std::string& from) {
  static const std::map<std::string, std::vector<std::string>> table{
      {"open", {"in_progress", "resolved"}},
      {"reopened", {"in_progress", "resolved"}},
      {"in_progress", {"waiting_on_customer", "resolved"}},
      {"waiting_on_customer", {"in_progress", "resolved"}},
      {"resolved", {"closed", "reopened"}},
      {"closed", {"reopened"}},
  };
  static const std::vector<std::string> none;
  auto it = table.find(from);
  return it == table.end() ? none : it->second;
}

// The short form used for lists. It leaves out the description, notes and timeline, so list() can
// build it without calling load_details.
Json ticket_summary_wire(const TicketRow& t) {
  return Json{{"id", t.id},
              {"ticket_number", t.ticket_number},
              {"title", t.title},
              {"status", t.status},
              {"priority", t.priority},
              {"category", t.category},
              {"customer_id", opt(t.customer_id)},
              {"customer_name", t.customer_name},
              {"assigned_membership_id", opt(t.assigned_membership_id)},
              {"tags", t.tags},
              {"due_at", opt(t.due_at)},
              {"resolved_at", opt(t.resolved_at)},
              {"closed_at", opt(t.closed_at)},
              {"version", t.version},
              {"created_at", t.created_at},
              {"updated_at", t.updated_at}};
}

// Extends the short form, so a field added there shows up here as well. Notes and timeline come
// from the row as it is and are empty arrays unless they were loaded.
Json ticket_full_wire(const TicketRow& t) {
  Json j = ticket_summary_wire(t);
  j["description"] = t.description;
  j["conversation_id"] = opt(t.conversation_id);
  j["order_id"] = opt(t.order_id);
  j["source"] = t.source;
  j["created_by_user_id"] = opt(t.created_by_user_id);
  Json notes = Json::array();
  for (const auto& n : t.notes) {
    notes.push_back({{"id", n.id},
                     {"body", n.body},
                     {"author_user_id", opt(n.author_user_id)},
                     {"author_name", n.author_name},
                     {"created_at", n.created_at}});
  }
  Json timeline = Json::array();
  for (const auto& e : t.timeline) {
    timeline.push_back({{"id", e.id},
                        {"event", e.event},
                        {"detail", opt(e.detail)},
                        {"actor_user_id", opt(e.actor_user_id)},
                        {"actor_name", e.actor_name},
                        {"created_at", e.created_at}});
  }
  j["notes"] = std::move(notes);
  j["timeline"] = std::move(timeline);
  return j;
}

// Loads the notes and timeline at the moment of the call, so the write methods call it after
// inserting their event to have that event in the reply.
Json TicketService::full(TicketRow row) {
  store_.load_details(row);
  return ticket_full_wire(row);
}

result<Json> TicketService::list(const AuthContext& caller, const TicketFilters& filters,
                                 const PageRequest& page) {
  storage::TicketQuery q;
  // The organization comes from the signed-in caller and not from the filters.
  q.organization_id = caller.organization_id;
  q.status = filters.status;
  q.priority = filters.priority;
  q.category = filters.category;
  q.assigned_membership_id = filters.assigned_membership_id;
  q.customer_id = filters.customer_id;
  q.search = trim(filters.search);
  q.limit = page.page_size;
  q.offset = page.offset();
  std::unique_lock lock(store_.db().mutex());
  auto found = store_.list(q);
  Json items = Json::array();
  for (const auto& t : found.items) items.push_back(ticket_summary_wire(t));
  return page_body(std::move(items), found.total, page);
}

// The lookup uses the caller's organization, so an id from another workspace gets the same not
// found answer as one that does not exist.
result<Json> TicketService::get(const AuthContext& caller, const std::string& id) {
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  return full(std::move(*row));
}

// Reads the plain fields before the transaction opens, so a malformed body is refused without
// touching the database. The link and assignee checks need lookups and run inside the transaction,
// together with the insert.
result<Json> TicketService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  TicketRow row;
  if (auto st = read_title(f, row); !st) return st.error();
  if (auto st = read_description(f, row); !st) return st.error();
  if (auto st = read_choice(f, "priority", kPriorities, row.priority); !st) return st.error();
  if (auto st = read_choice(f, "category", kCategories, row.category); !st) return st.error();
  if (auto st = read_choice(f, "source", kSources, row.source); !st) return st.error();
  std::string initial = "open";
  if (auto st = read_choice(f, "status", kStatuses, initial); !st) return st.error();
  if (auto st = read_due(f, row); !st) return st.error();
  if (auto st = read_tags(body, row); !st) return st.error();
  // Pairs each field name with the address of its slot in the row, so the three links follow the
  // same parsing rules.
  for (auto [name, slot] :
       {std::pair{"customer_id", &row.customer_id},
        std::pair{"conversation_id", &row.conversation_id}, std::pair{"order_id", &row.order_id}}) {
    auto id = read_id(f, name);
    if (!id) return id.error();
    *slot = *id;
  }

  storage::Transaction tx(store_.db());
  if (auto st = check_links(caller, store_, row); !st) return st.error();
  if (auto st =
          read_assignee(f, "assigned_membership_id", caller, store_, row.assigned_membership_id);
      !st) {
    return st.error();
  }
  // Creating a ticket with an assignee takes the assign permission as well; without an assignee it
  // is not asked for.
  if (row.assigned_membership_id && !caller.can("tickets.assign")) {
    return forbidden("tickets.assign");
  }
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  // Drawn inside the transaction that also inserts the ticket, after the checks, so a refused
  // request does not get this far.
  row.number_seq = store_.next_number(caller.organization_id);
  row.ticket_number = ticket_number(row.number_seq);
  row.created_by_user_id = caller.user_id;
  row.created_at = row.updated_at = now_iso();
  // Sets the times that belong to the initial status: a ticket created as resolved has resolved_at
  // equal to created_at.
  apply_status(row, initial, row.created_at);
  store_.insert(row);
  store_.insert_event(row.id, "created", "Ticket created.", caller.user_id, row.created_at);

  auto e = ticket_event(row, "ticket.created",
                        "Ticket " + row.ticket_number + " \"" + row.title + "\" was created.");
  TicketRow empty;
  // Blanks these fields so that the values chosen for the new ticket differ from the empty row and
  // are listed in the audit entry, even when they are defaults.
  empty.status = empty.priority = empty.category = "";
  for (auto& d : diff(empty, row)) e.changes.push_back(audit_change(d.field, nullptr, d.after));
  e.metadata["source"] = row.source;
  if (row.customer_id) e.metadata["customer_id"] = *row.customer_id;
  audit_.record(caller, e);
  tx.commit();
  // customer_name is not filled in above, so the reply is built from a fresh read, with the row in
  // hand as the fallback.
  auto stored = store_.find(caller.organization_id, row.id);
  return full(stored ? std::move(*stored) : std::move(row));
}

result<Json> TicketService::update(const AuthContext& caller, const std::string& id,
                                   const Json& body) {
  Fields f(body);
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Compares versions before any field is applied, so an edit based on an older copy stops here.
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // The untouched copy serves three purposes: the diff, the status rules and the expected version
  // of the write.
  const TicketRow before = *row;
  if (f.has("title")) {
    if (auto st = read_title(f, *row); !st) return st.error();
  }
  // The has() checks matter because read_description and read_due treat an absent field as a
  // cleared one. read_choice and read_tags handle absence themselves and need no check.
  if (f.has("description")) {
    if (auto st = read_description(f, *row); !st) return st.error();
  }
  if (auto st = read_choice(f, "priority", kPriorities, row->priority); !st) return st.error();
  if (auto st = read_choice(f, "category", kCategories, row->category); !st) return st.error();
  if (f.has("due_at")) {
    if (auto st = read_due(f, *row); !st) return st.error();
  }
  if (auto st = read_tags(body, *row); !st) return st.error();
  if (f.has("assigned_membership_id")) {
    if (auto st =
            read_assignee(f, "assigned_membership_id", caller, store_, row->assigned_membership_id);
        !st) {
      return st.error();
    }
    // Sending back the same assignee needs no extra permission; only a real change does, and
    // clearing counts as one.
    if (row->assigned_membership_id != before.assigned_membership_id &&
        !caller.can("tickets.assign")) {
      return forbidden("tickets.assign");
    }
  }
  if (f.has("status")) {
    std::string to = row->status;
    if (auto st = read_choice(f, "status", kStatuses, to); !st) return st.error();
    // A client may send the whole ticket back, so an unchanged status skips both the permission
    // and the transition check.
    if (to != before.status) {
      if (!caller.can(status_permission(to))) return forbidden(status_permission(to));
      if (!one_of(next_ticket_statuses(before.status), to)) {
        return invalid("A " + words(before.status) + " ticket cannot move to " + words(to) + ".",
                       "status");
      }
    }
    row->status = to;
  }
  auto changes = diff(before, *row);
  // With no difference there is no new version, no event and no audit entry.
  if (changes.empty()) return full(std::move(*row));

  touch(*row);
  // Runs after touch() so that resolved_at and closed_at get the same time as updated_at.
  if (row->status != before.status) apply_status(*row, row->status, row->updated_at);
  // If version 4 was read, the row now carries 5 and is written only where 4 is still stored.
  if (!store_.update_if_version(*row, before.version)) return stale();
  // A change of priority alone gets its own event and audit action; combined with another field it
  // is a general update.
  bool only_priority = changes.size() == 1 && std::string(changes[0].field) == "priority";
  std::string detail;
  // Joins the field names for the timeline: title and due_at give "Changed: title, due at."
  for (const auto& d : changes) detail += (detail.empty() ? "" : ", ") + words(d.field);
  store_.insert_event(
      row->id, only_priority ? "priority_changed" : "updated",
      only_priority ? "Priority changed to " + row->priority + "." : "Changed: " + detail + ".",
      caller.user_id, row->updated_at);
  auto e =
      only_priority
          ? ticket_event(
                *row, "ticket.priority_changed",
                "Ticket " + row->ticket_number + " priority changed to " + row->priority + ".")
          : ticket_event(*row, "ticket.updated", "Ticket " + row->ticket_number + " was updated.");
  for (auto& d : changes) e.changes.push_back(audit_change(d.field, d.before, d.after));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

result<Json> TicketService::assign(const AuthContext& caller, const std::string& id,
                                   const Json& body) {
  Fields f(body);
  // The key must be present, so that leaving it out is an error while an explicit null clears the
  // assignment.
  if (!f.has("membership_id")) return invalid("membership_id is required.", "membership_id");
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  std::optional<std::string> to;
  if (auto st = read_assignee(f, "membership_id", caller, store_, to); !st) return st.error();
  // Assigning the current assignee again, or clearing an empty assignment, returns the ticket
  // without a new version or event.
  if (to == row->assigned_membership_id) return full(std::move(*row));

  const auto before = row->assigned_membership_id;
  const std::int64_t stored = row->version;
  row->assigned_membership_id = to;
  touch(*row);
  if (!store_.update_if_version(*row, stored)) return stale();
  // Falls back to the membership id when no name is found, so the event text always says who was
  // assigned.
  std::string name = to ? store_.member_name(caller.organization_id, *to).value_or(*to) : "";
  store_.insert_event(row->id, to ? "assigned" : "unassigned",
                      to ? "Assigned to " + name + "." : "Assignment cleared.", caller.user_id,
                      row->updated_at);
  auto e = ticket_event(*row, "ticket.assigned",
                        to ? "Ticket " + row->ticket_number + " assigned to " + name + "."
                           : "Ticket " + row->ticket_number + " was unassigned.");
  e.changes.push_back(audit_change("assigned_membership_id", opt(before), opt(to)));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

result<Json> TicketService::set_status(const AuthContext& caller, const std::string& id,
                                       const Json& body) {
  Fields f(body);
  auto to = f.text("status");
  if (!to) return to.error();
  if (!valid_ticket_status(*to)) return invalid("Unknown status.", "status");
  // Depends only on the requested status, so it is checked before the transaction and the ticket
  // lookup. A caller without the permission gets forbidden even for an id that does not exist.
  if (!caller.can(status_permission(*to))) return forbidden(status_permission(*to));
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // Asking for the status it already has changes nothing.
  if (row->status == *to) return full(std::move(*row));
  // A move from closed to resolved is refused here, for example, because closed leads only to
  // reopened.
  if (!one_of(next_ticket_statuses(row->status), *to)) {
    return invalid("A " + words(row->status) + " ticket cannot move to " + words(*to) + ".",
                   "status");
  }
  // Kept because apply_status overwrites the status, and the event and audit entry both need the
  // old one.
  const std::string from = row->status;
  const std::int64_t stored = row->version;
  // Must come before apply_status, which takes the new updated_at as the resolved or closed time.
  touch(*row);
  apply_status(*row, *to, row->updated_at);
  if (!store_.update_if_version(*row, stored)) return stale();
  store_.insert_event(row->id, "status_changed",
                      "Status changed from " + words(from) + " to " + words(*to) + ".",
                      caller.user_id, row->updated_at);
  auto e = ticket_event(*row, audit_status_action(*to), status_summary(*row, *to));
  e.changes.push_back(audit_change("status", from, *to));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

// A note counts as a change to the ticket: it raises the version, so a client still holding the
// earlier version has to reload before its next edit. The length is checked after trimming.
result<Json> TicketService::add_note(const AuthContext& caller, const std::string& id,
                                     const Json& body) {
  Fields f(body);
  auto text = f.text("body");
  if (!text) return text.error();
  std::string note = trim(*text);
  if (note.empty()) return invalid("Note text is required.", "body");
  if (note.size() > kMaxNote) return invalid("A note must be at most 5000 characters.", "body");
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  const std::int64_t stored = row->version;
  touch(*row);
  // The ticket is written first, so a version conflict returns before a note or an event is
  // inserted.
  if (!store_.update_if_version(*row, stored)) return stale();
  storage::TicketNoteRow n{crypto::new_id(), row->id, caller.user_id, note, row->updated_at, ""};
  store_.insert_note(n);
  store_.insert_event(row->id, "note_added", "Internal note added.", caller.user_id,
                      row->updated_at);
  auto e = ticket_event(*row, "ticket.note_added",
                        "A note was added to ticket " + row->ticket_number + ".");
  // The note's text stays on the ticket; the audit trail keeps only its reference.
  e.metadata["note_id"] = n.id;
  audit_.record(caller, e);
  tx.commit();
  // The reply is the note by itself, not the full ticket that the other write methods return.
  return Json{{"id", n.id},
              {"body", n.body},
              {"author_user_id", opt(n.author_user_id)},
              {"created_at", n.created_at}};
}

}  // namespace quorvia
