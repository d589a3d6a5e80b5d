/*
 * Wires the platform controls into the server as one module: start() builds the services on the
 * shared database and audit log, seed() loads demo data for one workspace, and routes() exposes
 * the services over HTTP. The last two use the objects start() made, so it must have succeeded
 * first.
 */
#include "core/clock.hpp"
#include "domains/controls/controls.hpp"
#include "domains/controls/controls_routes.hpp"

namespace quorvia::domains {

namespace {

class ControlsModule : public Module {
 public:
  const char* name() const override { return "controls"; }
  std::vector<storage::Migration> migrations() const override { return controls_migrations(); }

  status start(Platform& p) override {
    audit_ = std::make_unique<ConsoleAudit>(p.db, p.audit);
    flag_store_ = std::make_unique<storage::FlagStore>(p.db);
    flags_ = std::make_unique<FlagService>(*flag_store_, *audit_);
    // BroadcastSafety takes a reference to this service, so a registry without it ends the start
    // with an error, before the remaining services are built.
    auto* broadcasts = p.registry.find<BroadcastService>();
    if (!broadcasts) return make_error(ErrorKind::internal, "controls start after broadcasts");
    safety_ = std::make_unique<BroadcastSafety>(p.db, *audit_, *broadcasts);
    ai_ = std::make_unique<AiControl>(p.db, *audit_);
    channels_ = std::make_unique<ChannelSafety>(p.db);
    return ok();
  }

  // "feature_flags": flags to create (shared by every workspace) and this workspace's
  // override of each ("workspace_override": true or false); "frozen": capability keys;
  // "ai_opened": the copilot opened but never connected; "ai_disabled": held by the platform.
  status seed(Platform& p, SeedWorkspace& ws) override {
    const auto& d = ws.data;
    if (auto it = d.find("feature_flags"); it != d.end() && it->is_array()) {
      for (const auto& spec : *it) {
        // The flag comes before its override because seed_target refuses an unknown key. A flag
        // that an earlier workspace seeded is left as it is, and this workspace's override is
        // still added.
        if (auto st = flags_->seed_flag(spec); !st) return st;
        auto o = spec.find("workspace_override");
        if (o != spec.end() && o->is_boolean()) {
          auto st = flags_->seed_target(spec.value("key", ""), "workspace", ws.organization_id,
                                        o->get<bool>());
          if (!st) return st;
        }
      }
    }
    if (auto it = d.find("frozen"); it != d.end() && it->is_array()) {
      for (const auto& key : *it) {
        if (!key.is_string()) continue;
        // Freezing is an override with enabled set to false. The key must name an existing flag,
        // or the seed stops with an error.
        auto st =
            flags_->seed_target(key.get<std::string>(), "workspace", ws.organization_id, false);
        if (!st) return st;
      }
    }
    if (d.value("ai_opened", false)) {
      // OR IGNORE keeps a settings row that already exists; a new one gets only its workspace and
      // time here.
      auto st = p.db.prepare(
          "INSERT OR IGNORE INTO copilot_settings (organization_id, updated_at) VALUES (?1, ?2)");
      st.bind(1, ws.organization_id).bind(2, now_iso());
      st.run();
    }
    if (d.value("ai_disabled", false)) {
      auto st = p.db.prepare(
          "INSERT INTO platform_ai_blocks (organization_id, blocked_at) VALUES (?1, ?2)");
      st.bind(1, ws.organization_id).bind(2, now_iso());
      st.run();
    }
    return ok();
  }

  void routes(http::Router& r) override {
    http::add_flag_routes(r, *flags_);
    http::add_safety_routes(r, *safety_, *ai_);
    http::add_channel_safety_routes(r, *channels_);
  }

 private:
  // Members are destroyed in reverse order, so the services go before the audit and flag store
  // they were built with. Keep those two first.
  std::unique_ptr<ConsoleAudit> audit_;
  std::unique_ptr<storage::FlagStore> flag_store_;
  std::unique_ptr<FlagService> flags_;
  std::unique_ptr<BroadcastSafety> safety_;
  std::unique_ptr<AiControl> ai_;
  std::unique_ptr<ChannelSafety> channels_;
};

}  // namespace

std::unique_ptr<Module> controls_module() { return std::make_unique<ControlsModule>(); }

}  // namespace quorvia::domains
