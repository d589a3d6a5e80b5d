/*
 * Builds the channel services at start-up and connects them to the platform. Start takes the
 * secret box from identity and the conversation store from the registry, so both of those modules
 * must start earlier. The service it creates is published in the registry, while seeding and
 * routing use the same objects and so must follow a successful start.
 */
#include "domains/channels/channel_routes.hpp"
#include "domains/channels/channel_seed.hpp"
#include "domains/channels/channels.hpp"
#include "identity/identity.hpp"

namespace quorvia::domains {

namespace {

class ChannelsModule : public Module {
 public:
  const char* name() const override { return "channels"; }
  std::vector<storage::Migration> migrations() const override { return channel_migrations(); }

  status start(Platform& p) override {
    // Tokens and Flow private keys are sealed with the server's data key, kept beside the
    // database in its own file.
    auto* identity = p.registry.find<Identity>();
    if (!identity) return make_error(ErrorKind::internal, "channels: identity is not started");
    // Borrowed from identity, which must outlive this module.
    box_ = &identity->box;
    settings_ = &p.settings;
    store_ = std::make_unique<storage::ChannelStore>(p.db);
    provider_ = std::make_unique<channels::SimulatedProvider>();
    service_ = std::make_unique<channels::ChannelService>(*store_, p.audit, *box_, *provider_);
    p.registry.provide(*service_);
    // The webhook receiver is built on the conversation store, hence the required start order.
    auto* conversations = p.registry.find<storage::ConversationStore>();
    if (!conversations)
      return make_error(ErrorKind::internal, "channels start after conversations");
    receiver_ =
        std::make_unique<channels::WebhookReceiver>(*store_, *box_, *conversations, p.audit);
    return ok();
  }

  status seed(Platform&, SeedWorkspace& ws) override { return seed_channels(ws, *store_, *box_); }

  // Dereferences what start() created; handlers keep working on these objects, so the module must
  // outlive the router.
  void routes(http::Router& r) override {
    http::add_channel_routes(r, *service_, *settings_);
    http::add_webhook_routes(r, *receiver_);
  }

 private:
  const crypto::SecretBox* box_ = nullptr;
  const Settings* settings_ = nullptr;
  // Members are destroyed in reverse order, so the receiver and the service go before the store
  // and provider they refer to. Keep this order.
  std::unique_ptr<storage::ChannelStore> store_;
  std::unique_ptr<channels::ChannelProvider> provider_;
  std::unique_ptr<channels::ChannelService> service_;
  std::unique_ptr<channels::WebhookReceiver> receiver_;
};

}  // namespace

std::unique_ptr<Module> channels_module() { return std::make_unique<ChannelsModule>(); }

}  // namespace quorvia::domains
