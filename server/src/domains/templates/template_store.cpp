/*
 * Reads and writes message_templates rows for one organization at a time. Every query is built
 * from the shared column list or from fixed SQL with bound values, and rows pass through one
 * reader on the way out. The variables list is kept as JSON text in its column and becomes a
 * vector of strings again on reading. Each query that looks up or changes existing rows also
 * filters on the organization id.
 */
#include "domains/templates/template_store.hpp"

#include <nlohmann/json.hpp>

#include "domains/common/engagement_text.hpp"

namespace quorvia::storage {

namespace {

// The order here is a contract: read() takes columns by position and bind_all() fills placeholders
// in the same order, so a new column means changing all three.
const char* kCols =
    "id, organization_id, name, body, variables, category, language, status, is_archived, "
    "created_by_user_id, created_at, updated_at";

// Column indexes start at 0 here, while bind positions start at 1: name is column 2 but ?3.
TemplateRow read(const Stmt& st) {
  TemplateRow t;
  t.id = st.text(0);
  t.organization_id = st.text(1);
  t.name = st.text(2);
  t.body = st.text(3);
  // Elements that are not strings are skipped, so ["a", 5, "b"] loads as two variables.
  for (const auto& v : engagement::parsed(st.text(4), nlohmann::json::array())) {
    if (v.is_string()) t.variables.push_back(v.get<std::string>());
  }
  t.category = st.text(5);
  t.language = st.text(6);
  t.status = st.text(7);
  t.is_archived = st.boolean(8);
  t.created_by_user_id = st.opt_text(9);
  t.created_at = st.text(10);
  t.updated_at = st.text(11);
  return t;
}

void bind_all(Stmt& st, const TemplateRow& t) {
  st.bind(1, t.id)
      .bind(2, t.organization_id)
      .bind(3, t.name)
      .bind(4, t.body)
      .bind(5, nlohmann::json(t.variables).dump())
      .bind(6, t.category)
      .bind(7, t.language)
      .bind(8, t.status)
      .bind(9, t.is_archived)
      .bind(10, t.created_by_user_id)
      .bind(11, t.created_at)
      .bind(12, t.updated_at);
}

}  // namespace

std::vector<TemplateRow> TemplateStore::list(const std::string& organization_id,
                                             bool include_archived) {
  // With ?2 = 1 the archive condition holds for every row; otherwise only unarchived rows match.
  // The id breaks ties between equal updated_at values, which keeps the order stable.
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM message_templates WHERE organization_id = ?1"
                        " AND (?2 = 1 OR is_archived = 0) ORDER BY updated_at DESC, id");
  st.bind(1, organization_id).bind(2, include_archived);
  std::vector<TemplateRow> out;
  while (st.step()) out.push_back(read(st));
  return out;
}

// Archived templates are returned too, so a caller that wants a live one must check is_archived.
std::optional<TemplateRow> TemplateStore::find(const std::string& organization_id,
                                               const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM message_templates WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

void TemplateStore::insert(const TemplateRow& t) {
  auto st = db_.prepare(std::string("INSERT INTO message_templates (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
  bind_all(st, t);
  st.run();
}

void TemplateStore::update(const TemplateRow& t) {
  auto st = db_.prepare(
      "UPDATE message_templates SET name = ?3, body = ?4, variables = ?5, category = ?6, "
      "language = ?7, status = ?8, is_archived = ?9, updated_at = ?10 "
      "WHERE id = ?1 AND organization_id = ?2");
  // Numbering differs from bind_all(): ?10 is updated_at here but created_by_user_id there. The
  // creator and created_at are left as stored.
  st.bind(1, t.id)
      .bind(2, t.organization_id)
      .bind(3, t.name)
      .bind(4, t.body)
      .bind(5, nlohmann::json(t.variables).dump())
      .bind(6, t.category)
      .bind(7, t.language)
      .bind(8, t.status)
      .bind(9, t.is_archived)
      .bind(10, t.updated_at);
  st.run();
}

}  // namespace quorvia::storage
