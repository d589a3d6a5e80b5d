/*
 * Fills a workspace with demo conversations from the JSON in its seed data. seed_conversations
 * loads the organization's unarchived customers once, then runs the generated pass and after it
 * the listed one; both build a ConversationRow with its messages and hand them to Builder::finish,
 * which writes them to the store. Random choices come from one Dice, so their order decides the
 * result, while ids and times come from crypto::new_id and the current clock. Bad input ends the
 * run with a bad_request error.
 */
#include "domains/conversations/conversation_seed.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;
using storage::ConversationRow;
using storage::MessageRow;

namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;

AppError bad_seed(const std::string& what) {
  return make_error(ErrorKind::bad_request, "demo data: " + what);
}

// A missing key and a value that is not a string both give the fallback, so a number in a text
// field is treated as absent.
std::string str(const Json& j, const char* key, const std::string& fallback = "") {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::vector<std::string> texts(const Json& j, const char* key) {
  std::vector<std::string> out;
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

bool known_channel(const std::string& c) {
  return c == "whatsapp_cloud" || c == "whatsapp_mock" || c == "instagram_dm" ||
         c == "facebook_page";
}

struct Customer {
  std::string id, name;
  std::optional<std::string> phone;
};

// The order matters: seed_generated hands out customers by index, and the id breaks ties between
// equal created_at values so the index stays stable.
std::vector<Customer> customers_of(storage::Db& db, const std::string& org) {
  std::vector<Customer> out;
  auto st = db.prepare(
      "SELECT id, display_name, primary_phone FROM customers WHERE organization_id = ?1 "
      "AND is_archived = 0 ORDER BY created_at DESC, id");
  st.bind(1, org);
  while (st.step()) out.push_back({st.text(0), st.text(1), st.opt_text(2)});
  return out;
}

// splitmix64: the same file seeds the same conversations on every machine.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  const std::string& pick(const std::vector<std::string>& v) { return v[below(v.size())]; }

 private:
  std::uint64_t state_;
};

struct Builder {
  storage::ConversationStore& store;
  std::string org;

  // Builds a row without storing it, so callers can still change status, type or media before
  // finish() writes it. The direction decides the rest: inbound becomes received, internal becomes
  // a sent internal_note, and outbound becomes read and simulated.
  MessageRow message(const ConversationRow& c, const std::string& direction,
                     const std::string& body, std::int64_t at) {
    MessageRow m;
    m.id = crypto::new_id();
    m.conversation_id = c.id;
    m.organization_id = org;
    m.customer_id = c.customer_id;
    m.direction = direction;
    m.message_type = direction == "internal" ? "internal_note" : "text";
    m.body = body;
    m.status = direction == "inbound" ? "received" : direction == "internal" ? "sent" : "read";
    m.simulated = direction == "outbound";
    m.created_at = iso8601(at);
    return m;
  }

  // Writes the conversation with its last message's preview and time.
  void finish(ConversationRow& c, const std::vector<MessageRow>& messages) {
    // Later messages overwrite earlier ones, so the last one that isn't an internal note supplies
    // the preview and time.
    for (const auto& m : messages) {
      if (m.direction == "internal") continue;
      c.last_message_preview = m.body.empty() ? "[Attachment]" : m.body.substr(0, 140);
      c.last_message_at = m.created_at;
    }
    c.updated_at = c.last_message_at.value_or(c.created_at);
    store.insert(c);
    for (const auto& m : messages) store.insert_message(m);
  }
};

// An email that is not a member gives nullopt, which leaves the conversation unassigned instead of
// failing the seed.
std::optional<std::string> member_of(const SeedWorkspace& ws, const std::string& email) {
  auto it = ws.members.find(email);
  if (it == ws.members.end()) return std::nullopt;
  return it->second.membership_id;
}

status seed_listed(const Json& list, SeedWorkspace& ws, Builder& b,
                   const std::vector<Customer>& customers) {
  // Each item moves t back an hour before using it, so earlier list entries are newer. The first
  // has t = now - 70 minutes, is created at now - 190 minutes and has its first message at now -
  // 129 minutes.
  std::int64_t t = now_ms() - 10 * kMinute;
  for (const auto& item : list) {
    std::string customer_name = str(item, "customer");
    const Customer* cu = nullptr;
    for (const auto& c : customers) {
      // No break: among customers sharing a name the last match wins, which is the earliest
      // created because the list runs newest first.
      if (c.name == customer_name) cu = &c;
    }
    if (!cu) return bad_seed("unknown conversation customer " + customer_name);
    ConversationRow c;
    c.id = crypto::new_id();
    c.organization_id = ws.organization_id;
    c.customer_id = cu->id;
    c.customer_name = cu->name;
    c.channel = str(item, "channel", "whatsapp_mock");
    c.status = str(item, "status", "open");
    if (!known_channel(c.channel)) return bad_seed("unknown channel " + c.channel);
    if (auto a = str(item, "assigned_to"); !a.empty()) c.assigned_membership_id = member_of(ws, a);
    c.unread_count = item.value("unread", 0);
    // The ids stay unset when the key is missing or empty, because channel_can_send tests
    // has_value() for Instagram and Facebook.
    for (auto [key, field] :
         {std::pair{"whatsapp_connection_id", &c.whatsapp_connection_id},
          std::pair{"instagram_connection_id", &c.instagram_connection_id},
          std::pair{"facebook_page_connection_id", &c.facebook_page_connection_id}}) {
      if (auto v = str(item, key); !v.empty()) *field = v;
    }
    t -= kHour;
    c.created_at = iso8601(t - 2 * kHour);
    std::vector<MessageRow> messages;
    std::int64_t at = t - kHour;
    for (const auto& m : item.value("messages", Json::array())) {
      auto row = b.message(c, str(m, "direction", "inbound"), str(m, "body"), at += kMinute);
      if (auto s = str(m, "status"); !s.empty()) row.status = s;
      if (auto r = str(m, "failure_reason"); !r.empty()) row.failure_reason = r;
      messages.push_back(std::move(row));
    }
    if (item.value("unreachable", false) && cu->phone) b.store.mark_unreachable(b.org, *cu->phone);
    b.finish(c, messages);
  }
  return ok();
}

status seed_generated(const Json& g, SeedWorkspace& ws, Builder& b,
                      const std::vector<Customer>& customers) {
  auto channels = texts(g, "channels");
  auto inbound = texts(g, "inbound");
  auto outbound = texts(g, "outbound");
  auto notes = texts(g, "notes");
  // A g that is not an object also stops here, as find() matches nothing in it, so the value()
  // calls below get an object. Dice::pick needs these lists to be non-empty too.
  if (channels.empty() || inbound.empty() || outbound.empty() || notes.empty()) {
    return bad_seed("generated conversations need channels, inbound, outbound and notes");
  }
  for (const auto& ch : channels) {
    if (!known_channel(ch)) return bad_seed("unknown channel " + ch);
  }
  if (customers.empty()) return bad_seed("conversations need customers");
  std::int64_t count = g.value("count", 0);
  std::int64_t long_thread = g.value("long_thread_messages", 0);
  std::int64_t unreachable_every = g.value("unreachable_every", 0);
  std::int64_t disconnected_every = g.value("disconnected_every", 0);
  if (count < 0 || count > 100'000 || long_thread < 0 || long_thread > 100'000) {
    return bad_seed("generated conversation counts out of range");
  }
  std::vector<std::string> agents;
  for (const auto& [email, m] : ws.members) {
    if (m.role == "agent" || m.role == "manager" || m.role == "owner") {
      agents.push_back(m.membership_id);
    }
  }
  // Repeats are weights: open has three chances in five, pending and resolved one each.
  static const std::vector<std::string> kStatuses = {"open", "open", "open", "pending", "resolved"};
  // The sequence of draws is part of the outcome: adding, removing or moving a dice call changes
  // the choices that follow for the same seed.
  Dice dice(g.value("seed", std::uint64_t{1}));
  std::int64_t now = now_ms();
  for (std::int64_t i = 0; i < count; ++i) {
    const auto& cu = customers[static_cast<std::size_t>(i) % customers.size()];
    ConversationRow c;
    c.id = crypto::new_id();
    c.organization_id = ws.organization_id;
    c.customer_id = cu.id;
    c.customer_name = cu.name;
    c.channel = dice.pick(channels);
    c.status = dice.pick(kStatuses);
    if (!agents.empty() && dice.below(3) != 0) c.assigned_membership_id = dice.pick(agents);
    // With disconnected_every = 10 this picks i = 3, 13, 23; a value of 3 or less picks none. The
    // missing connection id makes channel_can_send return false for Instagram and Facebook, while
    // WhatsApp conversations ignore the flag.
    bool disconnected = disconnected_every > 0 && i % disconnected_every == 3;
    if (c.channel == "whatsapp_cloud") c.whatsapp_connection_id = str(g, "whatsapp_connection_id");
    if (c.channel == "instagram_dm" && !disconnected) {
      c.instagram_connection_id = str(g, "instagram_connection_id");
    }
    if (c.channel == "facebook_page" && !disconnected) {
      c.facebook_page_connection_id = str(g, "facebook_page_connection_id");
    }
    std::int64_t n =
        i == 0 && long_thread > 0 ? long_thread : 1 + static_cast<std::int64_t>(dice.below(24));
    // Newest conversations first in time; each thread ends at its conversation's time.
    std::int64_t end =
        now - (i * 97 * kMinute) / 4 - kMinute * static_cast<std::int64_t>(dice.below(30));
    // With n = 10 the step is 7 minutes: messages run from end - 63 minutes to end, and the
    // conversation is created 77 minutes before end. Above 200 messages, one-minute steps keep the
    // thread's span shorter.
    std::int64_t step = n > 200 ? kMinute : 7 * kMinute;
    c.created_at = iso8601(end - (n + 1) * step);
    std::vector<MessageRow> messages;
    std::int64_t trailing_inbound = 0;
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t at = end - (n - 1 - k) * step;
      std::size_t roll = dice.below(20);
      // The last message is inbound whatever the roll. Otherwise 0 to 8 is inbound (45%), 9 to 17
      // outbound (45%) and 18 or 19 a note (10%).
      std::string dir = k == n - 1 || roll < 9 ? "inbound" : roll < 18 ? "outbound" : "internal";
      const auto& pool = dir == "inbound" ? inbound : dir == "outbound" ? outbound : notes;
      auto m = b.message(c, dir, dice.pick(pool), at);
      // The direction is tested along with the roll because the final message is inbound with any
      // roll, including 10.
      if (dir == "inbound" && roll == 1) {
        m.message_type = "image";
        m.media_name = "photo-" + std::to_string(k) + ".jpg";
        m.media_mime = "image/jpeg";
        m.media_size = 48'213;
      } else if (dir == "inbound" && roll == 2 && c.channel.rfind("whatsapp", 0) == 0) {
        m.message_type = "interactive";
        m.interactive_type = "nfm_reply";
        m.interactive_title = "Delivery details";
        m.body = "Delivery details submitted";
        m.interactive_payload =
            Json{{"response_json",
                  {{"flow_token", "demo"}, {"delivery_area", "Westlands"}, {"quantity", "2"}}}}
                .dump();
      } else if (dir == "outbound" && roll == 10) {
        m.message_type = "document";
        m.body = "Price list attached";
        m.media_name = "price-list.pdf";
        m.media_mime = "application/pdf";
        m.media_size = 120'004;
      }
      // Counts inbound messages since the last outbound one; notes leave it as it is, so inbound,
      // internal, inbound gives 2.
      trailing_inbound = dir == "inbound"    ? trailing_inbound + 1
                         : dir == "outbound" ? 0
                                             : trailing_inbound;
      messages.push_back(std::move(m));
    }
    // With unreachable_every = 10 this picks i = 5, 15, 25, given a phone and a WhatsApp channel.
    // The extra message comes a minute after the thread and is outbound and failed, the state
    // ConversationService::retry accepts. As the newest reply it also clears the unread run.
    if (unreachable_every > 0 && i % unreachable_every == 5 && cu.phone &&
        c.channel.rfind("whatsapp", 0) == 0) {
      auto failed = b.message(c, "outbound", dice.pick(outbound), end + kMinute);
      failed.status = "failed";
      failed.failure_reason =
          "Recipient phone unreachable: the provider could not deliver (simulated failure).";
      messages.push_back(std::move(failed));
      b.store.mark_unreachable(b.org, *cu.phone);
      trailing_inbound = 0;
    }
    c.unread_count = c.status == "resolved" ? 0 : std::min<std::int64_t>(trailing_inbound, 9);
    b.finish(c, messages);
  }
  return ok();
}

}  // namespace

status seed_conversations(SeedWorkspace& ws, storage::ConversationStore& store) {
  auto it = ws.data.find("conversations");
  if (it == ws.data.end()) return ok();
  if (!it->is_object()) return bad_seed("conversations must be an object");
  auto customers = customers_of(store.db(), ws.organization_id);
  Builder b{store, ws.organization_id};
  if (auto g = it->find("generated"); g != it->end()) {
    if (auto st = seed_generated(*g, ws, b, customers); !st) return st;
  }
  if (auto l = it->find("list"); l != it->end() && l->is_array()) {
    if (auto st = seed_listed(*l, ws, b, customers); !st) return st;
  }
  return ok();
}

}  // namespace quorvia::domains
