/*
 * Stores segments and handles requests to list, read, create, change and delete them. An answer
 * that shows a segment also carries a count, made by running its rules over a freshly loaded
 * audience. Each write saves the segment and its audit entry in one transaction, with commit as
 * the last step before the answer. Lookups, updates and deletes match on the organization as well
 * as the id, so a segment of another workspace is reported as not found.
 */
#include "domains/segments/segment_service.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/common/engagement_text.hpp"

namespace quorvia {

using Json = nlohmann::json;
using engagement::invalid;

namespace {

// The order matters: read_row reads these columns by position, 0 to 7, and insert binds them as ?1
// to ?8. Change all three together.
const char* kCols =
    "id, organization_id, name, description, rules, created_by_user_id, created_at, updated_at";

SegmentRow read_row(const storage::Stmt& st) {
  SegmentRow s;
  s.id = st.text(0);
  s.organization_id = st.text(1);
  s.name = st.text(2);
  s.description = st.text(3);
  // Stored rules were validated on the way in; a damaged list reads as no rules.
  auto rules = read_rules(engagement::parsed(st.text(4), Json::array()));
  if (rules) s.rules = *rules;
  s.created_by_user_id = st.opt_text(5);
  s.created_at = st.text(6);
  s.updated_at = st.text(7);
  return s;
}

AppError not_found() { return make_error(ErrorKind::not_found, "Segment not found."); }

std::int64_t count(const std::vector<SegmentRule>& rules,
                   const std::vector<storage::AudienceMember>& audience) {
  // Taken once, so rules on lastActivityDays judge each customer at the same moment.
  auto now = now_ms();
  return std::count_if(audience.begin(), audience.end(),
                       [&](const storage::AudienceMember& m) { return matches(rules, m, now); });
}

// Takes the label from the row as it is now; callers add metadata, changes or severity before
// recording it.
AuditEntry event(const SegmentRow& s, const std::string& verb, const std::string& summary) {
  AuditEntry e;
  e.action = "segment." + verb;
  e.entity_type = "segment";
  e.entity_id = s.id;
  e.entity_label = s.name;
  e.summary = summary;
  return e;
}

}  // namespace

std::vector<SegmentRow> SegmentStore::list(const std::string& organization_id) {
  // The id breaks ties, so segments with the same updated_at keep a steady order.
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM segments WHERE organization_id = ?1 ORDER BY updated_at DESC, id");
  st.bind(1, organization_id);
  std::vector<SegmentRow> out;
  while (st.step()) out.push_back(read_row(st));
  return out;
}

std::optional<SegmentRow> SegmentStore::find(const std::string& organization_id,
                                             const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM segments WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_row(st);
}

void SegmentStore::insert(const SegmentRow& s) {
  auto st = db_.prepare(std::string("INSERT INTO segments (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
  st.bind(1, s.id)
      .bind(2, s.organization_id)
      .bind(3, s.name)
      .bind(4, s.description)
      .bind(5, rules_wire(s.rules).dump())
      .bind(6, s.created_by_user_id)
      .bind(7, s.created_at)
      .bind(8, s.updated_at);
  st.run();
}

// Leaves created_at and created_by_user_id as they were. The parameters are numbered for this
// statement and do not follow kCols.
void SegmentStore::update(const SegmentRow& s) {
  auto st = db_.prepare(
      "UPDATE segments SET name = ?3, description = ?4, rules = ?5, updated_at = ?6 "
      "WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, s.organization_id)
      .bind(2, s.id)
      .bind(3, s.name)
      .bind(4, s.description)
      .bind(5, rules_wire(s.rules).dump())
      .bind(6, s.updated_at);
  st.run();
}

void SegmentStore::remove(const std::string& organization_id, const std::string& id) {
  auto st = db_.prepare("DELETE FROM segments WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  st.run();
}

// Fills row from the body. With partial false a name is required and missing rules become an empty
// list; with partial true an absent field keeps what row already holds. A failure can leave row
// half changed, so callers must return without saving it.
status SegmentService::read(const Json& body, SegmentRow& row, bool partial) {
  Fields f(body);
  if (!partial || f.has("name")) {
    auto v = f.text("name");
    if (!v) return invalid("Segment name is required.", "name");
    // Trimmed before the checks, so a name of spaces is refused and outer spaces do not count
    // towards the 120.
    row.name = trim(*v);
    if (row.name.empty()) return invalid("Segment name is required.", "name");
    if (row.name.size() > 120)
      return invalid("Segment name must be at most 120 characters.", "name");
    if (engagement::has_markup(row.name))
      return invalid("Segment name cannot contain HTML.", "name");
  }
  if (f.has("description")) {
    auto v = f.optional_text("description");
    if (!v) return v.error();
    // A description sent without a value becomes empty text, which clears the old one.
    row.description = trim(v->value_or(""));
    if (row.description.size() > 500) {
      return invalid("Description must be at most 500 characters.", "description");
    }
    if (engagement::has_markup(row.description)) {
      return invalid("Description cannot contain HTML.", "description");
    }
  }
  if (!partial || f.has("rules")) {
    auto rules = read_rules(body.contains("rules") ? body.at("rules") : Json::array());
    if (!rules) return rules.error();
    row.rules = *rules;
  }
  return ok();
}

Json SegmentService::wire(const SegmentRow& s,
                          const std::vector<storage::AudienceMember>& audience) {
  return Json{{"id", s.id},
              {"name", s.name},
              {"description", s.description},
              {"rules", rules_wire(s.rules)},
              {"estimated_count", count(s.rules, audience)},
              {"created_at", s.created_at},
              {"updated_at", s.updated_at}};
}

std::vector<storage::AudienceMember> SegmentService::members(const std::string& organization_id,
                                                             const SegmentRow& segment) {
  auto audience = storage::load_audience(store_.db(), organization_id);
  auto now = now_ms();
  std::vector<storage::AudienceMember> out;
  for (auto& m : audience) {
    // The same test as the count in wire, so both agree for the same data and moment. Members are
    // moved out because the loaded list is dropped afterwards.
    if (matches(segment.rules, m, now)) out.push_back(std::move(m));
  }
  return out;
}

Json SegmentService::list(const AuthContext& caller) {
  // Held until the answer is built, so the audience and the segments are read under one lock.
  std::unique_lock lock(store_.db().mutex());
  // Loaded once and shared by the segments; loading it inside the loop would repeat its three
  // queries for each one.
  auto audience = storage::load_audience(store_.db(), caller.organization_id);
  Json items = Json::array();
  for (const auto& s : store_.list(caller.organization_id)) items.push_back(wire(s, audience));
  // Read before items is moved into the answer, which leaves the array without its contents.
  auto total = static_cast<std::int64_t>(items.size());
  return Json{{"items", std::move(items)}, {"total", total}};
}

result<Json> SegmentService::get(const AuthContext& caller, const std::string& id) {
  std::unique_lock lock(store_.db().mutex());
  auto s = store_.find(caller.organization_id, id);
  if (!s) return not_found();
  return wire(*s, storage::load_audience(store_.db(), caller.organization_id));
}

result<Json> SegmentService::create(const AuthContext& caller, const Json& body) {
  SegmentRow row;
  // The body is checked before the transaction opens, so bad input never starts one.
  if (auto st = read(body, row, false); !st) return st.error();
  storage::Transaction tx(store_.db());
  auto audience = storage::load_audience(store_.db(), caller.organization_id);
  // Without rules the check is skipped, so such a segment can be saved even in a workspace that
  // has no customers.
  if (!row.rules.empty() && count(row.rules, audience) == 0) {
    return invalid("No customers match these rules. Adjust them before saving.", "rules");
  }
  // Identity, owner and times come from the server and the caller, as read takes only name,
  // description and rules from the body.
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_by_user_id = caller.user_id;
  row.created_at = row.updated_at = now_iso();
  store_.insert(row);
  auto e = event(row, "created", "Segment \"" + row.name + "\" was created.");
  e.metadata["rule_count"] = row.rules.size();
  audit_.record(caller, e);
  tx.commit();
  return wire(row, audience);
}

result<Json> SegmentService::update(const AuthContext& caller, const std::string& id,
                                    const Json& body) {
  // Covers the lookup too, so the comparison below and the update concern the same row.
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Copied before read changes the row in place; without it there would be nothing to compare
  // with.
  const SegmentRow before = *row;
  if (auto st = read(body, *row, true); !st) return st.error();
  auto audience = storage::load_audience(store_.db(), caller.organization_id);
  auto e = event(*row, "updated", "Segment \"" + row->name + "\" was updated.");
  auto add = [&](const char* field, Json a, Json b) {
    // Rules are compared as JSON lists, so putting the same rules in another order counts as a
    // change.
    if (a != b) e.changes.push_back(audit_change(field, std::move(a), std::move(b)));
  };
  add("name", before.name, row->name);
  add("description", before.description, row->description);
  add("rules", rules_wire(before.rules), rules_wire(row->rules));
  // Nothing differs, so nothing is written or audited and updated_at keeps the segment's place in
  // the list. This comes before the check for matching customers, so saving an unchanged segment
  // succeeds even when nobody matches it now.
  if (e.changes.empty()) return wire(before, audience);
  // Runs after any real change, a new name included, against the customers as they are now.
  if (!row->rules.empty() && count(row->rules, audience) == 0) {
    return invalid("No customers match these rules. Adjust them before saving.", "rules");
  }
  row->updated_at = now_iso();
  store_.update(*row);
  audit_.record(caller, e);
  tx.commit();
  return wire(*row, audience);
}

status SegmentService::remove(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  // Loaded before the delete because the audit entry needs the segment's name.
  if (!row) return not_found();
  store_.remove(caller.organization_id, id);
  auto e = event(*row, "deleted", "Segment \"" + row->name + "\" was deleted.");
  e.severity = "warning";
  audit_.record(caller, e);
  tx.commit();
  return ok();
}

}  // namespace quorvia
