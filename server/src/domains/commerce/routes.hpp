/*
 * Declares one registration function per service; the handlers they add refer to that service, so
 * it must outlive the router.
 */
#pragma once
#include "domains/commerce/catalogue_service.hpp"
#include "domains/commerce/order_service.hpp"
#include "domains/commerce/product_service.hpp"
#include "routes/router.hpp"

namespace quorvia::commerce {

void add_product_routes(http::Router& r, ProductService& s);
void add_catalogue_routes(http::Router& r, CatalogueService& s);
void add_order_routes(http::Router& r, OrderService& s);

}  // namespace quorvia::commerce
