/*
 * Reads a JSON body into a customer row, checks and stores it, and answers with the row turned
 * back into JSON. create and update share read_contact, so both keep the same contact rules, and
 * the workspace comes from the caller's context, not from the body. update adds a version check
 * inside a transaction, so that one member's edit doesn't silently overwrite another's.
 */
#include "services/customer_service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "services/paging.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

Json wire(const storage::CustomerRow& c) {
  auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return Json{{"id", c.id},
              {"version", c.version},
              {"display_name", c.display_name},
              {"primary_phone", opt(c.primary_phone)},
              {"primary_email", opt(c.primary_email)},
              {"lifecycle_status", c.lifecycle_status},
              {"is_archived", c.is_archived},
              {"assigned_membership_id", opt(c.assigned_membership_id)},
              {"tag_ids", Json::array()},
              {"source", c.source},
              {"created_at", c.created_at},
              {"updated_at", c.updated_at},
              {"last_activity_at", opt(c.last_activity_at)}};
}

AppError not_found() { return make_error(ErrorKind::not_found, "Customer not found."); }

// Texts of the create/update body: trimmed, empty turned into null for the optional ones.
status read_contact(const Fields& f, storage::CustomerRow& row, bool partial) {
  // On create both texts and the name are read; on update a key missing from the body keeps its
  // stored value, so {"primary_phone": ""} clears the phone and leaves the rest alone.
  if (!partial || f.has("display_name")) {
    auto name = f.optional_text("display_name");
    if (!name) return name.error();
    row.display_name = trim(name->value_or(""));
    // size() counts bytes, so a name with accented or non-Latin letters reaches the limit before
    // 200 characters.
    if (row.display_name.size() > 200) {
      return make_error(ErrorKind::invalid, "display_name is too long.", "display_name");
    }
  }
  for (auto [key, slot] : {std::pair{"primary_phone", &row.primary_phone},
                           std::pair{"primary_email", &row.primary_email}}) {
    if (partial && !f.has(key)) continue;
    auto v = f.optional_text(key);
    if (!v) return v.error();
    *slot = *v ? std::optional(trim(**v)) : std::nullopt;
    // Text of spaces only is empty after trimming and must become null here, because the
    // name-or-phone rule below tests the phone for null.
    if (*slot && (*slot)->empty()) *slot = std::nullopt;
  }
  if (row.primary_email && !looks_like_email(*row.primary_email)) {
    return make_error(ErrorKind::invalid, "Enter a valid email address.", "primary_email");
  }
  // Runs on the merged row, so an update that clears the phone of a customer without a name is
  // refused.
  if (row.display_name.empty() && !row.primary_phone) {
    return make_error(ErrorKind::invalid, "A name or a phone number is required.", "display_name");
  }
  return ok();
}

}  // namespace

// The match is exact and an empty string fails, so an optional filter has to be tested for empty
// first.
bool valid_lifecycle_status(const std::string& s) {
  return s == "lead" || s == "active" || s == "vip" || s == "inactive" || s == "archived";
}

Json CustomerService::list(const AuthContext& caller, const std::string& search,
                           const std::string& lifecycle_status, bool include_archived,
                           const PageRequest& page) {
  storage::CustomerQuery q;
  q.organization_id = caller.organization_id;
  q.search = search;
  q.lifecycle_status = lifecycle_status;
  q.include_archived = include_archived;
  q.limit = page.page_size;
  q.offset = page.offset();
  auto result = store_.list(q);
  Json items = Json::array();
  for (const auto& c : result.items) items.push_back(wire(c));
  return page_body(std::move(items), result.total, page);
}

result<Json> CustomerService::get(const AuthContext& caller, const std::string& id) {
  auto c = store_.find(caller.organization_id, id);
  if (!c) return not_found();
  return wire(*c);
}

result<Json> CustomerService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  storage::CustomerRow row;
  if (auto st = read_contact(f, row, false); !st) return st.error();
  auto source = f.optional_text("source");
  if (!source) return source.error();
  // The source is set on create only; update doesn't read it from the body.
  row.source = source->value_or("manual");
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  // One clock reading fills all three times, so they are equal on a new record.
  row.created_at = row.updated_at = now_iso();
  row.last_activity_at = row.created_at;
  store_.insert(row);
  return wire(row);
}

result<Json> CustomerService::update(const AuthContext& caller, const std::string& id,
                                     const Json& body) {
  Fields f(body);
  // Opened before the read, so that the version check and the write belong to one transaction; the
  // early returns below leave it uncommitted.
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // Kept because row->version is raised before the write: with 4 stored, the row carries 5 and is
  // written only if the table still holds 4.
  std::int64_t stored = row->version;
  if (auto st = read_contact(f, *row, true); !st) return st.error();
  row->version = stored + 1;
  row->updated_at = now_iso();
  if (!store_.update_if_version(*row, stored)) {
    return make_error(ErrorKind::conflict, "This record was changed by someone else.");
  }
  tx.commit();
  return wire(*row);
}

}  // namespace quorvia
