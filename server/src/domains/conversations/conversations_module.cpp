/*
 * Sets up the conversations feature: it declares the tables, builds the store, the simulated
 * channel and the service, and publishes the store and service in the registry. Seeding and
 * routing dereference objects created in start(), so start() has to run before either.
 */
#include <filesystem>

#include "domains/conversations/conversation_routes.hpp"
#include "domains/conversations/conversation_seed.hpp"
#include "domains/conversations/conversations.hpp"
#include "jobs/job_runner.hpp"

namespace quorvia::domains {

namespace {

// Owns the three objects for the module's lifetime; the others refer to the store by reference.
class ConversationsModule : public Module {
 public:
  const char* name() const override { return "conversations"; }

  // seq grows with every insert and AUTOINCREMENT never reuses a value, so it works as a paging
  // cursor where equal created_at texts would not. The unique client id index is partial, covering
  // only messages that carry one. Deleting a conversation removes its messages where foreign keys
  // are enforced.
  std::vector<storage::Migration> migrations() const override {
    return {storage::Migration{22, "conversations", R"SQL(
CREATE TABLE conversations (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  customer_id TEXT NOT NULL REFERENCES customers(id), channel TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open', assigned_membership_id TEXT,
  unread_count INTEGER NOT NULL DEFAULT 0, last_message_preview TEXT, last_message_at TEXT,
  whatsapp_connection_id TEXT, instagram_connection_id TEXT, facebook_page_connection_id TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX conversations_org_recent ON conversations(
  organization_id, COALESCE(last_message_at, created_at) DESC, id);
CREATE INDEX conversations_customer ON conversations(customer_id);
CREATE TABLE messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL, customer_id TEXT NOT NULL, direction TEXT NOT NULL,
  message_type TEXT NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL,
  simulated INTEGER NOT NULL DEFAULT 0, failure_reason TEXT, sender_user_id TEXT,
  client_message_id TEXT, interactive_type TEXT, interactive_reply_id TEXT,
  interactive_title TEXT, interactive_description TEXT, interactive_payload TEXT,
  media_file TEXT, media_name TEXT, media_mime TEXT, media_size INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL, dispatched_ms INTEGER NOT NULL DEFAULT 0);
CREATE INDEX messages_conversation ON messages(conversation_id, seq);
CREATE UNIQUE INDEX messages_client_id ON messages(conversation_id, client_message_id)
  WHERE client_message_id IS NOT NULL;
CREATE TABLE simulated_unreachable_recipients (
  organization_id TEXT NOT NULL REFERENCES organizations(id), recipient TEXT NOT NULL,
  PRIMARY KEY (organization_id, recipient));
)SQL"}};
  }

  // Builds in dependency order: the store comes first because the channel, the job handlers and
  // the service all take it.
  status start(Platform& p) override {
    store_ = std::make_unique<storage::ConversationStore>(p.db);
    channel_ = std::make_unique<InboxChannelSimulator>(*store_);
    // Media sits beside the database file: data/app.db gives data/media, and a bare file name
    // gives media under the working directory.
    auto root = std::filesystem::path(p.settings.db_path).parent_path() / "media";
    DeliveryTiming timing{p.settings.delivered_after_ms, p.settings.read_after_ms};
    // The runner is optional. A null pointer skips the job handlers and is passed on to the
    // service, which then schedules no delivery reports.
    auto* runner = p.registry.find<jobs::JobRunner>();
    if (runner) register_message_jobs(*runner, *store_, timing);
    service_ = std::make_unique<ConversationService>(*store_, *channel_, p.audit, root.string(),
                                                     runner, timing);
    p.registry.provide(*service_);
    p.registry.provide(*store_);
    return ok();
  }

  status seed(Platform&, SeedWorkspace& ws) override { return seed_conversations(ws, *store_); }

  void routes(http::Router& r) override { http::add_conversation_routes(r, *service_); }

 private:
  // Members are destroyed in reverse order, so the service and the channel go before the store
  // they refer to. Keep the store declared first.
  std::unique_ptr<storage::ConversationStore> store_;
  std::unique_ptr<InboxChannelSimulator> channel_;
  std::unique_ptr<ConversationService> service_;
};

}  // namespace

std::unique_ptr<Module> conversations_module() { return std::make_unique<ConversationsModule>(); }

}  // namespace quorvia::domains
