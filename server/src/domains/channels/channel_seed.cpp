/*
 * Fills one demo workspace's channel data from its JSON. seed_channels walks the WhatsApp
 * connections, then the Instagram ones, then webhook deliveries tied to no connection, then media
 * assets, and reads the clock once so that relative ages all count from the same moment. Each
 * connection is inserted before its templates and deliveries, which carry its new ID. The first
 * connection or media asset without its required name ends the run with an error.
 */
#include "domains/channels/channel_seed.hpp"

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "services/webhook_events.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {

// 86,400,000 ms. The 64-bit type makes the product in days_ago 64-bit as well: 30 days are
// 2,592,000,000 ms, more than a 32-bit int holds.
constexpr std::int64_t kDay = 24 * 3600 * 1000;

// A missing key, a null and a value of another type all read as absent here, whereas Json::value,
// used for the fields with defaults, throws when the key is there with a type it cannot convert.
std::optional<std::string> opt(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string days_ago(const Json& j, std::int64_t now) {
  return iso8601(now - j.value("created_days_ago", 7) * kDay);
}

// Webhook deliveries already received: "minutes_ago" places each in the past.
void seed_events(storage::Db& db, const Json& list, const std::optional<std::string>& org,
                 const std::optional<std::string>& connection, const std::string& channel,
                 std::int64_t now) {
  // Callers pass on whatever the key held, so anything but an array is ignored here and not at
  // each call.
  if (!list.is_array()) return;
  for (const auto& j : list) {
    webhooks::Event e;
    e.organization_id = org;
    e.connection_id = connection;
    e.channel = j.value("channel", channel);
    e.event_type = j.value("event_type", "messages");
    e.wamid = opt(j, "wamid");
    e.event_key = opt(j, "event_key");
    e.status_value = opt(j, "status_value");
    e.processing_error = opt(j, "processing_error");
    e.error_code = opt(j, "error_code");
    e.skipped = j.value("skipped", false);
    e.processed = j.value("processed", true);
    // Without minutes_ago the delivery lands 60 * 60 * 1000 = 3,600,000 ms before now, one hour
    // back.
    e.created_at = iso8601(now - j.value("minutes_ago", 60) * 60 * 1000);
    webhooks::record(db, e);
  }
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
  // Checked before anything is written, so a nameless connection leaves no row, templates or
  // deliveries of its own.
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
  // The timestamps follow from the status, so the row looks as if it had gone through the service:
  // active implies verified, and an active WhatsApp connection is also subscribed, as
  // ChannelService::subscribe leaves it.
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
  if (auto t = j.find("templates"); t != j.end() && t->is_array()) {
    std::vector<storage::ProviderTemplateRow> rows;
    for (const auto& tj : *t) {
      storage::ProviderTemplateRow r;
      r.id = tj.value("id", crypto::new_id());
      r.connection_id = c.id;
      r.name = tj.value("name", "");
      r.language = tj.value("language", "en");
      r.category = tj.value("category", "UTILITY");
      r.status = tj.value("status", "APPROVED");
      r.body_text = tj.value("body_text", "");
      // Derived, not read from the data: a template that names no status defaults to APPROVED and
      // so counts as supported, while any other status makes it unsupported.
      r.supported = r.status == "APPROVED";
      r.quality_rating = opt(tj, "quality_rating");
      rows.push_back(std::move(r));
    }
    store.replace_templates(c.id, rows);
  }
  if (auto e = j.find("webhook_events"); e != j.end()) {
    seed_events(store.db(), *e, ws.organization_id, c.id, channel, now);
  }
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
  // Deliveries naming no connection of any workspace are kept without one.
  if (auto e = ws.data.find("unresolved_webhook_events"); e != ws.data.end()) {
    seed_events(store.db(), *e, std::nullopt, std::nullopt, "unknown", now);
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
