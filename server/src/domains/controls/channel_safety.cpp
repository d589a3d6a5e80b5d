/*
 * Gives operators read-only reports on channel connections, provider templates and webhook events
 * across workspaces. Each of the three lists builds a FROM and WHERE text, a binder and a row
 * converter, and hands them to page, which does the counting and paging. Empty filter values
 * switch their clauses off, so one statement serves every combination. Rows are read by column
 * position, which ties each SELECT to its converter. The summaries run their own queries and
 * ignore the filters.
 */
#include "domains/controls/channel_safety.hpp"

#include <functional>
#include <set>

namespace quorvia {

using Json = nlohmann::json;

namespace {

Json text_or_null(const storage::Stmt& st, int col) {
  return st.is_null(col) ? Json(nullptr) : Json(st.text(col));
}

// An empty search stays empty, which is what the ?N = '' tests look for. Other text is wrapped in
// % with its own wildcards escaped, so 10% becomes %10\%%.
std::string like(const std::string& text) {
  if (text.empty()) return "";
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// Changes ASCII letters only and leaves the bytes of other characters alone. SQLite's built-in
// upper() does the same, so both sides of the template filters fold alike.
std::string upper(std::string s) {
  for (auto& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// One page of a list: the same filter clause and bindings count the whole and read the page.
Json page(storage::Db& db, const std::string& select, const std::string& from_where,
          const std::string& order, const std::function<void(storage::Stmt&)>& bind,
          const ChannelFilter& f, const std::function<Json(const storage::Stmt&)>& row) {
  // The count runs without LIMIT, so total is the number of matches and not the size of the page.
  std::int64_t total = 0;
  {
    auto st = db.prepare("SELECT COUNT(*) " + from_where);
    bind(st);
    if (st.step()) total = st.integer(0);
  }
  // Numbers 20 and 21 lie well above the filters' own parameters, so a list can gain filters
  // without renumbering. The order text goes straight into the SQL and must therefore be fixed
  // text from the code, never user input; it should end in a unique column to keep pages stable.
  auto st = db.prepare(select + " " + from_where + " ORDER BY " + order + " LIMIT ?20 OFFSET ?21");
  // Bindings belong to one prepared statement, so the filters have to be bound again for the page
  // query.
  bind(st);
  st.bind(20, f.limit).bind(21, f.offset);
  Json items = Json::array();
  while (st.step()) items.push_back(row(st));
  return Json{{"items", std::move(items)}, {"total", total}};
}

// Messages of a connection's conversations, by direction.
std::string traffic(const char* what) {
  // The subquery is left open on purpose: the caller adds a further condition or nothing, and then
  // the closing bracket. It refers to cc, so the outer query must use that alias for
  // channel_connections.
  return std::string("(SELECT ") + what +
         " FROM messages m JOIN conversations v ON v.id = m.conversation_id WHERE "
         "(v.whatsapp_connection_id = cc.id OR v.instagram_connection_id = cc.id)";
}

// connection_json reads columns 0 to 13 and detail reads 14 to 17. New columns belong at the end,
// since inserting one would shift every later position.
const std::string kConnectionColumns =
    "SELECT cc.id, o.name, o.slug, cc.channel, cc.display_name, cc.phone_number, cc.username, "
    "cc.status, " +
    traffic("COUNT(*)") + " AND m.direction = 'inbound'), " + traffic("COUNT(*)") +
    " AND m.direction = 'outbound'), cc.last_error_code, "
    "(SELECT COUNT(*) FROM channel_webhook_events w WHERE w.connection_id = cc.id AND "
    "w.processing_error IS NOT NULL), " +
    traffic("MAX(m.created_at)") +
    "), cc.organization_id, cc.environment, cc.phone_number_id, cc.account_id, "
    "cc.last_error_detail";

// The phone number is shown only for WhatsApp and the username only for Instagram, whatever the
// row holds. The keys are present for each channel, with null where they do not apply, so readers
// get one shape.
Json connection_json(const storage::Stmt& st) {
  std::string channel = st.text(3);
  return Json{{"id", st.text(0)},
              {"workspace_id", st.text(13)},
              {"workspace_name", st.text(1)},
              {"workspace_slug", st.text(2)},
              {"channel", channel},
              {"display_name", st.text(4)},
              {"phone_number", channel == "whatsapp" ? text_or_null(st, 5) : Json(nullptr)},
              {"ig_username", channel == "instagram" ? text_or_null(st, 6) : Json(nullptr)},
              {"facebook_page_name", nullptr},
              {"status", st.text(7)},
              {"message_count_inbound", st.integer(8)},
              {"message_count_outbound", st.integer(9)},
              {"last_error_code", text_or_null(st, 10)},
              {"failed_attempt_count", st.integer(11)},
              {"last_message_at", text_or_null(st, 12)}};
}

}  // namespace

Json ChannelSafety::summary() {
  Json out = Json::object();
  // Going through a fixed list instead of grouping the table gives each of the three channels an
  // entry, with zeros where no connection exists.
  for (const char* channel : {"whatsapp", "instagram", "facebook"}) {
    // A CASE without ELSE yields NULL, which COUNT skips. A workspace with two active connections
    // and one in error on the same channel adds 3 to total, 1 to workspaces_connected and at least
    // 1 to errors.
    auto st = db_.prepare(
        "SELECT COUNT(*), COUNT(DISTINCT CASE WHEN status IN ('verified', 'active') THEN "
        "organization_id END), COUNT(CASE WHEN status = 'error' OR last_error_code IS NOT NULL "
        "THEN 1 END) FROM channel_connections WHERE channel = ?1");
    st.bind(1, channel);
    st.step();
    out[channel] = Json{{"total", st.integer(0)},
                        {"workspaces_connected", st.integer(1)},
                        {"errors", st.integer(2)}};
  }
  return out;
}

Json ChannelSafety::connections(const ChannelFilter& f) {
  std::string pattern = like(f.search);
  // Captures by reference, which holds because page calls the binder only before it returns, while
  // the filter and pattern still exist.
  auto bind = [&](storage::Stmt& st) {
    st.bind(1, f.channel).bind(2, f.status).bind(3, f.workspace_id).bind(4, pattern);
  };
  return page(
      db_, kConnectionColumns,
      "FROM channel_connections cc JOIN organizations o ON o.id = cc.organization_id WHERE (?1 = "
      "'' OR cc.channel = ?1) AND (?2 = '' OR cc.status = ?2) AND (?3 = '' OR cc.organization_id "
      "= ?3) AND (?4 = '' OR o.name LIKE ?4 ESCAPE '\\' OR o.slug LIKE ?4 ESCAPE '\\' OR "
      "cc.display_name LIKE ?4 ESCAPE '\\' OR cc.phone_number LIKE ?4 ESCAPE '\\' OR cc.username "
      "LIKE ?4 ESCAPE '\\' OR cc.account_id LIKE ?4 ESCAPE '\\' OR cc.phone_number_id LIKE ?4 "
      "ESCAPE '\\')",
      "o.name, cc.channel, cc.display_name, cc.id", bind, f, connection_json);
}

result<Json> ChannelSafety::detail(const std::string& channel, const std::string& id) {
  // The id must belong to the channel asked for; a WhatsApp connection requested as Instagram is
  // reported as not found.
  auto st = db_.prepare(kConnectionColumns +
                        " FROM channel_connections cc JOIN organizations o ON o.id = "
                        "cc.organization_id WHERE cc.id = ?1 AND cc.channel = ?2");
  st.bind(1, id).bind(2, channel);
  if (!st.step()) return make_error(ErrorKind::not_found, "Connection not found.");
  Json out = connection_json(st);
  bool whatsapp = channel == "whatsapp";
  out["environment"] = st.text(14);
  out["phone_number_id"] = whatsapp ? text_or_null(st, 15) : Json(nullptr);
  // account_id is one column with a meaning that depends on the channel: it is given out as
  // waba_id for WhatsApp and as ig_user_id for Instagram, and the other key is null.
  out["waba_id"] = whatsapp ? text_or_null(st, 16) : Json(nullptr);
  out["ig_user_id"] = channel == "instagram" ? text_or_null(st, 16) : Json(nullptr);
  out["facebook_page_id"] = nullptr;
  out["page_username"] = nullptr;
  out["last_error_detail"] = text_or_null(st, 17);
  Json errors = Json::array();
  // Only the ten newest failures are listed, while failed_attempt_count covers them all: with 25
  // failed events the count says 25 and the list holds 10.
  auto e = db_.prepare(
      "SELECT id, created_at, error_code, processing_error FROM channel_webhook_events WHERE "
      "connection_id = ?1 AND processing_error IS NOT NULL ORDER BY created_at DESC, id LIMIT "
      "10");
  e.bind(1, id);
  while (e.step()) {
    errors.push_back(Json{{"id", e.text(0)},
                          {"channel", channel},
                          {"attempted_at", e.text(1)},
                          {"error_code", text_or_null(e, 2)},
                          {"error_summary", text_or_null(e, 3)}});
  }
  out["recent_provider_errors"] = std::move(errors);
  return out;
}

namespace {

// Shared by the summary and the list so that both see the same templates. The inner joins leave
// out a template whose connection or organization row is gone.
const std::string kTemplateFrom =
    "FROM whatsapp_provider_templates t JOIN channel_connections cc ON cc.id = t.connection_id "
    "JOIN organizations o ON o.id = cc.organization_id";

}  // namespace

// Tallies in code over a single pass, because the five figures group the same rows in different
// ways. The set keeps each organization once, however many templates it has.
Json ChannelSafety::templates_summary() {
  std::int64_t total = 0, active = 0;
  std::set<std::string> workspaces;
  Json by_status = Json::object(), by_category = Json::object(), by_quality = Json::object();
  auto bump = [](Json& map, const std::string& key) { map[key] = map.value(key, 0) + 1; };
  auto st = db_.prepare(
      "SELECT cc.organization_id, cc.status, t.status, t.category, "
      "t.quality_rating " +
      kTemplateFrom);
  while (st.step()) {
    ++total;
    workspaces.insert(st.text(0));
    // Folding case first puts approved and APPROVED under one key, and lets the comparison below
    // work on either spelling.
    std::string status = upper(st.text(2));
    bump(by_status, status);
    bump(by_category, upper(st.text(3)));
    // Unrated templates are left out, so the quality counts can add up to less than total, unlike
    // those by status and category.
    if (!st.is_null(4)) bump(by_quality, upper(st.text(4)));
    // In use: approved on a connection that is live.
    if (status == "APPROVED" && st.text(1) == "active") ++active;
  }
  return Json{{"total", total},
              {"workspaces_with_templates", static_cast<std::int64_t>(workspaces.size())},
              {"active", active},
              {"by_status", by_status},
              {"by_category", by_category},
              {"by_quality_rating", by_quality}};
}

Json ChannelSafety::templates(const ChannelFilter& f) {
  std::string pattern = like(f.search);
  // Status and category are folded here and again in the SQL, so a filter of approved matches
  // whichever case is stored.
  auto bind = [&](storage::Stmt& st) {
    st.bind(1, f.workspace_id)
        .bind(2, f.connection_id)
        .bind(3, upper(f.status))
        .bind(4, upper(f.category))
        .bind(5, pattern);
  };
  return page(
      db_,
      "SELECT t.id, o.name, o.slug, t.name, cc.display_name, t.language, t.category, t.status, "
      "t.quality_rating, t.body_text, cc.id, cc.organization_id",
      kTemplateFrom +
          " WHERE (?1 = '' OR cc.organization_id = ?1) AND (?2 = '' OR cc.id = ?2) AND (?3 = '' "
          "OR upper(t.status) = ?3) AND (?4 = '' OR upper(t.category) = ?4) AND (?5 = '' OR "
          "t.name LIKE ?5 ESCAPE '\\' OR o.name LIKE ?5 ESCAPE '\\' OR o.slug LIKE ?5 ESCAPE "
          "'\\')",
      "o.name, t.name, cc.id, t.id", bind, f, [](const storage::Stmt& st) {
        return Json{{"id", st.text(0)},
                    {"workspace_id", st.text(11)},
                    {"workspace_name", st.text(1)},
                    {"workspace_slug", st.text(2)},
                    {"connection_id", st.text(10)},
                    {"name", st.text(3)},
                    {"connection_display_name", st.text(4)},
                    {"language", st.text(5)},
                    {"category", upper(st.text(6))},
                    {"status", upper(st.text(7))},
                    {"quality_rating", st.is_null(8) ? Json(nullptr) : Json(upper(st.text(8)))},
                    {"body_text", st.text(9)}};
      });
}

namespace {

// The order decides the outcome: an event with a processing error is failed even if it is also
// marked skipped or processed, and pending is what remains when none applies. The text needs
// channel_webhook_events under the alias w.
constexpr const char* kOutcome =
    "(CASE WHEN w.processing_error IS NOT NULL THEN 'failed' WHEN w.skipped = 1 THEN 'skipped' "
    "WHEN w.processed = 1 THEN 'processed' ELSE 'pending' END)";

}  // namespace

Json ChannelSafety::webhooks_summary() {
  // Several events can share a delivery. One delivery of three events, two of them failed, counts
  // as 3 events, 1 delivery, 2 failed events and 1 failed delivery. A delivery is unresolved as
  // soon as one of its events has no organization.
  auto st = db_.prepare(
      "SELECT COUNT(*), COUNT(DISTINCT delivery_id), COUNT(CASE WHEN processing_error IS NOT "
      "NULL THEN 1 END), COUNT(DISTINCT CASE WHEN processing_error IS NOT NULL THEN delivery_id "
      "END), COUNT(DISTINCT CASE WHEN organization_id IS NULL THEN delivery_id END) FROM "
      "channel_webhook_events");
  st.step();
  return Json{{"total_events", st.integer(0)},
              {"total_deliveries", st.integer(1)},
              {"failed_events", st.integer(2)},
              {"failed_deliveries", st.integer(3)},
              {"unresolved_deliveries", st.integer(4)}};
}

Json ChannelSafety::webhooks(const ChannelFilter& f) {
  std::string pattern = like(f.search);
  auto bind = [&](storage::Stmt& st) {
    st.bind(1, f.workspace_id)
        .bind(2, f.channel)
        .bind(3, f.event_type)
        .bind(4, f.status)
        .bind(5, pattern);
  };
  // The LEFT JOIN keeps events that were never matched to a workspace; they appear with null
  // workspace fields. Once a workspace filter is set they drop out, since NULL equals no id.
  return page(
      db_,
      "SELECT w.id, o.name, o.slug, w.channel, w.event_type, w.wamid, w.event_key, "
      "w.processing_error, w.skipped, w.processed, w.status_value, w.created_at, "
      "w.organization_id, w.connection_id, w.delivery_id, w.error_code",
      std::string("FROM channel_webhook_events w LEFT JOIN organizations o ON o.id = "
                  "w.organization_id WHERE (?1 = '' OR w.organization_id = ?1) AND (?2 = '' OR "
                  "w.channel = ?2) AND (?3 = '' OR w.event_type = ?3) AND (?4 = '' OR ") +
          kOutcome +
          " = ?4) AND (?5 = '' OR w.wamid LIKE ?5 ESCAPE '\\' OR w.event_key LIKE ?5 ESCAPE "
          "'\\' OR w.event_type LIKE ?5 ESCAPE '\\' OR o.name LIKE ?5 ESCAPE '\\' OR o.slug "
          "LIKE ?5 ESCAPE '\\')",
      "w.created_at DESC, w.id", bind, f, [](const storage::Stmt& st) {
        // The derived outcome serves only as a filter; the row carries the error and both flags,
        // from which a reader must apply the same precedence to arrive at it.
        return Json{{"id", st.text(0)},
                    {"workspace_id", text_or_null(st, 12)},
                    {"workspace_name", text_or_null(st, 1)},
                    {"workspace_slug", text_or_null(st, 2)},
                    {"connection_id", text_or_null(st, 13)},
                    {"delivery_id", st.text(14)},
                    {"channel", st.text(3)},
                    {"event_type", st.text(4)},
                    {"wamid", text_or_null(st, 5)},
                    {"event_key", text_or_null(st, 6)},
                    {"processing_error", text_or_null(st, 7)},
                    {"error_code", text_or_null(st, 15)},
                    {"skipped", st.boolean(8)},
                    {"processed", st.boolean(9)},
                    {"status_value", text_or_null(st, 10)},
                    {"created_at", st.text(11)}};
      });
}

}  // namespace quorvia
