#include "domains/automations/automation_jobs.hpp"

#include "core/clock.hpp"
#include "domains/common/engagement_text.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

// A queued run of one rule: the same execution record and audit event a trigger writes, for
// runs that were deferred, retried by an operator or asked for by another domain.
void register_automation_jobs(jobs::JobRunner& runner, AutomationStore& store, AuditLog& audit) {
  runner.handle("automation.run", [&store, &audit](const jobs::Job& job) {
    if (!job.organization_id) return jobs::Outcome::failed("bad_job", "The job has no workspace.");
    std::optional<AutomationRow> row;
    if (job.payload.contains("automation_id") && job.payload["automation_id"].is_string()) {
      row = store.find(*job.organization_id, job.payload["automation_id"].get<std::string>());
    } else if (job.payload.contains("automation_name") &&
               job.payload["automation_name"].is_string()) {
      auto st = store.db().prepare(
          "SELECT id FROM automations WHERE organization_id = ?1 AND name = ?2 LIMIT 1");
      st.bind(1, *job.organization_id).bind(2, job.payload["automation_name"].get<std::string>());
      if (st.step()) row = store.find(*job.organization_id, st.text(0));
    }
    if (!row)
      return jobs::Outcome::failed("automation_missing", "The automation no longer exists.");
    if (row->status != "enabled") {
      return jobs::Outcome::failed("automation_disabled",
                                   "Automation \"" + row->name + "\" is not enabled.");
    }
    std::string trigger = job.payload.value("trigger_type", row->trigger_type);
    storage::Transaction tx(store.db());
    std::string now = now_iso();
    store.insert_execution(row->id, row->organization_id, "succeeded", trigger, std::nullopt, now,
                           now);
    for (const auto& a : engagement::parsed(row->actions, Json::array())) {
      if (a.value("type", "") != "write_audit_event") continue;
      AuditEntry e;
      e.action = "automation.executed";
      e.entity_type = "automation";
      e.entity_id = row->id;
      e.entity_label = row->name;
      e.summary = "Automation \"" + row->name + "\" ran from its queue.";
      e.metadata = Json{{"trigger_type", trigger}, {"job_id", job.id}};
      audit.record_as(row->organization_id, AuditActor{std::nullopt, "Automation"}, e, now);
      break;
    }
    tx.commit();
    return jobs::Outcome::done();
  });
}

}  // namespace quorvia::domains
