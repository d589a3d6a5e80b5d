/*
 * Wires products, catalogues and orders into the platform as three modules of the same shape. In
 * each, start builds a store on the shared database, builds a service on that store and offers the
 * service through the registry. seed and routes dereference what start created, so start has to
 * run before them. The classes stay private to this file and are reached through the three factory
 * functions at the end.
 */
#include "domains/commerce/module.hpp"

#include "domains/commerce/migrations.hpp"
#include "domains/commerce/routes.hpp"
#include "domains/commerce/seed.hpp"

namespace quorvia::commerce {

namespace {

class ProductsModule : public domains::Module {
 public:
  const char* name() const override { return "products"; }
  std::vector<storage::Migration> migrations() const override { return product_migrations(); }
  status start(domains::Platform& p) override {
    store_ = std::make_unique<ProductStore>(p.db);
    service_ = std::make_unique<ProductService>(*store_, p.audit);
    // The registry is given the object itself while the module keeps ownership, so the module must
    // live as long as others use the service.
    p.registry.provide(*service_);
    return ok();
  }
  status seed(domains::Platform&, domains::SeedWorkspace& ws) override {
    return seed_products(ws, *store_);
  }
  void routes(http::Router& r) override { add_product_routes(r, *service_); }

 private:
  // Declared before service_ on purpose of lifetime: members are destroyed in reverse order, so
  // the service goes before the store it refers to.
  std::unique_ptr<ProductStore> store_;
  std::unique_ptr<ProductService> service_;
};

class CataloguesModule : public domains::Module {
 public:
  const char* name() const override { return "catalogues"; }
  std::vector<storage::Migration> migrations() const override { return catalogue_migrations(); }
  status start(domains::Platform& p) override {
    store_ = std::make_unique<CatalogueStore>(p.db);
    service_ = std::make_unique<CatalogueService>(*store_, p.audit);
    p.registry.provide(*service_);
    return ok();
  }
  // Writes through the store directly, past the service and its audit log.
  status seed(domains::Platform&, domains::SeedWorkspace& ws) override {
    return seed_catalogues(ws, *store_);
  }
  void routes(http::Router& r) override { add_catalogue_routes(r, *service_); }

 private:
  std::unique_ptr<CatalogueStore> store_;
  std::unique_ptr<CatalogueService> service_;
};

class OrdersModule : public domains::Module {
 public:
  const char* name() const override { return "orders"; }
  std::vector<storage::Migration> migrations() const override { return order_migrations(); }
  status start(domains::Platform& p) override {
    store_ = std::make_unique<OrderStore>(p.db);
    service_ = std::make_unique<OrderService>(*store_, p.audit);
    p.registry.provide(*service_);
    return ok();
  }
  status seed(domains::Platform&, domains::SeedWorkspace& ws) override {
    return seed_orders(ws, *store_, 0);
  }
  void routes(http::Router& r) override { add_order_routes(r, *service_); }

 private:
  // The same order as in the modules above, store first, so that the service is destroyed before
  // it.
  std::unique_ptr<OrderStore> store_;
  std::unique_ptr<OrderService> service_;
};

}  // namespace

std::unique_ptr<domains::Module> products_module() { return std::make_unique<ProductsModule>(); }
std::unique_ptr<domains::Module> catalogues_module() {
  return std::make_unique<CataloguesModule>();
}
std::unique_ptr<domains::Module> orders_module() { return std::make_unique<OrdersModule>(); }

}  // namespace quorvia::commerce
