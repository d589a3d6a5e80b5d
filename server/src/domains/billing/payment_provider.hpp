#pragma once
#include <cstdint>
#include <string>

namespace quorvia::domains {

struct CheckoutRequest {
  std::string reference;  // secret, single-use: only its digest is stored
  std::string kind;       // setup_fee | subscription
  std::int64_t amount_kobo = 0;
  std::string currency;
  std::string origin;  // where this server was reached, for the stand-in's page
};

// What a real provider adapter would implement: start a hosted checkout and answer the
// address the payer is sent to. Outcomes come back through BillingModule::settle.
class PaymentProvider {
 public:
  virtual ~PaymentProvider() = default;
  virtual std::string authorization_url(const CheckoutRequest& r) = 0;
};

// The local stand-in: its checkout page is served by this server under /billing/checkout.
class LocalCheckout : public PaymentProvider {
 public:
  std::string authorization_url(const CheckoutRequest& r) override {
    return r.origin + "/billing/checkout/" + r.reference;
  }
};

}  // namespace quorvia::domains
