/*
 * Checks message templates sent as JSON, stores them per organization and records each change in
 * the audit log. A request body goes through read_template into a TemplateRow, the store saves the
 * row, and template_wire builds the reply. The write and its audit entry share one transaction,
 * and returns before commit leave nothing committed. Archiving is a flag apart from the status,
 * with its own method.
 */
#include "domains/templates/template_service.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/common/engagement_text.hpp"

namespace quorvia {

using Json = nlohmann::json;
using engagement::invalid;
using storage::TemplateRow;

namespace {

// The limits are also written out in the error messages below, so change both together.
constexpr std::size_t kMaxName = 120;
constexpr std::size_t kMaxBody = 1024;
constexpr std::size_t kMaxVariables = 20;

AppError not_found() { return make_error(ErrorKind::not_found, "Template not found."); }

bool valid_category(const std::string& c) {
  return c == "marketing" || c == "utility" || c == "authentication" || c == "service";
}

// Tests the shape and not a list of languages: "en" and "en-KE" pass, "EN" and "en_KE" fail. The
// size is checked before any index is read.
bool valid_language(const std::string& l) {
  auto lo = [&](std::size_t i) { return l[i] >= 'a' && l[i] <= 'z'; };
  auto up = [&](std::size_t i) { return l[i] >= 'A' && l[i] <= 'Z'; };
  if (l.size() == 2) return lo(0) && lo(1);
  return l.size() == 5 && lo(0) && lo(1) && l[2] == '-' && up(3) && up(4);
}

// isalnum is undefined for negative values, which a plain char can hold for non-ASCII bytes, hence
// the cast.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every "{{" opens a placeholder of letters, digits or underscores closed by "}}", and no
// brace pair stands outside one.
bool balanced_placeholders(const std::string& body) {
  std::size_t i = 0;
  while (i < body.size()) {
    // compare stops at the end of the string, so a single brace in last place is read without
    // overrun and counts as ordinary text.
    if (body.compare(i, 2, "{{") == 0) {
      std::size_t j = i + 2;
      while (j < body.size() && word_char(body[j])) ++j;
      // An empty "{{}}" fails because j has not moved, and "{{ name }}" fails at the space. In "Hi
      // {{name}}" the opening is at 3, j runs from 5 to 9 and finds the closing pair, and the scan
      // goes on at 11.
      if (j == i + 2 || body.compare(j, 2, "}}") != 0) return false;
      i = j + 2;
    } else if (body.compare(i, 2, "}}") == 0) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

// The caller must have made sure that the key exists, because at() throws otherwise. The row is
// changed once the whole list has passed, so a rejected list leaves the old names in place.
status read_variables(const Json& body, TemplateRow& row) {
  const Json& list = body.at("variables");
  if (!list.is_array()) return invalid("variables must be a list of names.", "variables");
  if (list.size() > kMaxVariables) {
    return invalid("Templates can define at most 20 variables.", "variables");
  }
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& v : list) {
    if (!v.is_string()) return invalid("variables must be a list of names.", "variables");
    std::string name = trim(v.get<std::string>());
    // Blank names are dropped, though they have already counted towards the limit of 20.
    if (name.empty()) continue;
    if (!std::all_of(name.begin(), name.end(), word_char) || name.size() > 64) {
      return invalid("Variable names may only contain letters, numbers, and underscores.",
                     "variables");
    }
    // Uniqueness ignores case, so "Name" and "name" clash, while the spelling given is the one
    // kept.
    if (!seen.insert(lower(name)).second) {
      return invalid("Variable names must be unique.", "variables");
    }
    names.push_back(name);
  }
  row.variables = names;
  return ok();
}

// Leaves severity and changes untouched; callers add them where needed.
AuditEntry event(const TemplateRow& t, const std::string& verb, const std::string& summary) {
  AuditEntry e;
  e.action = "template." + verb;
  e.entity_type = "template";
  e.entity_id = t.id;
  e.entity_label = t.name;
  e.summary = summary;
  return e;
}

}  // namespace

// Fills the row field by field and stops at the first error, so after a failure the row may be
// half changed and must not be saved. A partial read leaves absent fields as they were.
status read_template(const Json& body, TemplateRow& row, bool partial) {
  Fields f(body);
  // Name and body are required in a full read, but checked in a partial one just when they are
  // sent.
  auto want = [&](const char* name) { return !partial || f.has(name); };
  if (want("name")) {
    auto v = f.text("name");
    if (!v) return invalid("Template name is required.", "name");
    row.name = trim(*v);
    if (row.name.empty()) return invalid("Template name is required.", "name");
    if (row.name.size() > kMaxName) {
      return invalid("Template name must be at most 120 characters.", "name");
    }
    if (engagement::has_markup(row.name)) {
      return invalid("Template name cannot contain HTML.", "name");
    }
  }
  // A new template without a category becomes "marketing"; in a partial read, a missing key keeps
  // the stored one.
  if (f.has("category") || !partial) {
    auto v = f.optional_text("category");
    if (!v) return v.error();
    row.category = trim(v->value_or("marketing"));
    if (!valid_category(row.category)) {
      return invalid("Category must be marketing, utility, authentication or service.", "category");
    }
  }
  if (f.has("language") || !partial) {
    auto v = f.optional_text("language");
    if (!v) return v.error();
    row.language = trim(v->value_or("en"));
    if (!valid_language(row.language)) {
      return invalid("Language must use a supported code such as en or en-KE.", "language");
    }
  }
  if (want("body")) {
    auto v = f.text("body");
    if (!v) return invalid("Template body is required.", "body");
    row.body = trim(*v);
    if (row.body.empty()) return invalid("Template body is required.", "body");
    if (row.body.size() > kMaxBody) {
      return invalid("Template body must be at most 1024 characters.", "body");
    }
    if (engagement::has_markup(row.body)) {
      return invalid("Template body cannot contain scripts or HTML.", "body");
    }
    if (!balanced_placeholders(row.body)) {
      return invalid("Variables must be written as {{name}} or {{1}} with matching braces.",
                     "body");
    }
  }
  // A null list is treated like a missing one, so clearing the variables takes an empty array.
  if (f.has("variables") && !body.at("variables").is_null()) {
    if (auto st = read_variables(body, row); !st) return st;
  }
  // "archived" is refused as a status because set_archived controls that flag.
  if (f.has("status")) {
    auto v = f.text("status");
    if (!v) return v.error();
    if (*v != "draft" && *v != "approved_mock") {
      return invalid("Status must be draft or approved_mock; archive a template instead.",
                     "status");
    }
    row.status = *v;
  }
  return ok();
}

// The archive flag hides the stored status: an archived draft shows "archived" and shows "draft"
// again once restored.
Json template_wire(const TemplateRow& t) {
  return Json{{"id", t.id},
              {"name", t.name},
              {"body", t.body},
              {"variables", t.variables},
              {"category", t.category},
              {"language", t.language},
              {"status", t.is_archived ? "archived" : t.status},
              {"is_archived", t.is_archived},
              {"created_at", t.created_at},
              {"updated_at", t.updated_at}};
}

Json TemplateService::list(const AuthContext& caller, bool include_archived) {
  Json items = Json::array();
  for (const auto& t : store_.list(caller.organization_id, include_archived)) {
    items.push_back(template_wire(t));
  }
  // Taken before items is moved into the reply, since the array cannot be relied on afterwards.
  auto total = static_cast<std::int64_t>(items.size());
  return Json{{"items", std::move(items)}, {"total", total}};
}

result<Json> TemplateService::get(const AuthContext& caller, const std::string& id) {
  auto t = store_.find(caller.organization_id, id);
  if (!t) return not_found();
  return template_wire(*t);
}

// Hands other code the raw row, archived or not, so the caller must look at is_archived.
std::optional<TemplateRow> TemplateService::find(const std::string& organization_id,
                                                 const std::string& id) {
  return store_.find(organization_id, id);
}

result<Json> TemplateService::create(const AuthContext& caller, const Json& body) {
  TemplateRow row;
  // Validation comes before the transaction, so a bad request does not open one.
  if (auto st = read_template(body, row, false); !st) return st.error();
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_by_user_id = caller.user_id;
  row.created_at = row.updated_at = now_iso();
  storage::Transaction tx(store_.db());
  store_.insert(row);
  audit_.record(caller, event(row, "created", "Template \"" + row.name + "\" was created."));
  tx.commit();
  return template_wire(row);
}

// Loads, checks and saves within one transaction, so the comparison and the write belong to the
// same state of the row.
result<Json> TemplateService::update(const AuthContext& caller, const std::string& id,
                                     const Json& body) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (row->is_archived) {
    return invalid("Restore the template before editing it.", "status");
  }
  // read_template overwrites the row in place, so the old values must be copied first for the
  // comparison.
  const TemplateRow before = *row;
  if (auto st = read_template(body, *row, true); !st) return st.error();
  auto e = event(*row, "updated", "Template \"" + row->name + "\" was updated.");
  auto add = [&](const char* field, Json a, Json b) {
    if (a != b) e.changes.push_back(audit_change(field, std::move(a), std::move(b)));
  };
  add("name", before.name, row->name);
  add("body", before.body, row->body);
  add("variables", before.variables, row->variables);
  add("category", before.category, row->category);
  add("language", before.language, row->language);
  add("status", before.status, row->status);
  // Without a real difference nothing is saved or audited and updated_at stays. Sending " Hello "
  // for a template named "Hello" ends here, because the name is trimmed first.
  if (e.changes.empty()) return template_wire(before);
  row->updated_at = now_iso();
  store_.update(*row);
  audit_.record(caller, e);
  tx.commit();
  return template_wire(*row);
}

result<Json> TemplateService::set_archived(const AuthContext& caller, const std::string& id,
                                           bool archived) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Repeating a request succeeds without a second audit entry or a new timestamp.
  if (row->is_archived == archived) return template_wire(*row);
  row->is_archived = archived;
  row->updated_at = now_iso();
  store_.update(*row);
  std::string verb = archived ? "archived" : "restored";
  auto e = event(*row, verb, "Template \"" + row->name + "\" was " + verb + ".");
  // The old value must be the opposite of the new one, because equal values have already returned
  // above.
  e.changes.push_back(audit_change("is_archived", !archived, archived));
  e.severity = archived ? "warning" : "info";
  audit_.record(caller, e);
  tx.commit();
  return template_wire(*row);
}

// Starts from a full copy, then resets what must not carry over: id, creator, times, status and
// archive flag. An archived source can be copied too, and the result is an active draft.
result<Json> TemplateService::duplicate(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto source = store_.find(caller.organization_id, id);
  if (!source) return not_found();
  TemplateRow copy = *source;
  copy.id = crypto::new_id();
  std::string name = "Copy of " + source->name;
  // The prefix adds 8, so a name of 115 grows to 123 and loses its last 3 to stay within the
  // limit.
  copy.name = name.size() > kMaxName ? name.substr(0, kMaxName) : name;
  copy.status = "draft";
  copy.is_archived = false;
  copy.created_by_user_id = caller.user_id;
  copy.created_at = copy.updated_at = now_iso();
  store_.insert(copy);
  auto e = event(copy, "duplicated",
                 "Template \"" + copy.name + "\" was copied from \"" + source->name + "\".");
  e.metadata["source_template_id"] = source->id;
  audit_.record(caller, e);
  tx.commit();
  return template_wire(copy);
}

}  // namespace quorvia
