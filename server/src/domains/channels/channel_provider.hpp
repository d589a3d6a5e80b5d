#pragma once
// The outside messaging platform as the channels domain sees it. The local server runs the
// simulator; a real adapter implements the same interface.
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace quorvia::channels {

struct ProviderFailure {
  std::string code, detail;
};

template <class T>
struct ProviderAnswer {
  std::optional<T> value;
  ProviderFailure failure;  // read when value is empty
  bool ok() const { return value.has_value(); }
};

struct WhatsAppAccount {
  std::string waba_id, phone_number_id, access_token;
};

struct ProviderTemplate {
  std::string id, name, language, category, status, body_text;
  std::vector<std::string> variables;
  std::optional<std::string> header_format;   // TEXT, IMAGE, VIDEO, DOCUMENT, LOCATION
  std::optional<std::string> quality_rating;  // GREEN, YELLOW, RED; none before use
};

struct InstagramIdentity {
  std::string ig_user_id, username, access_token;
};

struct Done {};

class ChannelProvider {
 public:
  virtual ~ChannelProvider() = default;
  // The verified business name of the account.
  virtual ProviderAnswer<std::string> verify_whatsapp(const WhatsAppAccount&) = 0;
  virtual ProviderAnswer<Done> subscribe_webhooks(const WhatsAppAccount&) = 0;
  virtual ProviderAnswer<std::vector<ProviderTemplate>> whatsapp_templates(
      const WhatsAppAccount&) = 0;
  virtual ProviderAnswer<Done> upload_flow_public_key(const WhatsAppAccount&,
                                                      const std::string& public_key_pem) = 0;
  virtual ProviderAnswer<Done> publish_flow(const WhatsAppAccount&, const std::string& name) = 0;
  // The username of the professional account.
  virtual ProviderAnswer<std::string> verify_instagram(const std::string& ig_user_id,
                                                       const std::string& access_token) = 0;
  // Trades an authorization code for the account and a long-lived token.
  virtual ProviderAnswer<InstagramIdentity> exchange_instagram_code(const std::string& code) = 0;
};

// Deterministic stand-in: account ids must be digits, a token starting with "invalid" or
// "expired" is refused as the platform would, and a Flow whose name starts with "invalid"
// fails its validation on publish.
class SimulatedProvider : public ChannelProvider {
 public:
  ProviderAnswer<std::string> verify_whatsapp(const WhatsAppAccount&) override;
  ProviderAnswer<Done> subscribe_webhooks(const WhatsAppAccount&) override;
  ProviderAnswer<std::vector<ProviderTemplate>> whatsapp_templates(const WhatsAppAccount&) override;
  ProviderAnswer<Done> upload_flow_public_key(const WhatsAppAccount&,
                                              const std::string& public_key_pem) override;
  ProviderAnswer<Done> publish_flow(const WhatsAppAccount&, const std::string& name) override;
  ProviderAnswer<std::string> verify_instagram(const std::string& ig_user_id,
                                               const std::string& access_token) override;
  ProviderAnswer<InstagramIdentity> exchange_instagram_code(const std::string& code) override;
};

}  // namespace quorvia::channels
