/*
 * Manages an organization's catalogues and their ordered product lists. Writes follow one path:
 * open a transaction, find the row, validate, raise the version by one, store the row only if its
 * old version still holds, then replace the products, audit and commit. Creation differs in that
 * it inserts a new row with nothing to compare. Product lists are loaded separately from the row,
 * so code that compares or shows them must load them first. Requests that change nothing return
 * early without a new version or audit entry.
 */
#include "domains/commerce/catalogue_service.hpp"

#include <algorithm>
#include <set>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/commerce/money.hpp"

namespace quorvia::commerce {

using Json = nlohmann::json;

namespace {

// The same limit guards whole lists in read_product_ids and single additions in add_product: 1000
// products are accepted, the 1001st is refused.
constexpr std::size_t kMaxProducts = 1000;

AppError not_found() { return make_error(ErrorKind::not_found, "Catalogue not found."); }
AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}
// Returned when update_if_version reports that the row no longer has the version read earlier.
AppError changed_elsewhere() {
  return make_error(ErrorKind::conflict, "This record was changed by someone else.");
}

// Takes its label and version from the row as passed. The callers that change a row raise its
// version first, so the entry names the new version.
AuditEntry catalogue_event(const CatalogueRow& c, const std::string& verb,
                           const std::string& summary, const std::string& severity = "info") {
  AuditEntry e;
  e.action = "catalogue." + verb;
  e.entity_type = "catalogue";
  e.entity_id = c.id;
  e.entity_label = c.name;
  e.summary = summary;
  e.severity = severity;
  e.metadata = {{"version", c.version}};
  return e;
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Copies the validated fields into c one by one, so c may be half changed when an error is
// returned; callers then drop the row without storing it. With partial set, fields absent from the
// body keep their values.
status read_fields(const Fields& f, const Json& body, CatalogueRow& c, bool partial) {
  // On creation the name is read even when the body lacks it, so plain_name gets to judge the
  // missing value.
  if (!partial || f.has("name")) {
    auto name = plain_name(body, "name", 200, "Name");
    if (!name) return name.error();
    c.name = *name;
  }
  if (f.has("description")) {
    auto d = f.optional_text("description");
    if (!d) return d.error();
    // A field that is present but yields no text clears the description.
    c.description = trim(d->value_or(""));
    if (c.description.size() > 2000) {
      return invalid("Description must be at most 2000 characters.", "description");
    }
  }
  if (f.has("status")) {
    auto s = f.text("status");
    if (!s) return s.error();
    if (!valid_catalogue_status(*s)) {
      return invalid("Status must be active, draft or archived.", "status");
    }
    c.status = *s;
  }
  return ok();
}

}  // namespace

bool valid_catalogue_status(const std::string& s) {
  return s == "active" || s == "draft" || s == "archived";
}

// Needs product_ids to be loaded already, as an unloaded row would show no products and a count of
// 0. Positions are the zero-based places in the list: ids [a, b] give a position 0 and b position
// 1.
Json catalogue_wire(const CatalogueRow& c) {
  Json products = Json::array();
  for (std::size_t i = 0; i < c.product_ids.size(); ++i) {
    products.push_back({{"product_id", c.product_ids[i]}, {"position", i}});
  }
  return Json{{"id", c.id},
              {"name", c.name},
              {"description", c.description},
              {"status", c.status},
              {"version", c.version},
              {"products", std::move(products)},
              {"product_ids", c.product_ids},
              {"product_count", c.product_ids.size()},
              {"created_at", c.created_at},
              {"updated_at", c.updated_at}};
}

// For rows whose products are not loaded yet or may be stale. It takes the row by value because
// load_products fills it in.
Json CatalogueService::full(CatalogueRow row) {
  store_.load_products(row);
  return catalogue_wire(row);
}

Json CatalogueService::list(const AuthContext& caller, const std::string& search,
                            const std::string& status, const PageRequest& page) {
  // Held over the whole method, so that the page and the product lists loaded one row at a time
  // belong together.
  std::unique_lock lock(store_.db().mutex());
  auto found =
      store_.list(caller.organization_id, trim(search), status, page.page_size, page.offset());
  Json items = Json::array();
  for (auto& c : found.items) {
    Json w = full(std::move(c));
    w.erase("products");  // a summary: the ids and their count are enough for a row
    items.push_back(std::move(w));
  }
  return page_body(std::move(items), found.total, page);
}

result<Json> CatalogueService::get(const AuthContext& caller, const std::string& id) {
  auto c = store_.find(caller.organization_id, id);
  if (!c) return not_found();
  return full(std::move(*c));
}

// Validates a complete product list and keeps its order, since the order is the display position.
// Returned ids are unique and exist in the caller's organization; the first bad one refuses the
// whole list.
result<std::vector<std::string>> CatalogueService::read_product_ids(const AuthContext& caller,
                                                                    const Json& body) {
  auto it = body.find("product_ids");
  if (it == body.end() || !it->is_array() || it->size() > kMaxProducts) {
    return invalid("product_ids must be a list of product ids.", "product_ids");
  }
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& p : *it) {
    if (!p.is_string()) return invalid("product_ids must be a list of product ids.", "product_ids");
    std::string id = p.get<std::string>();
    // insert reports false in second when the id is already in the set, so a repeat is caught
    // before the store is asked.
    if (!seen.insert(id).second) {
      return invalid("A product can be listed only once.", "product_ids");
    }
    if (!store_.product_exists(caller.organization_id, id)) {
      return invalid("Unknown product.", "product_ids");
    }
    ids.push_back(id);
  }
  return ids;
}

// Fields are validated before the transaction opens, while the product ids are checked inside it,
// together with the insert. Without product_ids the catalogue starts empty.
result<Json> CatalogueService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  CatalogueRow row;
  if (auto st = read_fields(f, body, row, false); !st) return st.error();
  storage::Transaction tx(store_.db());
  std::vector<std::string> ids;
  if (f.has("product_ids")) {
    auto read = read_product_ids(caller, body);
    if (!read) return read.error();
    ids = *read;
  }
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_at = row.updated_at = now_iso();
  store_.insert(row);
  if (!ids.empty()) store_.replace_products(row.id, ids);
  auto e = catalogue_event(row, "created", "Catalogue " + in_quotes(row.name) + " was created.");
  // The null old value shows in the audit entry that there was no earlier status.
  e.changes.push_back(audit_change("status", nullptr, row.status));
  if (!ids.empty()) e.changes.push_back(audit_change("product_ids", nullptr, ids));
  audit_.record(caller, e);
  tx.commit();
  // row.product_ids was never filled here, since the ids went straight to the store, so full has
  // to load them for the answer.
  return full(std::move(row));
}

// Applies a partial change by comparing the row before and after. Only fields that really differ
// are audited, and resending the current values changes nothing.
result<Json> CatalogueService::update(const AuthContext& caller, const std::string& id,
                                      const Json& body) {
  Fields f(body);
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  store_.load_products(*row);
  // The copy must come after load_products and before read_fields. Earlier it would lack the
  // product list, later it would already hold the new values.
  const CatalogueRow before = *row;
  if (auto st = read_fields(f, body, *row, true); !st) return st.error();
  if (f.has("product_ids")) {
    auto read = read_product_ids(caller, body);
    if (!read) return read.error();
    row->product_ids = *read;
  }
  Json changes = Json::array();
  // Collects a change only when the values differ. Product lists compare in order, so moving one
  // product counts as a change.
  auto add = [&](const char* field, Json a, Json b) {
    if (a != b) changes.push_back(audit_change(field, std::move(a), std::move(b)));
  };
  add("name", before.name, row->name);
  add("description", before.description, row->description);
  add("status", before.status, row->status);
  add("product_ids", before.product_ids, row->product_ids);
  if (changes.empty()) return catalogue_wire(before);
  row->version += 1;
  row->updated_at = now_iso();
  // Compares with the version that was read: going from 4 to 5, the row is written only if the
  // store still holds 4.
  if (!store_.update_if_version(*row, before.version)) return changed_elsewhere();
  // Skipped when only other fields changed, so the membership rows are not rewritten needlessly.
  if (row->product_ids != before.product_ids) store_.replace_products(row->id, row->product_ids);
  auto e = catalogue_event(*row, "updated", "Catalogue " + in_quotes(row->name) + " was updated.");
  e.changes = std::move(changes);
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

// Archives or restores, depending on the flag. Restoring sets the status to active whatever it was
// before archiving, as the earlier status is not kept on the row.
result<Json> CatalogueService::set_archived(const AuthContext& caller, const std::string& id,
                                            const Json& body, bool archived) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  std::string target = archived ? "archived" : "active";
  // Already in the wanted state: archiving an archived catalogue, or restoring one that is not
  // archived. The second case means that a draft stays a draft and is not made active.
  if (archived ? row->status == "archived" : row->status != "archived") {
    return full(std::move(*row));
  }
  std::string before = row->status;
  std::int64_t stored = row->version;
  row->status = target;
  row->version += 1;
  row->updated_at = now_iso();
  if (!store_.update_if_version(*row, stored)) return changed_elsewhere();
  std::string verb = archived ? "archived" : "restored";
  auto e = catalogue_event(*row, verb, "Catalogue " + in_quotes(row->name) + " was " + verb + ".",
                           archived ? "warning" : "info");
  e.changes.push_back(audit_change("status", before, target));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

// Shared last step of add_product, remove_product and reorder. The caller must have opened a
// transaction, loaded row.product_ids and validated ids, and must commit after success, because
// this method does not.
result<Json> CatalogueService::write_membership(const AuthContext& caller, CatalogueRow row,
                                                const std::vector<std::string>& ids,
                                                const std::string& verb,
                                                const std::string& summary) {
  // Taken before the new list is assigned, for the audit entry. If the products were not loaded,
  // the entry would show an empty old list.
  const std::vector<std::string> before = row.product_ids;
  std::int64_t stored = row.version;
  row.product_ids = ids;
  row.version += 1;
  row.updated_at = now_iso();
  if (!store_.update_if_version(row, stored)) return changed_elsewhere();
  store_.replace_products(row.id, ids);
  auto e = catalogue_event(row, verb, summary);
  e.changes.push_back(audit_change("product_ids", before, ids));
  audit_.record(caller, e);
  return catalogue_wire(row);
}

result<Json> CatalogueService::add_product(const AuthContext& caller, const std::string& id,
                                           const Json& body) {
  Fields f(body);
  auto pid = f.text("product_id");
  if (!pid) return pid.error();
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  if (!store_.product_exists(caller.organization_id, *pid)) {
    return invalid("Unknown product.", "product_id");
  }
  // Loaded before the copy below, as both the duplicate test and the size test depend on the
  // current list.
  store_.load_products(*row);
  auto ids = row->product_ids;
  if (std::find(ids.begin(), ids.end(), *pid) != ids.end()) {
    return invalid("This product is already in the catalogue.", "product_id");
  }
  if (ids.size() >= kMaxProducts) return invalid("The catalogue is full.", "product_id");
  // A new product goes to the last position: adding c to [a, b] gives it position 2.
  ids.push_back(*pid);
  auto out = write_membership(caller, *row, ids, "product_added",
                              "A product was added to catalogue " + in_quotes(row->name) + ".");
  // On a version conflict the method returns before the commit.
  if (!out) return out.error();
  tx.commit();
  return out;
}

// Takes no body and so has no expected version to test; the write is still tied to the version
// read in this transaction.
result<Json> CatalogueService::remove_product(const AuthContext& caller, const std::string& id,
                                              const std::string& product_id) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  store_.load_products(*row);
  auto ids = row->product_ids;
  auto it = std::find(ids.begin(), ids.end(), product_id);
  if (it == ids.end()) {
    return make_error(ErrorKind::not_found, "This product is not in the catalogue.");
  }
  // Later products move up: removing b from [a, b, c] takes c from position 2 to 1.
  ids.erase(it);
  auto out = write_membership(caller, *row, ids, "product_removed",
                              "A product was removed from catalogue " + in_quotes(row->name) + ".");
  if (!out) return out.error();
  tx.commit();
  return out;
}

// Changes only the order. The body must list exactly the current products, so adding or dropping
// one here is refused.
result<Json> CatalogueService::reorder(const AuthContext& caller, const std::string& id,
                                       const Json& body) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  auto ids = read_product_ids(caller, body);
  if (!ids) return ids.error();
  store_.load_products(*row);
  // Sorted copies compare membership regardless of order: [b, a] and [a, b] match, [a] and [a, b]
  // do not. *ids itself stays unsorted because it carries the requested order.
  auto a = *ids, b = row->product_ids;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b) {
    return invalid("List every product of the catalogue exactly once.", "product_ids");
  }
  // The order is already the requested one, so the version stays and nothing is audited.
  if (*ids == row->product_ids) return catalogue_wire(*row);
  auto out = write_membership(caller, *row, *ids, "products_reordered",
                              "Products of catalogue " + in_quotes(row->name) + " were reordered.");
  if (!out) return out.error();
  tx.commit();
  return out;
}

}  // namespace quorvia::commerce
