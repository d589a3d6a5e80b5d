/*
 * Manages feature flags and their per-subject overrides for the operator console, and seeds them
 * for demo workspaces. Each operator change follows one path: vet the reason, open a transaction,
 * load or check the flag, write through the store, record the audit row, commit, so a change and
 * its audit entry land together. Reads and evaluate() open no transaction and leave no audit row,
 * and the seed methods skip the audit as well. Replies are built by wire() for a flag alone and by
 * full() for a flag with its targets.
 */
#include "domains/controls/flag_service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/platform/platform_service.hpp"
#include "services/feature_flags.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}

// Empty text in a row means the value was never set, so it goes out as null. Flags from before the
// migration, for example, have no creator name.
Json opt_text(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

// A whole number from 0 to 100, or a 422 naming the field.
result<std::int64_t> percentage(const Json& v) {
  // The type test must come first, since get would convert other numbers silently. So 0 and 100
  // pass, while 12.5, 50.0 and "50" are refused.
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 100) {
    return invalid("rollout_percentage must be a whole number from 0 to 100.",
                   "rollout_percentage");
  }
  return v.get<std::int64_t>();
}

// Missing and non-string values both come back as empty text, so callers reject them with the same
// check they use for a blank field.
std::string optional_string(const Json& body, const std::string& name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? trim(it->get<std::string>()) : "";
}

}  // namespace

bool valid_flag_key(const std::string& key) {
  // The length test runs first, so key[0] is read only when it exists. Explicit ranges keep the
  // key to ASCII whatever the locale: "a1_b" passes, while "a", "1ab" and "Ab" fail.
  if (key.size() < 2 || key.size() > 100 || key[0] < 'a' || key[0] > 'z') return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

Json FlagService::wire(const storage::FlagRow& f) {
  return Json{{"id", f.id},
              {"key", f.key},
              {"name", f.name},
              {"description", f.description},
              {"classification", f.classification},
              {"enabled", f.enabled},
              {"rollout_percentage", f.rollout_percentage},
              {"target_count", f.target_count},
              {"status", f.status},
              {"created_by_name", opt_text(f.created_by_name)},
              {"updated_by_name", opt_text(f.updated_by_name)},
              {"created_at", opt_text(f.created_at)},
              {"updated_at", opt_text(f.updated_at)}};
}

// Runs a further query for the flag's targets, by key and not by id. list() uses wire() alone and
// so shows just target_count.
Json FlagService::full(const storage::FlagRow& f) {
  Json out = wire(f);
  Json targets = Json::array();
  for (const auto& t : store_.targets(f.key)) {
    targets.push_back({{"id", t.id},
                       {"target_type", t.target_type},
                       {"target_id", t.target_id},
                       {"target_label", t.target_label},
                       {"enabled", t.enabled}});
  }
  out["targets"] = std::move(targets);
  return out;
}

// Hands back a copy of the row; edits to it reach the database only through store_.update.
result<storage::FlagRow> FlagService::find(const std::string& id) {
  auto f = store_.find(id);
  if (!f) return make_error(ErrorKind::not_found, "Feature flag not found.");
  return *f;
}

Json FlagService::list() {
  Json items = Json::array();
  for (const auto& f : store_.list()) items.push_back(wire(f));
  return Json{{"items", std::move(items)}};
}

result<Json> FlagService::get(const std::string& id) {
  auto f = find(id);
  if (!f) return f.error();
  return full(*f);
}

result<Json> FlagService::create(const AuthContext& op, const Json& body) {
  // The whole body is checked before the transaction opens, so a bad request never holds one. Only
  // the duplicate key check needs the database.
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  storage::FlagRow f;
  f.key = optional_string(body, "key");
  if (!valid_flag_key(f.key)) {
    return invalid(
        "Key must be 2 to 100 characters: a lower-case letter, then lower-case letters, digits "
        "or underscores.",
        "key");
  }
  f.name = optional_string(body, "name");
  if (f.name.empty() || char_count(f.name) > 120) {
    return invalid("Name is required (at most 120 characters).", "name");
  }
  f.description = optional_string(body, "description");
  if (char_count(f.description) > 1000) {
    return invalid("Description must be at most 1000 characters.", "description");
  }
  // An absent classification means normal, but one that is present and not a string turns into
  // empty text and is refused below.
  f.classification =
      body.contains("classification") ? optional_string(body, "classification") : "normal";
  if (f.classification != "normal" && f.classification != "operational") {
    return invalid("classification must be normal or operational.", "classification");
  }
  if (body.contains("enabled")) {
    if (!body["enabled"].is_boolean()) return invalid("enabled must be true or false.", "enabled");
    f.enabled = body["enabled"].get<bool>();
  }
  // Null counts as not given here and leaves the row's default, whereas update() refuses a null
  // percentage.
  if (body.contains("rollout_percentage") && !body["rollout_percentage"].is_null()) {
    auto p = percentage(body["rollout_percentage"]);
    if (!p) return p.error();
    f.rollout_percentage = *p;
  }
  // The lookup and the insert share one transaction, so the key found free is still the one being
  // claimed when the row is written.
  storage::Transaction tx(store_.db());
  if (store_.find_by_key(f.key)) {
    return make_error(ErrorKind::conflict,
                      "A feature flag with the key " + f.key + " already exists.");
  }
  f.id = crypto::new_id();
  f.status = "active";
  f.created_by = f.updated_by = op.user_id;
  f.created_at = f.updated_at = now_iso();
  store_.insert(f);
  audit_.record(op,
                {"platform.feature_flag.created", "feature_flag", f.id, f.key, std::nullopt,
                 Json{{"enabled", f.enabled},
                      {"rollout_percentage", f.rollout_percentage},
                      {"classification", f.classification}}},
                *why);
  tx.commit();
  // The row is read back because f lacks values the reply shows, such as created_by_name, which
  // this method never sets.
  return full(*store_.find(f.id));
}

result<Json> FlagService::update(const AuthContext& op, const std::string& id, const Json& body) {
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  // Each contains() adds 0 or 1. A body with enabled and status sums to 2, one with neither sums
  // to 0, and both are refused, so an audit row describes a single field.
  int given =
      body.contains("enabled") + body.contains("rollout_percentage") + body.contains("status");
  if (given != 1) {
    return invalid("Send exactly one of enabled, rollout_percentage or status.", "enabled");
  }
  storage::Transaction tx(store_.db());
  auto f = find(id);
  if (!f) return f.error();
  // These hold the old and new value of whichever field changes, as JSON, since it may be text, a
  // boolean or a number. Take before ahead of overwriting the row.
  Json before, after;
  if (body.contains("status")) {
    std::string s = optional_string(body, "status");
    if (s != "active" && s != "archived") {
      return invalid("status must be active or archived.", "status");
    }
    // Repeating the current status is a conflict. Repeating the current enabled or percentage
    // value is accepted and audited with before equal to after.
    if (s == f->status) {
      return make_error(ErrorKind::conflict, s == "archived" ? "This flag is already archived."
                                                             : "This flag is already active.");
    }
    before = f->status;
    f->status = after = s;
  } else if (f->status == "archived") {
    // An archived flag accepts nothing but a status change, so restoring it takes a request of its
    // own.
    return make_error(ErrorKind::conflict, "Restore this flag before changing it.");
  } else if (body.contains("enabled")) {
    if (!body["enabled"].is_boolean()) return invalid("enabled must be true or false.", "enabled");
    before = f->enabled;
    f->enabled = after = body["enabled"].get<bool>();
  } else {
    auto p = percentage(body["rollout_percentage"]);
    if (!p) return p.error();
    before = f->rollout_percentage;
    f->rollout_percentage = *p;
    after = *p;
  }
  f->updated_by = op.user_id;
  f->updated_at = now_iso();
  store_.update(*f);
  // Exactly one of the three is present by now, so the last case needs no test.
  std::string field = body.contains("status")    ? "status"
                      : body.contains("enabled") ? "enabled"
                                                 : "rollout_percentage";
  audit_.record(op,
                {"platform.feature_flag.updated", "feature_flag", f->id, f->key, std::nullopt,
                 Json{{"field", field}, {"before", before}, {"after", after}}},
                *why);
  tx.commit();
  return full(*store_.find(id));
}

// Adds an override for one subject and returns the flag with all its targets. The shape of the
// body is checked first; whether the subject exists is checked inside the transaction.
result<Json> FlagService::add_target(const AuthContext& op, const std::string& id,
                                     const Json& body) {
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  storage::FlagTargetRow t;
  t.target_type = optional_string(body, "target_type");
  if (t.target_type != "workspace" && t.target_type != "user" && t.target_type != "platform_role") {
    return invalid("target_type must be workspace, user or platform_role.", "target_type");
  }
  t.target_id = optional_string(body, "target_id");
  if (t.target_id.empty() || t.target_id.size() > 200) {
    return invalid("target_id is required.", "target_id");
  }
  auto en = body.find("enabled");
  if (en == body.end() || !en->is_boolean()) {
    return invalid("enabled must be true or false.", "enabled");
  }
  t.enabled = en->get<bool>();
  storage::Transaction tx(store_.db());
  auto f = find(id);
  if (!f) return f.error();
  // Stays empty for user and platform_role targets, which keeps their audit to the platform trail.
  // A workspace target sets it, so that workspace's own trail gets an entry too.
  std::optional<std::string> workspace;
  if (t.target_type == "workspace") {
    if (!store_.workspace_name(t.target_id)) {
      return invalid("No workspace with this id exists.", "target_id");
    }
    workspace = t.target_id;
  } else if (t.target_type == "user" && !store_.user_name(t.target_id)) {
    return invalid("No user with this id exists.", "target_id");
  } else if (t.target_type == "platform_role" && !valid_platform_role(t.target_id)) {
    return invalid("Unknown platform role.", "target_id");
  }
  t.id = crypto::new_id();
  t.flag_key = f->key;
  t.created_at = now_iso();
  // A false result means the subject already has an override on this flag. The method then returns
  // before the commit, and the existing override has to be removed before a different one can be
  // added.
  if (!store_.insert_target(t)) {
    std::string message =
        t.target_type == "workspace" && f->classification == "operational" && !t.enabled
            ? "This workspace is already frozen for this capability."
            : "This subject already has an override on this flag.";
    return make_error(ErrorKind::conflict, message, "target_id");
  }
  // A new override counts as a change to the flag, so the flag takes the same time as the target's
  // created_at.
  f->updated_by = op.user_id;
  f->updated_at = t.created_at;
  store_.update(*f);
  // The target is read back for its label, which t does not carry and the audit metadata needs.
  auto added = store_.target(f->key, t.id);
  audit_.record(op,
                {"platform.feature_flag.target_added", "feature_flag", f->id, f->key, workspace,
                 Json{{"target_type", t.target_type},
                      {"target_id", t.target_id},
                      {"target_label", added->target_label},
                      {"enabled", t.enabled}}},
                *why);
  tx.commit();
  return full(*store_.find(id));
}

status FlagService::remove_target(const AuthContext& op, const std::string& id,
                                  const std::string& target_id, const Json& body) {
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto f = find(id);
  if (!f) return f.error();
  // Loaded before the delete because the audit entry below still needs its type, subject, label
  // and value.
  auto t = store_.target(f->key, target_id);
  if (!t) return make_error(ErrorKind::not_found, "Target override not found.");
  store_.delete_target(t->id);
  f->updated_by = op.user_id;
  f->updated_at = now_iso();
  store_.update(*f);
  std::optional<std::string> workspace;
  if (t->target_type == "workspace") workspace = t->target_id;
  audit_.record(op,
                {"platform.feature_flag.target_removed", "feature_flag", f->id, f->key, workspace,
                 Json{{"target_type", t->target_type},
                      {"target_id", t->target_id},
                      {"target_label", t->target_label},
                      {"enabled", t->enabled}}},
                *why);
  tx.commit();
  return ok();
}

// Answers what the flag gives for a workspace, a user, both or neither. An id left out stays empty
// and skips its existence check, while an id that matches nothing is an error and not a plain
// "off".
result<Json> FlagService::evaluate(const std::string& id, const Json& body) {
  std::string org = optional_string(body, "organization_id");
  std::string user = optional_string(body, "user_id");
  auto f = find(id);
  if (!f) return f.error();
  if (!org.empty() && !store_.workspace_name(org)) {
    return invalid("No workspace with this id exists.", "organization_id");
  }
  if (!user.empty() && !store_.user_name(user)) {
    return invalid("No user with this id exists.", "user_id");
  }
  auto e = flags::evaluate(store_.db(), f->key, org, user);
  return Json{{"enabled", e.enabled}, {"reason", e.reason}};
}

// Creates a demo flag with the key as fallback name, normal as classification, and off at 0
// percent unless the spec says otherwise.
status FlagService::seed_flag(const Json& spec) {
  storage::FlagRow f;
  f.key = spec.value("key", "");
  if (!valid_flag_key(f.key)) return make_error(ErrorKind::bad_request, "demo data: bad flag key");
  // Several workspaces may list the same flag. The first one creates it, and later specs for that
  // key change nothing, even where their values differ.
  if (store_.find_by_key(f.key)) return ok();
  f.id = crypto::new_id();
  f.name = spec.value("name", f.key);
  f.description = spec.value("description", "");
  f.classification = spec.value("classification", "normal");
  f.enabled = spec.value("enabled", false);
  f.rollout_percentage = spec.value("rollout_percentage", 0);
  f.status = spec.value("status", "active");
  f.created_at = f.updated_at = now_iso();
  store_.insert(f);
  return ok();
}

status FlagService::seed_target(const std::string& key, const std::string& type,
                                const std::string& id, bool enabled) {
  if (!store_.find_by_key(key)) {
    return make_error(ErrorKind::bad_request, "demo data: flag target names an unknown flag");
  }
  // The result is not looked at, so an override that already exists still counts as success here,
  // unlike in add_target.
  store_.insert_target({crypto::new_id(), key, type, id, "", now_iso(), enabled});
  return ok();
}

}  // namespace quorvia
