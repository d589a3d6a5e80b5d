/*
 * Plugs the AI gateway into the server: it declares the tables, builds the store and the service,
 * and maps the HTTP routes onto service calls. The start step has to come before seeding and
 * routing, because both dereference the pointers it fills. Each route names the permission it
 * needs and passes the caller's auth context on, from which the service takes the organization.
 * The handlers hold a plain reference to the service, so the module has to outlive them.
 */
#include "core/crypto.hpp"
#include "core/secret_file.hpp"
#include "domains/copilot/copilot.hpp"
#include "domains/copilot/copilot_service.hpp"

namespace quorvia::domains {

namespace {

using http::Call;
using http::needs;
using http::Reply;

// Joins the service's bodiless outcomes to the router: an error is passed on unchanged and success
// becomes an empty reply.
result<Reply> no_content(status st) {
  if (!st) return st.error();
  return Reply::empty();
}

class CopilotModule : public Module {
 public:
  const char* name() const override { return "copilot"; }

  // Settings and usage use the organization as primary key, so each workspace has at most one row
  // in either, which the store's upserts rely on. Migration 29 adds its columns with a default of
  // 0, so that rows written before it stay valid under NOT NULL.
  std::vector<storage::Migration> migrations() const override {
    return {storage::Migration{23, "copilot", R"SQL(
CREATE TABLE copilot_settings (
  organization_id TEXT PRIMARY KEY REFERENCES organizations(id),
  provider TEXT NOT NULL DEFAULT 'builtin', base_url TEXT, model_name TEXT, api_key_sealed TEXT,
  configured INTEGER NOT NULL DEFAULT 0, enabled INTEGER NOT NULL DEFAULT 1,
  pii_redaction_enabled INTEGER NOT NULL DEFAULT 1, verified INTEGER NOT NULL DEFAULT 0,
  retention_days INTEGER, timeout_ms INTEGER NOT NULL DEFAULT 20000,
  status TEXT NOT NULL DEFAULT 'not_configured', last_error_summary TEXT, last_checked_at TEXT,
  updated_at TEXT NOT NULL);
CREATE TABLE copilot_drafts (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  body TEXT NOT NULL, status TEXT NOT NULL, provider_type TEXT NOT NULL, instruction TEXT,
  created_by_user_id TEXT, resolved_at TEXT, resolved_by_user_id TEXT, created_at TEXT NOT NULL);
CREATE INDEX copilot_drafts_org ON copilot_drafts(organization_id, status, created_at DESC);
CREATE TABLE copilot_usage (
  organization_id TEXT PRIMARY KEY REFERENCES organizations(id),
  chat_requests INTEGER NOT NULL DEFAULT 0, draft_requests INTEGER NOT NULL DEFAULT 0,
  failures INTEGER NOT NULL DEFAULT 0, rate_limited INTEGER NOT NULL DEFAULT 0,
  drafts_accepted INTEGER NOT NULL DEFAULT 0, drafts_discarded INTEGER NOT NULL DEFAULT 0,
  last_used_at TEXT);
)SQL"},
            // Tokens each completion used, per draft and in the workspace's counters.
            storage::Migration{29, "copilot_tokens", R"SQL(
ALTER TABLE copilot_drafts ADD COLUMN input_tokens INTEGER NOT NULL DEFAULT 0;
ALTER TABLE copilot_drafts ADD COLUMN output_tokens INTEGER NOT NULL DEFAULT 0;
ALTER TABLE copilot_usage ADD COLUMN input_tokens INTEGER NOT NULL DEFAULT 0;
ALTER TABLE copilot_usage ADD COLUMN output_tokens INTEGER NOT NULL DEFAULT 0;
)SQL"}};
  }

  // The random value is the content offered to the key file. Sealed API keys can be opened only
  // with the key that sealed them, so this file has to be kept together with the database.
  status start(Platform& p) override {
    // The provider key is sealed with a key kept beside the database, never inside it.
    auto key =
        secret_file(p.settings.db_path + ".copilot-key", crypto::hex(crypto::random_bytes(32)));
    // Without a key there is no service: the error is returned before either pointer is set.
    if (!key) return key.error();
    // The store comes first because the service keeps a reference to it.
    store_ = std::make_unique<storage::CopilotStore>(p.db);
    service_ = std::make_unique<CopilotService>(*store_, p.audit, crypto::SecretBox(*key));
    return ok();
  }

  // Needs the store that the start step builds.
  status seed(Platform& p, SeedWorkspace& ws) override {
    // Demo workspaces start with the built-in provider connected when their data says so.
    auto it = ws.data.find("copilot");
    // Missing data, a value that is not an object and an absent or false flag all leave the
    // workspace unconnected.
    if (it == ws.data.end() || !it->is_object() || !it->value("connected", false)) return ok();
    (void)p;
    // Reading first matters because saving writes the whole row: settings that are already there
    // are carried over.
    auto s = store_->settings(ws.organization_id);
    s.configured = true;
    s.status = "ready";
    store_->save(s);
    return ok();
  }

  void routes(http::Router& r) override {
    // The handlers capture this reference by reference, so they refer to the service itself, not
    // to the local name.
    auto& s = *service_;
    const std::string base = "/api/v1/copilot";
    r.get(base + "/readiness", needs("copilot.use"),
          [&s](const Call& c) -> result<Reply> { return Reply::json(s.readiness(*c.auth)); });
    r.get(base + "/usage", needs("copilot.use"),
          [&s](const Call& c) -> result<Reply> { return Reply::json(s.usage(*c.auth)); });
    // These call the provider: no request may hold the database while it answers.
    r.post(base + "/connect", needs("copilot.manage").with_body().without_idempotency(),
           [&s](const Call& c) { return http::reply(s.connect(*c.auth)); });
    r.post(base + "/disconnect", needs("copilot.manage").with_body(),
           [&s](const Call& c) { return no_content(s.disconnect(*c.auth)); });
    r.patch(base + "/config", needs("copilot.manage").with_body(),
            [&s](const Call& c) { return no_content(s.update_config(*c.auth, c.body)); });
    r.post(base + "/chat", needs("copilot.use").with_body().without_idempotency(),
           [&s](const Call& c) { return http::reply(s.chat(*c.auth, c.body)); });
    // The bracketed group in the pattern is path parameter 1, the conversation id. Success answers
    // 201 because a draft row has been stored.
    r.post(base + R"(/conversations/([^/]+)/draft)",
           needs("copilot.use").with_body().without_idempotency(), [&s](const Call& c) {
             return http::reply(s.draft(*c.auth, c.path_param(1), c.body), 201);
           });
    r.get(base + "/drafts", needs("copilot.use"), [&s](const Call& c) {
      return http::reply(s.drafts(*c.auth, c.query("status"), c.query("conversation_id")));
    });
    r.post(base + R"(/drafts/([^/]+)/resolve)", needs("copilot.use").with_body(),
           [&s](const Call& c) { return no_content(s.resolve(*c.auth, c.path_param(1), c.body)); });
  }

 private:
  // Members are destroyed in reverse order, so the service goes before the store it refers to.
  // Keep this order.
  std::unique_ptr<storage::CopilotStore> store_;
  std::unique_ptr<CopilotService> service_;
};

}  // namespace

std::unique_ptr<Module> copilot_module() { return std::make_unique<CopilotModule>(); }

}  // namespace quorvia::domains
