/*
 * Lists, finds, inserts and updates customer rows with prepared statements on the shared
 * connection. One column list serves the reads and the insert, and one reader turns a result row
 * back into a struct, so their order has to agree. The organization id is part of the condition in
 * the list, find and update queries, which keeps each of them inside one workspace.
 */
#include "storage/customer_store.hpp"

namespace quorvia::storage {

namespace {

// The order is a contract: read() picks columns by index from 0 and insert() binds the same
// sequence from 1, so display_name is column 2 there and ?3 here. A new column has to be added in
// all three places.
const char* kCols =
    "id, organization_id, display_name, primary_phone, primary_email, lifecycle_status, "
    "is_archived, assigned_membership_id, source, version, created_at, updated_at, "
    "last_activity_at";

CustomerRow read(const Stmt& st) {
  CustomerRow c;
  c.id = st.text(0);
  c.organization_id = st.text(1);
  c.display_name = st.text(2);
  c.primary_phone = st.opt_text(3);
  c.primary_email = st.opt_text(4);
  c.lifecycle_status = st.text(5);
  c.is_archived = st.boolean(6);
  c.assigned_membership_id = st.opt_text(7);
  c.source = st.text(8);
  c.version = st.integer(9);
  c.created_at = st.text(10);
  c.updated_at = st.text(11);
  c.last_activity_at = st.opt_text(12);
  return c;
}

// Filters shared by the count and the page query; ?1 org, ?2 search, ?3 status, ?4 archived.
const char* kWhere =
    " WHERE organization_id = ?1"
    " AND (?2 = '' OR display_name LIKE '%' || ?2 || '%' ESCAPE '\\'"
    "      OR primary_phone LIKE '%' || ?2 || '%' ESCAPE '\\'"
    "      OR primary_email LIKE '%' || ?2 || '%' ESCAPE '\\')"
    " AND (?3 = '' OR lifecycle_status = ?3)"
    " AND (?4 = 1 OR is_archived = 0)";

// Puts a backslash before LIKE's wildcards and before the backslash itself, matching the ESCAPE
// clause in kWhere. A search for 50%_a becomes 50\%\_a and matches those characters literally.
std::string escape_like(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

CustomerPage CustomerStore::list(const CustomerQuery& q) {
  CustomerPage page;
  std::string search = escape_like(q.search);
  // Shared by both queries so that total counts the same set the page is cut from.
  auto bind = [&](Stmt& st) {
    st.bind(1, q.organization_id)
        .bind(2, search)
        .bind(3, q.lifecycle_status)
        .bind(4, q.include_archived);
  };
  {
    auto st = db_.prepare(std::string("SELECT COUNT(*) FROM customers") + kWhere);
    bind(st);
    st.step();
    page.total = st.integer(0);
  }
  // The id breaks ties between equal times; without it rows could repeat or vanish between pages.
  // Limit 20 with offset 40 gives rows 41 to 60.
  auto st = db_.prepare(std::string("SELECT ") + kCols + " FROM customers" + kWhere +
                        " ORDER BY COALESCE(last_activity_at, updated_at) DESC, id"
                        " LIMIT ?5 OFFSET ?6");
  bind(st);
  st.bind(5, q.limit).bind(6, q.offset);
  while (st.step()) page.items.push_back(read(st));
  return page;
}

std::optional<CustomerRow> CustomerStore::find(const std::string& organization_id,
                                               const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM customers WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

void CustomerStore::insert(const CustomerRow& c) {
  auto st = db_.prepare(std::string("INSERT INTO customers (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
  st.bind(1, c.id)
      .bind(2, c.organization_id)
      .bind(3, c.display_name)
      .bind(4, c.primary_phone)
      .bind(5, c.primary_email)
      .bind(6, c.lifecycle_status)
      .bind(7, c.is_archived)
      .bind(8, c.assigned_membership_id)
      .bind(9, c.source)
      .bind(10, c.version)
      .bind(11, c.created_at)
      .bind(12, c.updated_at)
      .bind(13, c.last_activity_at);
  st.run();
}

// The caller puts the new version in c.version and the one it read in expected. If two callers
// both read version 4, the first stores 5 and the second then matches no row. The source and
// created_at columns are left as they are.
bool CustomerStore::update_if_version(const CustomerRow& c, std::int64_t expected) {
  auto st = db_.prepare(
      "UPDATE customers SET display_name = ?3, primary_phone = ?4, primary_email = ?5, "
      "lifecycle_status = ?6, is_archived = ?7, assigned_membership_id = ?8, version = ?9, "
      "updated_at = ?10, last_activity_at = ?11 "
      "WHERE organization_id = ?1 AND id = ?2 AND version = ?12");
  st.bind(1, c.organization_id)
      .bind(2, c.id)
      .bind(3, c.display_name)
      .bind(4, c.primary_phone)
      .bind(5, c.primary_email)
      .bind(6, c.lifecycle_status)
      .bind(7, c.is_archived)
      .bind(8, c.assigned_membership_id)
      .bind(9, c.version)
      .bind(10, c.updated_at)
      .bind(11, c.last_activity_at)
      .bind(12, expected);
  st.run();
  // The change count belongs to the connection; st still holds the lock here, so another thread
  // cannot alter it first.
  return sqlite3_changes(db_.handle()) > 0;
}

}  // namespace quorvia::storage
