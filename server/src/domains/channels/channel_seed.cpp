#include "domains/channels/channel_seed.hpp"

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {

constexpr std::int64_t kDay = 24 * 3600 * 1000;

std::optional<std::string> opt(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string days_ago(const Json& j, std::int64_t now) {
  return iso8601(now - j.value("created_days_ago", 7) * kDay);
}

status seed_connection(const SeedWorkspace& ws, storage::ChannelStore& store,
                       const crypto::SecretBox& box, const Json& j, const std::string& channel,
                       std::int64_t now) {
  storage::ConnectionRow c;
  c.id = crypto::new_id();
  c.organization_id = ws.organization_id;
  c.channel = channel;
  c.display_name = j.value("display_name", "");
  c.environment = j.value("environment", "test");
  c.status = j.value("status", "configured");
  if (c.display_name.empty()) {
    return make_error(ErrorKind::bad_request, "demo data: a connection needs a display_name");
  }
  c.account_id = opt(j, channel == "whatsapp" ? "waba_id" : "ig_user_id");
  c.phone_number_id = opt(j, "phone_number_id");
  c.phone_number = opt(j, "phone_number");
  c.username = opt(j, "ig_username");
  if (j.value("token", false)) c.access_token = box.seal(crypto::random_token(48));
  c.verified_business_name = opt(j, "verified_business_name");
  c.created_at = c.updated_at = days_ago(j, now);
  if (c.status == "verified" || c.status == "active") c.verified_at = c.created_at;
  if (c.status == "active") {
    c.activated_at = c.created_at;
    if (channel == "whatsapp") {
      c.subscription_status = "subscribed";
      c.subscribed_at = c.created_at;
    }
  }
  c.last_error_code = opt(j, "last_error_code");
  c.last_error_detail = opt(j, "last_error_detail");
  store.insert(c);
  return ok();
}

}  // namespace

status seed_channels(const SeedWorkspace& ws, storage::ChannelStore& store,
                     const crypto::SecretBox& box) {
  std::int64_t now = now_ms();
  for (const char* channel : {"whatsapp", "instagram"}) {
    auto list = ws.data.find(std::string(channel) + "_connections");
    if (list == ws.data.end() || !list->is_array()) continue;
    for (const auto& j : *list) {
      if (auto st = seed_connection(ws, store, box, j, channel, now); !st) return st;
    }
  }
  auto media = ws.data.find("media_assets");
  if (media == ws.data.end() || !media->is_array()) return ok();
  for (const auto& j : *media) {
    storage::MediaAssetRow m;
    m.id = crypto::new_id();
    m.organization_id = ws.organization_id;
    m.original_filename = j.value("original_filename", "");
    m.safe_filename = j.value("safe_filename", m.original_filename);
    m.content_type = j.value("content_type", "application/octet-stream");
    m.media_type = j.value("media_type", "document");
    m.byte_size = j.value("byte_size", 0);
    m.status = j.value("status", "ready");
    m.created_at = days_ago(j, now);
    if (m.original_filename.empty()) {
      return make_error(ErrorKind::bad_request, "demo data: a media asset needs a filename");
    }
    store.insert_media(m);
  }
  return ok();
}

}  // namespace quorvia::domains
