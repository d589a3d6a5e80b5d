/*
 * Answers chat questions and composes reply drafts through the workspace's chosen provider, and
 * keeps the settings, draft states and counters around that. Chat, drafting and the check made on
 * connecting all pass through one runner, which applies the governance hold and redaction, calls
 * the provider and then records the outcome. That outcome is kept in the settings row, from which
 * the readiness is worked out. Methods that change settings read the row and save it whole inside
 * a transaction. A draft starts as pending and is later accepted or discarded by a separate call.
 */
#include "domains/copilot/copilot_service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "services/ai_governance.hpp"
#include "storage/db.hpp"

namespace quorvia {

using Json = nlohmann::json;
using storage::CopilotSettingsRow;

namespace {

// The error texts in the chat method repeat both limits as numbers, so change them together.
constexpr std::size_t kMaxChatMessages = 40;
constexpr std::size_t kMaxContentChars = 8000;

// Keeps an unset value visible on the wire as null instead of dropping the key.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}

bool uses_http(const CopilotSettingsRow& s) { return s.provider == "openai_compatible"; }

// The two switches outrank the stored status. A row with configured true, enabled false and status
// "verified" reads as "disabled"; once enabled again it reads as "verified", since the stored
// value was not touched.
std::string status_of(const CopilotSettingsRow& s) {
  if (!s.configured) return "not_configured";
  if (!s.enabled) return "disabled";
  return s.status;
}

// Takes the status already worked out by status_of, not the stored one. The order counts: states
// that stop or fail requests are told first, whichever provider is set, and a status that matches
// no case, such as "verified", ends at the last line.
std::string message_of(const CopilotSettingsRow& s, const std::string& status) {
  if (status == "not_configured") {
    return "The AI gateway is not connected for this workspace.";
  }
  if (status == "disabled") return "AI Copilot is turned off for this workspace.";
  if (status == "rate_limited") {
    return "The AI provider is rate limiting requests. Try again in a moment.";
  }
  if (status == "error") return "The AI provider's last request failed.";
  if (!uses_http(s)) {
    return "Built-in provider: drafts and answers are composed on this server from the "
           "workspace's own records. No AI model is used and no data leaves the server.";
  }
  if (status == "configured") return "The provider is configured but not verified yet.";
  return "Connected to the workspace's OpenAI-compatible provider.";
}

// Fills in the gateway itself as the entity. A caller that reports on something narrower
// overwrites the type and id, as resolving a draft does.
AuditEntry copilot_event(const std::string& verb, const std::string& summary) {
  AuditEntry e;
  e.action = "copilot." + verb;
  e.entity_type = "copilot";
  e.entity_id = "copilot";
  e.entity_label = "AI Copilot";
  e.summary = summary;
  return e;
}

// The wire form of a draft leaves out the organization, the resolving user and the token counts,
// which stay on the server.
Json draft_wire(const storage::DraftRow& d) {
  return {{"id", d.id},
          {"conversation_id", d.conversation_id},
          {"body", d.body},
          {"status", d.status},
          {"provider_type", d.provider_type},
          {"instruction", opt(d.instruction)},
          {"created_by_user_id", opt(d.created_by_user_id)},
          {"created_at", d.created_at},
          {"resolved_at", opt(d.resolved_at)}};
}

// The organization is always ?1. The extra value is bound as ?2 only when it is not empty, so SQL
// that names ?2 needs a non-empty one. COUNT(*) without grouping yields one row even when nothing
// matches, so the step result is not checked.
std::int64_t count_of(storage::Db& db, const std::string& sql, const std::string& org,
                      const std::string& extra = "") {
  auto st = db.prepare(sql);
  st.bind(1, org);
  if (!extra.empty()) st.bind(2, extra);
  st.step();
  return st.integer(0);
}

// Walks objects and arrays to any depth and returns a changed copy. Only string values are
// redacted: object keys, numbers, booleans and null come back as they are, so {"open_orders": 3}
// passes through unchanged.
Json redact_json(const Json& j) {
  if (j.is_string()) return redact_personal_data(j.get<std::string>());
  if (j.is_object() || j.is_array()) {
    Json out = j;
    for (auto& v : out) v = redact_json(v);
    return out;
  }
  return j;
}

}  // namespace

// The enabled flag is reported as false until the workspace is configured, even when the stored
// switch is on. The sealed key is never returned, only whether one is stored.
Json CopilotService::readiness(const AuthContext& caller) {
  auto s = store_.settings(caller.organization_id);
  std::string status = status_of(s);
  bool http = uses_http(s);
  return {{"configured", s.configured},
          {"enabled", s.configured && s.enabled},
          {"status", status},
          {"message", message_of(s, status)},
          {"provider", s.provider},
          {"provider_type", s.configured ? Json(http ? "OpenAI-compatible" : BuiltinProvider::kType)
                                         : Json(nullptr)},
          {"model_name", s.configured ? (http ? opt(s.model_name) : Json(BuiltinProvider::kModel))
                                      : Json(nullptr)},
          {"base_url", http ? opt(s.base_url) : Json(nullptr)},
          {"api_key_set", s.api_key_sealed.has_value()},
          {"last_error_summary", opt(s.last_error_summary)},
          {"pii_redaction_enabled", s.pii_redaction_enabled},
          {"retention_days", s.retention_days ? Json(*s.retention_days) : Json(nullptr)},
          {"last_checked_at", opt(s.last_checked_at)},
          {"automatic_send_enabled", false}};
}

// Pending drafts are counted from the table at each call, while the other figures are stored
// counters. Resolving a draft therefore lowers the pending figure without any counter being
// decreased.
Json CopilotService::usage(const AuthContext& caller) {
  auto u = store_.usage(caller.organization_id);
  std::int64_t pending = count_of(
      store_.db(),
      "SELECT COUNT(*) FROM copilot_drafts WHERE organization_id = ?1 AND status = 'pending'",
      caller.organization_id);
  return {{"chat_requests", u.chat_requests},
          {"draft_requests", u.draft_requests},
          {"failures", u.failures},
          {"rate_limited", u.rate_limited},
          {"drafts_accepted", u.drafts_accepted},
          {"drafts_discarded", u.drafts_discarded},
          {"drafts_pending", pending},
          {"input_tokens", u.input_tokens},
          {"output_tokens", u.output_tokens},
          {"last_used_at", opt(u.last_used_at)}};
}

// Built afresh for each call from the row passed in, so changed settings apply from the next
// request. The API key is unsealed only here, for the HTTP provider.
std::unique_ptr<AiProvider> CopilotService::provider_for(const CopilotSettingsRow& s) {
  if (!uses_http(s)) return std::make_unique<BuiltinProvider>();
  std::string key = s.api_key_sealed ? box_.open(*s.api_key_sealed).value_or("") : "";
  return std::make_unique<HttpProvider>(s.base_url.value_or(""), s.model_name.value_or(""), key,
                                        static_cast<int>(s.timeout_ms));
}

// Works in three steps: checks and redaction, the provider call, then one transaction for the
// outcome. The settings row passed in is updated too, so the caller sees the new status. The usage
// pointer may be null and is filled only on success.
result<std::string> CopilotService::run(const AuthContext& caller, CopilotSettingsRow& s,
                                        AiRequest request, AiUsage* usage) {
  // A governance hold returns before the provider is called and before anything is counted, so it
  // changes neither the usage nor the readiness.
  if (auto held = ai_governance::generation_allowed(store_.db(), caller.organization_id); !held) {
    return held.error();
  }
  // Redaction applies to the HTTP provider only, since the built-in one composes its text on this
  // server. The request was taken by value, so the caller's copy keeps the original text.
  if (uses_http(s) && s.pii_redaction_enabled) {
    request.context = redact_json(request.context);
    for (auto& m : request.messages) m.content = redact_personal_data(m.content);
  }
  // The provider is called with no transaction open: the database is never held while a
  // remote endpoint takes its time.
  std::string failure_status;
  AiUsage used;
  // The temporary provider lives until the end of this statement, which covers the whole call; the
  // answer is held by value.
  auto out = provider_for(s)->complete(request, &failure_status, &used);
  // Counters, tokens and status are committed together, so the usage and the readiness tell of the
  // same outcome.
  storage::Transaction tx(store_.db());
  // Counted for failures as well. A rate-limited chat adds one each to chat_requests, failures and
  // rate_limited; a successful one adds to chat_requests and the token totals only.
  store_.count(caller.organization_id,
               request.kind == "draft" ? "draft_requests" : "chat_requests");
  s.last_checked_at = now_iso();
  if (out) {
    store_.add_tokens(caller.organization_id, used.input_tokens, used.output_tokens);
    if (usage) *usage = used;
    s.status = uses_http(s) ? "verified" : "ready";
    s.verified = true;
    s.last_error_summary.reset();
  } else {
    // A provider that fails without naming a status is recorded as "error", so a failure never
    // leaves the earlier status standing.
    s.status = failure_status.empty() ? "error" : failure_status;
    s.last_error_summary = out.error().message;
    store_.count(caller.organization_id, "failures");
    if (s.status == "rate_limited") store_.count(caller.organization_id, "rate_limited");
  }
  // Only the outcome is written back: settings changed meanwhile are kept.
  auto current = store_.settings(caller.organization_id);
  current.status = s.status;
  current.verified = s.verified;
  current.last_error_summary = s.last_error_summary;
  current.last_checked_at = s.last_checked_at;
  store_.save(current);
  tx.commit();
  return out;
}

// Gives chat its context as plain counts, with no names or message texts. The lambda appends its
// argument to the SQL as it stands, so pass it only fixed fragments like those below.
Json CopilotService::workspace_facts(const std::string& org) {
  auto& db = store_.db();
  auto conversations = [&](const std::string& where) {
    return count_of(db, "SELECT COUNT(*) FROM conversations WHERE organization_id = ?1" + where,
                    org);
  };
  return {{"open_conversations", conversations(" AND status = 'open'")},
          {"pending_conversations", conversations(" AND status = 'pending'")},
          {"unread_conversations", conversations(" AND unread_count > 0")},
          {"customers", count_of(db,
                                 "SELECT COUNT(*) FROM customers WHERE organization_id = ?1 AND "
                                 "is_archived = 0",
                                 org)},
          {"orders", count_of(db, "SELECT COUNT(*) FROM orders WHERE organization_id = ?1", org)},
          {"open_tickets",
           count_of(db,
                    "SELECT COUNT(*) FROM tickets WHERE organization_id = ?1 AND status IN "
                    "('open', 'in_progress')",
                    org)}};
}

// Switches the gateway on in a committed transaction first, and only then tries an HTTP endpoint.
// A failed try does not fail the connect: the caller gets the readiness, which shows the recorded
// status and error.
result<Json> CopilotService::connect(const AuthContext& caller) {
  auto s = store_.settings(caller.organization_id);
  if (uses_http(s) && (!s.base_url || !s.model_name || !s.api_key_sealed)) {
    return invalid("Set the provider's base URL, model and API key first.", "provider");
  }
  // Remembered so that connecting again, for instance to verify once more, adds no second audit
  // entry.
  bool was = s.configured;
  {
    storage::Transaction tx(store_.db());
    auto current = store_.settings(caller.organization_id);
    current.configured = true;
    current.enabled = true;
    // The built-in provider has no endpoint to verify, so it is ready at once. For HTTP the stored
    // status stays until the request below records its outcome.
    if (!uses_http(current)) {
      current.status = "ready";
      current.last_error_summary.reset();
      current.last_checked_at = now_iso();
    }
    store_.save(current);
    if (!was) audit_.record(caller, copilot_event("connected", "AI gateway connected."));
    tx.commit();
  }
  // A configured endpoint is verified with a small request; its outcome is the readiness.
  if (uses_http(s)) {
    // This copy was read before the transaction, so the switches are set here to match what was
    // saved. The request has the kind "chat" and is therefore counted as a chat request in the
    // usage.
    s.configured = s.enabled = true;
    (void)run(caller, s, AiRequest{"chat", Json::object(), {{"user", "Reply with OK."}}});
  }
  return readiness(caller);
}

// Only the switch and the status change. The provider, address, model and sealed key stay in the
// row, so connecting again does not need them to be entered anew.
status CopilotService::disconnect(const AuthContext& caller) {
  storage::Transaction tx(store_.db());
  auto s = store_.settings(caller.organization_id);
  // Disconnecting twice succeeds without a second save or audit entry.
  if (!s.configured) return ok();
  s.configured = false;
  s.status = "not_configured";
  store_.save(s);
  audit_.record(caller, copilot_event("disconnected", "AI gateway disconnected."));
  tx.commit();
  return ok();
}

// A partial update: fields that are not sent keep their value. All edits are made on a copy of the
// row and saved once at the end, so a single invalid field returns early and none of the request's
// changes are written.
status CopilotService::update_config(const AuthContext& caller, const Json& body) {
  Fields f(body);
  storage::Transaction tx(store_.db());
  auto s = store_.settings(caller.organization_id);
  auto e = copilot_event("config_updated", "AI Copilot settings changed.");
  bool provider_changed = false;
  auto provider = f.optional_text("provider");
  if (!provider) return provider.error();
  if (*provider) {
    if (**provider != "builtin" && **provider != "openai_compatible") {
      return invalid("provider must be builtin or openai_compatible.", "provider");
    }
    // Sending the provider already in use is not a change, so it keeps the verified state.
    if (s.provider != **provider) {
      e.changes.push_back(audit_change("provider", s.provider, **provider));
      s.provider = **provider;
      provider_changed = true;
    }
  }
  // Sent without a value, the field clears the stored address, which is different from leaving it
  // out.
  if (f.has("base_url")) {
    auto url = f.optional_text("base_url");
    if (!url) return url.error();
    std::string origin, path;
    // The split serves only as a check here and its parts are dropped. It sees the trimmed text,
    // the same form that is stored below.
    if (*url && (url->value().size() > 500 || !split_base_url(trim(**url), &origin, &path))) {
      return invalid("base_url must be an http or https address.", "base_url");
    }
    std::optional<std::string> next;
    if (*url) next = trim(**url);
    // Comparing optionals covers setting, replacing and clearing alike: two unset values are
    // equal, and an unset one differs from any text.
    if (next != s.base_url) {
      e.changes.push_back(audit_change("base_url", opt(s.base_url), opt(next)));
      s.base_url = next;
      provider_changed = true;
    }
  }
  if (f.has("model_name")) {
    auto model = f.optional_text("model_name");
    if (!model) return model.error();
    if (*model && (trim(**model).empty() || char_count(**model) > 100)) {
      return invalid("model_name must be 1 to 100 characters.", "model_name");
    }
    std::optional<std::string> next;
    if (*model) next = trim(**model);
    if (next != s.model_name) {
      e.changes.push_back(audit_change("model_name", opt(s.model_name), opt(next)));
      s.model_name = next;
      provider_changed = true;
    }
  }
  if (f.has("api_key")) {
    auto key = f.optional_text("api_key");
    if (!key) return key.error();
    if (*key && (**key).size() > 500) return invalid("api_key is too long.", "api_key");
    // Written once: the audit trail says that it changed, never what it is.
    bool set = *key && !trim(**key).empty();
    // A missing or blank text clears the key. The sealed value is not compared with the new one,
    // so sending the same key again still counts as a change and resets the verification below.
    s.api_key_sealed = set ? std::optional<std::string>(box_.seal(trim(**key))) : std::nullopt;
    e.changes.push_back(audit_change("api_key", "[hidden]", set ? "[set]" : "[cleared]"));
    provider_changed = true;
  }
  // Both switches share the same steps through pointers into the row, so writing through the
  // pointer changes what is saved. Neither counts as a provider change, so the verified state
  // survives.
  for (auto [name, field] : {std::pair{"enabled", &s.enabled},
                             std::pair{"pii_redaction_enabled", &s.pii_redaction_enabled}}) {
    if (!f.has(name)) continue;
    auto v = f.flag(name, *field);
    if (!v) return v.error();
    if (*v != *field) e.changes.push_back(audit_change(name, *field, *v));
    *field = *v;
  }
  if (f.has("retention_days")) {
    // No value unsets the period, which is kept apart from 0. Both bounds are allowed.
    auto days = f.optional_integer("retention_days");
    if (!days) return days.error();
    if (*days && (**days < 0 || **days > 3650)) {
      return invalid("retention_days must be from 0 to 3650.", "retention_days");
    }
    s.retention_days = *days;
  }
  if (f.has("timeout_ms")) {
    auto ms = f.optional_integer("timeout_ms");
    if (!ms) return ms.error();
    // Unlike the optional settings, the timeout cannot be cleared, as its column is NOT NULL. Both
    // bounds are included: 200 is accepted, 199 refused.
    if (!*ms || **ms < 200 || **ms > 60'000) {
      return invalid("timeout_ms must be from 200 to 60000.", "timeout_ms");
    }
    s.timeout_ms = **ms;
  }
  // An earlier verification or error belongs to the old provider settings. With HTTP the status
  // falls back to "configured", shown as not verified yet, until the next request or connect
  // records an outcome.
  if (provider_changed) {
    s.verified = false;
    s.last_error_summary.reset();
    s.status = uses_http(s) ? "configured" : "ready";
  }
  store_.save(s);
  audit_.record(caller, e);
  tx.commit();
  return ok();
}

// The client sends the whole conversation each time and nothing of it is stored here. All input
// checks come before the database is read, so a malformed request costs no query and no provider
// call.
result<Json> CopilotService::chat(const AuthContext& caller, const Json& body) {
  auto it = body.find("messages");
  if (it == body.end() || !it->is_array() || it->empty() || it->size() > kMaxChatMessages) {
    return invalid("messages must hold 1 to 40 entries.", "messages");
  }
  AiRequest request{"chat", Json::object(), {}};
  for (const auto& m : *it) {
    // The types are checked first because the conversions to std::string below throw on any other
    // JSON type.
    if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content") ||
        !m["content"].is_string()) {
      return invalid("Each message needs a role and a content text.", "messages");
    }
    std::string role = m["role"];
    std::string content = m["content"];
    // Only user and assistant are accepted, so a client cannot pass in a system message. Blank
    // content is refused, and length is counted in characters, not bytes.
    if ((role != "user" && role != "assistant") || trim(content).empty() ||
        char_count(content) > kMaxContentChars) {
      return invalid("Each message needs the role user or assistant and 1 to 8000 characters.",
                     "messages");
    }
    request.messages.push_back({role, content});
  }
  // The list is known to be non-empty here, which back() requires. Apart from this last entry, the
  // order of roles is not checked.
  if (request.messages.back().role != "user") {
    return invalid("The last message must be the user's question.", "messages");
  }
  auto s = store_.settings(caller.organization_id);
  if (!s.configured || !s.enabled) {
    return make_error(ErrorKind::conflict, "AI Copilot is not connected.");
  }
  // Set only after the settings check, so a disconnected workspace does not pay for the counts.
  request.context = workspace_facts(caller.organization_id);
  auto reply = run(caller, s, std::move(request));
  if (!reply) return reply.error();
  return Json{{"reply", *reply}};
}

// Collects the customer's name, open orders and latest message as context, asks the provider for a
// text and stores it as a pending draft. If the provider fails or is held back, no draft is
// stored.
result<Json> CopilotService::draft(const AuthContext& caller, const std::string& conversation_id,
                                   const Json& body) {
  auto instruction = Fields(body).optional_text("instruction");
  if (!instruction) return instruction.error();
  if (*instruction && char_count(**instruction) > 500) {
    return invalid("instruction is at most 500 characters.", "instruction");
  }
  auto& db = store_.db();
  Json ctx = Json::object();
  {
    // Also the ownership check: the organization is part of the condition, so another workspace's
    // conversation is reported as not found. The message query further down filters by
    // conversation id alone and relies on this.
    auto st = db.prepare(
        "SELECT cu.display_name, cu.id FROM conversations c JOIN customers cu ON "
        "cu.id = c.customer_id WHERE c.organization_id = ?1 AND c.id = ?2");
    st.bind(1, caller.organization_id).bind(2, conversation_id);
    if (!st.step()) return make_error(ErrorKind::not_found, "Conversation not found.");
    ctx["customer_name"] = st.text(0);
    ctx["open_orders"] = count_of(db,
                                  "SELECT COUNT(*) FROM orders WHERE customer_id = ?2 AND "
                                  "organization_id = ?1 AND status NOT IN ('completed', "
                                  "'cancelled', 'delivered')",
                                  caller.organization_id, st.text(1));
  }
  {
    // The highest seq is the newest inbound message. If the customer has not written yet, the key
    // is simply absent from the context.
    auto st = db.prepare(
        "SELECT body FROM messages WHERE conversation_id = ?1 AND direction = 'inbound' "
        "ORDER BY seq DESC LIMIT 1");
    st.bind(1, conversation_id);
    if (st.step()) ctx["last_inbound"] = st.text(0);
  }
  if (*instruction) ctx["instruction"] = trim(**instruction);
  auto s = store_.settings(caller.organization_id);
  if (!s.configured || !s.enabled) {
    return make_error(ErrorKind::conflict, "AI Copilot is not connected.");
  }
  AiUsage used;
  // The user message is fixed; the instruction and the records travel in the context instead.
  auto text = run(caller, s, AiRequest{"draft", ctx, {{"user", "Draft the next reply."}}}, &used);
  if (!text) return text.error();
  // Positional initialization: the values have to follow the member order of DraftRow. The
  // provider type comes from the settings read before the call, so it names the provider that
  // wrote the text even if the settings changed meanwhile.
  storage::DraftRow d{
      crypto::new_id(),  caller.organization_id,
      conversation_id,   *text,
      "pending",         uses_http(s) ? "OpenAI-compatible" : BuiltinProvider::kType,
      *instruction,      caller.user_id,
      std::nullopt,      std::nullopt,
      now_iso(),         used.input_tokens,
      used.output_tokens};
  // The runner has already committed its own transaction, so the request and its tokens stay
  // counted whatever happens to this insert.
  storage::Transaction tx(store_.db());
  store_.insert_draft(d);
  tx.commit();
  return draft_wire(d);
}

result<Json> CopilotService::drafts(const AuthContext& caller, const std::string& status,
                                    const std::string& conversation_id) {
  // Translates to the store's filter, where empty means no filter: an empty status becomes
  // "pending", "all" becomes empty, and other values are checked below.
  std::string st = status.empty() ? "pending" : status == "all" ? "" : status;
  if (!st.empty() && st != "pending" && st != "accepted" && st != "discarded") {
    return invalid("status must be pending, accepted, discarded or all.", "status");
  }
  Json items = Json::array();
  for (const auto& d : store_.drafts(caller.organization_id, st, conversation_id)) {
    items.push_back(draft_wire(d));
  }
  // Counts the rows returned, which the store's query limits to 200.
  std::size_t total = items.size();
  return Json{{"items", items}, {"total", total}};
}

// Moves a draft from pending to accepted or discarded, both of which are final. It only records
// the decision; nothing is sent from here.
status CopilotService::resolve(const AuthContext& caller, const std::string& id, const Json& body) {
  auto next = Fields(body).text("status");
  if (!next) return next.error();
  if (*next != "accepted" && *next != "discarded") {
    return invalid("status must be accepted or discarded.", "status");
  }
  storage::Transaction tx(store_.db());
  auto d = store_.find_draft(caller.organization_id, id);
  if (!d) return make_error(ErrorKind::not_found, "Draft not found.");
  // Repeating the same decision succeeds before anything is written, so a retried request does not
  // count or audit it twice. The opposite decision is a conflict.
  if (d->status == *next) return ok();
  if (d->status != "pending") {
    return make_error(ErrorKind::conflict, "This draft was already " + d->status + ".");
  }
  d->status = *next;
  d->resolved_at = now_iso();
  d->resolved_by_user_id = caller.user_id;
  store_.update_draft(*d);
  // In the same transaction as the status change, so the counter and the draft move together.
  store_.count(caller.organization_id,
               *next == "accepted" ? "drafts_accepted" : "drafts_discarded");
  // Gives the actions "copilot.draft_accepted" and "copilot.draft_discarded", filed under the
  // draft instead of the gateway.
  auto e = copilot_event("draft_" + *next, "AI draft " + *next + ".");
  e.entity_type = "copilot_draft";
  e.entity_id = d->id;
  audit_.record(caller, e);
  tx.commit();
  return ok();
}

}  // namespace quorvia
