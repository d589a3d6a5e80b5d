/*
 * Serves the platform operators' console: it lists subscriptions, invoices, jobs and incidents,
 * sums them up, and retries or cancels a job. The SQL lists share one path: check the filter
 * words, collect conditions in a Where, count the matches, then select one page with the same FROM
 * and conditions, so the total and the rows describe the same set. Incidents have no table of
 * their own in this path; signals gathers recent failures, and incident_list groups them by
 * workspace and kind on each call. The change to a job goes through job_action, which runs it and
 * writes the audit entries before one commit.
 */
#include "domains/platform_ops/ops_service.hpp"

#include <algorithm>
#include <map>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/common/engagement_text.hpp"
#include "domains/platform_ops/ops_common.hpp"
#include "domains/platform_ops/ops_sql.hpp"

namespace quorvia {

using Json = nlohmann::json;
using ops::invalid;
using ops::kDayMs;
using ops::kEscape;
using ops::list_body;
using ops::one_of;
using ops::opt;
using ops::Where;

namespace {

// Takes the operator's justification out of the request body. A missing or non-string reason
// becomes empty text, so it fails the same length check as a short one. Callers get the trimmed
// text, and that is what ends up in the audit entries.
result<std::string> reason_of(const Json& body) {
  auto it = body.find("reason");
  std::string text = it != body.end() && it->is_string() ? trim(it->get<std::string>()) : "";
  // The length is taken after trimming, so padding does not help: nine letters and five trailing
  // spaces count as 9 and are refused. Both 10 and 500 pass.
  auto n = char_count(text);
  if (n < 10 || n > 500) return invalid("Reason must be between 10 and 500 characters.", "reason");
  return text;
}

// Statuses by bucket, whatever the queue's own words.
std::string bucket_of(const std::string& status) {
  // Each name returned here must be one of the keys jobs_summary seeds for a queue, because that
  // method adds to the existing number under it. A status in none of the groups, such as
  // cancelled, lands in "other", so it still shows up in the counts.
  if (one_of(status, {"queued", "pending", "retry_scheduled"})) return "queued";
  if (one_of(status, {"leased", "downloading", "validating", "scanning", "storing"})) {
    return "active";
  }
  if (one_of(status, {"processed", "completed"})) return "completed";
  if (status == "failed") return "failed";
  return "other";
}

}  // namespace

// Subscriptions: the billing records are the standing; organizations.subscription_status is
// kept equal to them in the same transaction by both writers.
result<Json> OpsService::subscriptions(const OpsFilters& f, OpsWindow w) {
  // The count and the page query both use this Where. A condition added for only one of them would
  // make the total disagree with the rows.
  Where where;
  if (!f.status.empty()) {
    if (!one_of(f.status,
                {"pending_setup", "active", "past_due", "grace", "read_only", "cancelled"})) {
      return invalid("Unknown subscription status.", "status");
    }
    where.add("b.status = {}", f.status);
  }
  // One pattern is passed for both placeholders, so a workspace matches on either its name or its
  // slug. The brackets keep the OR from loosening a status condition joined to it.
  if (!f.search.empty()) {
    where.add(std::string("(o.name LIKE {}") + kEscape + " OR o.slug LIKE {}" + kEscape + ")",
              storage::like_pattern(f.search));
  }
  const std::string from =
      "billing_subscriptions b JOIN organizations o ON o.id = b.organization_id";
  std::int64_t total = ops::count(db_, from, where);
  // The setup fee time is the earliest paid setup_fee invoice, or null if there is none. The
  // creation time is that of the workspace's first invoice of whatever kind, falling back to the
  // workspace's own creation time when it has no invoices. The id after the name in the ordering
  // keeps workspaces with equal names in a fixed order from page to page.
  auto st = db_.prepare(
      "SELECT b.organization_id, o.name, o.slug, b.status, b.current_period_end, "
      "(SELECT MIN(i.paid_at) FROM billing_invoices i WHERE i.organization_id = o.id AND "
      "i.kind = 'setup_fee' AND i.status = 'paid'), "
      "COALESCE((SELECT MIN(i.created_at) FROM billing_invoices i WHERE i.organization_id = "
      "o.id), o.created_at) FROM " +
      from + where.sql() + " ORDER BY o.name COLLATE NOCASE, o.id" + where.page());
  where.bind_page(st, w.limit, w.offset);
  Json items = Json::array();
  while (st.step()) {
    auto end = st.opt_text(4);
    std::optional<std::string> start;
    // Only the period's end is read from the table; the start is derived as 30 days before it, not
    // one calendar month. An end on the 31st gives a start on the 1st of the same month. If the
    // end is null or cannot be parsed, the start is returned as null.
    if (end) {
      if (auto ms = engagement::parse_iso_utc(*end)) start = iso8601(*ms - 30 * kDayMs);
    }
    // The workspace id serves as the row id too, as no separate subscription id is selected.
    items.push_back({{"id", st.text(0)},
                     {"organization_id", st.text(0)},
                     {"workspace_name", st.text(1)},
                     {"workspace_slug", st.text(2)},
                     {"status", st.text(3)},
                     {"current_period_start", opt(start)},
                     {"current_period_end", opt(end)},
                     {"setup_fee_paid_at", opt(st.opt_text(5))},
                     {"created_at", st.text(6)}});
  }
  return list_body(std::move(items), total, w);
}

result<Json> OpsService::invoices(const OpsFilters& f, OpsWindow w) {
  // Status and kind are checked against fixed lists before they join the conditions, so an unknown
  // word gives an error on that field and not an empty list. Conditions combine: status paid with
  // kind setup_fee returns only paid setup fees.
  Where where;
  if (!f.status.empty()) {
    if (!one_of(f.status, {"paid", "failed", "open"})) {
      return invalid("Unknown invoice status.", "status");
    }
    where.add("i.status = {}", f.status);
  }
  if (!f.kind.empty()) {
    if (!one_of(f.kind, {"setup_fee", "subscription"})) {
      return invalid("Unknown invoice kind.", "kind");
    }
    where.add("i.kind = {}", f.kind);
  }
  if (!f.search.empty()) {
    where.add(std::string("(o.name LIKE {}") + kEscape + " OR o.slug LIKE {}" + kEscape + ")",
              storage::like_pattern(f.search));
  }
  const std::string from = "billing_invoices i JOIN organizations o ON o.id = i.organization_id";
  std::int64_t total = ops::count(db_, from, where);
  // Newest invoices come first. The id breaks ties between invoices created at the same moment,
  // which keeps a row from moving between pages.
  auto st = db_.prepare(
      "SELECT i.id, i.organization_id, o.name, o.slug, i.description, i.kind, i.amount_kobo, "
      "i.currency, i.status, i.paid_at, i.created_at FROM " +
      from + where.sql() + " ORDER BY i.created_at DESC, i.id" + where.page());
  where.bind_page(st, w.limit, w.offset);
  Json items = Json::array();
  while (st.step()) {
    items.push_back({{"id", st.text(0)},
                     {"organization_id", st.text(1)},
                     {"workspace_name", st.text(2)},
                     {"workspace_slug", st.text(3)},
                     {"description", st.text(4)},
                     {"kind", st.text(5)},
                     {"amount_kobo", st.integer(6)},
                     {"currency", st.text(7)},
                     {"status", st.text(8)},
                     {"paid_at", opt(st.opt_text(9))},
                     {"created_at", st.text(10)}});
  }
  return list_body(std::move(items), total, w);
}

Json OpsService::billing_overview() {
  // Statuses without a subscription have no row in the grouped result. Reading them below through
  // operator[] inserts a zero, so each count is a number even then.
  std::map<std::string, std::int64_t> by;
  {
    auto st = db_.prepare("SELECT status, COUNT(*) FROM billing_subscriptions GROUP BY status");
    while (st.step()) by[st.text(0)] = st.integer(1);
  }
  // Sums paid KES invoices from a given time on. Invoices in another currency are left out, since
  // adding their amounts would mix units. An invoice without a payment time is placed by its
  // creation time, and COALESCE turns the sum over no rows into 0. The bound is compared as text,
  // so it has to be in the same format as the stored times.
  auto revenue = [&](const std::string& since) {
    auto st = db_.prepare(
        "SELECT COALESCE(SUM(amount_kobo), 0) FROM billing_invoices WHERE status = 'paid' AND "
        "currency = 'KES' AND COALESCE(paid_at, created_at) >= ?1");
    st.bind(1, since);
    return st.step() ? st.integer(0) : 0;
  };
  Json failed = Json::array();
  // Restricted to the ten newest failures; the reason is worded from the invoice description, not
  // read from a stored error.
  auto st = db_.prepare(
      "SELECT o.name, o.slug, i.description, i.amount_kobo, i.currency FROM billing_invoices i "
      "JOIN organizations o ON o.id = i.organization_id WHERE i.status = 'failed' "
      "ORDER BY i.created_at DESC, i.id LIMIT 10");
  while (st.step()) {
    failed.push_back({{"workspace_name", st.text(0)},
                      {"workspace_slug", st.text(1)},
                      {"failure_reason", st.text(2) + " payment was not completed at checkout."},
                      {"amount_kobo", st.integer(3)},
                      {"currency", st.text(4)}});
  }
  return Json{{"active_count", by["active"]},
              {"past_due_count", by["past_due"]},
              {"grace_count", by["grace"]},
              {"read_only_count", by["read_only"]},
              {"revenue_collected_kobo_30d", revenue(iso8601(now_ms() - 30 * kDayMs))},
              {"revenue_collected_kobo_all_time", revenue("")},
              {"currency", "KES"},
              {"recent_failed_payments", std::move(failed)}};
}

Json OpsService::jobs_summary() {
  Json out = Json::object();
  // Every known queue gets its full set of zeros first, so an idle queue still appears in the
  // result and the additions below always find a number to read.
  for (const auto& q : jobs::queues()) {
    out[q.name] = {{"total", 0},  {"failed", 0},    {"queued", 0},
                   {"active", 0}, {"completed", 0}, {"other", 0}};
  }
  auto st = db_.prepare("SELECT queue, status, COUNT(*) FROM jobs GROUP BY queue, status");
  while (st.step()) {
    std::string q = st.text(0);
    // Rows of a queue that was not seeded are passed over; it would have no counters to add to.
    if (!out.contains(q)) continue;
    std::int64_t n = st.integer(2);
    // Several statuses can share a bucket, so counts are added, not assigned. With 3 queued and 2
    // retry_scheduled jobs, total and queued both end at 5.
    out[q]["total"] = out[q]["total"].get<std::int64_t>() + n;
    std::string b = bucket_of(st.text(1));
    out[q][b] = out[q][b].get<std::int64_t>() + n;
  }
  return out;
}

result<Json> OpsService::jobs(const OpsFilters& f, OpsWindow w) {
  // The list always covers one queue, because the allowed statuses differ between queues. Without
  // a choice it shows automation.
  std::string queue = f.queue.empty() ? "automation" : f.queue;
  const jobs::QueueInfo* q = jobs::queue_info(queue);
  if (!q) return invalid("Queue must be automation, broadcast or media.", "queue");
  Where where;
  where.add("j.queue = {}", queue);
  if (!f.status.empty()) {
    // The status is checked against the chosen queue's own words, not the buckets of jobs_summary.
    if (std::find(q->statuses.begin(), q->statuses.end(), f.status) == q->statuses.end()) {
      return invalid("Unknown status for the " + queue + " queue.", "status");
    }
    where.add("j.status = {}", f.status);
  }
  // The search looks at workspace columns only. A job without a workspace has nulls there, which
  // LIKE never matches, so a search drops such jobs.
  if (!f.search.empty()) {
    where.add(std::string("(o.name LIKE {}") + kEscape + " OR o.slug LIKE {}" + kEscape + ")",
              storage::like_pattern(f.search));
  }
  // The left join keeps jobs that belong to no workspace; an inner join would hide them from both
  // the total and the page. Their name and slug come out as null.
  const std::string from = "jobs j LEFT JOIN organizations o ON o.id = j.organization_id";
  std::int64_t total = ops::count(db_, from, where);
  auto st = db_.prepare(
      "SELECT j.id, o.name, o.slug, j.status, j.attempts, j.max_attempts, j.last_error_code, "
      "j.last_error_summary, j.created_at, j.queue, j.kind, j.updated_at FROM " +
      from + where.sql() + " ORDER BY j.created_at DESC, j.id" + where.page());
  where.bind_page(st, w.limit, w.offset);
  Json items = Json::array();
  while (st.step()) {
    items.push_back({{"id", st.text(0)},
                     {"workspace_name", st.is_null(1) ? Json(nullptr) : Json(st.text(1))},
                     {"workspace_slug", st.is_null(2) ? Json(nullptr) : Json(st.text(2))},
                     {"status", st.text(3)},
                     {"attempts", st.integer(4)},
                     {"max_attempts", st.integer(5)},
                     {"last_error_code", opt(st.opt_text(6))},
                     {"last_error_summary", opt(st.opt_text(7))},
                     {"created_at", st.text(8)},
                     {"queue", st.text(9)},
                     {"kind", st.text(10)},
                     {"updated_at", st.text(11)}});
  }
  return list_body(std::move(items), total, w);
}

status OpsService::job_action(const AuthContext& op, const std::string& queue,
                              const std::string& id, const Json& body, bool retry) {
  // The reason and the queue name are checked before the transaction opens, so a malformed request
  // does not touch the database.
  auto why = reason_of(body);
  if (!why) return why.error();
  if (!jobs::queue_info(queue)) {
    return invalid("Queue must be automation, broadcast or media.", "queue");
  }
  storage::Transaction tx(db_);
  std::optional<std::string> org;
  // Status and label are read before the job is changed. Read afterwards, the audit entry would
  // show the new status as the old one.
  std::string before, label;
  {
    // Matching on id and queue together means a job id sent with the wrong queue name is reported
    // as not found. A job without a workspace is labelled with 'Platform'.
    auto st = db_.prepare(
        "SELECT j.organization_id, j.status, COALESCE(o.name, 'Platform') FROM jobs j LEFT JOIN "
        "organizations o ON o.id = j.organization_id WHERE j.id = ?1 AND j.queue = ?2");
    st.bind(1, id).bind(2, queue);
    if (!st.step()) return make_error(ErrorKind::not_found, "Job not found.");
    org = st.opt_text(0);
    before = st.text(1);
    label = queue + " job for " + st.text(2);
  }
  // The job runner decides whether the job may be retried or cancelled in its current state. Its
  // error is handed back unchanged, before an audit entry is written.
  auto done = retry ? jobs_.retry(queue, id) : jobs_.cancel(queue, id);
  if (!done) return done;
  // A retried job is recorded under its queue's own waiting word, which can differ between queues.
  // The lookup cannot give null here, since the queue was checked at the top.
  std::string after = retry ? jobs::queue_info(queue)->waiting : "cancelled";
  // If the operator's user record is not found, the action still goes ahead and is audited with
  // the user id, leaving name and email blank.
  auto actor = store_.user(op.user_id);
  storage::PlatformAuditRow row;
  row.id = crypto::new_id();
  row.actor_id = op.user_id;
  row.actor_display_name = actor ? actor->name() : "";
  row.actor_email = actor ? actor->email : "";
  row.action = retry ? "platform.job.retried" : "platform.job.cancelled";
  row.target_type = "job";
  row.target_id = id;
  row.target_label = label;
  row.workspace_id = org;
  row.reason = *why;
  row.metadata =
      Json{{"queue", queue}, {"before", {{"status", before}}}, {"after", {{"status", after}}}}
          .dump();
  row.created_at = now_iso();
  store_.insert_audit(row);
  // The platform entry above is written for each successful action. A job that belongs to a
  // workspace gets a second entry in that workspace's own log, with the same action and time, so
  // its members can see who stepped in and why.
  if (org) {
    AuditEntry e;
    e.action = row.action;
    e.entity_type = "job";
    e.entity_id = id;
    e.entity_label = label;
    e.summary =
        "Platform operator " + row.actor_display_name + " (" + row.actor_email + "): " + *why;
    e.metadata = Json{{"queue", queue}, {"reason", *why}};
    e.severity = "warning";
    audit_.record_as(*org, {op.user_id, row.actor_display_name}, e, row.created_at);
  }
  // The commit comes after both audit writes. Each early return above leaves before it, so a
  // refused action commits nothing.
  tx.commit();
  return ok();
}

status OpsService::retry_job(const AuthContext& op, const std::string& queue, const std::string& id,
                             const Json& body) {
  return job_action(op, queue, id, body, true);
}

status OpsService::cancel_job(const AuthContext& op, const std::string& queue,
                              const std::string& id, const Json& body) {
  return job_action(op, queue, id, body, false);
}

// Failure records inside the lookback window: failed jobs of the three console queues, failed
// webhook events and failed provider sends (outbound messages and broadcast recipients).
std::vector<OpsService::Signal> OpsService::signals() {
  // The window start is fixed once and used by all three queries. With 24 hours it lies 86,400,000
  // ms before now.
  std::string since = iso8601(now_ms() - kLookbackHours * 3600 * 1000);
  std::vector<Signal> out;
  {
    // Jobs count by their last update, as a job may fail long after it was created; the other two
    // sources go by creation time. Jobs without a workspace are left out, because incidents are
    // grouped by workspace.
    auto st = db_.prepare(
        "SELECT id, queue, organization_id, updated_at, COALESCE(last_error_code, ''), "
        "COALESCE(last_error_summary, '') FROM jobs WHERE status = 'failed' AND "
        "organization_id IS NOT NULL AND updated_at >= ?1 AND queue IN ('automation', "
        "'broadcast', 'media')");
    st.bind(1, since);
    while (st.step()) {
      // The type keeps the queue apart, for example broadcast_job, while the kind is queue_job for
      // all three. Failures of different queues in one workspace therefore fall into the same
      // incident.
      out.push_back({st.text(0), st.text(1) + "_job", "queue_job", st.text(2), st.text(3),
                     st.text(4), st.text(5)});
    }
  }
  // The table is looked up first because a statement naming an absent table cannot be prepared.
  // Without it, this source adds no signals.
  if (store_.has_table("webhook_events")) {
    auto st = db_.prepare(
        "SELECT id, organization_id, created_at FROM webhook_events WHERE status = 'failed' AND "
        "organization_id IS NOT NULL AND created_at >= ?1");
    st.bind(1, since);
    while (st.step()) {
      out.push_back({st.text(0), "webhook_event", "webhook_event", st.text(1), st.text(2),
                     "webhook_failed", "The webhook event could not be processed."});
    }
  }
  if (store_.has_table("messages")) {
    auto st = db_.prepare(
        "SELECT id, organization_id, created_at, COALESCE(failure_reason, '') FROM messages "
        "WHERE direction = 'outbound' AND status = 'failed' AND created_at >= ?1");
    st.bind(1, since);
    while (st.step()) {
      out.push_back({st.text(0), "provider_attempt", "provider_attempt", st.text(1), st.text(2),
                     "send_failed", st.text(3)});
    }
  }
  return out;
}

namespace {

// One incident in the making: all signals of one kind in one workspace, with the earliest and
// latest time seen.
struct Group {
  std::string kind, organization_id, name, slug, first, last;
  std::vector<const void*> members;
  Json signals = Json::array();
  // Kept apart from the signals array, which is cut to 50 before output, so the reported number
  // stays the full one.
  std::int64_t count = 0;
};

const char* title_of(const std::string& kind) {
  if (kind == "queue_job") return "Background jobs failing";
  if (kind == "webhook_event") return "Webhook events failing";
  return "Provider sends failing";
}

// Five or more signals are critical whatever the kind. Below that, two to four give a warning, and
// a single one gives elevated, except that a lone webhook event is already a warning. One failed
// job is thus elevated, two are a warning, five are critical.
std::string severity_of(const std::string& kind, std::int64_t n) {
  if (n >= 5) return "critical";
  if (n >= 2 || kind == "webhook_event") return "warning";
  return "elevated";
}

}  // namespace

Json OpsService::incident_list(const std::string& kind, const std::string& severity,
                               const std::string& search, const std::string& workspace_id) {
  // The key is the pair of workspace and kind, so a workspace with failing jobs and failing sends
  // gets two incidents.
  std::map<std::pair<std::string, std::string>, Group> groups;
  for (const auto& s : signals()) {
    auto& g = groups[{s.organization_id, s.kind}];
    // A zero count marks a group that operator[] has just created. Its first and last times must
    // be set from this signal before the comparisons below, as a blank text would win every
    // minimum.
    if (g.count == 0) {
      g.kind = s.kind;
      g.organization_id = s.organization_id;
      g.first = g.last = s.occurred_at;
    }
    ++g.count;
    // The times are compared as text, which follows time order only while all sources store the
    // same ISO format.
    g.first = std::min(g.first, s.occurred_at);
    g.last = std::max(g.last, s.occurred_at);
    g.signals.push_back(
        {{"signal_id", s.id},
         {"signal_type", s.type},
         {"occurred_at", s.occurred_at},
         {"error_summary", s.error_summary.empty() ? Json(nullptr) : Json(s.error_summary)},
         {"error_code", s.error_code.empty() ? Json(nullptr) : Json(s.error_code)}});
  }
  std::string needle = lower(search);
  Json items = Json::array();
  for (auto& [key, g] : groups) {
    auto w = store_.workspace(g.organization_id);
    std::string name = w ? w->name : "", slug = w ? w->slug : "";
    // Severity comes from the full group, and filters are applied only afterwards. They pick whole
    // incidents and never change an incident's count or level.
    std::string sev = severity_of(g.kind, g.count);
    std::string title = std::string(title_of(g.kind)) + " in " + name;
    if (!kind.empty() && g.kind != kind) continue;
    if (!severity.empty() && sev != severity) continue;
    if (!workspace_id.empty() && g.organization_id != workspace_id) continue;
    if (!needle.empty()) {
      bool hit = lower(name).find(needle) != std::string::npos ||
                 lower(slug).find(needle) != std::string::npos ||
                 lower(title).find(needle) != std::string::npos;
      // The error codes are searched before the list is cut, so an incident can match on a code
      // whose signal is not among the 50 shown.
      for (const auto& s : g.signals) {
        hit = hit || (s["error_code"].is_string() &&
                      lower(s["error_code"].get<std::string>()).find(needle) != std::string::npos);
      }
      if (!hit) continue;
    }
    // Sorting newest first has to come before the cut, so that the 50 most recent signals are the
    // ones kept. With 60 signals, signal_count says 60 and the array holds 50.
    std::sort(g.signals.begin(), g.signals.end(), [](const Json& a, const Json& b) {
      return a["occurred_at"].get<std::string>() > b["occurred_at"].get<std::string>();
    });
    if (g.signals.size() > 50) g.signals.erase(g.signals.begin() + 50, g.signals.end());
    items.push_back({{"id", g.kind + ":" + g.organization_id},
                     {"kind", g.kind},
                     {"title", title},
                     {"severity", sev},
                     {"workspace_id", g.organization_id},
                     {"workspace_name", name},
                     {"workspace_slug", slug},
                     {"signal_count", g.count},
                     {"first_seen_at", g.first},
                     {"last_seen_at", g.last},
                     {"signals", g.signals}});
  }
  auto rank = [](const std::string& s) { return s == "critical" ? 0 : s == "warning" ? 1 : 2; };
  // Critical comes first, then warning, then elevated, and within a level the most recently seen.
  // The stable sort leaves full ties in the map's order of workspace and kind, so repeated calls
  // over the same data page alike.
  std::stable_sort(items.begin(), items.end(), [&](const Json& a, const Json& b) {
    int ra = rank(a["severity"].get<std::string>()), rb = rank(b["severity"].get<std::string>());
    if (ra != rb) return ra < rb;
    return a["last_seen_at"].get<std::string>() > b["last_seen_at"].get<std::string>();
  });
  return items;
}

Json OpsService::incidents_summary() {
  Json all = incident_list("", "", "", "");
  std::map<std::string, std::int64_t> by_severity, by_kind;
  // Used as a set: a workspace with several incidents is counted once.
  std::map<std::string, bool> workspaces;
  for (const auto& i : all) {
    ++by_severity[i["severity"].get<std::string>()];
    workspaces[i["workspace_id"].get<std::string>()] = true;
  }
  // This counts signals, not incidents. Three failed jobs in one workspace add 3 to queue_job here
  // but only 1 to open_incidents. Kinds and severities that did not occur have no key.
  for (const auto& s : signals()) ++by_kind[s.kind];
  return Json{{"open_incidents", all.size()},
              {"lookback_hours", kLookbackHours},
              {"by_severity", by_severity},
              {"affected_workspaces", workspaces.size()},
              {"by_kind", by_kind}};
}

result<Json> OpsService::incidents(const OpsFilters& f, OpsWindow w) {
  if (!f.kind.empty() && !one_of(f.kind, {"queue_job", "webhook_event", "provider_attempt"})) {
    return invalid("Kind must be queue_job, webhook_event or provider_attempt.", "kind");
  }
  if (!f.severity.empty() && !one_of(f.severity, {"critical", "warning", "elevated"})) {
    return invalid("Severity must be critical, warning or elevated.", "severity");
  }
  // The whole list has to be built before paging, because severity and order are known only once
  // all signals are grouped.
  Json all = incident_list(f.kind, f.severity, f.search, f.workspace_id);
  Json page = Json::array();
  auto total = static_cast<std::int64_t>(all.size());
  // With 45 incidents, offset 40 and limit 20 the loop returns items 40 to 44. An offset at or
  // past the end gives an empty page with the true total.
  for (std::int64_t i = w.offset; i < total && i < w.offset + w.limit; ++i) {
    page.push_back(all[static_cast<std::size_t>(i)]);
  }
  return list_body(std::move(page), total, w);
}

}  // namespace quorvia
