/*
 * Implements the task operations: listing, reading, creating, editing, and completing or
 * reopening. Small readers trim and check one body field each and write it into a TaskRow, and the
 * service methods combine them with lookups in the caller's organization. Each change runs in a
 * transaction that writes the row, records an audit entry and then commits. Edits to an existing
 * task depend on its version number, which goes up by one with each saved change, so that two
 * people editing the same task cannot silently overwrite each other.
 */
#include "domains/tickets/task_service.hpp"

#include <algorithm>
#include <vector>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/tickets/desk_time.hpp"

namespace quorvia {

using Json = nlohmann::json;
using storage::TaskRow;

namespace {

constexpr std::size_t kMaxTitle = 200;
constexpr std::size_t kMaxDescription = 5000;

// The status and priority words accepted in request bodies; valid_task_status() and
// valid_task_priority() answer from the same lists.
const std::vector<std::string> kStatuses{"open", "in_progress", "blocked", "completed",
                                         "cancelled"};
const std::vector<std::string> kPriorities{"low", "normal", "high", "urgent"};

bool one_of(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

AppError not_found() { return make_error(ErrorKind::not_found, "Task not found."); }
AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}

// Trimming happens before the checks, so a title made of spaces counts as missing.
status read_title(const Fields& f, TaskRow& row) {
  auto t = f.text("title");
  if (!t) return t.error();
  row.title = trim(*t);
  if (row.title.empty()) return invalid("Title is required.", "title");
  if (row.title.size() > kMaxTitle)
    return invalid("Title must be at most 200 characters.", "title");
  return ok();
}

// A missing or null description becomes an empty string, which is why update() calls this only
// when the field is present.
status read_description(const Fields& f, TaskRow& row) {
  auto d = f.optional_text("description");
  if (!d) return d.error();
  row.description = trim(d->value_or(""));
  if (row.description.size() > kMaxDescription) {
    return invalid("Description must be at most 5000 characters.", "description");
  }
  return ok();
}

// An absent field leaves out untouched, so the caller's starting value stands: the default on
// create, the stored value on update. A field that is present but yields no text is refused, not
// treated as absent.
status read_choice(const Fields& f, const char* name, const std::vector<std::string>& allowed,
                   std::string& out) {
  if (!f.has(name)) return ok();
  auto v = f.optional_text(name);
  if (!v) return v.error();
  if (!*v || !one_of(allowed, **v)) return invalid("Unknown " + std::string(name) + ".", name);
  out = **v;
  return ok();
}

// Blank text or no value clears the due time. Otherwise the text is converted to UTC before
// storing, so "2030-05-01T09:00" without a zone is kept as 06:00 UTC.
status read_due(const Fields& f, TaskRow& row) {
  auto d = f.optional_text("due_at");
  if (!d) return d.error();
  if (!*d || trim(**d).empty()) {
    row.due_at.reset();
    return ok();
  }
  auto ms = desk::parse_time(trim(**d));
  if (!ms) return invalid("due_at must be a date and time.", "due_at");
  row.due_at = iso8601(*ms);
  return ok();
}

// Blank text or no value means unassigned. An id must belong to an active membership in the
// caller's organization. The tasks.assign permission is left to the callers, because create and
// update apply it differently.
status read_assignee(const Fields& f, const AuthContext& caller, storage::TaskStore& store,
                     TaskRow& row) {
  auto v = f.optional_text("assigned_membership_id");
  if (!v) return v.error();
  std::optional<std::string> id =
      *v && !trim(**v).empty() ? std::optional(trim(**v)) : std::nullopt;
  if (id && !store.active_membership(caller.organization_id, *id)) {
    return invalid("Unknown team member.", "assigned_membership_id");
  }
  row.assigned_membership_id = id;
  return ok();
}

// Keeps completed_at in step with the status. It compares with the old row.status, so that must
// not be overwritten beforehand. Saving a task that is already completed keeps its first
// completion time; moving to any other status clears it.
void apply_status(TaskRow& row, const std::string& to, const std::string& at) {
  if (to == "completed" && row.status != "completed") row.completed_at = at;
  if (to != "completed") row.completed_at.reset();
  row.status = to;
}

// Call this after the version has been raised, since the entry stores the row's current version
// and title.
AuditEntry task_event(const TaskRow& row, const std::string& verb, const std::string& summary) {
  AuditEntry e;
  e.action = "task." + verb;
  e.entity_type = "task";
  e.entity_id = row.id;
  e.entity_label = row.title;
  e.summary = summary;
  e.metadata = {{"version", row.version}};
  return e;
}

}  // namespace

bool valid_task_status(const std::string& s) { return one_of(kStatuses, s); }
bool valid_task_priority(const std::string& s) { return one_of(kPriorities, s); }

// An empty description goes out as null, as do optional fields that are not set.
Json task_wire(const TaskRow& t) {
  return Json{{"id", t.id},
              {"title", t.title},
              {"description", t.description.empty() ? Json(nullptr) : Json(t.description)},
              {"status", t.status},
              {"priority", t.priority},
              {"due_at", opt(t.due_at)},
              {"assigned_membership_id", opt(t.assigned_membership_id)},
              {"customer_id", opt(t.customer_id)},
              {"created_by_user_id", opt(t.created_by_user_id)},
              {"completed_at", opt(t.completed_at)},
              {"version", t.version},
              {"created_at", t.created_at},
              {"updated_at", t.updated_at}};
}

Json TaskService::list(const AuthContext& caller, const TaskFilters& filters,
                       const std::optional<PageRequest>& page) {
  storage::TaskQuery q;
  q.organization_id = caller.organization_id;
  q.status = filters.status;
  q.priority = filters.priority;
  q.assigned_membership_id = filters.assigned_membership_id;
  q.search = trim(filters.search);
  // Without a page request the query keeps its own default limit and offset, and the answer is a
  // plain items and total object.
  if (page) {
    q.limit = page->page_size;
    q.offset = page->offset();
  }
  // Held until the method returns, so it covers both the query and the building of the items.
  std::unique_lock lock(store_.db().mutex());
  auto found = store_.list(q);
  Json items = Json::array();
  for (const auto& t : found.items) items.push_back(task_wire(t));
  if (page) return page_body(std::move(items), found.total, *page);
  return Json{{"items", std::move(items)}, {"total", found.total}};
}

result<Json> TaskService::get(const AuthContext& caller, const std::string& id) {
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  return task_wire(*row);
}

result<Json> TaskService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  TaskRow row;
  if (auto st = read_title(f, row); !st) return st.error();
  if (auto st = read_description(f, row); !st) return st.error();
  if (auto st = read_choice(f, "priority", kPriorities, row.priority); !st) return st.error();
  // Read into a separate variable so that apply_status() can compare it with the row's existing
  // status and set completed_at.
  std::string initial = "open";
  if (auto st = read_choice(f, "status", kStatuses, initial); !st) return st.error();
  if (auto st = read_due(f, row); !st) return st.error();
  auto customer = f.optional_text("customer_id");
  if (!customer) return customer.error();
  if (*customer && !trim(**customer).empty()) row.customer_id = trim(**customer);

  // Checks that need only the body run before the transaction opens. The membership and customer
  // lookups come after it, together with the insert that relies on them.
  storage::Transaction tx(store_.db());
  if (auto st = read_assignee(f, caller, store_, row); !st) return st.error();
  // Creating an unassigned task needs no assign permission. An unknown member is reported before a
  // missing permission.
  if (row.assigned_membership_id && !caller.can("tasks.assign")) {
    return make_error(ErrorKind::forbidden,
                      "You don't have permission to perform this action (tasks.assign).");
  }
  if (row.customer_id && !store_.customer_exists(caller.organization_id, *row.customer_id)) {
    return invalid("Unknown customer.", "customer_id");
  }
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_by_user_id = caller.user_id;
  // One clock reading serves both timestamps, and apply_status() reuses it for a task created as
  // completed.
  row.created_at = row.updated_at = now_iso();
  apply_status(row, initial, row.created_at);
  store_.insert(row);
  auto e = task_event(row, "created", "Task \"" + row.title + "\" was created.");
  e.changes.push_back(audit_change("status", nullptr, row.status));
  e.changes.push_back(audit_change("priority", nullptr, row.priority));
  if (row.due_at) e.changes.push_back(audit_change("due_at", nullptr, *row.due_at));
  // Recorded before the commit, within the same transaction span as the insert.
  audit_.record(caller, e);
  tx.commit();
  return task_wire(row);
}

result<Json> TaskService::update(const AuthContext& caller, const std::string& id,
                                 const Json& body) {
  Fields f(body);
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Compared with the version just read in this transaction, before any field of the body is
  // applied.
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // This copy supplies the old values for the audit changes and the version expected by the final
  // write.
  const TaskRow before = *row;
  if (f.has("title")) {
    if (auto st = read_title(f, *row); !st) return st.error();
  }
  if (f.has("description")) {
    if (auto st = read_description(f, *row); !st) return st.error();
  }
  if (auto st = read_choice(f, "priority", kPriorities, row->priority); !st) return st.error();
  // The new status stays outside the row until apply_status() runs; writing it straight to
  // row->status would hide the transition and leave completed_at wrong.
  std::string to = row->status;
  if (auto st = read_choice(f, "status", kStatuses, to); !st) return st.error();
  if (f.has("due_at")) {
    if (auto st = read_due(f, *row); !st) return st.error();
  }
  if (f.has("assigned_membership_id")) {
    if (auto st = read_assignee(f, caller, store_, *row); !st) return st.error();
    // Sending back the same assignee is allowed without tasks.assign; only a real change,
    // including unassigning, needs it.
    if (row->assigned_membership_id != before.assigned_membership_id &&
        !caller.can("tasks.assign")) {
      return make_error(ErrorKind::forbidden,
                        "You don't have permission to perform this action (tasks.assign).");
    }
  }
  std::vector<Json> changes;
  auto add = [&](const char* field, Json a, Json b) {
    // Only differing values are kept, so the list also shows whether there is anything to save.
    if (a != b) changes.push_back(audit_change(field, std::move(a), std::move(b)));
  };
  add("title", before.title, row->title);
  add("description", before.description, row->description);
  add("priority", before.priority, row->priority);
  add("status", before.status, to);
  add("due_at", opt(before.due_at), opt(row->due_at));
  add("assigned_membership_id", opt(before.assigned_membership_id),
      opt(row->assigned_membership_id));
  // A body that changes nothing leaves the version, updated_at and audit log as they were.
  if (changes.empty()) return task_wire(*row);
  row->version += 1;
  row->updated_at = now_iso();
  apply_status(*row, to, row->updated_at);
  // The row already carries the new number, so the old one is passed separately: going from 4 to
  // 5, the write expects 4. A refusal is reported as a conflict, before anything is audited or
  // committed.
  if (!store_.update_if_version(*row, before.version)) {
    return make_error(ErrorKind::conflict, "This record was changed by someone else.");
  }
  auto e = task_event(*row, "updated", "Task \"" + row->title + "\" was updated.");
  e.changes = changes;
  audit_.record(caller, e);
  tx.commit();
  return task_wire(*row);
}

result<Json> TaskService::set_done(const AuthContext& caller, const std::string& id,
                                   const Json& body, bool done) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // This comes before the no-change answer below, so a version mismatch is reported even if the
  // task already has the wanted status.
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  const std::string to = done ? "completed" : "open";
  // Completing a completed task (or reopening an open one) changes nothing.
  if (row->status == to) return task_wire(*row);
  // Open, in_progress and blocked tasks can be completed; a cancelled one must be reopened first.
  if (done && row->status == "cancelled") {
    return invalid("A cancelled task cannot be completed.", "status");
  }
  // Reopening always leads to open. In_progress and blocked tasks are refused, since they were
  // never closed.
  if (!done && row->status != "completed" && row->status != "cancelled") {
    return invalid("Only a completed or cancelled task can be reopened.", "status");
  }
  // Saved before apply_status() overwrites the status, for the audit entry's old value.
  const std::string from = row->status;
  // Saved before the increment, because the conditional write needs the number that was read.
  const std::int64_t stored = row->version;
  row->version += 1;
  row->updated_at = now_iso();
  apply_status(*row, to, row->updated_at);
  if (!store_.update_if_version(*row, stored)) {
    return make_error(ErrorKind::conflict, "This record was changed by someone else.");
  }
  auto e = task_event(*row, done ? "completed" : "reopened",
                      "Task \"" + row->title + "\" was " + (done ? "completed." : "reopened."));
  e.changes.push_back(audit_change("status", from, to));
  audit_.record(caller, e);
  tx.commit();
  return task_wire(*row);
}

}  // namespace quorvia
