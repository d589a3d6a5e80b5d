/*
 * Plugs automation rules into the server: it supplies their tables and triggers, builds the store
 * and service, loads demo rules and maps HTTP calls onto the service. A customer or broadcast
 * write fires a database trigger, which queues one job for each matching enabled rule, and the
 * handler registered at start takes those jobs from the runner. The HTTP side checks permissions
 * and filters, then lets the service do the work and turns its result into a reply. start() has to
 * come before seed() and routes(), because both use objects it creates.
 */
#include "domains/automations/automations_module.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "domains/automations/automation_jobs.hpp"
#include "domains/automations/automation_service.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
using http::Call;
using http::needs;
using http::Reply;

// An error goes through unchanged, so the status argument matters on success alone: create passes
// 201 and the other users of this helper keep 200. The output is tested before it is dereferenced
// and moved from.
result<Reply> reply(result<Json> out, int status = 200) {
  if (!out) return out.error();
  return Reply::json(std::move(*out), status);
}

// Runs are recorded by triggers on the tables of the business events, so a customer created
// by any code path (or a broadcast settled by any path) runs the workspace's enabled rules in
// the same transaction as the write.
const char* kSchema = R"SQL(
CREATE TABLE automations (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', status TEXT NOT NULL,
  trigger_type TEXT NOT NULL, actions TEXT NOT NULL DEFAULT '[]', last_error_summary TEXT,
  created_by_user_id TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX automations_org ON automations(organization_id, updated_at DESC);
CREATE INDEX automations_trigger ON automations(organization_id, trigger_type, status);
CREATE TABLE automation_executions (
  id TEXT PRIMARY KEY, automation_id TEXT NOT NULL REFERENCES automations(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL, status TEXT NOT NULL, trigger_type TEXT NOT NULL,
  entity_type TEXT, entity_id TEXT, safe_error_summary TEXT, started_at TEXT NOT NULL,
  finished_at TEXT);
CREATE INDEX automation_executions_rule ON automation_executions(automation_id, started_at DESC);
)SQL"
                      R"SQL(
CREATE TRIGGER automation_customer_created AFTER INSERT ON customers
WHEN IFNULL((SELECT COALESCE((SELECT t.enabled FROM feature_flag_targets t
  WHERE t.flag_key = f.key AND t.target_type = 'workspace' AND t.target_id = NEW.organization_id),
  f.enabled) FROM feature_flags f WHERE f.key = 'new_automation_runs'), 1) = 1
BEGIN
  INSERT INTO automation_executions (id, automation_id, organization_id, status, trigger_type,
    entity_type, entity_id, safe_error_summary, started_at, finished_at)
  SELECT lower(hex(randomblob(16))), a.id, a.organization_id, 'succeeded', 'customer_created',
    'customer', NEW.id, NULL, strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'customer_created';
  INSERT INTO audit_events (id, organization_id, actor_id, actor_display_name, action,
    entity_type, entity_id, entity_label, summary, changes, metadata, severity, created_at)
  SELECT lower(hex(randomblob(16))), a.organization_id, NULL, 'Automation', 'automation.executed',
    'automation', a.id, a.name, 'Automation "' || a.name || '" ran for ' || 'customer ' || NEW.display_name || '.',
    '[]', json_object('trigger_type', 'customer_created', 'entity_type', 'customer',
    'entity_id', NEW.id), 'info', strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'customer_created' AND EXISTS (SELECT 1 FROM json_each(a.actions)
    WHERE json_extract(value, '$.type') = 'write_audit_event');
END;
CREATE TRIGGER automation_customer_updated AFTER UPDATE ON customers
WHEN NEW.version <> OLD.version AND IFNULL((SELECT COALESCE((SELECT t.enabled FROM feature_flag_targets t
  WHERE t.flag_key = f.key AND t.target_type = 'workspace' AND t.target_id = NEW.organization_id),
  f.enabled) FROM feature_flags f WHERE f.key = 'new_automation_runs'), 1) = 1
BEGIN
  INSERT INTO automation_executions (id, automation_id, organization_id, status, trigger_type,
    entity_type, entity_id, safe_error_summary, started_at, finished_at)
  SELECT lower(hex(randomblob(16))), a.id, a.organization_id, 'succeeded', 'customer_updated',
    'customer', NEW.id, NULL, strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'customer_updated';
  INSERT INTO audit_events (id, organization_id, actor_id, actor_display_name, action,
    entity_type, entity_id, entity_label, summary, changes, metadata, severity, created_at)
  SELECT lower(hex(randomblob(16))), a.organization_id, NULL, 'Automation', 'automation.executed',
    'automation', a.id, a.name, 'Automation "' || a.name || '" ran for ' || 'customer ' || NEW.display_name || '.',
    '[]', json_object('trigger_type', 'customer_updated', 'entity_type', 'customer',
    'entity_id', NEW.id), 'info', strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'customer_updated' AND EXISTS (SELECT 1 FROM json_each(a.actions)
    WHERE json_extract(value, '$.type') = 'write_audit_event');
END;
CREATE TRIGGER automation_broadcast_completed AFTER UPDATE OF status ON broadcasts
WHEN NEW.status = 'completed' AND OLD.status <> 'completed' AND IFNULL((SELECT COALESCE((SELECT t.enabled FROM feature_flag_targets t
  WHERE t.flag_key = f.key AND t.target_type = 'workspace' AND t.target_id = NEW.organization_id),
  f.enabled) FROM feature_flags f WHERE f.key = 'new_automation_runs'), 1) = 1
BEGIN
  INSERT INTO automation_executions (id, automation_id, organization_id, status, trigger_type,
    entity_type, entity_id, safe_error_summary, started_at, finished_at)
  SELECT lower(hex(randomblob(16))), a.id, a.organization_id, 'succeeded', 'broadcast_completed',
    'broadcast', NEW.id, NULL, strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'broadcast_completed';
  INSERT INTO audit_events (id, organization_id, actor_id, actor_display_name, action,
    entity_type, entity_id, entity_label, summary, changes, metadata, severity, created_at)
  SELECT lower(hex(randomblob(16))), a.organization_id, NULL, 'Automation', 'automation.executed',
    'automation', a.id, a.name, 'Automation "' || a.name || '" ran for ' || 'broadcast ' || NEW.name || '.',
    '[]', json_object('trigger_type', 'broadcast_completed', 'entity_type', 'broadcast',
    'entity_id', NEW.id), 'info', strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'broadcast_completed' AND EXISTS (SELECT 1 FROM json_each(a.actions)
    WHERE json_extract(value, '$.type') = 'write_audit_event');
END;
CREATE TRIGGER automation_broadcast_failed AFTER UPDATE OF status ON broadcasts
WHEN NEW.status = 'failed' AND OLD.status <> 'failed' AND IFNULL((SELECT COALESCE((SELECT t.enabled FROM feature_flag_targets t
  WHERE t.flag_key = f.key AND t.target_type = 'workspace' AND t.target_id = NEW.organization_id),
  f.enabled) FROM feature_flags f WHERE f.key = 'new_automation_runs'), 1) = 1
BEGIN
  INSERT INTO automation_executions (id, automation_id, organization_id, status, trigger_type,
    entity_type, entity_id, safe_error_summary, started_at, finished_at)
  SELECT lower(hex(randomblob(16))), a.id, a.organization_id, 'succeeded', 'broadcast_failed',
    'broadcast', NEW.id, NULL, strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'broadcast_failed';
  INSERT INTO audit_events (id, organization_id, actor_id, actor_display_name, action,
    entity_type, entity_id, entity_label, summary, changes, metadata, severity, created_at)
  SELECT lower(hex(randomblob(16))), a.organization_id, NULL, 'Automation', 'automation.executed',
    'automation', a.id, a.name, 'Automation "' || a.name || '" ran for ' || 'broadcast ' || NEW.name || '.',
    '[]', json_object('trigger_type', 'broadcast_failed', 'entity_type', 'broadcast',
    'entity_id', NEW.id), 'info', strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled' AND a.trigger_type = 'broadcast_failed' AND EXISTS (SELECT 1 FROM json_each(a.actions)
    WHERE json_extract(value, '$.type') = 'write_audit_event');
END;
)SQL";

// Events no longer run rules inside the writer's transaction: each matching enabled rule becomes a
// job on the automation queue, run (or held while the workspace is frozen) by the job runner, so
// operators can see, retry and cancel it.
constexpr const char* kQueuedRuns = R"SQL(
DROP TRIGGER automation_customer_created;
CREATE TRIGGER automation_customer_created AFTER INSERT ON customers
BEGIN
  INSERT INTO jobs (id, queue, kind, organization_id, payload, status, max_attempts, run_at_ms,
    created_at, updated_at)
  SELECT lower(hex(randomblob(16))), 'automation', 'automation.run', a.organization_id,
    json_object('automation_id', a.id, 'trigger_type', 'customer_created', 'entity_type', 'customer',
      'entity_id', NEW.id, 'entity_label', 'customer ' || NEW.display_name),
    'queued', 3, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER),
    strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled'
    AND a.trigger_type = 'customer_created';
END;
DROP TRIGGER automation_customer_updated;
CREATE TRIGGER automation_customer_updated AFTER UPDATE ON customers
WHEN NEW.version <> OLD.version
BEGIN
  INSERT INTO jobs (id, queue, kind, organization_id, payload, status, max_attempts, run_at_ms,
    created_at, updated_at)
  SELECT lower(hex(randomblob(16))), 'automation', 'automation.run', a.organization_id,
    json_object('automation_id', a.id, 'trigger_type', 'customer_updated', 'entity_type', 'customer',
      'entity_id', NEW.id, 'entity_label', 'customer ' || NEW.display_name),
    'queued', 3, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER),
    strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled'
    AND a.trigger_type = 'customer_updated';
END;
DROP TRIGGER automation_broadcast_completed;
CREATE TRIGGER automation_broadcast_completed AFTER UPDATE OF status ON broadcasts
WHEN NEW.status = 'completed' AND OLD.status <> 'completed'
BEGIN
  INSERT INTO jobs (id, queue, kind, organization_id, payload, status, max_attempts, run_at_ms,
    created_at, updated_at)
  SELECT lower(hex(randomblob(16))), 'automation', 'automation.run', a.organization_id,
    json_object('automation_id', a.id, 'trigger_type', 'broadcast_completed', 'entity_type', 'broadcast',
      'entity_id', NEW.id, 'entity_label', 'broadcast ' || NEW.name),
    'queued', 3, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER),
    strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled'
    AND a.trigger_type = 'broadcast_completed';
END;
DROP TRIGGER automation_broadcast_failed;
CREATE TRIGGER automation_broadcast_failed AFTER UPDATE OF status ON broadcasts
WHEN NEW.status = 'failed' AND OLD.status <> 'failed'
BEGIN
  INSERT INTO jobs (id, queue, kind, organization_id, payload, status, max_attempts, run_at_ms,
    created_at, updated_at)
  SELECT lower(hex(randomblob(16))), 'automation', 'automation.run', a.organization_id,
    json_object('automation_id', a.id, 'trigger_type', 'broadcast_failed', 'entity_type', 'broadcast',
      'entity_id', NEW.id, 'entity_label', 'broadcast ' || NEW.name),
    'queued', 3, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER),
    strftime('%Y-%m-%dT%H:%M:%fZ','now'), strftime('%Y-%m-%dT%H:%M:%fZ','now')
  FROM automations a WHERE a.organization_id = NEW.organization_id AND a.status = 'enabled'
    AND a.trigger_type = 'broadcast_failed';
END;
)SQL";

// Owns the store and the service for as long as the module lives. The registry, the job handler
// and the route handlers are all handed references to these objects, so the module has to outlive
// their use.
class AutomationsModule : public Module {
 public:
  const char* name() const override { return "automations"; }

  // In version 14 the triggers record a finished run directly, behind the new_automation_runs
  // flag. A workspace target wins over the flag's own value, and a missing flag counts as on:
  // target 1 with flag 0 records runs, while target 0 with flag 1 does not. The customer update
  // trigger also needs a changed version, and the broadcast triggers need a real move into the
  // status, so saving completed over completed fires nothing.
  std::vector<storage::Migration> migrations() const override {
    // Version 27 must run after 14, since it drops triggers by the names 14 gave them and a plain
    // DROP TRIGGER fails when the name is absent. Its replacements insert into jobs inside the
    // writer's transaction, so a rolled back write leaves no job behind. Two enabled rules on
    // customer_created give two jobs for one new customer, each with up to 3 attempts. run_at_ms
    // is Unix time in milliseconds: Julian day 2440588.5 less 2440587.5 is one day, giving
    // 86400000.
    return {{14, "automations", kSchema}, {27, "automation_runs_queued", kQueuedRuns}};
  }

  // The order matters: the service is built on a reference to the store, and it has to exist
  // before it can be offered to other modules through the registry.
  status start(Platform& p) override {
    store_ = std::make_unique<AutomationStore>(p.db);
    service_ = std::make_unique<AutomationService>(*store_, p.audit);
    // The registry is given the object itself and not the owning pointer, so ownership stays with
    // this module.
    p.registry.provide(*service_);
    // The lookup may give null, in which case the module still starts and serves its routes but
    // registers no job handler. A runner therefore has to be in the registry before this point for
    // queued rules to be handled.
    if (auto* runner = p.registry.find<jobs::JobRunner>()) {
      // The handler shares the store used by the service, so both work on the same database
      // connection object.
      register_automation_jobs(*runner, *store_, p.audit);
    }
    return ok();
  }

  // "automations": [{name, description, trigger_type, status, actions, last_error_summary,
  //                  days_ago, executions: [{status, hours_ago, seconds, error, unfinished}]}]
  status seed(Platform&, SeedWorkspace& ws) override {
    // A workspace without an "automations" list falls back to an empty array and the loop does
    // nothing.
    for (const auto& a : ws.data.value("automations", Json::array())) {
      AutomationRow row;
      // The id is made here and not read from the demo data, because the executions inserted
      // further down need it as their automation_id.
      row.id = crypto::new_id();
      row.organization_id = ws.organization_id;
      row.name = a.value("name", "");
      row.description = a.value("description", "");
      row.trigger_type = a.value("trigger_type", "");
      row.status = a.value("status", "draft");
      // Leaving out "actions" gives the rule a single write_audit_event action with empty params.
      // An explicit empty list is different: it stays empty and goes through the check below as it
      // is.
      Json actions = a.value(
          "actions", Json::array({{{"type", "write_audit_event"}, {"params", Json::object()}}}));
      // The column holds JSON as text, so the list is serialized here; the parsed value is kept
      // for action_problems().
      row.actions = actions.dump();
      // Without the key the field stays nullopt, which keeps "no error" apart from an empty
      // message.
      if (a.contains("last_error_summary")) row.last_error_summary = a["last_error_summary"];
      // Actions are checked for enabled rules alone, since those are the ones the triggers pick
      // up. A draft with unfinished actions is accepted, while the same actions with status
      // "enabled" are refused. Name, trigger and status are checked whatever the status is.
      if (row.name.empty() || !known_trigger(row.trigger_type) ||
          !known_automation_status(row.status) ||
          (row.status == "enabled" && !action_problems(actions).empty())) {
        // Seeding stops at the first bad rule. Rules inserted by earlier rounds of the loop are
        // not undone here, so whether they stay is up to the caller.
        return make_error(ErrorKind::bad_request, "demo automation: bad rule " + row.name);
      }
      // The LL suffix makes the product 64 bits wide: 30 days is 2,592,000,000 ms, more than a
      // 32-bit int can hold. With the default of 3 days both timestamps lie 259,200,000 ms in the
      // past.
      row.created_at = row.updated_at = iso8601(now_ms() - a.value("days_ago", 3) * 86'400'000LL);
      // The rule goes in before its executions because their automation_id column references
      // automations(id).
      store_->insert(row);
      for (const auto& e : a.value("executions", Json::array())) {
        // The start is counted back from now, so hours_ago of 2 puts it 7,200,000 ms in the past.
        std::int64_t start = now_ms() - e.value("hours_ago", 1) * 3'600'000LL;
        std::optional<std::string> finished;
        // The end is counted forward from the start, not back from now: hours_ago 1 with seconds 5
        // ends 59 minutes and 55 seconds ago. An unfinished run keeps nullopt, and its "seconds"
        // value is ignored.
        if (!e.value("unfinished", false))
          finished = iso8601(start + e.value("seconds", 1) * 1000LL);
        std::optional<std::string> error;
        if (e.contains("error")) error = e["error"].get<std::string>();
        // The run takes its trigger from the rule, so demo history can't disagree with the rule it
        // belongs to. No entity is passed, so the defaults of nullopt apply.
        store_->insert_execution(row.id, row.organization_id, e.value("status", "succeeded"),
                                 row.trigger_type, error, iso8601(start), finished);
      }
    }
    return ok();
  }

  void routes(http::Router& r) override {
    // The handlers capture this reference, not the owning pointer. It has to be taken after
    // start(), and replacing service_ later would leave the registered routes pointing at a
    // destroyed object.
    auto& s = *service_;
    r.get("/api/v1/automations", needs("automations.read"), [&s](const Call& c) -> result<Reply> {
      // Paging is parsed first, so a bad page is reported ahead of a bad filter.
      auto page = c.page(20, 100);
      if (!page) return page.error();
      // The first field is organization_id, left empty on purpose of the call: the workspace is
      // not taken from the query string, and the caller's identity travels to the service as its
      // own argument.
      AutomationQuery q{"", c.query("q"), c.filter("status"), c.filter("trigger_type")};
      // A misspelt status is answered with an error naming the field, where a plain lookup would
      // give an empty list that looks like "no rules". An empty value skips the check, as it does
      // for trigger_type below.
      if (!q.status.empty() && !known_automation_status(q.status)) {
        return make_error(ErrorKind::invalid, "Unknown status.", "status");
      }
      if (!q.trigger_type.empty() && !known_trigger(q.trigger_type)) {
        return make_error(ErrorKind::invalid, "Unknown trigger_type.", "trigger_type");
      }
      if (q.search.size() > 200) {
        return make_error(ErrorKind::invalid, "q must be at most 200 characters.", "q");
      }
      return reply(s.list(*c.auth, q, *page));
    });
    // The group takes one path segment and is what path_param(1) reads. Since it excludes slashes,
    // "abc/status" can't be taken for an id. Adding another group ahead of it would shift the
    // number used by the handlers below.
    const std::string one = R"(/api/v1/automations/([^/]+))";
    r.post("/api/v1/automations", needs("automations.create").with_body(),
           [&s](const Call& c) { return reply(s.create(*c.auth, c.body), 201); });
    // One permission covers each status change, so a caller who may edit rules but lacks
    // automations.enable can't switch them on or off here.
    r.post(one + "/status", needs("automations.enable").with_body(),
           [&s](const Call& c) { return reply(s.set_status(*c.auth, c.path_param(1), c.body)); });
    // This is the one POST here that opts out of idempotency handling; creating a rule and
    // changing its status keep it.
    r.post(one + "/dry-run", needs("automations.execute").with_body().without_idempotency(),
           [&s](const Call& c) { return reply(s.dry_run(*c.auth, c.path_param(1), c.body)); });
    // Run history has a permission of its own, so it can be granted apart from reading the rules.
    r.get(one + "/executions", needs("automations.view_history"),
          [&s](const Call& c) { return reply(s.executions(*c.auth, c.path_param(1))); });
    // Deleting asks for the update permission; there is no separate one for removal. The rule's
    // executions are declared ON DELETE CASCADE, so where SQLite enforces foreign keys they go
    // with it.
    r.del(one, needs("automations.update"), [&s](const Call& c) -> result<Reply> {
      // remove() gives a bare status with no JSON to send, so reply() does not fit: the error is
      // passed on by hand and success becomes an empty reply.
      auto st = s.remove(*c.auth, c.path_param(1));
      if (!st) return st.error();
      return Reply::empty();
    });
  }

 private:
  // Members are destroyed in reverse order, so keeping the store above the service means the
  // service goes first and its reference to the store stays valid until then.
  std::unique_ptr<AutomationStore> store_;
  std::unique_ptr<AutomationService> service_;
};

}  // namespace

std::unique_ptr<Module> automations_module() { return std::make_unique<AutomationsModule>(); }

}  // namespace quorvia::domains
