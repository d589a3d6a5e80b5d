/*
 * Connects queued automation runs to a job runner through a single registration call.
 */
#pragma once
#include "domains/automations/automation_service.hpp"
#include "jobs/job_runner.hpp"
#include "services/audit_log.hpp"

namespace quorvia::domains {
void register_automation_jobs(jobs::JobRunner& runner, AutomationStore& store, AuditLog& audit);
}
