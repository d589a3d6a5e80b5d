/*
 * Fills one demo workspace from JSON: tags first, then the listed customers, then generated ones,
 * and last the past audit events. The order matters, since generated customers pick from the new
 * tag ids and audit events address customers by position. WorkspaceSeed carries the growing
 * customer list between the steps, and each step returns a status that stops the run at the first
 * bad entry. No transaction is opened here, so a caller that wants all or nothing must hold one.
 */
#include "domains/customers/customer_seed.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/customers/customer_service.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {

constexpr std::int64_t kHour = 3600 * 1000;
constexpr std::int64_t kDay = 24 * kHour;

AppError bad_seed(const std::string& what) {
  return make_error(ErrorKind::bad_request, "demo data: " + what);
}

// A missing key, a value of another type and an empty string all give "", so callers need just one
// empty() test.
std::string str(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Entries that are not strings are skipped, and a missing or non-array key gives an empty list.
std::vector<std::string> texts(const Json& j, const char* key) {
  std::vector<std::string> out;
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// Small deterministic generator (splitmix64): the same file gives the same customers on
// every machine, unlike the standard distributions.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed) {}
  // Unsigned arithmetic wraps at 64 bits, which the generator relies on. Each call advances the
  // state, so adding, removing or reordering a draw changes the values that follow it.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n == 0 it returns 0 without advancing the state.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    // v must not be empty: below(0) is 0 and the index is not checked.
    return v[below(v.size())];
  }

 private:
  std::uint64_t state_;
};

// What the steps share. customers grows in insertion order, and that order is what customer_index
// refers to.
struct WorkspaceSeed {
  std::string id;
  // A reference into the caller's SeedWorkspace, which must stay alive while this is in use.
  const std::map<std::string, SeedMember>& members;  // by email
  std::vector<storage::CustomerRow> customers;
};

status seed_tags(const Json& w, const std::string& org_id, storage::CustomerStore& customers,
                 std::vector<std::string>& tag_ids) {
  std::int64_t position = 0;
  for (const auto& t : w.value("customer_tags", Json::array())) {
    // An entry that is not an object also ends up here, because str() finds nothing in it.
    if (str(t, "name").empty() || str(t, "color_token").empty()) {
      return bad_seed("each customer tag needs name and color_token");
    }
    storage::TagRow tag{crypto::new_id(),      org_id,     str(t, "name"),
                        str(t, "color_token"), position++, now_iso()};
    // Names are unique per organization, so a repeated one fails at the insert.
    if (auto st = customers.insert_tag(tag); !st) return bad_seed("duplicate tag " + tag.name);
    tag_ids.push_back(tag.id);
  }
  return ok();
}

status seed_listed_customers(const Json& list, WorkspaceSeed& ws, storage::CustomerStore& store) {
  std::int64_t t = now_ms();
  for (const auto& c : list) {
    if (!c.is_object() || str(c, "display_name").empty()) {
      return bad_seed("each customer needs display_name");
    }
    storage::CustomerRow row;
    row.id = crypto::new_id();
    row.organization_id = ws.id;
    row.display_name = str(c, "display_name");
    // Stored in the same normalised form that the service uses for phones typed by users.
    if (auto p = str(c, "primary_phone"); !p.empty()) row.primary_phone = normalise_phone(p);
    if (auto e = str(c, "primary_email"); !e.empty()) row.primary_email = e;
    if (auto s = str(c, "lifecycle_status"); !s.empty()) row.lifecycle_status = s;
    row.source = "demo";
    // Spread activity over the past days so the list has a stable order.
    t -= 3 * kHour;
    row.created_at = row.updated_at = iso8601(t);
    row.last_activity_at = row.updated_at;
    store.insert(row);
    store.insert_activity({crypto::new_id(), row.id, "Customer created.", row.created_at});
    // Moved last, because the inserts above still read row.
    ws.customers.push_back(std::move(row));
  }
  return ok();
}

// Customers built from name lists and a count, e.g.
// {"count": 320, "seed": 7, "first_names": [...], "last_names": [...], ...}.
status seed_generated_customers(const Json& g, std::int64_t count_override, WorkspaceSeed& ws,
                                const std::vector<std::string>& tag_ids,
                                storage::CustomerStore& store) {
  auto first = texts(g, "first_names");
  auto last = texts(g, "last_names");
  auto statuses = texts(g, "statuses");
  auto notes = texts(g, "notes");
  auto activities = texts(g, "activities");
  auto sources = texts(g, "sources");
  // Dice::pick needs non-empty lists, and the modulo on first.size() below would divide by zero.
  if (first.empty() || last.empty() || statuses.empty() || sources.empty()) {
    return bad_seed("generated_customers needs first_names, last_names, statuses and sources");
  }
  for (const auto& s : statuses) {
    // Archiving is a separate flag, so "archived" is refused although valid_lifecycle_status
    // accepts it.
    if (s == "archived" || !valid_lifecycle_status(s)) return bad_seed("unknown status " + s);
  }
  // A positive override wins over the file's count; zero or less falls back to it. The range check
  // below applies to both.
  std::int64_t count = count_override > 0 ? count_override : g.value("count", 0);
  if (count < 0 || count > 1'000'000) return bad_seed("generated_customers count out of range");
  std::int64_t archived_every = g.value("archived_every", 0);
  std::int64_t unassigned_every = g.value("unassigned_every", 0);
  std::int64_t phone = g.value("phone_start", std::int64_t{254700000000});
  std::int64_t phone_step = g.value("phone_step", std::int64_t{7919});
  std::string domain = g.value("email_domain", std::string("mail.example"));
  // At least one day, so a zero or negative setting cannot push activity into the future.
  std::int64_t spread_days = std::max<std::int64_t>(1, g.value("spread_days", 120));

  // Membership ids of the members whose role is listed. When none match, the customers stay
  // unassigned.
  std::vector<std::string> agents;
  for (const auto& role : texts(g, "assign_to_roles")) {
    for (const auto& [email, m] : ws.members) {
      if (m.role == role) agents.push_back(m.membership_id);
    }
  }
  std::vector<std::string> authors;
  for (const auto& [email, m] : ws.members) authors.push_back(m.user_id);

  // Names, statuses and the other picks repeat for the same seed and inputs. Ids come from
  // crypto::new_id and times count back from now, so those differ between runs.
  Dice dice(g.value("seed", std::uint64_t{1}));
  std::int64_t now = now_ms();
  for (std::int64_t i = 0; i < count; ++i) {
    storage::CustomerRow row;
    row.id = crypto::new_id();
    row.organization_id = ws.id;
    // First names rotate in order while last names are drawn, so neighbours differ whenever the
    // list has several distinct names.
    const auto& fn = first[static_cast<std::size_t>(i) % first.size()];
    const auto& ln = dice.pick(last);
    row.display_name = fn + " " + ln;
    // Stepping by index keeps numbers distinct for a non-zero step: with the defaults, i = 2 gives
    // 254700000000 + 15838, stored as +254700015838.
    row.primary_phone = "+" + std::to_string(phone + i * phone_step);
    // Every seventh customer has no email, as a real book of contacts would.
    if (i % 7 != 3) row.primary_email = lower(fn + "." + ln + std::to_string(i) + "@" + domain);
    row.lifecycle_status = dice.pick(statuses);
    // With archived_every = 10 this marks i = 9, 19, 29 and so on; 0 turns it off.
    row.is_archived = archived_every > 0 && i % archived_every == archived_every - 1;
    // With unassigned_every = 5, customers 0, 5, 10 and so on get no agent; 0 or less leaves
    // nobody out on this ground.
    if (!agents.empty() && (unassigned_every <= 0 || i % unassigned_every != 0)) {
      row.assigned_membership_id = dice.pick(agents);
    }
    row.source = dice.pick(sources);
    // Most recent first: customer i was last active about i * spread / count days ago.
    std::int64_t last_ms = now - (i * spread_days * kDay) / std::max<std::int64_t>(count, 1) -
                           static_cast<std::int64_t>(dice.below(6 * kHour));
    // For 320 customers over 120 days, each step back above is 9 hours plus a jitter of under 6
    // hours. Creation then falls 0 to 59 days and one hour before that last activity, so it always
    // comes first.
    std::int64_t created_ms = last_ms - static_cast<std::int64_t>(dice.below(60)) * kDay - kHour;
    row.created_at = iso8601(created_ms);
    row.updated_at = iso8601(last_ms);
    row.last_activity_at = row.updated_at;
    store.insert(row);

    // Draws 0 to 3 tags and never more than exist: two tags give below(3), so at most 2.
    std::size_t tag_count =
        tag_ids.empty() ? 0 : dice.below(std::min<std::size_t>(4, tag_ids.size() + 1));
    // start may equal the tag count; the modulo below wraps it to 0. With 5 tags, start 4 and
    // tag_count 3, the picks are 4, 0 and 1, which cannot repeat because tag_count never exceeds
    // the list.
    std::size_t start = dice.below(tag_ids.size() + 1);
    for (std::size_t k = 0; k < tag_count; ++k) {
      row.tag_ids.push_back(tag_ids[(start + k) % tag_ids.size()]);
    }
    if (!row.tag_ids.empty()) store.replace_tags(row.id, row.tag_ids);

    store.insert_activity({crypto::new_id(), row.id, "Customer created.", row.created_at});
    // Length of the customer's life so far. Adding below(span) to created_ms keeps activities and
    // notes from predating the customer or passing its last activity.
    std::int64_t span = std::max<std::int64_t>(last_ms - created_ms, 1);
    std::size_t activity_count = activities.empty() ? 0 : dice.below(3);
    for (std::size_t k = 0; k < activity_count; ++k) {
      std::int64_t at =
          created_ms + static_cast<std::int64_t>(dice.below(static_cast<std::size_t>(span)));
      store.insert_activity({crypto::new_id(), row.id, dice.pick(activities), iso8601(at)});
    }
    // One customer in four gets two notes; the rest get none or one with equal chance.
    std::size_t note_count = notes.empty() ? 0 : dice.below(4) == 0 ? 2 : dice.below(2);
    for (std::size_t k = 0; k < note_count; ++k) {
      std::int64_t at =
          created_ms + static_cast<std::int64_t>(dice.below(static_cast<std::size_t>(span)));
      storage::CustomerNoteRow n{crypto::new_id(), row.id, dice.pick(authors), dice.pick(notes),
                                 iso8601(at)};
      store.insert_note(n);
      row.notes.push_back(std::move(n));
    }
    ws.customers.push_back(std::move(row));
  }
  return ok();
}

// A handful of past events so the audit log is not empty on first start, e.g.
// {"action": "customer.archived", "actor": "manager@…", "customer_index": 12, "hours_ago": 5}.
// Each names a seeded customer; the event is made consistent with that customer's record.
status seed_audit_events(const Json& list, WorkspaceSeed& ws, storage::CustomerStore& store,
                         AuditLog& audit) {
  for (const auto& e : list) {
    // The lookup is lower-cased, so it matches only members keyed by a lower-case email.
    auto actor = ws.members.find(lower(str(e, "actor")));
    std::int64_t index = e.value("customer_index", std::int64_t{-1});
    // Listed customers come first in the index, then generated ones: after 5 listed, index 5 is
    // the first generated. A smaller generated count can therefore put an event out of range.
    if (actor == ws.members.end() || index < 0 ||
        index >= static_cast<std::int64_t>(ws.customers.size())) {
      return bad_seed("audit event needs a member as actor and a seeded customer_index");
    }
    // A reference, so a change made for one event is seen by later events on the same customer.
    auto& c = ws.customers[static_cast<std::size_t>(index)];
    std::string action = str(e, "action");
    std::string label = customer_label(c);
    std::int64_t at = now_ms() - e.value("hours_ago", std::int64_t{1}) * kHour;
    AuditEntry entry;
    entry.action = action;
    entry.entity_type = "customer";
    entry.entity_id = c.id;
    entry.entity_label = label;
    entry.metadata = {{"version", c.version}};
    if (action == "customer.created") {
      entry.summary = "Customer " + label + " was created.";
      entry.changes.push_back(audit_change("display_name", nullptr, c.display_name));
      if (c.primary_phone) {
        entry.changes.push_back(audit_change("primary_phone", nullptr, *c.primary_phone));
      }
      entry.metadata["source"] = c.source;
    } else if (action == "customer.updated") {
      entry.summary = "Customer " + label + " was updated.";
      // The record keeps its present status, so an earlier one is made up that is sure to differ:
      // "inactive" for a lead, "lead" otherwise.
      std::string before = c.lifecycle_status == "lead" ? "inactive" : "lead";
      entry.changes.push_back(audit_change("lifecycle_status", before, c.lifecycle_status));
    } else if (action == "customer.archived") {
      // A customer that is already archived needs no write. Otherwise the record is archived now,
      // guarded by the version it had before the increment, and the metadata takes the new
      // version.
      if (!c.is_archived) {
        c.is_archived = true;
        c.version += 1;
        store.update_if_version(c, c.version - 1);
        entry.metadata["version"] = c.version;
      }
      entry.summary = "Customer " + label + " was archived.";
      entry.changes.push_back(audit_change("is_archived", false, true));
      entry.severity = "warning";
    } else if (action == "customer.note_added") {
      if (str(e, "note").empty()) return bad_seed("customer.note_added needs its note");
      storage::CustomerNoteRow n{crypto::new_id(), c.id, actor->second.user_id, str(e, "note"),
                                 iso8601(at)};
      // The note is really stored, so the note_id in the event points at an existing row.
      store.insert_note(n);
      entry.summary = "A note was added to customer " + label + ".";
      entry.metadata["note_id"] = n.id;
    } else {
      return bad_seed("unsupported audit action " + action);
    }
    // Recorded under the seeded member and the past time instead of a live caller and the present.
    audit.record_as(ws.id, {actor->second.user_id, actor->second.name}, entry, iso8601(at));
  }
  return ok();
}

}  // namespace

status seed_customers(const SeedWorkspace& w, storage::CustomerStore& store, AuditLog& audit,
                      std::int64_t generated_customers) {
  const Json& data = w.data;
  WorkspaceSeed ws{w.organization_id, w.members, {}};
  std::vector<std::string> tag_ids;
  // Each helper's failure is passed on at once, before later steps can use incomplete tags or
  // customers.
  if (auto st = seed_tags(data, ws.id, store, tag_ids); !st) return st;
  if (auto st = seed_listed_customers(data.value("customers", Json::array()), ws, store); !st) {
    return st;
  }
  if (auto g = data.find("generated_customers"); g != data.end()) {
    if (!g->is_object()) return bad_seed("generated_customers must be an object");
    auto st = seed_generated_customers(*g, generated_customers, ws, tag_ids, store);
    if (!st) return st;
  }
  return seed_audit_events(data.value("audit_events", Json::array()), ws, store, audit);
}

}  // namespace quorvia::domains
