/*
 * Carries out the operations on a workspace's conversations: reading them, sending text, media and
 * Flows, retrying, assigning, changing status and marking as read. Methods that change data follow
 * one order: open a Transaction, load the conversation through open() with the caller's
 * organization, check, write, record an audit entry and commit; an early return leaves without
 * committing. The three sends share store_outbound, which passes outbound messages to dispatch
 * before storing them and then to await_report. A message the channel refuses is stored with
 * status failed and returned as a normal answer, open to retry.
 */
#include "domains/conversations/conversation_service.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "services/feature_flags.hpp"
#include "storage/db.hpp"

namespace quorvia {

using Json = nlohmann::json;
using storage::ConversationRow;
using storage::MessageRow;

namespace {

constexpr std::size_t kPreviewChars = 140;
constexpr std::size_t kMaxCaptionChars = 1024;
// A request without a limit gets the newest page; earlier ones follow by cursor. A whole long
// thread in one answer takes megabytes and stalls the reader's window.
constexpr std::int64_t kMessagePage = 50;

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

AppError not_found() { return make_error(ErrorKind::not_found, "Conversation not found."); }
AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}

// The first kPreviewChars characters, never cutting a UTF-8 sequence.
std::string preview_of(const std::string& text) {
  std::size_t chars = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The break
    // falls on the first byte of character 141, which is a character boundary; text of exactly 140
    // characters runs to the end and returns without an ellipsis. In é (C3 A9) only C3 counts.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == kPreviewChars) break;
  }
  return i < text.size() ? text.substr(0, i) + "…" : text;
}

// Only builds the entry: the caller may add changes and must pass it to audit_.record.
AuditEntry event(const ConversationRow& c, const std::string& verb, const std::string& summary) {
  AuditEntry e;
  e.action = "conversation." + verb;
  e.entity_type = "conversation";
  e.entity_id = c.id;
  e.entity_label = c.customer_name;
  e.summary = summary;
  return e;
}

// Asked for after channel_can_send has said no. WhatsApp channels never get that answer, so the
// last text is for a channel that is none of the four handled there.
std::string sending_unavailable(const ConversationRow& c) {
  if (c.channel == "facebook_page") {
    return "Facebook Messenger sending is not available for this conversation.";
  }
  if (c.channel == "instagram_dm") {
    return "Instagram DM sending is not available for this conversation.";
  }
  return "Sending is not available for this conversation's channel.";
}

bool allowed_content_type(const std::string& t) {
  static const char* kExact[] = {"image/png",  "image/jpeg", "image/webp", "application/pdf",
                                 "text/plain", "video/mp4",  "video/3gpp"};
  for (const char* e : kExact) {
    if (t == e) return true;
  }
  // Any audio subtype passes, but the bare prefix "audio/", six characters long, does not.
  return t.rfind("audio/", 0) == 0 && t.size() > 6;
}

// What is neither image, audio nor video counts as a document, so application/pdf and text/plain
// both need media_type document in send_media.
std::string media_class(const std::string& t) {
  for (const char* c : {"image", "audio", "video"}) {
    if (t.rfind(std::string(c) + "/", 0) == 0) return c;
  }
  return "document";
}

// A file that claims a binary format must start like one: a renamed executable is refused.
bool content_matches(const std::string& type, const std::string& data) {
  // The size test comes first because compare() throws when at lies beyond the end of the data.
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return data.size() >= at + magic.size() && data.compare(at, magic.size(), magic) == 0;
  };
  if (type == "image/png") return starts("\x89PNG\r\n\x1a\n");
  if (type == "image/jpeg") return starts("\xff\xd8\xff");
  if (type == "image/webp") return starts("RIFF") && starts("WEBP", 8);
  if (type == "application/pdf") return starts("%PDF-");
  // Plain text has no signature, so a NUL byte is taken as the sign of binary content.
  if (type == "text/plain") return data.find('\0') == std::string::npos;
  return true;
}

}  // namespace

bool valid_conversation_status(const std::string& s) {
  return s == "open" || s == "pending" || s == "resolved";
}

// Facebook and Instagram need a stored connection id, WhatsApp channels can send without one here,
// and an unknown channel cannot send.
bool channel_can_send(const ConversationRow& c) {
  if (c.channel == "facebook_page") return c.facebook_page_connection_id.has_value();
  if (c.channel == "instagram_dm") return c.instagram_connection_id.has_value();
  return c.channel == "whatsapp_cloud" || c.channel == "whatsapp_mock";
}

// Unset optional fields appear as null rather than being left out, so the answer has the same keys
// for each conversation.
Json conversation_wire(const ConversationRow& c) {
  return {{"id", c.id},
          {"customer_id", c.customer_id},
          {"customer_name", c.customer_name},
          {"channel", c.channel},
          {"status", c.status},
          {"assigned_membership_id", opt(c.assigned_membership_id)},
          {"assigned_name", opt(c.assigned_name)},
          {"unread_count", c.unread_count},
          {"last_message_preview", opt(c.last_message_preview)},
          {"last_message_at", opt(c.last_message_at)},
          {"whatsapp_connection_id", opt(c.whatsapp_connection_id)},
          {"instagram_connection_id", opt(c.instagram_connection_id)},
          {"facebook_page_connection_id", opt(c.facebook_page_connection_id)},
          {"created_at", c.created_at},
          {"updated_at", c.updated_at}};
}

Json message_wire(const MessageRow& m) {
  Json payload = nullptr;
  if (m.interactive_payload) {
    // With exceptions turned off, parse() returns a discarded value for malformed text; it becomes
    // null so one bad payload doesn't fail the whole answer.
    payload = Json::parse(*m.interactive_payload, nullptr, false);
    if (payload.is_discarded()) payload = nullptr;
  }
  Json media = nullptr;
  // media_name marks a message with an attachment. The server path in media_file is left out of
  // the answer.
  if (m.media_name) {
    media = {{"file_name", opt(m.media_name)},
             {"mime_type", opt(m.media_mime)},
             {"size_bytes", m.media_size}};
  }
  return {{"id", m.id},
          {"conversation_id", m.conversation_id},
          {"customer_id", m.customer_id},
          {"direction", m.direction},
          {"message_type", m.message_type},
          {"body", m.body},
          {"status", m.status},
          {"simulated", m.simulated},
          {"failure_reason", opt(m.failure_reason)},
          {"sender_user_id", opt(m.sender_user_id)},
          {"client_message_id", opt(m.client_message_id)},
          {"interactive_type", opt(m.interactive_type)},
          {"interactive_reply_id", opt(m.interactive_reply_id)},
          {"interactive_title", opt(m.interactive_title)},
          {"interactive_description", opt(m.interactive_description)},
          {"interactive_payload", payload},
          {"media", media},
          {"created_at", m.created_at}};
}

// Shared entry to a single conversation. The caller's organization goes into the lookup, so an id
// that does not match within it ends as not found.
result<ConversationRow> ConversationService::open(const AuthContext& caller,
                                                  const std::string& id) {
  auto c = store_.find(caller.organization_id, id);
  if (!c) return not_found();
  return std::move(*c);
}

Json ConversationService::list(const AuthContext& caller, const ConversationFilters& f) {
  storage::ConversationQuery q;
  q.organization_id = caller.organization_id;
  q.search = f.search;
  q.status = f.status;
  q.customer_id = f.customer_id;
  q.unread_only = f.unread_only;
  q.unassigned = f.unassigned;
  q.assigned_to = f.assigned_membership_id;
  // Asking for one's own conversations overrides a membership id given in the filter.
  if (f.assigned_only) q.assigned_to = caller.membership_id;
  q.limit = f.limit;
  q.offset = f.offset;
  auto page = store_.list(q);
  Json items = Json::array();
  for (const auto& c : page.items) items.push_back(conversation_wire(c));
  return {{"items", items}, {"total", page.total}, {"limit", f.limit}, {"offset", f.offset}};
}

result<Json> ConversationService::get(const AuthContext& caller, const std::string& id) {
  auto c = open(caller, id);
  if (!c) return c.error();
  return conversation_wire(*c);
}

result<Json> ConversationService::messages(const AuthContext& caller, const std::string& id,
                                           const std::string& before_id, std::int64_t limit) {
  auto c = open(caller, id);
  if (!c) return c.error();
  // 0 means no anchor, which asks for the newest page. The anchor is looked up within this
  // conversation, so an id from another one is refused.
  std::int64_t before_seq = 0;
  if (!before_id.empty()) {
    auto anchor = store_.find_message(c->id, before_id);
    if (!anchor) return invalid("Unknown message.", "before_id");
    before_seq = anchor->seq;
  }
  auto w = store_.messages(c->id, before_seq, limit > 0 ? limit : kMessagePage);
  Json items = Json::array();
  for (const auto& m : w.items) items.push_back(message_wire(m));
  // The front item's id comes back as before_id on the next call, so the store must return items
  // oldest first; with newest first the next page would largely repeat this one.
  Json cursor = w.has_more && !w.items.empty() ? Json(w.items.front().id) : Json(nullptr);
  return Json{{"items", items}, {"has_more", w.has_more}, {"next_cursor", cursor}};
}

// Sends m and writes the outcome into it; storing it is left to the caller, which inserts or
// updates the row. m.id and m.body must be set before the call.
void ConversationService::dispatch(const ConversationRow& c, MessageRow& m) {
  std::string recipient = c.customer_id;
  // WhatsApp is addressed by phone number, other channels by customer id. A customer without a
  // phone gives an empty recipient, and the channel's answer decides what follows.
  if (c.channel == "whatsapp_cloud" || c.channel == "whatsapp_mock") {
    recipient = store_.customer_phone(c.organization_id, c.customer_id).value_or("");
  }
  auto answer = channel_.send({c.organization_id, c.channel, recipient, m.id, m.body});
  m.simulated = channel_.simulated();
  if (answer.accepted) {
    m.status = "sent";
    m.failure_reason.reset();
    m.dispatched_ms = now_ms();
  } else {
    m.status = "failed";
    m.failure_reason = answer.failure_reason.value_or("The provider refused the message.");
    m.dispatched_ms = 0;
  }
  message_status_event(store_.db(), c, m);
}

// Notes and failed messages get no delivery report, and without a job queue nothing is scheduled.
// Callers store the row first, so the queued job refers to a message already written.
void ConversationService::await_report(const ConversationRow& c, const MessageRow& m) {
  if (jobs_ && m.direction == "outbound" && m.status == "sent") {
    queue_delivery_report(*jobs_, timing_, c, m);
  }
}

// The platform's operational freeze of outbound messages for a workspace; notes stay open.
std::optional<AppError> ConversationService::outbound_frozen(const ConversationRow& c,
                                                             const std::string& field) {
  // The flag is a permission: enabled means sending is allowed and there is no error to return.
  if (flags::enabled(store_.db(), "workspace_outbound_messages", c.organization_id)) {
    return std::nullopt;
  }
  return make_error(ErrorKind::invalid,
                    "Outbound messages are paused for this workspace by the platform.", field);
}

// Completes m from the conversation and caller and saves both rows; id, direction, type and body
// must already be set. Neither commit nor audit happens here, so the caller does both.
Json ConversationService::store_outbound(const AuthContext& caller, ConversationRow& c,
                                         MessageRow& m, const std::string& preview) {
  m.organization_id = c.organization_id;
  m.conversation_id = c.id;
  m.customer_id = c.customer_id;
  m.sender_user_id = caller.user_id;
  m.created_at = now_iso();
  // Sending before the insert means the row is stored with the outcome in simulated, status and
  // failure_reason, also when the channel refused.
  if (m.direction == "outbound") dispatch(c, m);
  store_.insert_message(m);
  await_report(c, m);
  c.updated_at = m.created_at;
  // A note moves updated_at but leaves the preview and last_message_at alone.
  if (m.direction == "outbound") {
    c.last_message_preview = preview_of(preview);
    c.last_message_at = m.created_at;
  }
  store_.update(c);
  return message_wire(m);
}

result<Json> ConversationService::send_text(const AuthContext& caller, const std::string& id,
                                            const Json& body, int* status) {
  Fields f(body);
  auto text = f.text("body");
  if (!text) return text.error();
  auto type = f.optional_text("message_type");
  if (!type) return type.error();
  auto client_id = f.optional_text("client_message_id");
  if (!client_id) return client_id.error();
  std::string message_type = type->value_or("text");
  if (message_type != "text" && message_type != "internal_note") {
    return invalid("message_type must be text or internal_note.", "message_type");
  }
  // The trimmed text is what gets checked and stored, so a body of spaces is refused as empty.
  std::string trimmed = trim(*text);
  if (trimmed.empty()) return invalid("Write a message first.", "body");
  if (char_count(trimmed) > kMaxBodyChars) {
    return invalid("A message is at most 4096 characters.", "body");
  }
  if (*client_id && char_count(**client_id) > 100) {
    return invalid("client_message_id is at most 100 characters.", "client_message_id");
  }

  storage::Transaction tx(store_.db());
  auto c = open(caller, id);
  if (!c) return c.error();
  // A resend of the same client message (a retried request) answers the first one.
  if (*client_id) {
    if (auto prior = store_.find_by_client_id(c->id, **client_id)) {
      *status = 200;
      return message_wire(*prior);
    }
  }
  // A note is not sent to the customer, so it skips both checks and works on a channel that cannot
  // send.
  bool note = message_type == "internal_note";
  if (!note && !channel_can_send(*c)) return invalid(sending_unavailable(*c), "body");
  if (!note) {
    if (auto frozen = outbound_frozen(*c, "body")) return *frozen;
  }
  MessageRow m;
  m.id = crypto::new_id();
  m.direction = note ? "internal" : "outbound";
  m.message_type = message_type;
  m.body = trimmed;
  // Final for a note; for an outbound message dispatch overwrites it.
  m.status = "sent";
  m.client_message_id = *client_id;
  Json out = store_outbound(caller, *c, m, trimmed);
  audit_.record(
      caller, event(*c, note ? "note_added" : "message_sent",
                    note ? "Internal note added to the conversation with " + c->customer_name + "."
                         : "Reply sent to " + c->customer_name + "."));
  tx.commit();
  *status = 201;
  return out;
}

result<Json> ConversationService::send_media(const AuthContext& caller, const std::string& id,
                                             const MediaUpload& u) {
  if (u.media_type != "image" && u.media_type != "audio" && u.media_type != "video" &&
      u.media_type != "document") {
    return invalid("media_type must be image, audio, video or document.", "media_type");
  }
  if (u.data.empty()) return invalid("Choose a file to send.", "file");
  if (u.data.size() > kMaxMediaBytes) {
    return make_error(ErrorKind::too_large, "The file is larger than 16 MB.", "file");
  }
  if (!allowed_content_type(u.content_type)) {
    return invalid(
        "This file type cannot be sent. Use PNG, JPEG, WebP, PDF, plain text, audio, "
        "MP4 or 3GP.",
        "file");
  }
  if (media_class(u.content_type) != u.media_type) {
    return invalid("media_type does not match the file's type.", "media_type");
  }
  if (!content_matches(u.content_type, u.data)) {
    return invalid("The file's content does not match its type.", "file");
  }
  std::string caption = trim(u.caption);
  if (char_count(caption) > kMaxCaptionChars) {
    return invalid("A caption is at most 1024 characters.", "caption");
  }

  // The upload itself is checked before the transaction opens, so a refused file costs no database
  // work.
  storage::Transaction tx(store_.db());
  auto c = open(caller, id);
  if (!c) return c.error();
  if (!channel_can_send(*c)) return invalid(sending_unavailable(*c), "file");
  if (auto frozen = outbound_frozen(*c, "file")) return *frozen;

  MessageRow m;
  m.id = crypto::new_id();
  // Stored under its own id: the client's file name never becomes part of a path.
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(media_root_) / c->organization_id;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path file = dir / m.id;
  {
    // Binary mode keeps the bytes as they are on Windows too, and the inner scope closes the file
    // before the row naming it is inserted.
    std::ofstream out(file, std::ios::binary);
    out.write(u.data.data(), static_cast<std::streamsize>(u.data.size()));
    if (!out) return make_error(ErrorKind::internal, "The file could not be stored.");
  }
  m.direction = "outbound";
  m.message_type = u.media_type;
  m.body = caption;
  m.status = "sent";
  m.media_file = file.string();
  std::string name = u.filename.empty() ? "attachment" : u.filename;
  m.media_name = name.substr(0, std::min<std::size_t>(name.size(), 255));
  m.media_mime = u.content_type;
  m.media_size = static_cast<std::int64_t>(u.data.size());
  std::string label = u.media_type == "image"   ? "Image"
                      : u.media_type == "audio" ? "Audio"
                      : u.media_type == "video" ? "Video"
                                                : "Document";
  // Without a caption the body stays empty and just the preview gets a label such as [Image].
  Json out = store_outbound(caller, *c, m, caption.empty() ? "[" + label + "]" : caption);
  audit_.record(caller,
                event(*c, "media_sent", label + " attachment sent to " + c->customer_name + "."));
  tx.commit();
  return out;
}

result<Json> ConversationService::send_flow(const AuthContext& caller, const std::string& id,
                                            const Json& body) {
  auto flow_id = Fields(body).text("flow_definition_id");
  if (!flow_id) return flow_id.error();
  if (trim(*flow_id).empty()) return invalid("Choose a Flow.", "flow_definition_id");
  storage::Transaction tx(store_.db());
  auto c = open(caller, id);
  if (!c) return c.error();
  // Both channels let through here pass channel_can_send unconditionally, so that check isn't
  // repeated.
  if (c->channel != "whatsapp_cloud" && c->channel != "whatsapp_mock") {
    return invalid("WhatsApp Flows are not available for this channel.", "flow_definition_id");
  }
  // The name lookup also serves as the publication check: no name, no Flow to send.
  auto name = store_.published_flow_name(c->organization_id, *flow_id);
  if (!name) return invalid("Unknown or unpublished Flow.", "flow_definition_id");
  if (auto frozen = outbound_frozen(*c, "flow_definition_id")) return *frozen;
  MessageRow m;
  m.id = crypto::new_id();
  m.direction = "outbound";
  m.message_type = "interactive";
  m.interactive_type = "flow";
  m.interactive_title = *name;
  // An outgoing Flow keeps its definition id in interactive_reply_id.
  m.interactive_reply_id = *flow_id;
  m.body = "Flow: " + *name;
  m.status = "sent";
  Json out = store_outbound(caller, *c, m, m.body);
  audit_.record(caller,
                event(*c, "flow_sent", "Flow " + *name + " sent to " + c->customer_name + "."));
  tx.commit();
  return out;
}

result<Json> ConversationService::retry(const AuthContext& caller, const std::string& id,
                                        const std::string& message_id) {
  storage::Transaction tx(store_.db());
  auto c = open(caller, id);
  if (!c) return c.error();
  auto m = store_.find_message(c->id, message_id);
  if (!m) return make_error(ErrorKind::not_found, "Message not found.");
  // Retry is limited to failed outbound messages; one already sent gives a conflict, so it can't
  // go out twice this way.
  if (m->direction != "outbound" || m->status != "failed") {
    return make_error(ErrorKind::conflict, "Only a failed message can be retried.");
  }
  if (auto frozen = outbound_frozen(*c, "message_id")) return *frozen;
  // dispatch is called directly because store_outbound would insert a second message and change
  // its created_at. The existing row is updated, and the conversation row stays as it was.
  dispatch(*c, *m);
  store_.update_message_status(*m);
  await_report(*c, *m);
  auto e = event(*c, "message_retried",
                 "Failed message to " + c->customer_name + " retried: " + m->status + ".");
  e.changes.push_back(audit_change("status", "failed", m->status));
  audit_.record(caller, e);
  tx.commit();
  return message_wire(*m);
}

result<Json> ConversationService::assign(const AuthContext& caller, const std::string& id,
                                         const Json& body) {
  auto member = Fields(body).optional_text("membership_id");
  if (!member) return member.error();
  // null unassigns, so a missing key needs its own test to keep an incomplete request from
  // clearing the assignee.
  if (!Fields(body).has("membership_id")) {
    return invalid("membership_id is required (null unassigns).", "membership_id");
  }
  storage::Transaction tx(store_.db());
  auto c = open(caller, id);
  if (!c) return c.error();
  if (*member && !store_.active_membership(c->organization_id, **member)) {
    return invalid("Unknown team member.", "membership_id");
  }
  // Assigning the present member changes nothing, so no write, audit entry or new updated_at
  // results.
  if (c->assigned_membership_id == *member) return conversation_wire(*c);
  auto e = event(*c, "assigned",
                 *member ? "Conversation with " + c->customer_name + " assigned."
                         : "Conversation with " + c->customer_name + " unassigned.");
  e.changes.push_back(
      audit_change("assigned_membership_id", opt(c->assigned_membership_id), opt(*member)));
  c->assigned_membership_id = *member;
  c->updated_at = now_iso();
  store_.update(*c);
  audit_.record(caller, e);
  tx.commit();
  // c still carries the previous assigned_name, so the row is read again for the answer.
  return conversation_wire(*store_.find(c->organization_id, c->id));
}

result<Json> ConversationService::set_status(const AuthContext& caller, const std::string& id,
                                             const Json& body) {
  auto status = Fields(body).text("status");
  if (!status) return status.error();
  if (!valid_conversation_status(*status)) {
    return invalid("status must be open, pending or resolved.", "status");
  }
  storage::Transaction tx(store_.db());
  auto c = open(caller, id);
  if (!c) return c.error();
  // Repeating the current status leaves updated_at and the audit log untouched.
  if (c->status == *status) return conversation_wire(*c);
  auto e = event(*c, "status_changed",
                 "Conversation with " + c->customer_name + " marked " + *status + ".");
  e.changes.push_back(audit_change("status", c->status, *status));
  c->status = *status;
  c->updated_at = now_iso();
  store_.update(*c);
  audit_.record(caller, e);
  tx.commit();
  return conversation_wire(*c);
}

result<Json> ConversationService::mark_read(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto c = open(caller, id);
  if (!c) return c.error();
  // Reading an already read conversation writes nothing, so repeated calls add no audit entries.
  if (c->unread_count == 0) return conversation_wire(*c);
  auto e = event(*c, "read", "Conversation with " + c->customer_name + " read.");
  e.changes.push_back(audit_change("unread_count", c->unread_count, 0));
  // updated_at isn't changed here, unlike in assign and set_status.
  c->unread_count = 0;
  store_.update(*c);
  audit_.record(caller, e);
  tx.commit();
  return conversation_wire(*c);
}

}  // namespace quorvia
