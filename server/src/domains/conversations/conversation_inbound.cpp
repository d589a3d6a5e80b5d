/*
 * Stores one inbound customer message. append_inbound settles the customer first, then the
 * conversation, then writes the message and last the conversation's unread count and preview,
 * because each step needs the id found or made before it. One timestamp is taken at the start and
 * shared by the rows written. Nothing here commits; that is left to the caller's transaction.
 */
#include "domains/conversations/conversation_inbound.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia {

namespace {

constexpr std::size_t kPreviewChars = 140;

std::string digits_of(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

// Phones are compared by their digits in code, not in SQL, so "+1 555-0100" matches a stored
// "15550100". Among several matches, one that isn't archived comes first, then the oldest.
std::optional<std::string> customer_by_phone(storage::Db& db, const std::string& org,
                                             const std::string& phone) {
  std::string want = digits_of(phone);
  // Without this, a sender phone with no digits would match a stored phone that has none either.
  if (want.empty()) return std::nullopt;
  auto st = db.prepare(
      "SELECT id, primary_phone FROM customers WHERE organization_id = ?1 AND primary_phone IS "
      "NOT NULL ORDER BY is_archived, created_at");
  st.bind(1, org);
  while (st.step()) {
    if (digits_of(st.text(1)) == want) return st.text(0);
  }
  return std::nullopt;
}

std::string new_customer(storage::Db& db, const InboundMessage& in, const std::string& now) {
  std::string id = crypto::new_id();
  std::string name = in.sender_name.empty()
                         ? (in.sender_phone.empty() ? std::string("New contact") : in.sender_phone)
                         : in.sender_name;
  auto st = db.prepare(
      "INSERT INTO customers (id, organization_id, display_name, primary_phone, source, "
      "created_at, updated_at, last_activity_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6)");
  // An absent phone is bound as NULL rather than an empty string, so customer_by_phone leaves the
  // row out. ?6 fills created_at, updated_at and last_activity_at alike.
  st.bind(1, id)
      .bind(2, in.organization_id)
      .bind(3, name.substr(0, 120))
      .bind(4, in.sender_phone.empty() ? std::optional<std::string>()
                                       : std::optional<std::string>(in.sender_phone))
      .bind(5, in.channel)
      .bind(6, now);
  st.run();
  return id;
}

std::optional<storage::ConversationRow> open_conversation(storage::ConversationStore& store,
                                                          const InboundMessage& in,
                                                          const std::string& customer_id) {
  // A column name can't be bound as a parameter, so it is picked from three literals and joined
  // into the SQL.
  const char* column = in.channel == "whatsapp_cloud" ? "whatsapp_connection_id"
                       : in.channel == "instagram_dm" ? "instagram_connection_id"
                                                      : "facebook_page_connection_id";
  // Status takes no part in the query: the newest conversation for this customer, channel and
  // connection is used.
  auto st = store.db().prepare(std::string("SELECT id FROM conversations WHERE organization_id = "
                                           "?1 AND customer_id = ?2 AND channel = ?3 AND ") +
                               column + " = ?4 ORDER BY created_at DESC LIMIT 1");
  st.bind(1, in.organization_id).bind(2, customer_id).bind(3, in.channel).bind(4, in.connection_id);
  if (!st.step()) return std::nullopt;
  return store.find(in.organization_id, st.text(0));
}

// The first kPreviewChars characters, never cutting a UTF-8 sequence.
std::string preview_of(const std::string& text) {
  std::size_t chars = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and aren't counted, so the loop can stop
    // only on a first byte. At the 141st character chars is already 140 and i marks the cut; a
    // text of exactly 140 characters runs to the end and comes back whole, without the ellipsis.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == kPreviewChars) break;
  }
  return i < text.size() ? text.substr(0, i) + "…" : text;
}

}  // namespace

InboundResult append_inbound(storage::ConversationStore& store, const InboundMessage& in) {
  InboundResult out;
  std::string now = now_iso();
  std::optional<std::string> customer = in.customer_id;
  if (!customer && !in.sender_phone.empty()) {
    customer = customer_by_phone(store.db(), in.organization_id, in.sender_phone);
  }
  if (!customer) {
    customer = new_customer(store.db(), in, now);
    out.new_customer = true;
  }
  auto found = open_conversation(store, in, *customer);
  storage::ConversationRow c;
  if (found) {
    c = *found;
  } else {
    c.id = crypto::new_id();
    c.organization_id = in.organization_id;
    c.customer_id = *customer;
    c.channel = in.channel;
    // Sets the same column open_conversation filters on, so the customer's next message on this
    // connection finds this conversation.
    if (in.channel == "whatsapp_cloud") c.whatsapp_connection_id = in.connection_id;
    if (in.channel == "instagram_dm") c.instagram_connection_id = in.connection_id;
    if (in.channel == "facebook_page") c.facebook_page_connection_id = in.connection_id;
    c.created_at = now;
    c.updated_at = now;
    store.insert(c);
  }
  storage::MessageRow m;
  m.id = crypto::new_id();
  m.conversation_id = c.id;
  m.organization_id = c.organization_id;
  m.customer_id = c.customer_id;
  m.direction = "inbound";
  m.message_type = "text";
  m.body = in.text;
  m.status = "received";
  m.created_at = now;
  store.insert_message(m);
  c.unread_count += 1;
  c.last_message_preview = preview_of(in.text);
  c.last_message_at = now;
  c.updated_at = now;
  // A conversation inserted just above is updated too, since its unread count, preview and last
  // message time are set only now.
  store.update(c);
  out.conversation = std::move(c);
  out.message = std::move(m);
  return out;
}

}  // namespace quorvia
