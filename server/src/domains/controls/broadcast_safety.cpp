/*
 * Shows broadcasts of all workspaces with their delivery figures and lets an operator pause,
 * resume or cancel them. State changes go through BroadcastService::transition in the tenant's
 * context, while the audit entry carries the operator's own. A workspace-wide pause writes a
 * marker with each broadcast's updated_at to platform_broadcast_pauses; the later resume takes
 * only broadcasts that still match their marker. Acting on a single broadcast deletes its marker,
 * so the two kinds of control do not undo each other.
 */
#include "domains/controls/broadcast_safety.hpp"

#include "core/clock.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

// The same four statuses are spelled out in row_json and in summary. A change here must be made
// there too, or the active filter, the flags and the counts will disagree.
constexpr const char* kActive = "('sending', 'paused', 'scheduled', 'requires_attention')";

// One row per broadcast with its delivery counts; failure rate over the attempted recipients.
constexpr const char* kRows =
    "SELECT b.id, o.name, o.slug, b.name, b.delivery_mode, b.status, b.started_at, "
    "(SELECT COUNT(*) FROM broadcast_recipients r WHERE r.broadcast_id = b.id), "
    "(SELECT COUNT(*) FROM broadcast_recipients r WHERE r.broadcast_id = b.id AND r.status IN "
    "('delivered', 'read')), "
    "(SELECT COUNT(*) FROM broadcast_recipients r WHERE r.broadcast_id = b.id AND r.status = "
    "'failed'), "
    "(SELECT COUNT(*) FROM broadcast_recipients r WHERE r.broadcast_id = b.id AND r.status IN "
    "('sent', 'delivered', 'read', 'failed')), b.organization_id "
    "FROM broadcasts b JOIN organizations o ON o.id = b.organization_id";

// rfind with position 0 tests for a prefix, so any mode that begins with whatsapp is shown as that
// one channel and other modes pass through unchanged.
std::string channel_of(const std::string& delivery_mode) {
  return delivery_mode.rfind("whatsapp", 0) == 0 ? "whatsapp" : delivery_mode;
}

// Reads the columns of kRows by position, so the two must change together. The large-send flag
// depends on size alone, but the failure flag is raised only for an active broadcast, where an
// operator can still step in.
Json row_json(const storage::Stmt& st) {
  std::int64_t failed = st.integer(9), attempted = st.integer(10), recipients = st.integer(7);
  // With nobody attempted the rate is null, not 0, and the division is avoided. The casts keep the
  // fraction: 5 failed of 20 attempted gives 0.25, which just reaches kHighFailure, where integers
  // would give 0.
  Json rate = attempted > 0 ? Json(static_cast<double>(failed) / static_cast<double>(attempted))
                            : Json(nullptr);
  std::string status = st.text(5);
  bool active = status == "sending" || status == "paused" || status == "scheduled" ||
                status == "requires_attention";
  return Json{
      {"id", st.text(0)},
      {"workspace_id", st.text(11)},
      {"workspace_name", st.text(1)},
      {"workspace_slug", st.text(2)},
      {"name", st.text(3)},
      {"channel", channel_of(st.text(4))},
      {"status", status},
      {"recipient_count", recipients},
      {"is_large_send", recipients >= BroadcastSafety::kLargeSend},
      {"delivered_count", st.integer(8)},
      {"failed_count", failed},
      {"failure_rate", rate},
      {"is_high_failure_rate", active && attempted > 0 &&
                                   static_cast<double>(failed) / static_cast<double>(attempted) >=
                                       BroadcastSafety::kHighFailure},
      {"started_at", st.is_null(6) ? Json(nullptr) : Json(st.text(6))}};
}

// Escapes the wildcards in the user's text, so a search for a_b matches that text and not axb. It
// works only with the ESCAPE clause used in list.
std::string like(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// The operator acts as the tenant's own control would, inside the broadcast's workspace.
AuthContext acting_in(const AuthContext& op, const std::string& organization_id) {
  // Works on a copy and changes the organization alone, so the user id stays the operator's and
  // the caller's context is left as it was for the audit entry.
  AuthContext a = op;
  a.organization_id = organization_id;
  return a;
}

}  // namespace

Json BroadcastSafety::summary() {
  std::int64_t active = 0, large = 0, high = 0;
  Json by_status = Json::object();
  auto st = db_.prepare(kRows);
  while (st.step()) {
    Json row = row_json(st);
    std::string status = row["status"];
    by_status[status] = by_status.value(status, 0) + 1;
    bool is_active = status == "sending" || status == "paused" || status == "scheduled" ||
                     status == "requires_attention";
    // by_status has already counted this row, so it covers finished broadcasts as well; the three
    // counters after this point cover active ones only.
    if (!is_active) continue;
    ++active;
    large += row["is_large_send"].get<bool>();
    high += row["is_high_failure_rate"].get<bool>();
  }
  return Json{{"active_count", active},
              {"large_send_active_count", large},
              {"large_send_threshold", kLargeSend},
              {"high_failure_rate_active_count", high},
              {"high_failure_rate_threshold", kHighFailure},
              {"by_status", by_status}};
}

Json BroadcastSafety::list(const BroadcastFilter& f) {
  std::string where =
      " WHERE (?1 = '' OR b.status = ?1) AND (?2 = '' OR b.name LIKE ?2 ESCAPE '\\' OR o.name "
      "LIKE ?2 ESCAPE '\\' OR o.slug LIKE ?2 ESCAPE '\\')";
  // A requested status takes precedence over active_only. Otherwise asking for a finished status
  // with active_only set would always give an empty list.
  if (f.status.empty() && f.active_only) where += std::string(" AND b.status IN ") + kActive;
  std::string pattern = f.search.empty() ? "" : like(f.search);
  std::int64_t total = 0;
  {
    auto st = db_.prepare(
        "SELECT COUNT(*) FROM broadcasts b JOIN organizations o ON o.id = b.organization_id" +
        where);
    st.bind(1, f.status).bind(2, pattern);
    if (st.step()) total = st.integer(0);
  }
  // Broadcasts that have not started sort by creation time, since started_at is null for them, and
  // the id settles equal times so that pages do not overlap.
  auto st = db_.prepare(std::string(kRows) + where +
                        " ORDER BY COALESCE(b.started_at, b.created_at) DESC, b.id LIMIT ?3 "
                        "OFFSET ?4");
  st.bind(1, f.status).bind(2, pattern).bind(3, f.limit).bind(4, f.offset);
  Json items = Json::array();
  while (st.step()) items.push_back(row_json(st));
  return Json{{"items", std::move(items)}, {"total", total}};
}

status BroadcastSafety::act(const AuthContext& op, const std::string& id, const std::string& action,
                            const Json& body) {
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  storage::Transaction tx(db_);
  std::string org, name, workspace_name;
  {
    // The workspace is looked up from the broadcast itself, because the operator names only the
    // broadcast and the transition must run inside its owner's organization.
    auto st = db_.prepare(
        "SELECT b.organization_id, b.name, o.name FROM broadcasts b JOIN organizations o ON o.id "
        "= b.organization_id WHERE b.id = ?1");
    st.bind(1, id);
    if (!st.step()) return make_error(ErrorKind::not_found, "Broadcast not found.");
    org = st.text(0);
    name = st.text(1);
    workspace_name = st.text(2);
  }
  // If the transition is refused, its error is returned before the marker is deleted or anything
  // is audited or committed.
  auto done = broadcasts_.transition(acting_in(op, org), id, action);
  if (!done) return done.error();
  // A broadcast the operator touches by hand is no longer one a workspace resume restores.
  auto clear = db_.prepare("DELETE FROM platform_broadcast_pauses WHERE broadcast_id = ?1");
  clear.bind(1, id);
  clear.run();
  // Whatever is neither pause nor resume is recorded as cancelled, so a new action needs its own
  // verb here.
  std::string verb = action == "pause" ? "paused" : action == "resume" ? "resumed" : "cancelled";
  audit_.record(op,
                {"platform.broadcast." + verb, "broadcast", id, name, org,
                 Json{{"workspace_name", workspace_name}}},
                *why);
  tx.commit();
  return ok();
}

result<Json> BroadcastSafety::pause_workspace(const AuthContext& op,
                                              const std::string& workspace_id, const Json& body,
                                              bool pause) {
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  storage::Transaction tx(db_);
  auto w = audit_.store().workspace(workspace_id);
  if (!w) return make_error(ErrorKind::not_found, "Workspace not found.");
  // The ids are gathered before any transition, because transitions change the very status and
  // updated_at that these queries select on.
  std::vector<std::string> ids;
  {
    // Pausing takes only broadcasts being sent. Resuming takes those still paused whose updated_at
    // equals the marker, so one that was edited, or resumed and paused again, since then is left
    // alone.
    auto st = pause
                  ? db_.prepare(
                        "SELECT id FROM broadcasts WHERE organization_id = ?1 AND status = "
                        "'sending'")
                  : db_.prepare(
                        "SELECT b.id FROM platform_broadcast_pauses p JOIN broadcasts b ON b.id = "
                        "p.broadcast_id WHERE p.organization_id = ?1 AND b.status = 'paused' AND "
                        "b.updated_at = p.paused_updated_at");
    st.bind(1, workspace_id);
    while (st.step()) ids.push_back(st.text(0));
  }
  // Markers are cleared only after the ids were read from them, and all of the workspace's go. If
  // three were paused and one was edited since, two resume and three markers disappear.
  if (!pause) {
    auto clear = db_.prepare("DELETE FROM platform_broadcast_pauses WHERE organization_id = ?1");
    clear.bind(1, workspace_id);
    clear.run();
  }
  auto as_tenant = acting_in(op, workspace_id);
  for (const auto& id : ids) {
    auto done = broadcasts_.transition(as_tenant, id, pause ? "pause" : "resume");
    // One refused transition ends the whole request before the commit, so there is no partial
    // count to report.
    if (!done) return done.error();
    if (!pause) continue;
    // Remember the state this pause left, so a resume skips anything changed since.
    auto keep = db_.prepare(
        "INSERT OR REPLACE INTO platform_broadcast_pauses (broadcast_id, organization_id, "
        "paused_updated_at) SELECT id, organization_id, updated_at FROM broadcasts WHERE id = ?1");
    keep.bind(1, id);
    keep.run();
  }
  // Zero is a valid outcome: a workspace with nothing to pause or resume still gets an audit entry
  // and a successful reply.
  auto n = static_cast<std::int64_t>(ids.size());
  audit_.record(
      op,
      {pause ? "platform.workspace.broadcasts_paused" : "platform.workspace.broadcasts_resumed",
       "workspace", workspace_id, w->name, workspace_id, Json{{"affected_broadcast_count", n}}},
      *why);
  tx.commit();
  return Json{{"affected_broadcast_count", n}};
}

}  // namespace quorvia
