/*
 * Takes a message broadcast from draft to outcome within one workspace. Requests are validated
 * into a broadcast row, the audience is resolved into recipient rows with an eligibility for each,
 * and a send queues the eligible ones and passes them to the sender. Simulated broadcasts wait for
 * a second call, complete_send, while cloud template ones go out through a job; both meet in
 * dispatch, which sets the outcome from the recipient counts. The status on the row decides which
 * action may come next. Operations that write open a transaction and commit it after their rows
 * and audit entry are written, and the private helpers work inside that transaction.
 */
#include "domains/broadcasts/broadcast_service.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/common/engagement_text.hpp"
#include "domains/segments/audience.hpp"
#include "domains/segments/segment_service.hpp"
#include "domains/templates/template_service.hpp"
#include "services/feature_flags.hpp"

namespace quorvia {

using Json = nlohmann::json;
using engagement::invalid;
using engagement::opt;
using storage::BroadcastRow;
using storage::RecipientRow;

namespace {

constexpr std::size_t kMaxName = 120;
constexpr std::size_t kMaxDescription = 500;
constexpr std::size_t kMaxBody = 4096;
// The refusal text in read spells this number out, so change both together.
constexpr std::size_t kMaxSelected = 1000;

AppError not_found() { return make_error(ErrorKind::not_found, "Broadcast not found."); }

// Turns a stored status into words for messages: requires_attention becomes "requires attention".
std::string status_words(const std::string& s) {
  std::string out = s;
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// What each action may start from; everything else is refused with 422.
const std::unordered_map<std::string, std::set<std::string>>& allowed_from() {
  // The keys are participles because may puts them straight into its message. A completed or
  // failed broadcast has no way back to sending; duplicate is the way to run its content again.
  static const std::unordered_map<std::string, std::set<std::string>> table{
      {"edited", {"draft", "ready", "scheduled"}},
      {"prepared", {"draft", "ready", "scheduled"}},
      {"scheduled", {"draft", "ready", "scheduled"}},
      {"sent", {"draft", "ready", "scheduled", "requires_attention"}},
      {"completed", {"sending"}},
      {"paused", {"sending"}},
      {"resumed", {"paused"}},
      {"cancelled", {"draft", "ready", "scheduled", "sending", "paused", "requires_attention"}},
      {"deleted", {"draft", "cancelled", "failed"}},
  };
  return table;
}

// The verb must be a key of the table, because at throws std::out_of_range for an unknown one.
// Editing a paused broadcast gives "A paused broadcast cannot be edited.", while an accepted
// status returns ok and changes nothing.
status may(const BroadcastRow& row, const std::string& verb) {
  const auto& from = allowed_from().at(verb);
  if (from.count(row.status)) return ok();
  std::string s = status_words(row.status);
  std::string article =
      s[0] == 'a' || s[0] == 'e' || s[0] == 'i' || s[0] == 'o' || s[0] == 'u' ? "An " : "A ";
  return invalid(article + s + " broadcast cannot be " + verb + ".", "status");
}

// The limit of 200 includes the eight characters of "literal:", which leaves 192 for the text
// itself. render depends on this check, since it treats whatever is not one of the three customer
// fields as a literal.
bool mapping_value_ok(const std::string& v) {
  return v == "customer.display_name" || v == "customer.phone" || v == "customer.email" ||
         (v.rfind("literal:", 0) == 0 && v.size() <= 200);
}

// Reads a stored JSON list and keeps its strings in order. Entries of another type are dropped
// rather than reported.
std::vector<std::string> string_list(const std::string& json) {
  std::vector<std::string> out;
  for (const auto& v : engagement::parsed(json, Json::array())) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// Fills the placeholders of the message for one customer, with one pass over the text per mapping.
// With the body "Hi {{name}}" and name mapped to customer.display_name, a customer called Ada gets
// "Hi Ada". Placeholders without a mapping stay in the text as written.
std::string render(const BroadcastRow& row, const storage::AudienceMember& m) {
  auto mappings = engagement::parsed(row.variable_mappings, Json::object());
  std::string text = row.message_body;
  for (auto it = mappings.begin(); it != mappings.end(); ++it) {
    if (!it->is_string()) continue;
    std::string source = it->get<std::string>();
    // A missing phone or email becomes empty text. The last branch cuts the eight characters of
    // "literal:", so "literal:Hello" gives "Hello"; substr would throw on a source shorter than
    // that, which mapping_value_ok keeps out of the row.
    std::string value = source == "customer.display_name" ? m.display_name
                        : source == "customer.phone"      ? m.phone.value_or("")
                        : source == "customer.email"      ? m.email.value_or("")
                                                          : source.substr(8);
    std::string key = "{{" + it.key() + "}}";
    // The search goes on behind the inserted value. Starting again at the same place would never
    // end for a value that contains its own placeholder.
    for (auto at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

}  // namespace

// Keeps the first four and last three characters. A number of 12 characters shows those seven with
// five stars between them. At seven or fewer nothing would be left to hide, so the whole number
// becomes stars.
std::string masked_phone(const std::string& phone) {
  if (phone.size() <= 7) return std::string(phone.size(), '*');
  return phone.substr(0, 4) + std::string(phone.size() - 7, '*') + phone.substr(phone.size() - 3);
}

// Adds an entry to the timeline that full returns. The actor is empty when a job, rather than a
// user's request, causes the event.
void BroadcastService::event(const BroadcastRow& row, const std::string& name,
                             std::optional<std::string> detail,
                             const std::optional<std::string>& actor) {
  store_.insert_event({crypto::new_id(), row.id, name, std::move(detail), actor, now_iso()});
}

// Call this after the row has been changed: row.status is taken as the new status and
// before_status as the old one. The change is listed when the two differ, so preparing a ready
// broadcast again lists none. An empty before_status means there is no earlier status to compare.
void BroadcastService::audit(const AuthContext& caller, const BroadcastRow& row,
                             const std::string& verb, const std::string& summary,
                             const std::string& before_status, const std::string& severity) {
  AuditEntry e;
  e.action = "broadcast." + verb;
  e.entity_type = "broadcast";
  e.entity_id = row.id;
  e.entity_label = row.name;
  e.summary = summary;
  e.severity = severity;
  if (!before_status.empty() && before_status != row.status) {
    e.changes.push_back(audit_change("status", before_status, row.status));
  }
  audit_.record(caller, e);
}

// A workspace counts as frozen when this flag is off. start_send, dispatch_job and dispatch each
// ask again, so a freeze that arrives between queueing and sending still takes effect.
bool BroadcastService::sending_allowed(const std::string& organization_id) {
  return flags::enabled(store_.db(), "outbound_broadcasts", organization_id);
}

// Counts and timeline are read from the store at this moment, while the other fields come from the
// row passed in. Call it after the writes, with the same row that was stored, or the two halves
// will disagree. The caller must already hold the database lock or a transaction.
Json BroadcastService::full(const BroadcastRow& b) {
  auto c = store_.counts(b.id);
  Json events = Json::array();
  for (const auto& e : store_.events(b.id)) {
    events.push_back({{"id", e.id},
                      {"event", e.event},
                      {"detail", opt(e.detail)},
                      {"created_at", e.created_at},
                      {"actor_user_id", opt(e.actor_user_id)}});
  }
  // A broadcast without a snapshot answers null here, which a client can tell apart from an empty
  // object.
  Json snapshot = b.provider_template_snapshot
                      ? engagement::parsed(*b.provider_template_snapshot, Json::object())
                      : Json(nullptr);
  // Some values appear under two keys: accepted_count equals sent_count, and customer_ids equals
  // selected_customer_ids_snapshot. Keep each pair in step when changing one.
  return Json{{"id", b.id},
              {"name", b.name},
              {"description", b.description},
              {"status", b.status},
              {"channel",
               b.delivery_mode == "whatsapp_cloud_template" ? "whatsapp_cloud" : "whatsapp_mock"},
              {"delivery_mode", b.delivery_mode},
              {"purpose", b.purpose},
              {"audience_type", b.audience_type},
              {"segment_id", opt(b.segment_id)},
              {"template_id", opt(b.template_id)},
              {"whatsapp_connection_id", opt(b.whatsapp_connection_id)},
              {"provider_template_id", opt(b.provider_template_id)},
              {"media_asset_id", opt(b.media_asset_id)},
              {"message_body", b.message_body},
              {"variable_mappings", engagement::parsed(b.variable_mappings, Json::object())},
              {"provider_template_snapshot", snapshot},
              {"selected_customer_ids_snapshot", string_list(b.selected_customer_ids)},
              {"customer_ids", string_list(b.selected_customer_ids)},
              {"scheduled_at", opt(b.scheduled_at)},
              {"started_at", opt(b.started_at)},
              {"completed_at", opt(b.completed_at)},
              {"failure_reason", opt(b.failure_reason)},
              {"created_by_user_id", opt(b.created_by_user_id)},
              {"created_at", b.created_at},
              {"updated_at", b.updated_at},
              {"recipient_count", c.recipients},
              {"eligible_count", c.eligible},
              {"ineligible_count", c.ineligible},
              {"queued_count", c.queued},
              {"accepted_count", c.sent},
              {"sent_count", c.sent},
              {"delivered_count", c.delivered},
              {"read_count", c.read},
              {"failed_count", c.failed},
              {"retry_scheduled_count", c.retry_scheduled},
              {"cancelled_count", c.cancelled},
              {"ambiguous_count", c.ambiguous},
              {"timeline_events", std::move(events)}};
}

// Fetches the counts for the whole workspace once instead of asking per broadcast. The mutex is
// held across both reads so that the counts belong to the rows listed.
Json BroadcastService::list(const AuthContext& caller, const BroadcastFilters& f) {
  std::unique_lock lock(store_.db().mutex());
  auto rows = store_.list({caller.organization_id, f.status, f.audience_type, trim(f.search)});
  auto counts = store_.counts_of_workspace(caller.organization_id);
  Json items = Json::array();
  for (const auto& b : rows) {
    // A broadcast with no entry in the counts map, such as one without recipients, gets a default
    // record.
    const auto c = counts.count(b.id) ? counts.at(b.id) : storage::BroadcastCounts{};
    Json s{{"id", b.id},
           {"name", b.name},
           {"description", b.description},
           {"status", b.status},
           {"channel",
            b.delivery_mode == "whatsapp_cloud_template" ? "whatsapp_cloud" : "whatsapp_mock"},
           {"delivery_mode", b.delivery_mode},
           {"audience_type", b.audience_type},
           {"created_at", b.created_at},
           {"updated_at", b.updated_at},
           {"recipient_count", c.recipients},
           {"eligible_count", c.eligible},
           {"ineligible_count", c.ineligible},
           {"sent_count", c.sent},
           {"delivered_count", c.delivered},
           {"read_count", c.read},
           {"failed_count", c.failed}};
    // Optional values are left out of a list item when absent, whereas full sends them as null.
    if (b.segment_id) s["segment_id"] = *b.segment_id;
    // The list's audience column counts hand-picked customers.
    if (b.audience_type == "selected_customers")
      s["customer_ids"] = string_list(b.selected_customer_ids);
    // The pairs hold pointers to the optionals, so *value tests for presence and **value is the
    // text.
    for (auto [key, value] :
         {std::pair{"scheduled_at", &b.scheduled_at}, std::pair{"started_at", &b.started_at},
          std::pair{"completed_at", &b.completed_at}}) {
      if (*value) s[key] = **value;
    }
    items.push_back(std::move(s));
  }
  // Taken before items is moved into the answer, because a moved-from value no longer has the
  // right size.
  auto total = static_cast<std::int64_t>(items.size());
  return Json{{"items", std::move(items)}, {"total", total}};
}

// The lookup is made with the caller's organization as well as the id, and finding no row is
// answered as not found.
result<Json> BroadcastService::get(const AuthContext& caller, const std::string& id) {
  std::unique_lock lock(store_.db().mutex());
  auto b = store_.find(caller.organization_id, id);
  if (!b) return not_found();
  return full(*b);
}

// Cloud template drafts name the channel's own records: an active WhatsApp connection of this
// workspace, one of its synced templates that can be sent, and the ready media its header needs.
static status check_cloud_template(storage::Db& db, const std::string& organization_id,
                                   const BroadcastRow& row) {
  if (!row.whatsapp_connection_id) {
    return invalid("Select a WhatsApp connection.", "whatsapp_connection_id");
  }
  // The template query below is keyed by connection and not by organization. This lookup is what
  // ties the connection to the workspace, so it has to come first.
  auto conn = db.prepare(
      "SELECT status FROM channel_connections WHERE organization_id = ?1 AND channel = "
      "'whatsapp' AND id = ?2");
  conn.bind(1, organization_id).bind(2, *row.whatsapp_connection_id);
  if (!conn.step()) return invalid("Unknown WhatsApp connection.", "whatsapp_connection_id");
  if (conn.text(0) != "active") {
    return invalid("The WhatsApp connection must be active.", "whatsapp_connection_id");
  }
  if (!row.provider_template_id) {
    return invalid("Select a provider template.", "provider_template_id");
  }
  auto tpl = db.prepare(
      "SELECT supported, required_media_type FROM whatsapp_provider_templates "
      "WHERE connection_id = ?1 AND id = ?2");
  tpl.bind(1, *row.whatsapp_connection_id).bind(2, *row.provider_template_id);
  // The column is read only once step has found a row. A template that does not exist for this
  // connection and one that cannot be sent get the same answer.
  if (!tpl.step() || !tpl.boolean(0)) {
    return invalid("Choose a synced template this connection can send.", "provider_template_id");
  }
  auto media_type = tpl.opt_text(1);
  // No required media type means the template needs no header file, so a media id on the row is
  // not looked at.
  if (!media_type) return ok();
  if (!row.media_asset_id) {
    return invalid("This template needs a " + *media_type + " header.", "media_asset_id");
  }
  auto asset = db.prepare(
      "SELECT 1 FROM media_assets WHERE organization_id = ?1 AND id = ?2 AND media_type = ?3 "
      "AND status = 'ready'");
  // The asset must match the template's type as well as the workspace: a ready image does not
  // satisfy a template that asks for a video.
  asset.bind(1, organization_id).bind(2, *row.media_asset_id).bind(3, *media_type);
  if (!asset.step()) {
    return invalid("Choose a ready " + *media_type + " for the template header.", "media_asset_id");
  }
  return ok();
}

// Applies the request to row in two stages: first each field on its own, then the record as a
// whole. With partial false, absent fields take defaults or are refused; with partial true, they
// keep what the row had. An error can leave the row half changed, so callers return without
// storing it. The workspace comes from caller, since create has not filled in the row's
// organization yet.
status BroadcastService::read(const AuthContext& caller, const Json& body, BroadcastRow& row,
                              bool partial) {
  Fields f(body);
  // Trims first and measures afterwards, so surrounding spaces do not count towards the limit. A
  // required field that is present but blank is refused, while a field missing from a partial edit
  // is left alone before it is even read.
  auto text = [&](const char* name, std::string& into, std::size_t max, const char* label,
                  bool required) -> status {
    if (partial && !f.has(name)) return ok();
    auto v = f.optional_text(name);
    if (!v) return v.error();
    std::string t = trim(v->value_or(""));
    if (required && t.empty()) return invalid(std::string(label) + " is required.", name);
    if (t.size() > max) {
      return invalid(
          std::string(label) + " must be at most " + std::to_string(max) + " characters.", name);
    }
    into = t;
    return ok();
  };
  // A missing key keeps the stored id. A key that is present with no text, or with blanks only,
  // clears it.
  auto optional_id = [&](const char* name, std::optional<std::string>& into) -> status {
    if (!f.has(name)) return ok();
    auto v = f.optional_text(name);
    if (!v) return v.error();
    into = *v && !trim(**v).empty() ? std::optional(trim(**v)) : std::nullopt;
    return ok();
  };
  if (auto st = text("name", row.name, kMaxName, "Name", true); !st) return st;
  if (engagement::has_markup(row.name))
    return invalid("Broadcast name cannot contain HTML.", "name");
  if (auto st = text("description", row.description, kMaxDescription, "Description", false); !st) {
    return st;
  }
  if (engagement::has_markup(row.description)) {
    return invalid("Description cannot contain HTML.", "description");
  }
  // Delivery mode and purpose are fixed at creation. An edit that sends them is not refused; the
  // keys are simply not read.
  if (!partial) {
    auto mode = f.optional_text("delivery_mode");
    if (!mode) return mode.error();
    row.delivery_mode = mode->value_or("whatsapp_mock");
    if (row.delivery_mode != "whatsapp_mock" && row.delivery_mode != "whatsapp_cloud_template") {
      return invalid("Delivery mode must be whatsapp_mock or whatsapp_cloud_template.",
                     "delivery_mode");
    }
    auto purpose = f.optional_text("purpose");
    if (!purpose) return purpose.error();
    row.purpose = purpose->value_or("marketing");
    if (row.purpose != "marketing" && row.purpose != "utility") {
      return invalid("Purpose must be marketing or utility.", "purpose");
    }
  }
  // On an edit, a key that is present without a text value resets the audience to all_customers
  // rather than keeping the old choice.
  if (!partial || f.has("audience_type")) {
    auto a = f.optional_text("audience_type");
    if (!a) return a.error();
    row.audience_type = a->value_or("all_customers");
    if (row.audience_type != "all_customers" && row.audience_type != "segment" &&
        row.audience_type != "selected_customers") {
      return invalid("Audience must be all_customers, segment or selected_customers.",
                     "audience_type");
    }
  }
  for (auto [name, field] :
       {std::pair{"segment_id", &row.segment_id}, std::pair{"template_id", &row.template_id},
        std::pair{"whatsapp_connection_id", &row.whatsapp_connection_id},
        std::pair{"provider_template_id", &row.provider_template_id},
        std::pair{"media_asset_id", &row.media_asset_id}}) {
    if (auto st = optional_id(name, *field); !st) return st;
  }
  if (f.has("customer_ids")) {
    const Json& ids = body.at("customer_ids");
    if (!ids.is_array() || ids.size() > kMaxSelected) {
      return invalid("customer_ids must be a list of at most 1000 customer ids.", "customer_ids");
    }
    // The new list replaces the stored one. Repeats are dropped and the first position is kept, so
    // a, b, a becomes a, b. The size limit was applied before this, so repeats count towards it.
    std::vector<std::string> out;
    for (const auto& id : ids) {
      if (!id.is_string()) return invalid("customer_ids must be a list of ids.", "customer_ids");
      if (std::find(out.begin(), out.end(), id.get<std::string>()) == out.end()) {
        out.push_back(id.get<std::string>());
      }
    }
    row.selected_customer_ids = Json(out).dump();
  }
  // The body is not marked as required on an edit, so a blank one gets through here and is caught
  // by the check on the whole record below.
  if (auto st = text("message_body", row.message_body, kMaxBody, "Message body", !partial); !st) {
    return st;
  }
  // A null value leaves the stored mappings as they are; an empty object clears them.
  if (f.has("variable_mappings") && !body.at("variable_mappings").is_null()) {
    const Json& m = body.at("variable_mappings");
    if (!m.is_object() || m.size() > 20) {
      return invalid("variable_mappings must map at most 20 variables.", "variable_mappings");
    }
    // Checking every source here is what allows render to cut the literal prefix without testing
    // for it.
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (!it->is_string() || !mapping_value_ok(it->get<std::string>())) {
        return invalid("Variable " + it.key() +
                           " must come from customer.display_name, customer.phone, "
                           "customer.email or a literal: value.",
                       "variable_mappings");
      }
    }
    row.variable_mappings = m.dump();
  }

  // The whole record must make sense after the change.
  if (row.message_body.empty()) return invalid("Message body is required.", "message_body");
  // The segment id is kept only while the audience is a segment. Switching to another audience
  // drops it, so a later switch back has to name the segment again.
  if (row.audience_type == "segment") {
    if (!row.segment_id) return invalid("Please select a segment.", "segment_id");
    if (!segments_.find(caller.organization_id, *row.segment_id)) {
      return invalid("Unknown segment.", "segment_id");
    }
  } else {
    row.segment_id.reset();
  }
  auto selected = string_list(row.selected_customer_ids);
  if (row.audience_type == "selected_customers") {
    if (selected.empty()) return invalid("Select at least one customer.", "customer_ids");
    // Archived customers are not filtered out here, so they can be selected. resolve later records
    // them as ineligible with a reason.
    std::set<std::string> known;
    for (const auto& m : storage::load_audience(store_.db(), caller.organization_id)) {
      known.insert(m.id);
    }
    for (const auto& id : selected) {
      if (!known.count(id)) return invalid("Unknown customer.", "customer_ids");
    }
  } else {
    // Ids sent along with another audience type are discarded here, even though they passed the
    // checks above.
    row.selected_customer_ids = "[]";
  }
  if (row.template_id) {
    auto t = templates_.find(caller.organization_id, *row.template_id);
    if (!t) return invalid("Unknown template.", "template_id");
    // An archived template is refused at creation and whenever an edit names it. Edits that leave
    // template_id out still go through, so archiving a template does not lock the broadcasts that
    // already use it.
    if (t->is_archived && (!partial || f.has("template_id"))) {
      return invalid("Restore the template before using it.", "template_id");
    }
  }
  // This runs on every edit of a cloud template broadcast, not just on changes to its channel
  // fields. If the connection is no longer active, even a change of name is refused.
  if (row.delivery_mode == "whatsapp_cloud_template") {
    return check_cloud_template(store_.db(), caller.organization_id, row);
  }
  return ok();
}

// The row is filled by read first and gets its id, owner and times afterwards. A broadcast created
// with a future time starts out as scheduled and gets two timeline entries, "created" and
// "scheduled".
result<Json> BroadcastService::create(const AuthContext& caller, const Json& body) {
  BroadcastRow row;
  storage::Transaction tx(store_.db());
  if (auto st = read(caller, body, row, false); !st) return st.error();
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_by_user_id = caller.user_id;
  row.created_at = row.updated_at = now_iso();
  std::string when;
  if (body.contains("scheduled_at") && !body.at("scheduled_at").is_null()) {
    const Json& s = body.at("scheduled_at");
    // A value that is not a string takes the same path as text that cannot be parsed, so both end
    // in one message.
    auto ms = s.is_string() ? engagement::parse_iso_utc(s.get<std::string>()) : std::nullopt;
    if (!ms) return invalid("scheduled_at must be an ISO-8601 UTC time.", "scheduled_at");
    if (*ms <= now_ms()) return invalid("Choose a time in the future.", "scheduled_at");
    // Stored as formatted from the parsed milliseconds, not as the client wrote it, so stored
    // times share one form.
    row.scheduled_at = iso8601(*ms);
    row.status = "scheduled";
  }
  store_.insert(row);
  event(row, "created", std::nullopt, caller.user_id);
  if (row.scheduled_at) event(row, "scheduled", *row.scheduled_at, caller.user_id);
  audit(caller, row, "created", "Broadcast \"" + row.name + "\" was created.");
  tx.commit();
  return full(row);
}

// Edits the row and throws away any recipients already resolved. Everything is checked on the
// loaded copy before the store is touched, so a refused edit writes nothing.
result<Json> BroadcastService::update(const AuthContext& caller, const std::string& id,
                                      const Json& body) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = may(*row, "edited"); !st) return st.error();
  // Copied now because read and the scheduling step below change the row, and the audit entry
  // needs the earlier status.
  const std::string before = row->status;
  if (auto st = read(caller, body, *row, true); !st) return st.error();
  if (body.contains("scheduled_at")) {
    const Json& s = body.at("scheduled_at");
    if (s.is_null()) {
      row->scheduled_at.reset();
      // Clearing the time takes a scheduled broadcast back to draft. The other editable statuses
      // do not depend on the time.
      if (row->status == "scheduled") row->status = "draft";
    } else {
      auto ms = s.is_string() ? engagement::parse_iso_utc(s.get<std::string>()) : std::nullopt;
      if (!ms) return invalid("scheduled_at must be an ISO-8601 UTC time.", "scheduled_at");
      if (*ms <= now_ms()) return invalid("Choose a time in the future.", "scheduled_at");
      row->scheduled_at = iso8601(*ms);
      row->status = "scheduled";
    }
  }
  // A prepared audience no longer matches the edited draft.
  if (row->status == "ready") row->status = "draft";
  // Applies to scheduled broadcasts too, not just ready ones. They lose nothing lasting, since
  // start_send resolves the audience again for any broadcast that is not ready.
  store_.replace_recipients(row->id, row->organization_id, {});
  row->updated_at = now_iso();
  store_.update(*row);
  event(*row, "updated", std::nullopt, caller.user_id);
  audit(caller, *row, "updated", "Broadcast \"" + row->name + "\" was updated.", before);
  tx.commit();
  return full(*row);
}

// Builds one recipient row per audience member and replaces the rows from an earlier run.
// Ineligible members are stored as well, with their reason, so the counts explain who was left
// out. The status of the broadcast is not changed here; that is up to the caller.
status BroadcastService::resolve(BroadcastRow& row) {
  std::vector<storage::AudienceMember> members;
  if (row.audience_type == "segment") {
    // The segment may have been removed since read accepted it, so it is looked up again instead
    // of being assumed to exist.
    auto seg = row.segment_id ? segments_.find(row.organization_id, *row.segment_id) : std::nullopt;
    if (!seg) return invalid("The segment of this broadcast no longer exists.", "segment_id");
    members = segments_.members(row.organization_id, *seg);
  } else {
    auto all = storage::load_audience(store_.db(), row.organization_id);
    if (row.audience_type == "selected_customers") {
      // The pointers lead into all, which must not grow or be reordered while the map is in use.
      std::unordered_map<std::string, storage::AudienceMember*> by_id;
      for (auto& m : all) by_id[m.id] = &m;
      for (const auto& id : string_list(row.selected_customer_ids)) {
        // Selected customers who no longer exist are skipped and get no row. Archived ones are
        // kept and marked below, unlike in the all_customers case, where they are left out
        // altogether.
        if (auto it = by_id.find(id); it != by_id.end()) members.push_back(*it->second);
      }
    } else {
      for (auto& m : all) {
        if (!m.archived) members.push_back(std::move(m));
      }
    }
  }
  // Consent is kept per purpose, so an opt-in for utility messages does not count for a marketing
  // broadcast.
  auto consents = store_.consents(row.organization_id, row.purpose);
  std::vector<RecipientRow> rows;
  for (const auto& m : members) {
    RecipientRow r;
    r.id = crypto::new_id();
    r.customer_id = m.id;
    auto c = consents.find(m.id);
    r.consent_status_snapshot = c == consents.end() ? "unknown" : c->second;
    r.masked_recipient = m.phone ? masked_phone(*m.phone) : "";
    // The first reason that fits is the one recorded: an archived customer without a phone is
    // customer_archived, not missing_phone. An opt-out blocks both purposes. With no consent on
    // record, a marketing broadcast excludes the customer and a utility one includes them.
    if (m.archived) {
      r.ineligibility_reason = "customer_archived";
    } else if (!m.phone) {
      r.ineligibility_reason = "missing_phone";
    } else if (r.consent_status_snapshot == "opted_out") {
      r.ineligibility_reason = "opted_out";
    } else if (row.purpose == "marketing" && r.consent_status_snapshot != "opted_in") {
      r.ineligibility_reason = "no_marketing_consent";
    }
    r.eligibility_status = r.ineligibility_reason ? "ineligible" : "eligible";
    // Skipped rows stay out of the send because start_send queues pending rows and nothing else.
    r.status = r.ineligibility_reason ? "skipped" : "pending";
    rows.push_back(std::move(r));
  }
  store_.replace_recipients(row.id, row.organization_id, rows);
  return ok();
}

// Resolves the audience without sending, so that it can be looked over first. max_preview limits
// the rows in the answer, not the audience itself; absent or null means 10.
result<Json> BroadcastService::prepare(const AuthContext& caller, const std::string& id,
                                       const Json& body) {
  std::int64_t preview = 10;
  if (auto it = body.find("max_preview"); it != body.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 100) {
      return invalid("max_preview must be a whole number from 0 to 100.", "max_preview");
    }
    preview = it->get<std::int64_t>();
  }
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = may(*row, "prepared"); !st) return st.error();
  const std::string before = row->status;
  if (auto st = resolve(*row); !st) return st.error();
  // A scheduled broadcast stays scheduled. Its recipients are therefore resolved again at send
  // time, whereas a ready one is sent to the people seen here.
  if (row->status == "draft") row->status = "ready";
  row->updated_at = now_iso();
  store_.update(*row);
  // Must follow resolve, which has just replaced the rows being counted.
  auto c = store_.counts(row->id);
  event(*row, "prepared",
        std::to_string(c.eligible) + " of " + std::to_string(c.recipients) + " recipients eligible",
        caller.user_id);
  audit(caller, *row, "prepared", "Broadcast \"" + row->name + "\" was prepared.", before);
  tx.commit();
  Json items = Json::array();
  for (const auto& r : store_.recipients(row->id, preview)) {
    items.push_back({{"customer_id", r.customer_id},
                     {"eligibility_status", r.eligibility_status},
                     {"ineligibility_reason", opt(r.ineligibility_reason)},
                     {"masked_recipient", r.masked_recipient}});
  }
  return Json{{"broadcast", full(*row)}, {"preview", std::move(items)}};
}

// Returns all recipient rows without a limit. The phone number appears only in its masked form,
// because that is what the recipient row holds.
result<Json> BroadcastService::recipients(const AuthContext& caller, const std::string& id) {
  std::unique_lock lock(store_.db().mutex());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  Json items = Json::array();
  for (const auto& r : store_.recipients(row->id)) {
    items.push_back({{"id", r.id},
                     {"broadcast_id", r.broadcast_id},
                     {"customer_id", r.customer_id},
                     {"status", r.status},
                     {"eligibility_status", r.eligibility_status},
                     {"ineligibility_reason", opt(r.ineligibility_reason)},
                     {"masked_recipient", r.masked_recipient},
                     {"consent_status_snapshot", r.consent_status_snapshot},
                     {"provider_message_id", opt(r.provider_message_id)},
                     {"attempt_count", r.attempt_count},
                     {"last_error_code", opt(r.last_error_code)},
                     {"last_error_summary", opt(r.last_error_summary)}});
  }
  auto total = static_cast<std::int64_t>(items.size());
  return Json{{"items", std::move(items)}, {"total", total}};
}

// Queues the recipients and moves the broadcast to sending, or to failed when there is nobody to
// send to. A simulated broadcast then stays in sending until complete_send is called. A cloud
// template one hands over to queue_dispatch here.
result<Json> BroadcastService::start_send(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = may(*row, "sent"); !st) return st.error();
  // A frozen workspace's cloud sends are queued and wait for the thaw; a simulated send is
  // completed inside its requests, so it has nothing to wait in and is refused.
  if (!sending_allowed(row->organization_id) && row->delivery_mode != "whatsapp_cloud_template") {
    return invalid("Broadcast sending is paused for this workspace.", "status");
  }
  const std::string before = row->status;
  std::string now = now_iso();
  if (row->status == "requires_attention") {
    // A retry puts only the failed rows back in the queue. Those already sent keep their result,
    // and the audience is not resolved again.
    store_.move_recipients(row->id, "failed", "queued");
    row->failure_reason.reset();
    event(*row, "retry_started", std::nullopt, caller.user_id);
  } else {
    // A prepared audience is kept as it was reviewed; otherwise it is resolved now.
    if (row->status != "ready" || store_.counts(row->id).recipients == 0) {
      if (auto st = resolve(*row); !st) return st.error();
    }
    // Skipped rows are not moved, which keeps ineligible recipients out of the queue.
    store_.move_recipients(row->id, "pending", "queued");
  }
  // A retry keeps the time of the first start.
  row->started_at = row->started_at.value_or(now);
  row->updated_at = now;
  auto c = store_.counts(row->id);
  // Reached when the audience is empty or nobody in it is eligible. The caller gets the broadcast
  // back with status failed rather than an error, and the transaction is committed so that the
  // failure is on record.
  if (c.queued == 0) {
    row->status = "failed";
    row->completed_at = now;
    row->failure_reason =
        "No eligible recipients: each needs a phone number and consent for this purpose.";
    store_.update(*row);
    event(*row, "failed", row->failure_reason, caller.user_id);
    audit(caller, *row, "failed", "Broadcast \"" + row->name + "\" had no eligible recipients.",
          before, "warning");
  } else {
    // The status has to be stored before the dispatch is queued, because dispatch_job does nothing
    // for a broadcast that is not sending. If the dispatch runs inline instead, it writes the
    // final status over this one.
    row->status = "sending";
    store_.update(*row);
    event(*row, "send_started", std::to_string(c.queued) + " recipients queued", caller.user_id);
    audit(caller, *row, "send_started",
          "Broadcast \"" + row->name + "\" started sending to " + std::to_string(c.queued) +
              " recipients.",
          before);
    // Cloud template broadcasts go out through their WhatsApp connection from the job queue;
    // there is no separate completion call for them.
    if (row->delivery_mode == "whatsapp_cloud_template") queue_dispatch(*row, caller.user_id);
  }
  tx.commit();
  return full(*row);
}

// Without a job queue the messages go out at once, inside the caller's transaction, and row may
// already hold its final status on return. With a queue, only the broadcast id is handed over and
// the job loads the row afresh.
void BroadcastService::queue_dispatch(BroadcastRow& row, const std::optional<std::string>& actor) {
  if (!jobs_) {
    dispatch(row, actor);
    return;
  }
  jobs_->enqueue("broadcast", "broadcast.dispatch", row.organization_id,
                 Json{{"broadcast_id", row.id}});
}

// A leased job is cancelled too: its worker then finds the broadcast stopped and does nothing.
void BroadcastService::cancel_dispatch_jobs(const BroadcastRow& row) {
  // Jobs are matched by the broadcast id inside their JSON payload, so the key must stay the same
  // as the one queue_dispatch writes. Jobs in any status not listed are left as they are.
  auto st = store_.db().prepare(
      "UPDATE jobs SET status = 'cancelled', finished_at = ?2, updated_at = ?2 WHERE queue = "
      "'broadcast' AND kind = 'broadcast.dispatch' AND organization_id = ?3 AND status IN "
      "('queued', 'retry_scheduled', 'leased') AND json_extract(payload, '$.broadcast_id') = ?1");
  st.bind(1, row.id).bind(2, now_iso()).bind(3, row.organization_id);
  st.run();
}

// Worker side of a queued dispatch. It trusts nothing from the time of queueing except the id: the
// row, its status and the sending flag are all read again. The early returns come before any
// write, so they have nothing to commit.
jobs::Outcome BroadcastService::dispatch_job(const jobs::Job& job) {
  constexpr std::int64_t kFrozenPollMs = 2000;
  auto it = job.payload.find("broadcast_id");
  // A missing or non-string id becomes empty text, so the lookup decides and the job is reported
  // as broadcast_missing.
  std::string id = it != job.payload.end() && it->is_string() ? it->get<std::string>() : "";
  storage::Transaction tx(store_.db());
  auto row = job.organization_id ? store_.find(*job.organization_id, id) : std::nullopt;
  if (!row) return jobs::Outcome::failed("broadcast_missing", "The broadcast does not exist.");
  // Paused or cancelled since it was queued: a resume queues its own dispatch.
  if (row->status != "sending") return jobs::Outcome::done();
  // This must be asked before dispatch. dispatch returns silently for a frozen workspace, and the
  // job would then be reported as done with its recipients still queued.
  if (!sending_allowed(row->organization_id)) return jobs::Outcome::held(kFrozenPollMs);
  const std::string before = row->status;
  dispatch(*row, std::nullopt);
  auto c = store_.counts(row->id);
  AuditEntry e;
  e.action = "broadcast.dispatched";
  e.entity_type = "broadcast";
  e.entity_id = row->id;
  e.entity_label = row->name;
  e.summary = "Broadcast \"" + row->name + "\" was dispatched: " + std::to_string(c.sent) +
              " sent, " + std::to_string(c.failed) + " failed.";
  // Failed, requires_attention and still sending are all recorded as warnings.
  e.severity = row->status == "completed" ? "info" : "warning";
  if (before != row->status) e.changes.push_back(audit_change("status", before, row->status));
  e.metadata = Json{{"job_id", job.id}};
  // No user is making a request here, so the entry goes under a named actor without a user id.
  audit_.record_as(row->organization_id, AuditActor{std::nullopt, "Broadcast dispatch"}, e,
                   now_iso());
  tx.commit();
  return jobs::Outcome::done();
}

// Sends the queued recipients, stores each result and then derives the broadcast's status from the
// counts. The caller owns the transaction and must have the broadcast in sending. Rows in other
// statuses are passed over, so a later call picks up what is left without repeating finished rows.
void BroadcastService::dispatch(BroadcastRow& row, const std::optional<std::string>& actor,
                                std::int64_t limit) {
  if (!sending_allowed(row.organization_id)) return;  // frozen: the queue waits, intact
  auto audience = storage::load_audience(store_.db(), row.organization_id);
  std::unordered_map<std::string, const storage::AudienceMember*> by_id;
  for (const auto& m : audience) by_id[m.id] = &m;
  for (auto r : store_.recipients(row.id)) {
    if (r.status != "queued") continue;
    // Tested before it is lowered, so a limit of 2 sends two rows and stops at the third. Rows
    // that are not queued were skipped above and do not use it up.
    if (limit-- == 0) break;
    auto it = by_id.find(r.customer_id);
    storage::AudienceMember gone;
    // A customer removed since the audience was resolved is replaced by a blank member. The send
    // is still attempted, with an empty phone number, so the row gets a result instead of staying
    // queued forever.
    const storage::AudienceMember& m = it == by_id.end() ? gone : *it->second;
    // Phone number and message are taken from the customer as they are now, not as they were when
    // the audience was resolved.
    auto out = sender_.send({row.id, r.customer_id, m.phone.value_or(""), render(row, m)});
    r.status = out.status;
    r.provider_message_id = out.provider_message_id;
    r.last_error_code = out.error_code;
    r.last_error_summary = out.error_summary;
    // Carries on across retries, so a recipient sent again after one failure shows 2.
    r.attempt_count += 1;
    store_.update_recipient(r);
  }
  auto c = store_.counts(row.id);
  std::string now = now_iso();
  row.updated_at = now;
  // The limit stopped the loop with work left over. The broadcast stays in sending and no outcome
  // is decided yet.
  if (c.queued > 0) {
    store_.update(row);
    return;
  }
  std::string n = std::to_string(c.failed) + " of " + std::to_string(c.eligible);
  // No failures means completed, failures with nothing sent means failed, and a mix means
  // requires_attention. With 5 eligible, 3 sent and 2 failed, the reason begins "2 of 5 recipients
  // failed".
  if (c.failed == 0) {
    row.status = "completed";
    row.completed_at = now;
    row.failure_reason.reset();
    event(
        row, "completed",
        std::to_string(c.sent) + " sent, " + std::to_string(c.delivered) + " delivered (simulated)",
        actor);
  } else if (c.sent == 0) {
    row.status = "failed";
    row.completed_at = now;
    row.failure_reason = "Every recipient failed: invalid recipient phone number.";
    event(row, "failed", row.failure_reason, actor);
  } else {
    // completed_at is left unset because this status is not final: the table lets it be sent
    // again, which requeues the failures.
    row.status = "requires_attention";
    row.failure_reason = n + " recipients failed: invalid recipient phone number.";
    event(row, "requires_attention", row.failure_reason, actor);
  }
  store_.update(row);
}

// Second step of a simulated send, after start_send has queued the recipients. The status is
// checked before the delivery mode, so a cloud template draft is refused for its status first.
result<Json> BroadcastService::complete_send(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = may(*row, "completed"); !st) return st.error();
  if (row->delivery_mode != "whatsapp_mock") {
    return invalid("Cloud template broadcasts are dispatched by their WhatsApp connection.",
                   "delivery_mode");
  }
  const std::string before = row->status;
  dispatch(*row, caller.user_id);
  auto c = store_.counts(row->id);
  audit(caller, *row, "dispatched",
        "Broadcast \"" + row->name + "\" was dispatched (simulated): " + std::to_string(c.sent) +
            " sent, " + std::to_string(c.failed) + " failed.",
        before, row->status == "completed" ? "info" : "warning");
  tx.commit();
  return full(*row);
}

// The time is checked before the transaction opens, so a bad one is refused without touching the
// database. A time equal to the present counts as past.
result<Json> BroadcastService::schedule(const AuthContext& caller, const std::string& id,
                                        const Json& body) {
  auto it = body.find("scheduled_at");
  auto ms = it != body.end() && it->is_string() ? engagement::parse_iso_utc(it->get<std::string>())
                                                : std::nullopt;
  if (!ms) return invalid("scheduled_at must be an ISO-8601 UTC time.", "scheduled_at");
  if (*ms <= now_ms()) return invalid("Choose a time in the future.", "scheduled_at");
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = may(*row, "scheduled"); !st) return st.error();
  const std::string before = row->status;
  row->scheduled_at = iso8601(*ms);
  // A ready broadcast also becomes scheduled, so its prepared audience is no longer kept for the
  // send: start_send resolves it again and picks up changes in customers and consent made in the
  // meantime.
  row->status = "scheduled";
  row->updated_at = now_iso();
  store_.update(*row);
  event(*row, "scheduled", *row->scheduled_at, caller.user_id);
  audit(caller, *row, "scheduled",
        "Broadcast \"" + row->name + "\" was scheduled for " + *row->scheduled_at + ".", before);
  tx.commit();
  return full(*row);
}

// Handles pause, resume and cancel, which share the same checks, timeline entry and audit entry
// and differ in the status they set and in what happens to queued work.
result<Json> BroadcastService::transition(const AuthContext& caller, const std::string& id,
                                          const std::string& action) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Anything other than pause or resume is handled as a cancel, so the caller must make sure the
  // action is one of the three.
  std::string verb = action == "pause" ? "paused" : action == "resume" ? "resumed" : "cancelled";
  if (auto st = may(*row, verb); !st) return st.error();
  const std::string before = row->status;
  if (action == "pause") {
    row->status = "paused";
    // The recipients stay queued while paused, and that is what resume continues from. Only the
    // job that would send them is cancelled.
    cancel_dispatch_jobs(*row);
  } else if (action == "resume") {
    row->status = "sending";
  } else {
    cancel_dispatch_jobs(*row);
    row->status = "cancelled";
    // Recipients that already have a result keep it, so the counts still show who was reached
    // before the cancel. Pending rows exist when the audience was prepared but the send had not
    // started.
    store_.move_recipients(row->id, "queued", "cancelled");
    store_.move_recipients(row->id, "pending", "cancelled");
    row->completed_at = now_iso();
  }
  row->updated_at = now_iso();
  store_.update(*row);
  event(*row, verb, std::nullopt, caller.user_id);
  audit(caller, *row, verb, "Broadcast \"" + row->name + "\" was " + verb + ".", before,
        action == "cancel" ? "warning" : "info");
  // A resumed cloud template broadcast requeues what is left of it.
  if (action == "resume" && row->delivery_mode == "whatsapp_cloud_template") {
    // Placed after the row is stored as sending, for the same reason as in start_send. A resumed
    // simulated broadcast gets no job and waits for complete_send.
    queue_dispatch(*row, caller.user_id);
  }
  tx.commit();
  return full(*row);
}

// The row in memory outlives the stored one, so the audit entry can still name it. No earlier
// status is passed, because a deletion is not a change of status.
status BroadcastService::remove(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = may(*row, "deleted"); !st) return st;
  store_.remove(row->id);
  audit(caller, *row, "deleted", "Broadcast \"" + row->name + "\" was deleted.", "", "warning");
  tx.commit();
  return ok();
}

// Works from any status, since nothing happens to the source. Content, audience choice and channel
// settings are carried over, but recipient rows are not, so the copy resolves its own audience
// when it is prepared or sent.
result<Json> BroadcastService::duplicate(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto source = store_.find(caller.organization_id, id);
  if (!source) return not_found();
  BroadcastRow copy = *source;
  copy.id = crypto::new_id();
  std::string name = "Copy of " + source->name;
  // The prefix adds eight characters: a name of 118 would become 126 and is cut back to 120, the
  // same limit that read applies.
  copy.name = name.size() > kMaxName ? name.substr(0, kMaxName) : name;
  // The whole row was copied, so everything that belongs to the source's own run has to be reset
  // here. A new field of that kind needs a line in this block too.
  copy.status = "draft";
  copy.scheduled_at.reset();
  copy.started_at.reset();
  copy.completed_at.reset();
  copy.failure_reason.reset();
  copy.created_by_user_id = caller.user_id;
  copy.created_at = copy.updated_at = now_iso();
  store_.insert(copy);
  event(copy, "duplicated", "Copied from " + source->name, caller.user_id);
  audit(caller, copy, "duplicated",
        "Broadcast \"" + copy.name + "\" was copied from \"" + source->name + "\".");
  tx.commit();
  return full(copy);
}

// Records a customer's consent for one purpose, which resolve uses the next time it builds an
// audience. Recipient rows that already exist keep the consent they were built with.
result<Json> BroadcastService::record_consent(const AuthContext& caller, const Json& body) {
  Fields f(body);
  auto customer = f.text("customer_id");
  if (!customer) return customer.error();
  auto purpose = f.optional_text("purpose");
  if (!purpose) return purpose.error();
  std::string p = purpose->value_or("marketing");
  if (p != "marketing" && p != "utility") {
    return invalid("Purpose must be marketing or utility.", "purpose");
  }
  auto st = f.text("status");
  if (!st) return st.error();
  // "unknown" cannot be recorded; it is what resolve uses for a customer with no entry.
  if (*st != "opted_in" && *st != "opted_out") {
    return invalid("Status must be opted_in or opted_out.", "status");
  }
  auto source = f.optional_text("source");
  if (!source) return source.error();
  // A source that is left out becomes "manual", but one sent as blanks is refused.
  std::string src = trim(source->value_or("manual"));
  if (src.empty() || src.size() > 60) return invalid("source must be a short text.", "source");
  storage::Transaction tx(store_.db());
  bool known = false;
  // Looks through the caller's own workspace, so an id that is not among its customers is refused
  // before anything is stored.
  for (const auto& m : storage::load_audience(store_.db(), caller.organization_id)) {
    known = known || m.id == *customer;
  }
  if (!known) return invalid("Unknown customer.", "customer_id");
  // One reading of the clock serves both the stored record and the answer, so the two times match.
  std::string now = now_iso();
  store_.set_consent(caller.organization_id, *customer, p, *st, src, now);
  AuditEntry e;
  e.action = "customer.consent_recorded";
  e.entity_type = "customer";
  e.entity_id = *customer;
  e.entity_label = *customer;
  e.summary = "WhatsApp " + p + " consent was recorded as " + *st + ".";
  e.metadata = {{"purpose", p}, {"status", *st}, {"source", src}};
  audit_.record(caller, e);
  tx.commit();
  return Json{{"customer_id", *customer},
              {"purpose", p},
              {"status", *st},
              {"source", src},
              {"updated_at", now}};
}

}  // namespace quorvia
