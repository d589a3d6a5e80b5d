/*
 * Decides whether a feature flag is on for a user and workspace, and why. evaluate reads the flag
 * row, then tries the override rows from the most specific to the least, then the rollout share,
 * and the first rule that applies wins. enabled and evaluate_all are both built on evaluate, so
 * they follow the same order of rules. Nothing is cached: each call queries the database again.
 */
#include "services/feature_flags.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvia::flags {

namespace {

struct FlagRow {
  bool enabled = false, archived = false;
  std::int64_t rollout = 0;
};

std::optional<FlagRow> flag(storage::Db& db, const std::string& key) {
  auto st = db.prepare(
      "SELECT enabled, status = 'archived', rollout_percentage FROM feature_flags WHERE key = ?1");
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return FlagRow{st.boolean(0), st.boolean(1), st.integer(2)};
}

std::optional<bool> target(storage::Db& db, const std::string& key, const std::string& type,
                           const std::string& id) {
  // An empty id means there is nobody to match, so a call without a user, or for a user without a
  // platform role, falls through to the next rule.
  if (id.empty()) return std::nullopt;
  auto st = db.prepare(
      "SELECT enabled FROM feature_flag_targets WHERE flag_key = ?1 AND target_type = ?2 "
      "AND target_id = ?3");
  st.bind(1, key).bind(2, type).bind(3, id);
  if (!st.step()) return std::nullopt;
  return st.boolean(0);
}

std::string platform_role(storage::Db& db, const std::string& user_id) {
  if (user_id.empty()) return "";
  auto st = db.prepare("SELECT role_type FROM platform_role_assignments WHERE user_id = ?1");
  st.bind(1, user_id);
  return st.step() ? st.text(0) : "";
}

}  // namespace

int rollout_bucket(const std::string& key, const std::string& subject) {
  // FNV-1a: fixed across builds and platforms, unlike std::hash.
  std::uint64_t h = 1469598103934665603ull;
  // Bytes are taken as unsigned so that non-ASCII characters hash alike whether or not plain char
  // is signed.
  for (unsigned char c : key + ":" + subject) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<int>(h % 100);
}

Evaluation evaluate(storage::Db& db, const std::string& key, const std::string& organization_id,
                    const std::string& user_id) {
  auto f = flag(db, key);
  if (!f) return {false, "unknown_flag"};
  if (f->archived) return {false, "archived"};
  if (auto v = target(db, key, "user", user_id)) return {*v, "user_override"};
  if (auto v = target(db, key, "platform_role", platform_role(db, user_id))) {
    return {*v, "platform_role_override"};
  }
  if (auto v = target(db, key, "workspace", organization_id)) return {*v, "workspace_override"};
  const std::string& subject = user_id.empty() ? organization_id : user_id;
  // With rollout 25, buckets 0 to 24 pass; with 100, all do. A subject outside the share is not
  // switched off but falls through to the global default.
  if (!subject.empty() && f->rollout > 0 && rollout_bucket(key, subject) < f->rollout) {
    return {true, "rollout"};
  }
  return {f->enabled, "global_default"};
}

bool enabled(storage::Db& db, const std::string& key, const std::string& organization_id,
             const std::string& user_id) {
  auto e = evaluate(db, key, organization_id, user_id);
  return e.reason == "unknown_flag" || e.enabled;
}

std::map<std::string, bool> evaluate_all(storage::Db& db, const std::string& organization_id,
                                         const std::string& user_id) {
  std::vector<std::string> keys;
  {
    // The keys are collected first, so this statement goes out of scope before evaluate prepares
    // its own.
    auto st = db.prepare("SELECT key FROM feature_flags ORDER BY key");
    while (st.step()) keys.push_back(st.text(0));
  }
  std::map<std::string, bool> out;
  for (const auto& k : keys) out[k] = evaluate(db, k, organization_id, user_id).enabled;
  return out;
}

}  // namespace quorvia::flags
