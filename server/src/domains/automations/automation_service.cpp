/*
 * Stores automation rules and serves the operations on them: listing, creating, switching on or
 * off, trying out, showing past runs and deleting. AutomationStore holds the SQL, and
 * AutomationService sits above it, taking the workspace from the caller. Its writes change the
 * rule and record an audit event inside one transaction, while its reads hold the database mutex.
 * action_problems is the shared check: creating, enabling and dry_run all use it, so they agree on
 * which actions can run.
 */
#include "domains/automations/automation_service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/common/engagement_text.hpp"
#include "services/feature_flags.hpp"

namespace quorvia {

using Json = nlohmann::json;
using engagement::invalid;
using engagement::opt;

namespace {

// read and insert both depend on this order: status is column 4 for read, which counts from 0, and
// parameter ?5 in insert. A new column has to be added to all three together.
const char* kCols =
    "id, organization_id, name, description, status, trigger_type, actions, last_error_summary, "
    "created_by_user_id, created_at, updated_at";

AutomationRow read(const storage::Stmt& st) {
  AutomationRow a;
  a.id = st.text(0);
  a.organization_id = st.text(1);
  a.name = st.text(2);
  a.description = st.text(3);
  a.status = st.text(4);
  a.trigger_type = st.text(5);
  a.actions = st.text(6);
  a.last_error_summary = st.opt_text(7);
  a.created_by_user_id = st.opt_text(8);
  a.created_at = st.text(9);
  a.updated_at = st.text(10);
  return a;
}

// The accepted trigger types; create rejects a rule whose trigger is not listed here.
const char* kTriggers[] = {
    "customer_created", "customer_updated",        "conversation_opened", "task_created",
    "task_overdue",     "task_completed",          "order_created",       "order_status_changed",
    "ticket_created",   "ticket_priority_changed", "ticket_resolved",     "broadcast_completed",
    "broadcast_failed"};

// Escapes the LIKE wildcards so that a search matches them literally: 50%_a becomes 50\%\_a. The
// backslash is escaped as well because the query names it as the escape character.
std::string escape_like(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

AppError not_found() { return make_error(ErrorKind::not_found, "Automation not found."); }

// Fills the fields shared by the audit events for rule changes; the verb completes the action, as
// in automation.deleted.
AuditEntry event(const AutomationRow& a, const std::string& verb, const std::string& summary) {
  AuditEntry e;
  e.action = "automation." + verb;
  e.entity_type = "automation";
  e.entity_id = a.id;
  e.entity_label = a.name;
  e.summary = summary;
  return e;
}

// The flag says that runs are allowed, so it is negated here.
bool runs_paused(storage::Db& db, const std::string& organization_id) {
  return !flags::enabled(db, "new_automation_runs", organization_id);
}

}  // namespace

bool known_trigger(const std::string& t) {
  for (const char* k : kTriggers) {
    if (t == k) return true;
  }
  return false;
}

bool known_automation_status(const std::string& s) {
  return s == "draft" || s == "enabled" || s == "disabled" || s == "error";
}

// Returns one message for each action that cannot run; an empty result means the list is usable.
// Anything other than a non-empty array gives a single message.
std::vector<std::string> action_problems(const Json& actions) {
  std::vector<std::string> out;
  if (!actions.is_array() || actions.empty()) {
    out.push_back("The rule has no actions.");
    return out;
  }
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Json& a = actions[i];
    // An action that is not an object, or has no string type, ends up with an empty type and is
    // reported as unnamed.
    std::string type = a.is_object() && a.contains("type") && a["type"].is_string()
                           ? a["type"].get<std::string>()
                           : "";
    if (type != "write_audit_event") {
      // Positions count from 1 in the messages, so actions[0] is reported as Action 1.
      out.push_back("Action " + std::to_string(i + 1) + " (" + (type.empty() ? "unnamed" : type) +
                    ") is not available in this workspace.");
    } else if (a.contains("params") && !a["params"].is_object()) {
      out.push_back("Action " + std::to_string(i + 1) + " has parameters that are not an object.");
    }
  }
  return out;
}

// The wire form leaves out organization_id and created_by_user_id, and carries the actions as JSON
// rather than as the stored text.
Json automation_wire(const AutomationRow& a) {
  return Json{{"id", a.id},
              {"name", a.name},
              {"description", a.description},
              {"status", a.status},
              {"trigger_type", a.trigger_type},
              {"actions", engagement::parsed(a.actions, Json::array())},
              {"last_error_summary", opt(a.last_error_summary)},
              {"created_at", a.created_at},
              {"updated_at", a.updated_at}};
}

// Returns one page and sets total to the number of matching rows across all pages. It takes no
// lock itself; the service holds the mutex across both queries.
std::vector<AutomationRow> AutomationStore::list(const AutomationQuery& q, std::int64_t limit,
                                                 std::int64_t offset, std::int64_t& total) {
  // An empty search stays empty, which the query reads as no filter; vip becomes %vip%.
  std::string search = q.search.empty() ? "" : "%" + escape_like(q.search) + "%";
  const char* where =
      " FROM automations WHERE organization_id = ?1 AND (?2 = '' OR name LIKE ?2 ESCAPE '\\' "
      "OR description LIKE ?2 ESCAPE '\\') AND (?3 = '' OR status = ?3) AND (?4 = '' OR "
      "trigger_type = ?4)";
  // Both queries share parameters 1 to 4, so the total and the page use the same filter.
  auto bind = [&](storage::Stmt& st) {
    st.bind(1, q.organization_id).bind(2, search).bind(3, q.status).bind(4, q.trigger_type);
  };
  {
    auto st = db_.prepare(std::string("SELECT COUNT(*)") + where);
    bind(st);
    st.step();
    total = st.integer(0);
  }
  // The id breaks ties between equal updated_at values, which gives paging a fixed order.
  auto st = db_.prepare(std::string("SELECT ") + kCols + where +
                        " ORDER BY updated_at DESC, id LIMIT ?5 OFFSET ?6");
  bind(st);
  st.bind(5, limit).bind(6, offset);
  std::vector<AutomationRow> out;
  while (st.step()) out.push_back(read(st));
  return out;
}

// A rule of another workspace gives nullopt, the same as an unknown id.
std::optional<AutomationRow> AutomationStore::find(const std::string& organization_id,
                                                   const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM automations WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

void AutomationStore::insert(const AutomationRow& a) {
  auto st = db_.prepare(std::string("INSERT INTO automations (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
  st.bind(1, a.id)
      .bind(2, a.organization_id)
      .bind(3, a.name)
      .bind(4, a.description)
      .bind(5, a.status)
      .bind(6, a.trigger_type)
      .bind(7, a.actions)
      .bind(8, a.last_error_summary)
      .bind(9, a.created_by_user_id)
      .bind(10, a.created_at)
      .bind(11, a.updated_at);
  st.run();
}

// Writes the status, error summary and update time only; changes to other fields of the row are
// not saved.
void AutomationStore::update(const AutomationRow& a) {
  auto st = db_.prepare(
      "UPDATE automations SET status = ?3, last_error_summary = ?4, updated_at = ?5 "
      "WHERE id = ?1 AND organization_id = ?2");
  st.bind(1, a.id)
      .bind(2, a.organization_id)
      .bind(3, a.status)
      .bind(4, a.last_error_summary)
      .bind(5, a.updated_at);
  st.run();
}

// Deletes by id alone, so the caller must first have found the rule in its own workspace. The run
// history goes before the rule it points to.
void AutomationStore::remove(const std::string& id) {
  for (const char* sql : {"DELETE FROM automation_executions WHERE automation_id = ?1",
                          "DELETE FROM automations WHERE id = ?1"}) {
    auto st = db_.prepare(sql);
    st.bind(1, id);
    st.run();
  }
}

// Returns the newest 100 runs at most. Runs with the same start time are ordered by rowid, the
// higher one first.
Json AutomationStore::executions(const std::string& automation_id) {
  auto st = db_.prepare(
      "SELECT id, status, trigger_type, entity_type, entity_id, safe_error_summary, started_at, "
      "finished_at FROM automation_executions WHERE automation_id = ?1 "
      "ORDER BY started_at DESC, rowid DESC LIMIT 100");
  st.bind(1, automation_id);
  Json items = Json::array();
  while (st.step()) {
    items.push_back({{"id", st.text(0)},
                     {"status", st.text(1)},
                     {"trigger_type", st.text(2)},
                     {"entity_type", opt(st.opt_text(3))},
                     {"entity_id", opt(st.opt_text(4))},
                     {"safe_error_summary", opt(st.opt_text(5))},
                     {"started_at", st.text(6)},
                     {"finished_at", opt(st.opt_text(7))}});
  }
  return items;
}

void AutomationStore::insert_execution(const std::string& automation_id,
                                       const std::string& organization_id,
                                       const std::string& status, const std::string& trigger_type,
                                       const std::optional<std::string>& error,
                                       const std::string& started_at,
                                       const std::optional<std::string>& finished_at,
                                       const std::optional<std::string>& entity_type,
                                       const std::optional<std::string>& entity_id) {
  // Parameter numbers follow the bind order below, not the column order: the entity columns take
  // ?9 and ?10, the error summary ?6.
  auto st = db_.prepare(
      "INSERT INTO automation_executions (id, automation_id, organization_id, status, "
      "trigger_type, entity_type, entity_id, safe_error_summary, started_at, finished_at) "
      "VALUES (?1,?2,?3,?4,?5,?9,?10,?6,?7,?8)");
  st.bind(1, crypto::new_id())
      .bind(2, automation_id)
      .bind(3, organization_id)
      .bind(4, status)
      .bind(5, trigger_type)
      .bind(6, error)
      .bind(7, started_at)
      .bind(8, finished_at)
      .bind(9, entity_type)
      .bind(10, entity_id);
  st.run();
}

result<Json> AutomationService::list(const AuthContext& caller, const AutomationQuery& q,
                                     const PageRequest& page) {
  // The copy lets the caller's workspace replace whatever the query carried, so a request cannot
  // list another workspace's rules.
  AutomationQuery query = q;
  query.organization_id = caller.organization_id;
  query.search = trim(q.search);
  std::int64_t total = 0;
  std::unique_lock lock(store_.db().mutex());
  Json items = Json::array();
  for (const auto& a : store_.list(query, page.page_size, page.offset(), total)) {
    items.push_back(automation_wire(a));
  }
  return page_body(std::move(items), total, page);
}

// Validates the fields in turn and returns the first problem, before anything is written.
result<Json> AutomationService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  AutomationRow row;
  auto name = f.text("name");
  if (!name) return invalid("Name is required.", "name");
  // Trimmed before the checks, so a name made of spaces counts as missing and outer spaces do not
  // count towards the limit.
  row.name = trim(*name);
  if (row.name.empty()) return invalid("Name is required.", "name");
  if (row.name.size() > 120) return invalid("Name must be at most 120 characters.", "name");
  if (engagement::has_markup(row.name)) return invalid("Name cannot contain HTML.", "name");
  auto description = f.optional_text("description");
  if (!description) return description.error();
  row.description = trim(description->value_or(""));
  if (row.description.size() > 500) {
    return invalid("Description must be at most 500 characters.", "description");
  }
  if (engagement::has_markup(row.description)) {
    return invalid("Description cannot contain HTML.", "description");
  }
  auto trigger = f.text("trigger_type");
  if (!trigger) return trigger.error();
  if (!known_trigger(*trigger)) return invalid("Unknown trigger type.", "trigger_type");
  row.trigger_type = *trigger;
  // Missing or null actions get one default audit action; an empty array is passed on and rejected
  // by action_problems.
  Json actions = body.contains("actions") && !body.at("actions").is_null()
                     ? body.at("actions")
                     : Json::array({{{"type", "write_audit_event"}, {"params", Json::object()}}});
  if (auto problems = action_problems(actions); !problems.empty()) {
    return invalid(problems.front(), "actions");
  }
  row.actions = actions.dump();
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_by_user_id = caller.user_id;
  row.created_at = row.updated_at = now_iso();
  // The rule and its audit event are committed together.
  storage::Transaction tx(store_.db());
  store_.insert(row);
  auto e = event(row, "created", "Automation \"" + row.name + "\" was created as a draft.");
  e.metadata["trigger_type"] = row.trigger_type;
  audit_.record(caller, e);
  tx.commit();
  return automation_wire(row);
}

result<Json> AutomationService::set_status(const AuthContext& caller, const std::string& id,
                                           const Json& body) {
  auto wanted = Fields(body).text("status");
  if (!wanted) return wanted.error();
  // draft and error are valid stored states, but a caller cannot ask for them here.
  if (*wanted != "enabled" && *wanted != "disabled") {
    return invalid("Status must be enabled or disabled.", "status");
  }
  // Opened before the lookup so that the status read, the update and the audit event belong to one
  // transaction.
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Asking for the current status succeeds without a new updated_at or an audit event.
  if (row->status == *wanted) return automation_wire(*row);
  // Actions are checked again on enabling, as the stored rule may hold ones that cannot run;
  // disabling is not held back by them.
  if (*wanted == "enabled") {
    auto problems = action_problems(engagement::parsed(row->actions, Json::array()));
    if (!problems.empty()) return invalid(problems.front(), "status");
  }
  // Copied before the row is overwritten, because the audit change needs the old value.
  const std::string before = row->status;
  row->status = *wanted;
  row->updated_at = now_iso();
  store_.update(*row);
  std::string verb = *wanted == "enabled" ? "enabled" : "disabled";
  auto e = event(*row, verb, "Automation \"" + row->name + "\" was " + verb + ".");
  e.changes.push_back(audit_change("status", before, row->status));
  audit_.record(caller, e);
  tx.commit();
  return automation_wire(*row);
}

// Reads only: the answer says what a run would do, and nothing is written, not even an
// audit event.
result<Json> AutomationService::dry_run(const AuthContext& caller, const std::string& id,
                                        const Json& body) {
  auto it = body.find("trigger_event");
  if (it != body.end() && !it->is_null() && !it->is_object()) {
    return invalid("trigger_event must be an object.", "trigger_event");
  }
  std::unique_lock lock(store_.db().mutex());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // A missing or null trigger_event counts as an empty one, which has no type and so fits whatever
  // trigger the rule has.
  Json trigger_event = it != body.end() && it->is_object() ? *it : Json::object();
  std::string type = trigger_event.value("type", "");
  Json errors = Json::array();
  if (row->status == "error") {
    errors.push_back(row->last_error_summary.value_or("The rule is in error."));
  }
  for (auto& p : action_problems(engagement::parsed(row->actions, Json::array()))) {
    if (!row->last_error_summary || p != *row->last_error_summary) errors.push_back(p);
  }
  if (runs_paused(store_.db(), caller.organization_id)) {
    errors.push_back("Automation runs are paused platform-wide; a real event would not run it.");
  }
  // An error rules out a match. Otherwise an event without a type matches, and one with a type
  // must equal the rule's: order_created against a task_created rule gives matched false with no
  // errors.
  bool matched = errors.empty() && (type.empty() || type == row->trigger_type);
  Json would = Json::array();
  if (matched) {
    for (const auto& a : engagement::parsed(row->actions, Json::array())) {
      if (a.value("type", "") == "write_audit_event") {
        would.push_back("Write the audit event \"automation.executed\" for \"" + row->name + "\".");
      }
    }
  }
  return Json{{"matched", matched},
              {"actions_would_execute", std::move(would)},
              {"validation_errors", std::move(errors)}};
}

result<Json> AutomationService::executions(const AuthContext& caller, const std::string& id) {
  std::unique_lock lock(store_.db().mutex());
  // The store's history query filters by automation id alone, so this lookup is what keeps other
  // workspaces' runs out of the answer.
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  Json items = store_.executions(row->id);
  auto total = static_cast<std::int64_t>(items.size());
  return Json{{"items", std::move(items)}, {"total", total}};
}

status AutomationService::remove(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (row->status == "enabled") {
    return invalid("Disable the automation before deleting it.", "status");
  }
  // row is a copy, so its id and name are still there for the audit event after the delete.
  store_.remove(row->id);
  auto e = event(*row, "deleted", "Automation \"" + row->name + "\" was deleted.");
  e.severity = "warning";
  audit_.record(caller, e);
  tx.commit();
  return ok();
}

}  // namespace quorvia
