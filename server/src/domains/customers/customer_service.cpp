/*
 * Validates customer requests and applies them so that the record, its timeline and the audit log
 * change together. A write to an existing customer opens a transaction, finds the row within the
 * caller's organization, checks the version the client expects, edits the row in memory, then
 * stores the row, a timeline line and an audit event before one commit. Errors and no-op requests
 * return before that commit. Reads and writes alike return the customer's wire form, and the
 * stored version guards against two editors overwriting each other.
 */
#include "domains/customers/customer_service.hpp"

#include <algorithm>
#include <array>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/customers/customer_wire.hpp"
#include "services/paging.hpp"

namespace quorvia {

using Json = nlohmann::json;
using storage::CustomerRow;

namespace {

// Name, note and custom field limits count characters; the email limit counts bytes. The error
// texts below repeat several of these numbers, so change both together.
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxPhoneDigits = 15;
constexpr std::size_t kMaxNote = 5000;
constexpr std::size_t kMaxTags = 50;
constexpr std::size_t kMaxCustomFields = 20;
constexpr std::size_t kMaxFieldLabel = 60;
constexpr std::size_t kMaxFieldValue = 500;

AppError not_found() { return make_error(ErrorKind::not_found, "Customer not found."); }
AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}

// The values a record may hold. "archived" is missing because archiving is the is_archived flag,
// set through set_archived.
bool stored_status(const std::string& s) {
  return s == "lead" || s == "active" || s == "vip" || s == "inactive";
}

result<std::optional<std::string>> read_phone(const Fields& f) {
  auto v = f.optional_text("primary_phone");
  if (!v) return v.error();
  // No value is a valid answer: it clears the phone.
  if (!*v) return std::optional<std::string>{};
  const std::string& raw = **v;
  // Checked on the raw text, because normalise_phone drops unknown characters silently: "12ab34"
  // would otherwise pass as 1234.
  bool allowed = std::all_of(raw.begin(), raw.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == ' ' || c == '-' || c == '(' || c == ')' ||
           c == '.' || c == '\t';
  });
  std::string phone = normalise_phone(raw);
  auto digits = std::count_if(phone.begin(), phone.end(), [](char c) { return c != '+'; });
  // A plus sign may only lead, so "12+34" is refused. Digits are counted without it, up to 15.
  if (!allowed || phone.find('+', 1) != std::string::npos ||
      static_cast<std::size_t>(digits) > kMaxPhoneDigits) {
    return invalid("Enter a valid phone number.", "primary_phone");
  }
  // Input of separators alone, such as "( )", leaves nothing and counts as no phone.
  if (phone.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(phone);
}

// Name, phone and email: trimmed, empty optional ones stored as null. partial: only the
// fields present in the body are read.
status read_contact(const Fields& f, CustomerRow& row, bool partial) {
  // On a partial read an absent field keeps the row's value, while on creation it is read as
  // empty.
  if (!partial || f.has("display_name")) {
    auto name = f.optional_text("display_name");
    if (!name) return name.error();
    row.display_name = trim(name->value_or(""));
    if (char_count(row.display_name) > kMaxName) {
      return invalid("Name must be at most 200 characters.", "display_name");
    }
  }
  if (!partial || f.has("primary_phone")) {
    auto phone = read_phone(f);
    if (!phone) return phone.error();
    row.primary_phone = *phone;
  }
  if (!partial || f.has("primary_email")) {
    auto v = f.optional_text("primary_email");
    if (!v) return v.error();
    std::string email = trim(v->value_or(""));
    row.primary_email = email.empty() ? std::nullopt : std::optional(email);
    if (row.primary_email &&
        (row.primary_email->size() > kMaxEmail || !looks_like_email(*row.primary_email))) {
      return invalid("Enter a valid email address.", "primary_email");
    }
  }
  // Tested on the merged row, not the body: a patch that clears the phone of a nameless customer
  // fails even though it never mentions the name.
  if (row.display_name.empty() && !row.primary_phone) {
    return invalid("A name or a phone number is required.", "display_name");
  }
  return ok();
}

// Custom fields are compared and audited without their ids.
Json without_ids(const Json& fields) {
  Json out = Json::array();
  for (const auto& f : fields)
    out.push_back({{"label", f.value("label", "")}, {"value", f.value("value", "")}});
  return out;
}

// [{label, value}] rows: both blank is dropped, a value needs a label, labels are unique.
// A row keeps its id when it names one the record already has.
status read_custom_fields(const Json& body, CustomerRow& row) {
  const Json& list = body.at("custom_fields");
  if (!list.is_array() || list.size() > kMaxCustomFields) {
    return invalid("custom_fields must be a list of at most 20 fields.", "custom_fields");
  }
  // The ids the record has now. A client cannot introduce an id of its own; an unknown one is
  // replaced below.
  Json existing = custom_fields_of(row);
  auto known_id = [&](const std::string& id) {
    for (const auto& f : existing) {
      if (f.value("id", "") == id) return true;
    }
    return false;
  };
  Json out = Json::array();
  std::vector<std::string> labels;
  for (const auto& f : list) {
    // Checks types before any value() call, since value() throws when a present key has another
    // type.
    if (!f.is_object() || (f.contains("label") && !f["label"].is_string()) ||
        (f.contains("value") && !f["value"].is_string()) ||
        (f.contains("id") && !f["id"].is_string() && !f["id"].is_null())) {
      return invalid("Each custom field is {label, value} text.", "custom_fields");
    }
    std::string label = trim(f.value("label", ""));
    std::string value = trim(f.value("value", ""));
    if (label.empty() && value.empty()) continue;
    if (label.empty()) return invalid("Each custom field needs a label.", "custom_fields");
    if (char_count(label) > kMaxFieldLabel || char_count(value) > kMaxFieldValue) {
      return invalid("A custom field label is at most 60 characters and its value 500.",
                     "custom_fields");
    }
    // Labels are compared in lower case, so "Size" and "size" clash, while the stored label keeps
    // its spelling.
    if (std::find(labels.begin(), labels.end(), lower(label)) != labels.end()) {
      return invalid("Custom field \"" + label + "\" is given twice.", "custom_fields");
    }
    labels.push_back(lower(label));
    // id may be null here, which value() would reject with an exception, so it is tested by hand.
    std::string id = f.contains("id") && f["id"].is_string() ? f["id"].get<std::string>() : "";
    if (id.empty() || !known_id(id)) id = crypto::new_id();
    out.push_back({{"id", id}, {"label", label}, {"value", value}});
  }
  // When labels and values match in the same order, the stored JSON stays as it is, and fresh ids
  // alone never count as an edit. Reordering rows does.
  if (without_ids(out) != without_ids(existing)) row.custom_fields = out.dump();
  return ok();
}

// Status, assigned agent, tags and custom fields, when the body carries them.
status read_profile(const Fields& f, const Json& body, const AuthContext& caller,
                    storage::CustomerStore& store, CustomerRow& row) {
  if (f.has("lifecycle_status")) {
    auto s = f.text("lifecycle_status");
    if (!s) return s.error();
    // Caught apart from other unknown values so the message can point to the archive action.
    if (*s == "archived") {
      return invalid("Archive the customer instead of setting the status.", "lifecycle_status");
    }
    if (!stored_status(*s)) {
      return invalid("Status must be lead, active, vip or inactive.", "lifecycle_status");
    }
    row.lifecycle_status = *s;
  }
  if (f.has("assigned_membership_id")) {
    auto m = f.optional_text("assigned_membership_id");
    if (!m) return m.error();
    // Empty text and null both mean unassigned.
    std::optional<std::string> agent = *m && !(*m)->empty() ? *m : std::nullopt;
    // Permission is needed for a change alone, so a form that sends back the current agent works
    // without customers.assign. On creation the row starts unassigned, so naming an agent is a
    // change.
    if (agent != row.assigned_membership_id) {
      if (!caller.can("customers.assign")) {
        return make_error(ErrorKind::forbidden,
                          "You don't have permission to perform this action (customers.assign).");
      }
      // Clearing the agent skips this lookup. A new agent must be an active membership of the
      // caller's organization.
      if (agent && !store.active_membership(caller.organization_id, *agent)) {
        return invalid("Unknown team member.", "assigned_membership_id");
      }
      row.assigned_membership_id = agent;
    }
  }
  if (f.has("tag_ids")) {
    const Json& list = body.at("tag_ids");
    if (!list.is_array() || list.size() > kMaxTags) {
      return invalid("tag_ids must be a list of at most 50 tag ids.", "tag_ids");
    }
    std::vector<std::string> ids;
    for (const auto& t : list) {
      // Looked up within the caller's organization, so a tag id from elsewhere is treated as
      // unknown.
      if (!t.is_string() || !store.tag_exists(caller.organization_id, t.get<std::string>())) {
        return invalid("Unknown tag.", "tag_ids");
      }
      // Repeated ids collapse to one, which the primary key on customer and tag requires.
      if (std::find(ids.begin(), ids.end(), t.get<std::string>()) == ids.end()) {
        ids.push_back(t.get<std::string>());
      }
    }
    // Compared as sets: the order a caller lists them in is not a change.
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    if (sorted(ids) != sorted(row.tag_ids)) row.tag_ids = ids;
  }
  if (f.has("custom_fields")) return read_custom_fields(body, row);
  return ok();
}

// One changed field: field is the name for the audit entry, label the word for the timeline.
struct FieldDiff {
  const char* field;
  const char* label;  // as the timeline names it
  Json before, after;
};

// Lists changed fields in a fixed order, which is also their order in the timeline sentence. A new
// editable field must be added here, or an update touching nothing else would count as unchanged
// and not be saved.
std::vector<FieldDiff> diff(const CustomerRow& a, const CustomerRow& b) {
  std::vector<FieldDiff> out;
  auto add = [&](const char* field, const char* label, Json before, Json after) {
    if (before != after) out.push_back({field, label, std::move(before), std::move(after)});
  };
  add("display_name", "name", a.display_name, b.display_name);
  add("primary_phone", "phone", nullable_text(a.primary_phone), nullable_text(b.primary_phone));
  add("primary_email", "email", nullable_text(a.primary_email), nullable_text(b.primary_email));
  add("lifecycle_status", "status", a.lifecycle_status, b.lifecycle_status);
  add("assigned_membership_id", "assigned agent", nullable_text(a.assigned_membership_id),
      nullable_text(b.assigned_membership_id));
  add("tag_ids", "tags", a.tag_ids, b.tag_ids);
  add("custom_fields", "custom fields", without_ids(custom_fields_of(a)),
      without_ids(custom_fields_of(b)));
  return out;
}

// Three changes read "name, phone and email", two read "name and phone".
std::string joined_labels(const std::vector<FieldDiff>& d) {
  std::string out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i > 0) out += i + 1 == d.size() ? " and " : ", ";
    out += d[i].label;
  }
  return out;
}

// A write's bookkeeping: new version and times, and the timeline line.
void touch(storage::CustomerStore& store, CustomerRow& row, const std::string& summary) {
  // Changes the row in memory and writes just the timeline line. The caller must still store the
  // row, passing the version from before this increment.
  row.version += 1;
  row.updated_at = now_iso();
  row.last_activity_at = row.updated_at;
  store.insert_activity({crypto::new_id(), row.id, summary, row.updated_at});
}

// Call it after touch() so the metadata carries the new version. Callers add changes and further
// metadata themselves.
AuditEntry customer_event(const CustomerRow& row, const std::string& verb,
                          const std::string& summary) {
  AuditEntry e;
  e.action = "customer." + verb;
  e.entity_type = "customer";
  e.entity_id = row.id;
  e.entity_label = customer_label(row);
  e.summary = summary;
  e.metadata = {{"version", row.version}};
  return e;
}

}  // namespace

// For filters and seed checks: wider than what a record can store, by "archived".
bool valid_lifecycle_status(const std::string& s) { return stored_status(s) || s == "archived"; }

std::string normalise_phone(const std::string& s) {
  std::string out;
  for (char c : trim(s)) {
    if ((c >= '0' && c <= '9') || c == '+') out.push_back(c);
  }
  // Adds the plus to numbers that start with 254: "254 700-000" becomes "+254700000". A number
  // starting with 0 is left without one.
  if (out.rfind("254", 0) == 0) out.insert(0, "+");
  return out;
}

// Falls back from name to phone to id, so the label has something to show for a nameless customer.
std::string customer_label(const CustomerRow& row) {
  if (!row.display_name.empty()) return row.display_name;
  return row.primary_phone.value_or(row.id);
}

// Takes the row by value because load_profile fills it in before it is turned into JSON.
Json CustomerService::wire_with_profile(CustomerRow row) {
  store_.load_profile(row);
  return customer_wire(row);
}

Json CustomerService::list(const AuthContext& caller, const CustomerFilters& filters,
                           const PageRequest& page) {
  storage::CustomerQuery q;
  // The organization comes from the caller, never from the filters.
  q.organization_id = caller.organization_id;
  q.search = trim(filters.search);
  q.lifecycle_status = filters.lifecycle_status;
  q.include_archived = filters.include_archived;
  q.tag_id = filters.tag_id;
  q.assigned_membership_id = filters.assigned_membership_id;
  q.limit = page.page_size;
  q.offset = page.offset();
  // Held across the count and the page so both see the same rows.
  std::unique_lock lock(store_.db().mutex());
  auto found = store_.list(q);
  Json items = Json::array();
  for (auto& c : found.items) items.push_back(wire_with_profile(std::move(c)));
  return page_body(std::move(items), found.total, page);
}

result<Json> CustomerService::get(const AuthContext& caller, const std::string& id) {
  auto c = store_.find(caller.organization_id, id);
  // A customer of another organization gets the same answer as one that does not exist.
  if (!c) return not_found();
  return wire_with_profile(std::move(*c));
}

result<Json> CustomerService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  CustomerRow row;
  // Contact and source need no database, so they are checked before the transaction opens;
  // read_profile looks up members and tags and runs inside it.
  if (auto st = read_contact(f, row, false); !st) return st.error();
  auto source = f.optional_text("source");
  if (!source) return source.error();
  // An absent source becomes "manual", but one that is sent blank is refused just below.
  row.source = trim(source->value_or("manual"));
  if (row.source.empty() || row.source.size() > 40) {
    return invalid("source must be a short text.", "source");
  }
  storage::Transaction tx(store_.db());
  if (auto st = read_profile(f, body, caller, store_, row); !st) return st.error();
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_at = row.updated_at = now_iso();
  row.last_activity_at = row.created_at;
  // The customer goes in first, since tag links and activities refer to its id.
  store_.insert(row);
  if (!row.tag_ids.empty()) store_.replace_tags(row.id, row.tag_ids);
  store_.insert_activity({crypto::new_id(), row.id, "Customer created.", row.created_at});

  CustomerRow empty;
  // A new row's preset status would equal the one being stored and drop out of the diff. Clearing
  // it makes the audit event list the starting status.
  empty.lifecycle_status.clear();
  auto e = customer_event(row, "created", "Customer " + customer_label(row) + " was created.");
  for (auto& d : diff(empty, row)) e.changes.push_back(audit_change(d.field, nullptr, d.after));
  e.metadata["source"] = row.source;
  audit_.record(caller, e);
  tx.commit();
  return wire_with_profile(std::move(row));
}

result<Json> CustomerService::update(const AuthContext& caller, const std::string& id,
                                     const Json& body) {
  Fields f(body);
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Refuses an edit based on an outdated version before any field is read.
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // Loads the profile before the copy is taken. Without it, the diff would compare the tags sent
  // with an incomplete record.
  store_.load_profile(*row);
  const CustomerRow before = *row;
  if (auto st = read_contact(f, *row, true); !st) return st.error();
  if (auto st = read_profile(f, body, caller, store_, *row); !st) return st.error();
  auto changes = diff(before, *row);
  // Nothing changed: no new version, no timeline line, no audit event.
  if (changes.empty()) return customer_wire(before);

  touch(store_, *row, "Customer profile updated: " + joined_labels(changes) + ".");
  // Guards the write itself with the old version, as touch() has already raised the one in the
  // row. A mismatch returns before the commit.
  if (!store_.update_if_version(*row, before.version)) {
    return make_error(ErrorKind::conflict, "This record was changed by someone else.");
  }
  // read_profile replaces tag_ids only when the set differs, so a mere reordering never rewrites
  // the links.
  if (before.tag_ids != row->tag_ids) store_.replace_tags(row->id, row->tag_ids);
  auto e = customer_event(*row, "updated", "Customer " + customer_label(*row) + " was updated.");
  for (auto& d : changes) e.changes.push_back(audit_change(d.field, d.before, d.after));
  audit_.record(caller, e);
  tx.commit();
  return wire_with_profile(std::move(*row));
}

result<Json> CustomerService::set_archived(const AuthContext& caller, const std::string& id,
                                           const Json& body, bool archived) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // Archiving an archived record (or restoring an active one) changes nothing.
  if (row->is_archived == archived) return wire_with_profile(std::move(*row));

  // Kept because touch() raises row->version, and the guarded update needs the number that is in
  // the database.
  std::int64_t stored = row->version;
  row->is_archived = archived;
  touch(store_, *row, archived ? "Customer archived." : "Customer restored.");
  if (!store_.update_if_version(*row, stored)) {
    return make_error(ErrorKind::conflict, "This record was changed by someone else.");
  }
  std::string verb = archived ? "archived" : "restored";
  auto e = customer_event(*row, verb, "Customer " + customer_label(*row) + " was " + verb + ".");
  // The old value can be written as !archived because the no-change case has already returned.
  e.changes.push_back(audit_change("is_archived", !archived, archived));
  e.severity = archived ? "warning" : "info";
  audit_.record(caller, e);
  tx.commit();
  return wire_with_profile(std::move(*row));
}

result<Json> CustomerService::add_note(const AuthContext& caller, const std::string& id,
                                       const Json& body) {
  Fields f(body);
  auto text = f.text("body");
  if (!text) return text.error();
  std::string note = trim(*text);
  if (note.empty()) return invalid("Note text is required.", "body");
  if (char_count(note) > kMaxNote)
    return invalid("A note must be at most 5000 characters.", "body");

  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // A note counts as an edit: it needs the expected version and raises it, so a client must take
  // the new version from the reply before its next write.
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  std::int64_t stored = row->version;
  touch(store_, *row, "Note added.");
  // Uses the time touch() just set, so the note, the timeline line and updated_at agree.
  storage::CustomerNoteRow n{crypto::new_id(), row->id, caller.user_id, note, row->updated_at};
  store_.insert_note(n);
  // The note and timeline line are already inserted at this point, so a conflict must leave
  // without committing.
  if (!store_.update_if_version(*row, stored)) {
    return make_error(ErrorKind::conflict, "This record was changed by someone else.");
  }
  auto e = customer_event(*row, "note_added",
                          "A note was added to customer " + customer_label(*row) + ".");
  // The note's text stays on the customer; the audit trail keeps only its reference.
  e.metadata["note_id"] = n.id;
  audit_.record(caller, e);
  tx.commit();
  return wire_with_profile(std::move(*row));
}

// Returns the organization's tags without paging, in the order the store gives them.
Json CustomerService::tags(const AuthContext& caller) {
  Json out = Json::array();
  for (const auto& t : store_.tags(caller.organization_id)) {
    out.push_back({{"id", t.id}, {"name", t.name}, {"color_token", t.color_token}});
  }
  return out;
}

}  // namespace quorvia
