/*
 * Reads and writes customers and their tag links, notes, activities and tags through SQL on one
 * shared Db. Each method prepares its own statement, binds numbered parameters and steps or runs
 * it. list and find return bare rows, and load_profile then fills in tags, notes and the recent
 * timeline. No method here opens a transaction, so a caller that needs a customer update, its tags
 * and its activity to land together has to hold one around the calls.
 */
#include "domains/customers/customer_store.hpp"

namespace quorvia::storage {

namespace {

// The order is a contract with read, which counts from 0, and with insert, which counts from 1:
// version is column 9 there and ?10 here. A new column has to be added in all three places.
const char* kCols =
    "id, organization_id, display_name, primary_phone, primary_email, lifecycle_status, "
    "is_archived, assigned_membership_id, source, version, created_at, updated_at, "
    "last_activity_at, custom_fields";

// Needs a statement already stepped onto a row that was selected with kCols. The profile vectors
// stay empty.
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
  c.custom_fields = st.text(13);
  return c;
}

// Filters shared by the count and the page query: ?1 org, ?2 search pattern ('' = none),
// ?3 status, ?4 include archived, ?5 pattern of the search's digits for the phone ('' = none),
// ?6 tag id ('' = any), ?7 assigned membership id ('' = any, 'unassigned' = none assigned).
// "archived" is not a stored lifecycle status: it selects the archived records.
const char* kWhere =
    " WHERE organization_id = ?1"
    " AND (?2 = '' OR display_name LIKE ?2 ESCAPE '\\' OR primary_email LIKE ?2 ESCAPE '\\'"
    "      OR primary_phone LIKE ?2 ESCAPE '\\' OR (?5 <> '' AND primary_phone LIKE ?5))"
    " AND (?3 = '' OR ?3 = 'archived' OR lifecycle_status = ?3)"
    " AND (CASE WHEN ?3 = 'archived' THEN is_archived = 1 ELSE (?4 = 1 OR is_archived = 0) END)"
    " AND (?6 = '' OR EXISTS (SELECT 1 FROM customer_tag_links l"
    "      WHERE l.customer_id = customers.id AND l.tag_id = ?6))"
    " AND (?7 = '' OR (?7 = 'unassigned' AND assigned_membership_id IS NULL)"
    "      OR assigned_membership_id = ?7)";

// Built by appending: GCC 12 at -O2 reports a false -Wrestrict on "%" + std::string&&.
std::string contains_pattern(const std::string& s) {
  // Does no escaping itself, so free text goes through escape_like first: "50%" becomes "50\%" and
  // then "%50\%%".
  std::string out = "%";
  out += s;
  out += '%';
  return out;
}

// The backslash is escaped too, because kWhere names it as the ESCAPE character. "a_b" becomes
// "a\_b", so the underscore matches only an underscore.
std::string escape_like(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A phone typed with spaces or dashes ("712 000 111") still finds the stored "+254712000111":
// the phone column is also matched against the search's digits alone. Only a search that
// looks like a phone number counts; the digits inside a word must not match every phone.
std::string phone_digits(const std::string& s) {
  std::string out;
  for (char c : s) {
    if ((c >= '0' && c <= '9') || c == '+') {
      out.push_back(c);
    } else if (c != ' ' && c != '-' && c != '(' && c != ')' && c != '.') {
      return {};
    }
  }
  // Without a digit, a search such as "+ " would shrink to "+" and match every phone stored with a
  // plus.
  bool has_digit = out.find_first_of("0123456789") != std::string::npos;
  // An unchanged search returns empty because the plain pattern in ?2 already covers it:
  // "712000111" gives "", while "712 000 111" gives "712000111".
  return has_digit && out != s ? out : std::string();
}

}  // namespace

// The count and the page query share one WHERE text and one set of bindings, so total counts every
// match whatever the limit and offset.
CustomerPage CustomerStore::list(const CustomerQuery& q) {
  CustomerPage page;
  // An empty search has to stay '' to switch the filter off in kWhere. Escaping comes before
  // wrapping, otherwise the added percent signs would be escaped as well.
  std::string search = q.search.empty() ? "" : contains_pattern(escape_like(q.search));
  std::string digits = phone_digits(q.search);
  // Needs no escaping, since only digits and "+" can be left in it.
  if (!digits.empty()) digits = contains_pattern(digits);
  auto bind = [&](Stmt& st) {
    st.bind(1, q.organization_id)
        .bind(2, search)
        .bind(3, q.lifecycle_status)
        .bind(4, q.include_archived)
        .bind(5, digits)
        .bind(6, q.tag_id)
        .bind(7, q.assigned_membership_id);
  };
  // A search has to read every row's name, phone and email anyway: one pass over the table
  // beats walking an index with a lookup per row (about 4 ms against 15-25 ms at 10,000).
  std::string from = q.search.empty() ? " FROM customers" : " FROM customers NOT INDEXED";
  {
    auto st = db_.prepare("SELECT COUNT(*)" + from + kWhere);
    bind(st);
    st.step();
    page.total = st.integer(0);
  }
  // Customers without any activity sort by updated_at. The id breaks ties, so rows with equal
  // times keep one order and do not repeat or vanish between pages.
  auto st = db_.prepare(std::string("SELECT ") + kCols + from + kWhere +
                        " ORDER BY COALESCE(last_activity_at, updated_at) DESC, id"
                        " LIMIT ?8 OFFSET ?9");
  bind(st);
  // These two exist only in the page query, so the shared bind leaves them out. Limit 20 with
  // offset 40 returns matches 41 to 60.
  st.bind(8, q.limit).bind(9, q.offset);
  while (st.step()) page.items.push_back(read(st));
  return page;
}

// Archived customers are found as well, since is_archived is not tested.
std::optional<CustomerRow> CustomerStore::find(const std::string& organization_id,
                                               const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM customers WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// Looks up by c.id alone, so the row should come from a lookup that already checked the
// organization. Clearing first lets the same row be loaded again without doubled entries.
void CustomerStore::load_profile(CustomerRow& c) {
  c.tag_ids.clear();
  c.notes.clear();
  c.activities.clear();
  {
    // The join supplies the display order and leaves out links whose tag no longer exists.
    auto st = db_.prepare(
        "SELECT l.tag_id FROM customer_tag_links l JOIN customer_tags t ON t.id = l.tag_id "
        "WHERE l.customer_id = ?1 ORDER BY t.position, t.name");
    st.bind(1, c.id);
    while (st.step()) c.tag_ids.push_back(st.text(0));
  }
  {
    // Notes written in the same instant share created_at, so rowid puts the later insert first.
    auto st = db_.prepare(
        "SELECT id, author_user_id, body, created_at FROM customer_notes "
        "WHERE customer_id = ?1 ORDER BY created_at DESC, rowid DESC");
    st.bind(1, c.id);
    while (st.step()) {
      c.notes.push_back({st.text(0), c.id, st.opt_text(1), st.text(2), st.text(3)});
    }
  }
  auto st = db_.prepare(
      "SELECT id, summary, created_at FROM customer_activities "
      "WHERE customer_id = ?1 ORDER BY created_at DESC, rowid DESC LIMIT ?2");
  st.bind(1, c.id).bind(2, kActivityWindow);
  while (st.step()) c.activities.push_back({st.text(0), c.id, st.text(1), st.text(2)});
}

// Writes the customers row only; tag_ids, notes and activities in the struct are ignored and need
// their own calls.
void CustomerStore::insert(const CustomerRow& c) {
  auto st = db_.prepare(std::string("INSERT INTO customers (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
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
      .bind(13, c.last_activity_at)
      .bind(14, c.custom_fields);
  st.run();
}

// The row carries the new version and expected the old one. With version 5 and expected 4, the
// write lands only while 4 is stored; a second writer also expecting 4 then matches no row and
// gets false. source and created_at are not in the SET list, so changes to them are not saved.
bool CustomerStore::update_if_version(const CustomerRow& c, std::int64_t expected) {
  auto st = db_.prepare(
      "UPDATE customers SET display_name = ?3, primary_phone = ?4, primary_email = ?5, "
      "lifecycle_status = ?6, is_archived = ?7, assigned_membership_id = ?8, version = ?9, "
      "updated_at = ?10, last_activity_at = ?11, custom_fields = ?13 "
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
      .bind(12, expected)
      .bind(13, c.custom_fields);
  st.run();
  // Counts the rows of the latest write on this connection, so it must be read before any other
  // statement writes.
  return sqlite3_changes(db_.handle()) > 0;
}

// Replaces the whole set: an empty list removes every tag. The ids are taken as given; tag_exists
// is the separate check that a tag belongs to an organization.
void CustomerStore::replace_tags(const std::string& customer_id,
                                 const std::vector<std::string>& tag_ids) {
  {
    auto st = db_.prepare("DELETE FROM customer_tag_links WHERE customer_id = ?1");
    st.bind(1, customer_id);
    st.run();
  }
  for (const auto& tag : tag_ids) {
    auto st = db_.prepare(
        "INSERT INTO customer_tag_links (customer_id, tag_id) VALUES (?1, ?2) "
        "ON CONFLICT DO NOTHING");
    st.bind(1, customer_id).bind(2, tag);
    st.run();
  }
}

// Leaves the customers row alone, so version and last_activity_at change only through
// update_if_version.
void CustomerStore::insert_note(const CustomerNoteRow& n) {
  auto st = db_.prepare(
      "INSERT INTO customer_notes (id, customer_id, author_user_id, body, created_at) "
      "VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, n.id)
      .bind(2, n.customer_id)
      .bind(3, n.author_user_id)
      .bind(4, n.body)
      .bind(5, n.created_at);
  st.run();
}

// The list order follows last_activity_at on the customer, not this table, so an activity moves a
// customer up only when that field is updated too.
void CustomerStore::insert_activity(const CustomerActivityRow& a) {
  auto st = db_.prepare(
      "INSERT INTO customer_activities (id, customer_id, summary, created_at) "
      "VALUES (?1,?2,?3,?4)");
  st.bind(1, a.id).bind(2, a.customer_id).bind(3, a.summary).bind(4, a.created_at);
  st.run();
}

std::vector<TagRow> CustomerStore::tags(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT id, organization_id, name, color_token, position, created_at FROM customer_tags "
      "WHERE organization_id = ?1 ORDER BY position, name");
  st.bind(1, organization_id);
  std::vector<TagRow> out;
  while (st.step()) {
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4), st.text(5)});
  }
  return out;
}

bool CustomerStore::tag_exists(const std::string& organization_id, const std::string& tag_id) {
  auto st = db_.prepare("SELECT 1 FROM customer_tags WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, tag_id);
  return st.step();
}

// Passes the statement's status on, so the caller can tell a failed insert.
status CustomerStore::insert_tag(const TagRow& t) {
  auto st = db_.prepare(
      "INSERT INTO customer_tags (id, organization_id, name, color_token, position, created_at) "
      "VALUES (?1,?2,?3,?4,?5,?6)");
  st.bind(1, t.id)
      .bind(2, t.organization_id)
      .bind(3, t.name)
      .bind(4, t.color_token)
      .bind(5, t.position)
      .bind(6, t.created_at);
  return st.run();
}

// False for an unknown id, a membership of another organization and any status other than active.
bool CustomerStore::active_membership(const std::string& organization_id,
                                      const std::string& membership_id) {
  auto st = db_.prepare(
      "SELECT 1 FROM memberships WHERE organization_id = ?1 AND id = ?2 AND status = 'active'");
  st.bind(1, organization_id).bind(2, membership_id);
  return st.step();
}

}  // namespace quorvia::storage
