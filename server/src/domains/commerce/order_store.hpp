/*
 * Declares the row, query and page types that carry orders between the database and its callers,
 * and the store that reads and writes them through one shared storage::Db. A row from list or find
 * is a summary; load_detail then adds its lines, notes and events in place. The write calls are
 * separate, so a caller that changes an order together with its lines or events has to group them
 * in one transaction on db().
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::commerce {

struct OrderItemRow {
  std::string id, order_id;
  // A line may have no product or SKU; its name and unit price are held in the line itself.
  std::optional<std::string> product_id, sku;
  std::string product_name;
  std::int64_t quantity = 1, unit_price_cents = 0, position = 0;
};

struct OrderNoteRow {
  std::string id, order_id;
  std::optional<std::string> author_user_id;
  std::string body, created_at;
};

struct OrderEventRow {
  std::string id, order_id, title, body, created_at;
};

struct OrderRow {
  std::string id, organization_id, order_number, customer_id;
  std::string status = "draft", payment_status = "unpaid", fulfillment_status = "unfulfilled";
  std::string currency = "KES";
  // Amounts are whole cents, so sums stay exact: 12.50 is held as 1250.
  std::int64_t subtotal_cents = 0, discount_cents = 0, shipping_cents = 0, grand_total_cents = 0;
  std::string delivery_address, customer_note, internal_note;
  std::optional<std::string> cancellation_reason, assigned_membership_id;
  std::int64_t version = 1;
  std::string created_at, updated_at;
  std::int64_t item_count = 0;  // filled by list and find
  std::string customer_name;    // likewise
  // Filled by load_detail.
  std::vector<OrderItemRow> items;
  std::vector<OrderNoteRow> notes;       // newest first
  std::vector<OrderEventRow> timeline;   // newest first
};

struct OrderQuery {
  std::string organization_id, search, customer_id, status, payment_status, fulfillment_status;
  std::string created_from;  // ISO time, "" for any
  std::string sort = "created_desc";
  std::int64_t limit = 20, offset = 0;
};

struct OrderPage {
  std::vector<OrderRow> items;
  std::int64_t total = 0;
};

class OrderStore {
 public:
  explicit OrderStore(storage::Db& db) : db_(db) {}
  storage::Db& db() { return db_; }

  OrderPage list(const OrderQuery& q);
  std::optional<OrderRow> find(const std::string& organization_id, const std::string& id);
  void load_detail(OrderRow& row);
  // The next number of the workspace's year; call inside the write's transaction.
  std::int64_t next_number(const std::string& organization_id, int year);
  void insert(const OrderRow& row);
  // expected is separate from row.version, so a caller can raise the row's version first and still
  // name the one it read. Check the result before making dependent writes.
  bool update_if_version(const OrderRow& row, std::int64_t expected);
  void replace_items(const std::string& order_id, const std::vector<OrderItemRow>& items);
  void insert_note(const OrderNoteRow& note);
  void insert_event(const OrderEventRow& event);

  bool customer_exists(const std::string& organization_id, const std::string& customer_id);
  bool product_exists(const std::string& organization_id, const std::string& product_id);
  bool active_membership(const std::string& organization_id, const std::string& membership_id);

 private:
  // Held by reference: the Db must outlive the store.
  storage::Db& db_;
};

}  // namespace quorvia::commerce
