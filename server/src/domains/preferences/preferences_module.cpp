/*
 * Serves a signed-in user's display and notification choices through a GET and a PATCH route.
 * Reading lays the stored row over built-in defaults, so a user without a row still gets a full
 * answer. A PATCH is checked, merged into the loaded state and saved with its audit entry in one
 * transaction, and the merged state goes back in the same form as a read. start has to run before
 * a request is handled, because it sets the pointers the handlers use.
 */
#include "domains/preferences/preferences.hpp"

#include <set>

#include "core/clock.hpp"
#include "services/audit_log.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;

// event is the key used in requests and in the stored JSON, so changing one orphans what users
// saved under it; label is only sent out.
struct EventInfo {
  const char* event;
  const char* label;
};
// The events a user can route, in the order the settings table lists them.
const EventInfo kEvents[] = {
    {"conversation.assigned", "Conversation assigned to me"},
    {"conversation.new_message", "New message in my conversations"},
    {"ticket.assigned", "Ticket assigned to me"},
    {"ticket.sla_warning", "Ticket SLA warning"},
    {"order.created", "New order"},
    {"broadcast.completed", "Broadcast finished"},
    {"task.due", "Task due soon"},
};
// The channels a request may set. notification_entries spells out the same names with their
// defaults, so a new channel has to be added in both places to appear in every entry.
const char* kChannels[] = {"in_app", "desktop_mock", "sound_mock", "email_mock"};

// These keys also decide what write saves: a body key that is not listed here is ignored. A new
// setting needs an entry here and a type check in validate.
Json default_preferences() {
  return {{"theme", "system"},           {"font_size", "medium"},
          {"compact_mode", false},       {"reduce_motion", false},
          {"sidebar_collapsed", false},  {"default_landing_page", "/app/dashboard"},
          {"email_notifications", false}};
}

// Stored entries over the defaults: every known event appears once, in catalogue order.
Json notification_entries(const Json& stored) {
  Json out = Json::array();
  for (const auto& e : kEvents) {
    Json channels = {
        {"in_app", true}, {"desktop_mock", false}, {"sound_mock", false}, {"email_mock", false}};
    if (stored.is_object() && stored.contains(e.event)) {
      for (const auto* c : kChannels) {
        // Merged channel by channel: a stored {"sound_mock": true} for task.due turns that one on
        // and leaves in_app at true and the other two at false.
        if (stored[e.event].contains(c)) channels[c] = stored[e.event][c];
      }
    }
    out.push_back({{"event", e.event}, {"label", e.label}, {"channels", channels}});
  }
  return out;
}

AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}

// An absent field passes, which lets a PATCH carry only what changes; a null is present but not
// text, so it is refused. The set is sorted, so the message lists "dark, light, system" whatever
// the order at the call.
status check_choice(const Json& body, const char* name, const std::set<std::string>& allowed) {
  if (!body.contains(name)) return ok();
  const auto& v = body[name];
  if (!v.is_string() || !allowed.count(v.get<std::string>())) {
    std::string list;
    for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
    return invalid(std::string(name) + " must be one of: " + list + ".", name);
  }
  return ok();
}

class PreferencesModule : public Module {
 public:
  const char* name() const override { return "preferences"; }
  std::vector<storage::Migration> migrations() const override {
    return {storage::Migration{19, "user_preferences", R"SQL(
CREATE TABLE user_preferences (
  user_id TEXT PRIMARY KEY REFERENCES users(id), record TEXT NOT NULL,
  notifications TEXT NOT NULL DEFAULT '{}', updated_at TEXT NOT NULL);
)SQL"}};
  }

  status start(Platform& p) override {
    db_ = &p.db;
    audit_ = &p.audit;
    return ok();
  }

  void routes(http::Router& r) override {
    r.get("/api/v1/preferences", http::signed_in(),
          [this](const http::Call& c) { return http::reply(read(c.auth->user_id)); });
    r.patch("/api/v1/preferences", http::signed_in().with_body(),
            [this](const http::Call& c) { return http::reply(write(*c.auth, c.body)); });
  }

 private:
  struct Stored {
    Json record, notifications;
    std::string updated_at;
  };

  Stored load(const std::string& user_id) {
    Stored s{default_preferences(), Json::object(), ""};
    auto st = db_->prepare(
        "SELECT record, notifications, updated_at FROM user_preferences WHERE user_id = ?1");
    st.bind(1, user_id);
    if (st.step()) {
      // With exceptions off, damaged text parses to a discarded value, which is not an object, so
      // the defaults stay in place instead of the request failing.
      Json rec = Json::parse(st.text(0), nullptr, false);
      if (rec.is_object()) s.record.update(rec);
      Json n = Json::parse(st.text(1), nullptr, false);
      if (n.is_object()) s.notifications = n;
      s.updated_at = st.text(2);
    }
    return s;
  }

  static Json wire(const std::string& user_id, const Stored& s) {
    Json out = s.record;
    // Set after the record is copied, so a key of the same name in the stored record cannot
    // replace these.
    out["user_id"] = user_id;
    out["notification_preferences"] = notification_entries(s.notifications);
    // Empty only when load found no row, so null tells the client that nothing has been saved yet.
    out["updated_at"] = s.updated_at.empty() ? Json(nullptr) : Json(s.updated_at);
    return out;
  }

  result<Json> read(const std::string& user_id) { return wire(user_id, load(user_id)); }

  static status validate(const Json& body) {
    if (auto st = check_choice(body, "theme", {"system", "light", "dark"}); !st) return st;
    if (auto st = check_choice(body, "font_size", {"small", "medium", "large"}); !st) return st;
    if (auto st = check_choice(body, "default_landing_page",
                               {"/app/dashboard", "/app/inbox", "/app/customers", "/app/tickets"});
        !st) {
      return st;
    }
    for (const auto* f :
         {"compact_mode", "reduce_motion", "sidebar_collapsed", "email_notifications"}) {
      if (body.contains(f) && !body[f].is_boolean()) {
        return invalid(std::string(f) + " must be true or false.", f);
      }
    }
    return ok();
  }

  // Changes into while it checks, so a bad entry late in the list leaves earlier ones applied.
  // That is harmless because write returns before saving and drops its copy.
  static status read_notifications(const Json& body, Json& into) {
    if (!body.contains("notification_preferences")) return ok();
    const auto& list = body["notification_preferences"];
    const char* field = "notification_preferences";
    if (!list.is_array()) return invalid("notification_preferences must be a list.", field);
    for (const auto& entry : list) {
      std::string event;
      if (entry.is_object() && entry.contains("event") && entry["event"].is_string()) {
        event = entry["event"].get<std::string>();
      }
      bool known = false;
      for (const auto& e : kEvents) known = known || event == e.event;
      // An entry that is not an object, or has no text event, leaves event empty and is refused
      // here, so the code below deals with an object.
      if (!known) return invalid("Unknown notification event: " + event + ".", field);
      // A missing channels key becomes null, which the next check refuses.
      const auto& channels = entry.contains("channels") ? entry["channels"] : Json();
      if (!channels.is_object()) return invalid("channels must be an object.", field);
      for (const auto& [key, value] : channels.items()) {
        bool channel = false;
        for (const auto* c : kChannels) channel = channel || key == c;
        if (!channel || !value.is_boolean()) {
          return invalid("Unknown or invalid channel: " + key + ".", field);
        }
        // Only the named channels are touched; the user's other stored choices for the event
        // remain.
        into[event][key] = value;
      }
    }
    return ok();
  }

  result<Json> write(const AuthContext& caller, const Json& body) {
    const std::string& user_id = caller.user_id;
    if (auto st = validate(body); !st) return st.error();
    // Opened before the load so that the merge and the save work on the same row. The error
    // returns below leave without reaching commit.
    storage::Transaction tx(*db_);
    Stored s = load(user_id);
    if (auto st = read_notifications(body, s.notifications); !st) return st.error();
    const Json defaults = default_preferences();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
      if (body.contains(it.key())) s.record[it.key()] = body[it.key()];
    }
    s.updated_at = now_iso();
    // The first save inserts and later ones replace the row. record holds the full merged set,
    // defaults included, so a later change to a default does not reach users who have already
    // saved.
    auto st = db_->prepare(
        "INSERT INTO user_preferences (user_id, record, notifications, updated_at) "
        "VALUES (?1,?2,?3,?4) ON CONFLICT (user_id) DO UPDATE SET record = excluded.record, "
        "notifications = excluded.notifications, updated_at = excluded.updated_at");
    st.bind(1, user_id)
        .bind(2, s.record.dump())
        .bind(3, s.notifications.dump())
        .bind(4, s.updated_at);
    if (auto ran = st.run(); !ran) return ran.error();
    AuditEntry e;
    e.action = "user_preferences.updated";
    e.entity_type = "user_preferences";
    e.entity_id = user_id;
    e.entity_label = "Personal preferences";
    e.summary = "Personal preferences were updated.";
    audit_->record(caller, e);
    tx.commit();
    return wire(user_id, s);
  }

  storage::Db* db_ = nullptr;
  AuditLog* audit_ = nullptr;
};

}  // namespace

std::unique_ptr<Module> preferences_module() { return std::make_unique<PreferencesModule>(); }

}  // namespace quorvia::domains
