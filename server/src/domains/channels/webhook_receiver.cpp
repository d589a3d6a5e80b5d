/*
 * Turns a signed provider post into inbox messages. The connection and signature are checked on
 * the raw body before any JSON is parsed; one of two readers then flattens the payload into a
 * common list, and limits are checked over the whole list. Only after that does writing start,
 * under one transaction: each message is either recorded as a duplicate or appended to a
 * conversation and recorded as received. A single bad message therefore refuses the whole post
 * before anything is stored.
 */
#include "domains/channels/webhook_receiver.hpp"

#include <cctype>
#include <optional>
#include <vector>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "domains/conversations/conversation_inbound.hpp"
#include "services/webhook_events.hpp"

namespace quorvia::channels {

using Json = nlohmann::json;

namespace {

// Compared with std::string::size(), so the limit is in bytes, not characters.
constexpr std::size_t kMaxText = 4096;

// The common form both payload readers produce, so receive can handle the messages in one loop.
// sender_name stays empty for Instagram and Messenger.
struct Received {
  std::string provider_id, sender_id, sender_name, text;
};

AppError malformed(const std::string& why) {
  return make_error(ErrorKind::invalid, "The webhook payload is not valid: " + why, "body");
}

// An empty string counts as missing, as does a value of another type, so callers need only one
// test for a usable field.
std::optional<std::string> str(const Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Returns a reference into j, or to a shared empty array when the key is missing or not an array.
// The caller must keep j alive while using the result; the static array makes the fallback outlive
// the call.
const Json& list(const Json& j, const char* key) {
  static const Json kEmpty = Json::array();
  if (!j.is_object()) return kEmpty;
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? *it : kEmpty;
}

// WhatsApp Cloud: entry[].changes[].value.messages[], names in value.contacts[].
result<std::vector<Received>> whatsapp_messages(const Json& entries) {
  std::vector<Received> out;
  for (const auto& entry : entries) {
    for (const auto& change : list(entry, "changes")) {
      // value() returns a copy, so it is kept in a named variable: the lists taken from it below
      // refer into it. The is_object test comes first because value() throws on other JSON types;
      // a null Json simply yields empty lists.
      const Json value = change.is_object() ? change.value("value", Json::object()) : Json();
      for (const auto& m : list(value, "messages")) {
        Received r;
        auto id = str(m, "id");
        auto from = str(m, "from");
        if (!id || !from) return malformed("a message needs an id and a sender.");
        r.provider_id = *id;
        r.sender_id = *from;
        // A message without a type is read as text and must then have a body.
        std::string type = str(m, "type").value_or("text");
        if (type == "text") {
          auto body = m.is_object() ? str(m.value("text", Json::object()), "body") : std::nullopt;
          if (!body) return malformed("a text message needs its text.");
          r.text = *body;
        } else {
          // Other types keep only a marker with their type, so an image is stored as "[image]".
          r.text = "[" + type + "]";
        }
        for (const auto& c : list(value, "contacts")) {
          // A contact without a usable wa_id gives an empty optional, which never equals the
          // sender id. A match also proves that c is an object, which the value() call below
          // needs.
          if (str(c, "wa_id") == r.sender_id) {
            r.sender_name = str(c.value("profile", Json::object()), "name").value_or("");
          }
        }
        out.push_back(std::move(r));
      }
    }
  }
  return out;
}

// Instagram and Messenger: entry[].messaging[] with sender.id and message.{mid, text}; other
// items (read receipts, reactions) carry no message and are passed over.
result<std::vector<Received>> messaging_messages(const Json& entries) {
  std::vector<Received> out;
  for (const auto& entry : entries) {
    for (const auto& item : list(entry, "messaging")) {
      if (!item.is_object() || !item.contains("message")) continue;
      const Json& m = item["message"];
      // str copies the text out, so the temporary object returned by value() may end with this
      // statement.
      auto sender = str(item.value("sender", Json::object()), "id");
      auto mid = str(m, "mid");
      if (!sender || !mid) return malformed("a message needs a mid and a sender.");
      Received r;
      r.provider_id = *mid;
      r.sender_id = *sender;
      // A message with no text, or an empty one, is kept under a placeholder instead of refusing
      // the post.
      r.text = str(m, "text").value_or("[attachment]");
      out.push_back(std::move(r));
    }
  }
  return out;
}

// Expects exactly 71 characters: the 7 of "sha256=" and 64 hex digits for the 32-byte HMAC.
// Anything else is refused before the HMAC is computed.
bool signed_by(const std::string& secret, const std::string& signature, const std::string& body) {
  const std::string prefix = "sha256=";
  if (signature.size() != prefix.size() + 64 || signature.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  std::string given = signature.substr(prefix.size());
  // Folds the hex digits to lower case. The cast to unsigned char is needed because tolower is
  // undefined for negative values other than EOF.
  for (auto& c : given) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The comparison takes constant time so that its duration does not tell how much of a guessed
  // signature was right.
  return crypto::equal_constant_time(crypto::hex(crypto::hmac_sha256(secret, body)), given);
}

// Only rows with processed = 1 count, so the skipped rows that receive writes for duplicates do
// not match. The lookup is limited to one connection, so the same id on another connection is not
// a duplicate.
bool seen_before(storage::Db& db, const std::string& connection_id, const std::string& wamid) {
  auto st = db.prepare(
      "SELECT 1 FROM channel_webhook_events WHERE connection_id = ?1 AND event_type = 'messages' "
      "AND wamid = ?2 AND processed = 1 LIMIT 1");
  st.bind(1, connection_id).bind(2, wamid);
  return st.step();
}

}  // namespace

result<Json> WebhookReceiver::receive(const std::string& provider, const std::string& id,
                                      const std::string& signature, const std::string& body) {
  // One provider goes by up to three names: "messenger" finds its connection and records events as
  // "facebook", while its conversations use "facebook_page".
  const std::string channel = provider == "messenger" ? "facebook" : provider;
  const std::string conversation_channel = provider == "whatsapp"    ? "whatsapp_cloud"
                                           : provider == "instagram" ? "instagram_dm"
                                                                     : "facebook_page";
  auto conn = store_.find_any(channel, id);
  if (!conn) return make_error(ErrorKind::not_found, "Connection not found.");
  if (signature.empty()) {
    return make_error(ErrorKind::unauthorized, "The webhook post is not signed.");
  }
  // A connection without a stored secret, or with one that cannot be opened, gets the same answer
  // as a wrong signature.
  auto secret = conn->webhook_secret ? box_.open(*conn->webhook_secret) : std::nullopt;
  if (!secret || !signed_by(*secret, signature, body)) {
    return make_error(ErrorKind::forbidden, "The webhook signature does not match.");
  }
  // With exceptions turned off, a syntax error gives a discarded value, which the next line tests.
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return malformed("the body is not a JSON object.");
  const Json& entries = list(doc, "entry");
  if (entries.empty()) return malformed("it has no entries.");
  auto messages = provider == "whatsapp" ? whatsapp_messages(entries) : messaging_messages(entries);
  if (!messages) return messages.error();
  // All messages are measured before the first write, so a post with one oversized message is not
  // half stored.
  for (const auto& m : *messages) {
    if (m.text.size() > kMaxText || m.provider_id.size() > 200 || m.sender_id.size() > 64) {
      return malformed("a message is too long.");
    }
  }

  storage::Transaction tx(store_.db());
  // One delivery id is shared by the events of this post, which ties them together in the webhook
  // log.
  std::string delivery = crypto::new_id();
  std::int64_t received = 0, duplicates = 0;
  for (const auto& m : *messages) {
    webhooks::Event e;
    e.organization_id = conn->organization_id;
    e.connection_id = conn->id;
    e.channel = channel;
    e.event_type = "messages";
    e.wamid = m.provider_id;
    e.event_key = m.sender_id;
    e.delivery_id = delivery;
    // Providers post again when unsure the first post arrived: a message is appended once.
    if (seen_before(store_.db(), conn->id, m.provider_id)) {
      e.skipped = true;
      e.processed = false;
      e.status_value = "duplicate";
      webhooks::record(store_.db(), e);
      ++duplicates;
      continue;
    }
    InboundMessage in;
    in.organization_id = conn->organization_id;
    in.channel = conversation_channel;
    in.connection_id = conn->id;
    in.sender_name = m.sender_name;
    if (provider == "whatsapp") {
      // The sender id comes without the plus sign: "15550100" becomes "+15550100".
      in.sender_phone = "+" + m.sender_id;
    } else {
      // Looks up the customer already linked to this sender on this connection; it is empty for a
      // sender with no link yet.
      in.customer_id = store_.contact(conn->id, m.sender_id);
      in.sender_name =
          (provider == "instagram" ? "Instagram contact " : "Messenger contact ") + m.sender_id;
    }
    in.text = m.text;
    auto out = append_inbound(conversations_, in);
    // Saves the link for a new sender, so that the next message from the same id finds this
    // customer through contact().
    if (provider != "whatsapp" && !in.customer_id) {
      store_.put_contact(conn->id, m.sender_id, out.conversation.customer_id);
    }
    if (out.new_customer) {
      AuditEntry a;
      a.action = "customer.created";
      a.entity_type = "customer";
      a.entity_id = out.conversation.customer_id;
      // Only a WhatsApp sender can lack a name here, and the phone number then stands in as the
      // label.
      a.entity_label = in.sender_name.empty() ? in.sender_phone : in.sender_name;
      a.summary = "A new contact wrote in through " + conn->display_name + ".";
      audit_.record_as(conn->organization_id, AuditActor{std::nullopt, "Channel webhook"}, a,
                       now_iso());
    }
    e.status_value = "received";
    webhooks::record(store_.db(), e);
    ++received;
  }
  tx.commit();
  return Json{{"received", received}, {"duplicates", duplicates}};
}

}  // namespace quorvia::channels
