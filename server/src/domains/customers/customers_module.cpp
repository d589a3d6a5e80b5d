/*
 * Wires the customer store and service into the platform. start creates both and has to run before
 * seed and routes, which dereference them.
 */
#include "domains/customers/customer_routes.hpp"
#include "domains/customers/customer_seed.hpp"
#include "domains/customers/customers.hpp"

namespace quorvia::domains {

namespace {

class CustomersModule : public Module {
 public:
  const char* name() const override { return "customers"; }
  std::vector<storage::Migration> migrations() const override { return customer_migrations(); }

  status start(Platform& p) override {
    store_ = std::make_unique<storage::CustomerStore>(p.db);
    service_ = std::make_unique<CustomerService>(*store_, p.audit);
    p.registry.provide(*service_);
    generated_override_ = p.settings.seed_customers;
    return ok();
  }

  status seed(Platform& p, SeedWorkspace& ws) override {
    // Only the first workspace that generates customers takes the settings' count.
    std::int64_t count = 0;
    // The swap hands over the count and leaves 0 behind: with a setting of 500, the first matching
    // workspace gets 500 and later ones get 0.
    if (ws.data.contains("generated_customers")) std::swap(count, generated_override_);
    return seed_customers(ws, *store_, p.audit, count);
  }

  void routes(http::Router& r) override { http::add_customer_routes(r, *service_); }

 private:
  // Declared before service_, which holds a reference to it: members are destroyed in reverse
  // order, so the service goes first.
  std::unique_ptr<storage::CustomerStore> store_;
  std::unique_ptr<CustomerService> service_;
  std::int64_t generated_override_ = 0;
};

}  // namespace

std::unique_ptr<Module> customers_module() { return std::make_unique<CustomersModule>(); }

}  // namespace quorvia::domains
