/*
 * Handles queued automation runs. Each job is resolved to a rule inside its own workspace, by id
 * or by name, then failed if the rule is missing or not enabled, or held while runs are switched
 * off. Otherwise the run and at most one audit event are written in a single transaction. The
 * handler keeps references to the store and the audit log, so both must outlive the runner.
 */
#include "domains/automations/automation_jobs.hpp"

#include "core/clock.hpp"
#include "domains/common/engagement_text.hpp"
#include "services/feature_flags.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {
// Delay handed to a held job, two seconds.
constexpr std::int64_t kFrozenPollMs = 2000;
}

// A queued run of one rule: the same execution record and audit event a trigger writes, for
// runs that were deferred, retried by an operator or asked for by another domain.
void register_automation_jobs(jobs::JobRunner& runner, AutomationStore& store, AuditLog& audit) {
  runner.handle("automation.run", [&store, &audit](const jobs::Job& job) {
    if (!job.organization_id) return jobs::Outcome::failed("bad_job", "The job has no workspace.");
    std::optional<AutomationRow> row;
    // The id wins: when it is a string but finds no rule, the name is not tried.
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
    // Checked when the job runs, since the rule may have been disabled after the job was queued.
    if (row->status != "enabled") {
      return jobs::Outcome::failed("automation_disabled",
                                   "Automation \"" + row->name + "\" is not enabled.");
    }
    // A frozen workspace's runs wait, unspent, and go on once it is unfrozen.
    if (!flags::enabled(store.db(), "new_automation_runs", *job.organization_id)) {
      return jobs::Outcome::held(kFrozenPollMs);
    }
    std::string trigger = job.payload.value("trigger_type", row->trigger_type);
    // Reads an optional payload field; an absent or non-string value is left unset rather than
    // failing the job.
    auto text = [&job](const char* key) -> std::optional<std::string> {
      if (!job.payload.contains(key) || !job.payload[key].is_string()) return std::nullopt;
      return job.payload[key].get<std::string>();
    };
    auto label = text("entity_label");
    storage::Transaction tx(store.db());
    // One timestamp serves as start, finish and audit time, so the records of a run line up.
    std::string now = now_iso();
    store.insert_execution(row->id, row->organization_id, "succeeded", trigger, std::nullopt, now,
                           now, text("entity_type"), text("entity_id"));
    for (const auto& a : engagement::parsed(row->actions, Json::array())) {
      if (a.value("type", "") != "write_audit_event") continue;
      AuditEntry e;
      e.action = "automation.executed";
      e.entity_type = "automation";
      e.entity_id = row->id;
      e.entity_label = row->name;
      e.summary = "Automation \"" + row->name + "\" ran " +
                  (label ? "for " + *label : std::string("from its queue")) + ".";
      e.metadata = Json{{"trigger_type", trigger}, {"job_id", job.id}};
      if (auto type = text("entity_type")) e.metadata["entity_type"] = *type;
      if (auto id = text("entity_id")) e.metadata["entity_id"] = *id;
      audit.record_as(row->organization_id, AuditActor{std::nullopt, "Automation"}, e, now);
      // One event per run, even when the rule lists write_audit_event several times.
      break;
    }
    tx.commit();
    return jobs::Outcome::done();
  });
}

}  // namespace quorvia::domains
