#pragma once
#include "domains/commerce/catalogue_store.hpp"
#include "domains/commerce/order_store.hpp"
#include "domains/commerce/product_store.hpp"
#include "domains/module.hpp"

namespace quorvia::commerce {

// "products": [{name, sku, category, unit_price, stock_quantity, availability,
//   image_placeholder, description, variants: [{name, sku, unit_price, stock_quantity}]}]
status seed_products(domains::SeedWorkspace& ws, ProductStore& store);
// "catalogues": [{name, description, status, product_skus: [...]}]
status seed_catalogues(domains::SeedWorkspace& ws, CatalogueStore& store);
// "orders": [{customer, lines: [[sku, quantity]], status, payment_status, fulfillment_status,
//   days_ago}] and "generated_orders": {count, seed, days, ...}: orders of the workspace's
// customers (read from the customers table, since some are generated at seed time).
status seed_orders(domains::SeedWorkspace& ws, OrderStore& store, std::int64_t count_override);

}  // namespace quorvia::commerce
