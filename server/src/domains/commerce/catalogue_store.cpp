/*
 * Reads and writes catalogues and their product lists in SQLite through prepared statements with
 * bound values. Fields and membership sit in two tables and are handled apart: list and find leave
 * product_ids empty, and load_products fills them on request. No method here opens a transaction,
 * so a caller that changes both the row and the membership has to wrap the calls in one.
 */
#include "domains/commerce/catalogue_store.hpp"

namespace quorvia::commerce {

namespace {

// The order matters: read takes columns by index and insert binds values by position, so a change
// here must be made in both.
const char* kCols = "id, organization_id, name, description, status, version, created_at, updated_at";

CatalogueRow read(const storage::Stmt& st) {
  CatalogueRow c;
  c.id = st.text(0);
  c.organization_id = st.text(1);
  c.name = st.text(2);
  c.description = st.text(3);
  c.status = st.text(4);
  c.version = st.integer(5);
  c.created_at = st.text(6);
  c.updated_at = st.text(7);
  return c;
}

// Makes LIKE wildcards literal, backslash included since it is the escape sign itself: a search
// for 50%_a becomes 50\%\_a.
std::string escape_like(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Shared by the count and the page query so that total and items follow the same filter. An empty
// ?2 or ?3 switches its condition off.
const char* kWhere =
    " WHERE organization_id = ?1"
    " AND (?2 = '' OR name LIKE ?2 ESCAPE '\\' OR description LIKE ?2 ESCAPE '\\')"
    " AND (?3 = '' OR status = ?3)";

}  // namespace

CataloguePage CatalogueStore::list(const std::string& organization_id, const std::string& search,
                                   const std::string& status, std::int64_t limit,
                                   std::int64_t offset) {
  CataloguePage page;
  std::string pattern = search.empty() ? "" : "%" + escape_like(search) + "%";
  {
    auto st = db_.prepare(std::string("SELECT COUNT(*) FROM catalogues") + kWhere);
    st.bind(1, organization_id).bind(2, pattern).bind(3, status);
    st.step();
    page.total = st.integer(0);
  }
  // The id breaks ties between equal updated_at values; without it a row could show up on two
  // pages or on none.
  auto st = db_.prepare(std::string("SELECT ") + kCols + " FROM catalogues" + kWhere +
                        " ORDER BY updated_at DESC, id LIMIT ?4 OFFSET ?5");
  st.bind(1, organization_id).bind(2, pattern).bind(3, status).bind(4, limit).bind(5, offset);
  while (st.step()) page.items.push_back(read(st));
  return page;
}

std::optional<CatalogueRow> CatalogueStore::find(const std::string& organization_id,
                                                 const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM catalogues WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// Clears first, so a second call on the same row does not double the list.
void CatalogueStore::load_products(CatalogueRow& c) {
  c.product_ids.clear();
  auto st = db_.prepare(
      "SELECT product_id FROM catalogue_products WHERE catalogue_id = ?1 ORDER BY position");
  st.bind(1, c.id);
  while (st.step()) c.product_ids.push_back(st.text(0));
}

void CatalogueStore::insert(const CatalogueRow& c) {
  auto st = db_.prepare(std::string("INSERT INTO catalogues (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
  st.bind(1, c.id)
      .bind(2, c.organization_id)
      .bind(3, c.name)
      .bind(4, c.description)
      .bind(5, c.status)
      .bind(6, c.version)
      .bind(7, c.created_at)
      .bind(8, c.updated_at);
  st.run();
}

// Optimistic locking: c.version is the new number, expected the one that was read. With expected 3
// and a row already at 4, no row matches and the result is false, as it is for an unknown id.
bool CatalogueStore::update_if_version(const CatalogueRow& c, std::int64_t expected) {
  auto st = db_.prepare(
      "UPDATE catalogues SET name = ?3, description = ?4, status = ?5, version = ?6, "
      "updated_at = ?7 WHERE organization_id = ?1 AND id = ?2 AND version = ?8");
  st.bind(1, c.organization_id)
      .bind(2, c.id)
      .bind(3, c.name)
      .bind(4, c.description)
      .bind(5, c.status)
      .bind(6, c.version)
      .bind(7, c.updated_at)
      .bind(8, expected);
  st.run();
  // Reports on the latest write of this connection, so no other write may come between run and
  // this line.
  return sqlite3_changes(db_.handle()) > 0;
}

// Deletes and then inserts one by one, so ids {b, a} become b at 0 and a at 1, and an empty list
// leaves no members. A repeated id breaks the table's primary key.
void CatalogueStore::replace_products(const std::string& catalogue_id,
                                      const std::vector<std::string>& ids) {
  {
    auto st = db_.prepare("DELETE FROM catalogue_products WHERE catalogue_id = ?1");
    st.bind(1, catalogue_id);
    st.run();
  }
  std::int64_t position = 0;
  for (const auto& id : ids) {
    auto st = db_.prepare(
        "INSERT INTO catalogue_products (catalogue_id, product_id, position) VALUES (?1,?2,?3)");
    st.bind(1, catalogue_id).bind(2, id).bind(3, position++);
    st.run();
  }
}

// Archived products count as existing too; only the organization and the id are compared.
bool CatalogueStore::product_exists(const std::string& organization_id,
                                    const std::string& product_id) {
  auto st = db_.prepare("SELECT 1 FROM products WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, product_id);
  return st.step();
}

}  // namespace quorvia::commerce
