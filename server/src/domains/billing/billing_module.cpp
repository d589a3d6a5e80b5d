/*
 * Keeps each workspace's subscription, opens checkouts for the setup fee or the monthly fee, and
 * settles them from public pages on this server. initialize() stores an open checkout under the
 * hash of a random reference and returns the address to visit; the page there posts "pay" or
 * "cancel" to settle(), which closes the checkout, moves the subscription on, and adds an invoice
 * and an audit entry. Status changes are written through store(), which also copies the status
 * onto the organization. start() must run before the handlers or seed(), since they use the
 * pointers it sets.
 */
#include <cctype>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/billing/billing.hpp"
#include "domains/billing/billing_pages.hpp"
#include "domains/billing/payment_provider.hpp"
#include "services/audit_log.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
// The type is 64-bit so that products stay in range: 30 * kDayMs is 2,592,000,000, too large for a
// 32-bit int.
constexpr std::int64_t kDayMs = 24 * 3600 * 1000;

// The defaults double as the state of a workspace with no stored row, because load() returns them
// unchanged in that case. Changing one changes what those workspaces see and are charged.
struct Subscription {
  std::string status = "pending_setup", currency = "KES";
  bool setup_fee_required = true, enforcement_enabled = false;
  std::int64_t setup_fee_kobo = 500000, monthly_fee_kobo = 250000;
  std::optional<std::string> current_period_end, grace_expires_at;
};

// can_write is worked out from the status and not stored: read_only and cancelled give false,
// while pending_setup, grace, past_due and active give true. It does not take enforcement_enabled
// into account; that is sent beside it. Missing dates are sent as null, so the keys are present in
// each answer.
Json subscription_wire(const Subscription& s) {
  auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return {{"status", s.status},
          {"can_write", s.status != "read_only" && s.status != "cancelled"},
          {"setup_fee_required", s.setup_fee_required},
          {"setup_fee_kobo", s.setup_fee_kobo},
          {"monthly_fee_kobo", s.monthly_fee_kobo},
          {"currency", s.currency},
          {"current_period_end", opt(s.current_period_end)},
          {"grace_expires_at", opt(s.grace_expires_at)},
          {"enforcement_enabled", s.enforcement_enabled}};
}

// Where the caller reached this server, for the stand-in checkout's address.
std::string origin_of(const http::Call& c, const Settings& s) {
  // The header comes from the client and ends up in the address returned to it, so it is used just
  // when it looks like a plain host and port. "localhost:8080" is kept, while "a/b" is replaced by
  // the configured host and port.
  std::string host = c.header("Host");
  // An empty header and one of 200 characters or more are ruled out before the characters are
  // looked at.
  bool plain = !host.empty() && host.size() < 200;
  for (char ch : host) {
    // Brackets and colons are let through for IPv6 hosts such as [::1]:8080. The cast is needed
    // because isalnum() is undefined for negative char values.
    plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == ':' ||
                      ch == '-' || ch == '[' || ch == ']');
  }
  if (!plain) host = s.host + ":" + std::to_string(s.port);
  // The scheme follows this server's own TLS setting, not anything in the request.
  return std::string(s.tls() ? "https://" : "http://") + host;
}

class BillingModule : public Module {
 public:
  const char* name() const override { return "billing"; }
  std::vector<storage::Migration> migrations() const override {
    // The primary key on organization_id is what the ON CONFLICT clause in store() relies on to
    // keep one row per workspace. The status columns are plain text without a CHECK, so the set of
    // valid values is kept by the code below.
    return {storage::Migration{21, "billing", R"SQL(
CREATE TABLE billing_subscriptions (
  organization_id TEXT PRIMARY KEY REFERENCES organizations(id), status TEXT NOT NULL,
  setup_fee_required INTEGER NOT NULL, setup_fee_kobo INTEGER NOT NULL,
  monthly_fee_kobo INTEGER NOT NULL, currency TEXT NOT NULL, current_period_end TEXT,
  grace_expires_at TEXT, enforcement_enabled INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL);
CREATE TABLE billing_checkouts (
  reference_hash TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  kind TEXT NOT NULL, amount_kobo INTEGER NOT NULL, currency TEXT NOT NULL,
  status TEXT NOT NULL, created_at TEXT NOT NULL, closed_at TEXT);
CREATE TABLE billing_invoices (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  description TEXT NOT NULL, kind TEXT NOT NULL, amount_kobo INTEGER NOT NULL,
  currency TEXT NOT NULL, status TEXT NOT NULL, paid_at TEXT, created_at TEXT NOT NULL);
CREATE INDEX billing_invoices_org ON billing_invoices(organization_id, created_at DESC);
)SQL"}};
  }

  // Just borrows the platform's objects, so the platform has to outlive this module.
  status start(Platform& p) override {
    db_ = &p.db;
    audit_ = &p.audit;
    settings_ = &p.settings;
    return ok();
  }

  status seed(Platform&, SeedWorkspace& ws) override {
    auto it = ws.data.find("billing");
    // Without a "billing" object no row is written, and load() goes on answering with the defaults
    // for that workspace.
    if (it == ws.data.end() || !it->is_object()) return ok();
    Subscription s;
    // The struct's own value is the fallback, so a key left out of the demo data keeps the
    // default.
    s.status = it->value("status", s.status);
    s.setup_fee_required = it->value("setup_fee_required", s.setup_fee_required);
    // The key is tested first so that leaving it out keeps the period end null, where a fallback
    // of 0 would end the period now. A negative number puts the end in the past.
    if (it->contains("current_period_days")) {
      s.current_period_end = iso8601(now_ms() + it->value("current_period_days", 0) * kDayMs);
    }
    store(ws.organization_id, s);
    // Currency is not read from the demo data, so these invoices carry the default from the
    // struct.
    for (const auto& inv : it->value("invoices", Json::array())) {
      // This one moment serves as created_at, and also as paid_at when the invoice is paid.
      std::string when = iso8601(now_ms() - inv.value("days_ago", 0) * kDayMs);
      add_invoice(ws.organization_id, inv.value("kind", "subscription"),
                  inv.value("description", ""), inv.value("amount_kobo", 0), s.currency,
                  inv.value("status", "paid"), when);
    }
    return ok();
  }

  void routes(http::Router& r) override {
    // The workspace comes from the signed-in caller, so no id is taken from the request. The
    // handlers hold a pointer to this module, which has to outlive the router.
    r.get("/api/v1/billing/subscription", http::needs("billing.view"),
          [this](const http::Call& c) -> result<http::Reply> {
            return http::Reply::json(subscription_wire(load(c.auth->organization_id)));
          });
    r.get("/api/v1/billing/invoices", http::needs("billing.view"),
          [this](const http::Call& c) -> result<http::Reply> {
            auto page = c.page(25, 100);
            if (!page) return page.error();
            return http::Reply::json(invoices(c.auth->organization_id, *page));
          });
    // Both checkout kinds share one handler and differ in path alone. What is being bought is
    // settled by the path; the request body is not passed on.
    for (std::string kind : {"setup_fee", "subscription"}) {
      std::string path = kind == "setup_fee" ? "/api/v1/billing/setup-fee/initialize"
                                             : "/api/v1/billing/subscription/initialize";
      // kind is captured by value because the loop variable is gone by the time a request arrives.
      r.post(path, http::needs("billing.manage").with_body(), [this, kind](const http::Call& c) {
        return http::reply(initialize(*c.auth, kind, origin_of(c, *settings_)));
      });
    }
    r.post("/api/v1/billing/subscription/cancel", http::needs("billing.manage").with_body(),
           [this](const http::Call& c) { return http::reply(cancel(*c.auth, c.body)); });
    add_checkout_routes(r);
  }

 private:
  // The provider's side: a page with "Pay" and "Cancel"; its answer settles the checkout.
  void add_checkout_routes(http::Router& r) {
    // These routes need no sign-in, so the reference in the path is what picks the checkout, and
    // c.auth is not touched. The pattern admits letters, digits, "_" and "-".
    r.get(R"(/billing/checkout/([A-Za-z0-9_-]+))", http::open_route(),
          [this](const http::Call& c) -> result<http::Reply> {
            auto row = checkout(c.path_param(1));
            // Unknown and already closed checkouts get the same page, so the answer doesn't tell
            // which of the two it was.
            if (!row || row->status != "open") {
              return http::Reply::page(
                  checkout_done_page("Checkout closed", "This checkout is no longer open."), 404);
            }
            std::string what =
                row->kind == "setup_fee" ? "Quorvia setup fee" : "Quorvia monthly subscription";
            // The page gets the reference from the path, since the table holds just its hash and
            // the reference can't be recovered from that.
            return http::Reply::page(
                checkout_page(c.path_param(1), what, row->amount_kobo, row->currency));
          });
    // Registers /pay with paid set to true and /cancel with it set to false.
    for (bool paid : {true, false}) {
      std::string path =
          std::string(R"(/billing/checkout/([A-Za-z0-9_-]+)/)") + (paid ? "pay" : "cancel");
      r.post(path, http::open_route(), [this, paid](const http::Call& c) -> result<http::Reply> {
        // settle() gives false for an unknown reference or a closed checkout, so pressing "Pay"
        // twice shows the receipt first and then a 409.
        if (!settle(c.path_param(1), paid)) {
          return http::Reply::page(
              checkout_done_page("Checkout closed", "This checkout is no longer open."), 409);
        }
        return http::Reply::page(
            paid ? checkout_done_page("Payment received",
                                      "You can close this window and return to Quorvia.")
                 : checkout_done_page("Payment cancelled",
                                      "No payment was taken. You can close this window."));
      });
    }
  }

  // checkout() fills this by position: four strings in this order, then the amount. Reordering the
  // strings would still compile but would swap their values.
  struct Checkout {
    std::string organization_id, kind, currency, status;
    std::int64_t amount_kobo = 0;
  };

  // Hashes the reference before looking it up, because that hash is the table's key. An unknown
  // reference gives nullopt, and closed checkouts are returned too, so callers must test the
  // status.
  std::optional<Checkout> checkout(const std::string& reference) {
    auto st = db_->prepare(
        "SELECT organization_id, kind, currency, status, amount_kobo FROM billing_checkouts "
        "WHERE reference_hash = ?1");
    st.bind(1, crypto::sha256_hex(reference));
    if (!st.step()) return std::nullopt;
    return Checkout{st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4)};
  }

  Subscription load(const std::string& organization_id) {
    Subscription s;
    auto st = db_->prepare(
        "SELECT status, setup_fee_required, setup_fee_kobo, monthly_fee_kobo, currency, "
        "current_period_end, grace_expires_at, enforcement_enabled FROM billing_subscriptions "
        "WHERE organization_id = ?1");
    st.bind(1, organization_id);
    // No row is not an error: the caller gets a pending_setup subscription with the setup fee
    // still due.
    if (!st.step()) return s;
    s.status = st.text(0);
    s.setup_fee_required = st.boolean(1);
    s.setup_fee_kobo = st.integer(2);
    s.monthly_fee_kobo = st.integer(3);
    s.currency = st.text(4);
    s.current_period_end = st.opt_text(5);
    s.grace_expires_at = st.opt_text(6);
    s.enforcement_enabled = st.boolean(7);
    return s;
  }

  // Inserts the first row or updates the existing one. On an update the fees, currency and
  // enforcement_enabled are left as stored, so changing s.monthly_fee_kobo and calling this has no
  // effect on a workspace that already has a row. Two tables are written and no transaction is
  // opened here; settle() and cancel() hold one around the call.
  void store(const std::string& organization_id, const Subscription& s) {
    auto st = db_->prepare(
        "INSERT INTO billing_subscriptions (organization_id, status, setup_fee_required, "
        "setup_fee_kobo, monthly_fee_kobo, currency, current_period_end, grace_expires_at, "
        "enforcement_enabled, updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10) "
        "ON CONFLICT (organization_id) DO UPDATE SET status = excluded.status, "
        "setup_fee_required = excluded.setup_fee_required, current_period_end = "
        "excluded.current_period_end, grace_expires_at = excluded.grace_expires_at, "
        "updated_at = excluded.updated_at");
    st.bind(1, organization_id)
        .bind(2, s.status)
        .bind(3, s.setup_fee_required)
        .bind(4, s.setup_fee_kobo)
        .bind(5, s.monthly_fee_kobo)
        .bind(6, s.currency)
        .bind(7, s.current_period_end)
        .bind(8, s.grace_expires_at)
        .bind(9, s.enforcement_enabled)
        .bind(10, now_iso());
    st.run();
    // The platform's copy of the standing (write guard, console) moves with the record.
    auto org = db_->prepare("UPDATE organizations SET subscription_status = ?2 WHERE id = ?1");
    org.bind(1, organization_id).bind(2, s.status);
    org.run();
  }

  // paid_at is set when the status is exactly "paid" and is null otherwise, so a failed invoice
  // has a creation time but no payment time.
  void add_invoice(const std::string& organization_id, const std::string& kind,
                   const std::string& description, std::int64_t amount, const std::string& currency,
                   const std::string& status, const std::string& when) {
    auto st = db_->prepare(
        "INSERT INTO billing_invoices (id, organization_id, description, kind, amount_kobo, "
        "currency, status, paid_at, created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    st.bind(1, crypto::new_id())
        .bind(2, organization_id)
        .bind(3, description)
        .bind(4, kind)
        .bind(5, amount)
        .bind(6, currency)
        .bind(7, status)
        .bind(8, status == "paid" ? std::optional<std::string>(when) : std::nullopt)
        .bind(9, when);
    st.run();
  }

  Json invoices(const std::string& organization_id, const PageRequest& page) {
    auto count = db_->prepare("SELECT COUNT(*) FROM billing_invoices WHERE organization_id = ?1");
    count.bind(1, organization_id);
    // COUNT(*) yields one row even when nothing matches, so there is a value to read without
    // testing the step.
    count.step();
    // The id breaks ties between invoices with the same created_at; without it rows could move
    // between pages from one request to the next.
    auto st = db_->prepare(
        "SELECT id, description, kind, amount_kobo, currency, status, paid_at, created_at FROM "
        "billing_invoices WHERE organization_id = ?1 ORDER BY created_at DESC, id "
        "LIMIT ?2 OFFSET ?3");
    st.bind(1, organization_id).bind(2, page.page_size).bind(3, page.offset());
    Json items = Json::array();
    while (st.step()) {
      items.push_back({{"id", st.text(0)},
                       {"description", st.text(1)},
                       {"kind", st.text(2)},
                       {"amount_kobo", st.integer(3)},
                       {"currency", st.text(4)},
                       {"status", st.text(5)},
                       {"paid_at", st.is_null(6) ? Json(nullptr) : Json(st.text(6))},
                       {"created_at", st.text(7)}});
    }
    // The total covers all of the workspace's invoices, not just this page. It is read from the
    // count statement here, so that statement has to stay on its row until now.
    return page_body(items, count.integer(0), page);
  }

  // For actions by a signed-in caller. The verb gets the "billing." prefix, so "checkout_started"
  // is logged as billing.checkout_started.
  void record(const AuthContext& caller, const std::string& verb, const std::string& summary) {
    AuditEntry e;
    e.action = "billing." + verb;
    e.entity_type = "billing";
    e.entity_id = caller.organization_id;
    e.entity_label = "Subscription";
    e.summary = summary;
    audit_->record(caller, e);
  }

  // Opens a checkout without changing the subscription; that waits for settle(). Each refusal and
  // failure returns ahead of commit().
  result<Json> initialize(const AuthContext& caller, const std::string& kind,
                          const std::string& origin) {
    storage::Transaction tx(*db_);
    Subscription s = load(caller.organization_id);
    // The fee has to be due for a setup checkout and out of the way for a subscription one, so at
    // a given moment one of the two kinds is refused.
    if (kind == "setup_fee" && !s.setup_fee_required) {
      return make_error(ErrorKind::conflict, "No setup fee is due.");
    }
    if (kind == "subscription" && s.setup_fee_required) {
      return make_error(ErrorKind::conflict, "Pay the setup fee before starting the subscription.");
    }
    // Active is the one status refused here. A workspace that is past_due, in grace, read_only or
    // cancelled may start a checkout, which is how it gets back to active.
    if (kind == "subscription" && s.status == "active") {
      return make_error(ErrorKind::conflict, "The subscription is already active.");
    }
    // The amount and currency are fixed at this point. settle() bills what the checkout row says,
    // so a later fee change leaves an open checkout as it was.
    CheckoutRequest req{crypto::random_token(24), kind,
                        kind == "setup_fee" ? s.setup_fee_kobo : s.monthly_fee_kobo, s.currency,
                        origin};
    auto st = db_->prepare(
        "INSERT INTO billing_checkouts (reference_hash, organization_id, kind, amount_kobo, "
        "currency, status, created_at) VALUES (?1,?2,?3,?4,?5,'open',?6)");
    // The hash is stored in place of the reference, so reading the table doesn't reveal a working
    // checkout address.
    st.bind(1, crypto::sha256_hex(req.reference))
        .bind(2, caller.organization_id)
        .bind(3, kind)
        .bind(4, req.amount_kobo)
        .bind(5, req.currency)
        .bind(6, now_iso());
    // A failed insert ends here, before an audit entry could claim that a checkout was started.
    if (auto ran = st.run(); !ran) return ran.error();
    record(caller, "checkout_started",
           std::string("A ") + (kind == "setup_fee" ? "setup fee" : "subscription") +
               " checkout was started.");
    tx.commit();
    // The request still holds the raw reference, which the checkout routes need and which can't be
    // rebuilt from the stored hash.
    return Json{{"authorization_url", provider_.authorization_url(req)}};
  }

  // The provider's answer: paid or abandoned. A checkout settles once.
  bool settle(const std::string& reference, bool paid) {
    // Opened before the checkout is read, so that the test for "open", the closing and the effects
    // on the subscription belong to one unit.
    storage::Transaction tx(*db_);
    auto row = checkout(reference);
    // This test is what makes a second answer harmless: once the row is paid or cancelled, no
    // further period, invoice or audit entry is added.
    if (!row || row->status != "open") return false;
    auto close = db_->prepare(
        "UPDATE billing_checkouts SET status = ?2, closed_at = ?3 WHERE reference_hash = ?1");
    close.bind(1, crypto::sha256_hex(reference))
        .bind(2, paid ? "paid" : "cancelled")
        .bind(3, now_iso());
    close.run();
    // Read inside the transaction and not carried over from initialize(), since the subscription
    // may have changed while the checkout was open.
    Subscription s = load(row->organization_id);
    std::string now = now_iso();
    bool setup = row->kind == "setup_fee";
    if (paid && setup) {
      // The fee is cleared whatever the status. The status itself moves just from pending_setup,
      // to a grace of 14 days or 1,209,600,000 ms; a workspace in read_only stays there until it
      // pays for a month.
      s.setup_fee_required = false;
      // Writing stays open while the first month is arranged.
      if (s.status == "pending_setup") {
        s.status = "grace";
        s.grace_expires_at = iso8601(now_ms() + 14 * kDayMs);
      }
    } else if (paid) {
      // A paid month makes the workspace active from whichever status it had, cancelled included.
      // The 30 days run from now, not from the old period end, and a pending grace date is
      // dropped.
      s.status = "active";
      s.current_period_end = iso8601(now_ms() + 30 * kDayMs);
      s.grace_expires_at.reset();
    } else if (!setup && s.status == "past_due") {
      // Abandoning a monthly checkout steps the standing down: past_due becomes grace for 7 days,
      // and abandoning another one during grace leads to read_only, where can_write turns false.
      // Other statuses, and an abandoned setup fee, leave the subscription as it was.
      s.status = "grace";
      s.grace_expires_at = iso8601(now_ms() + 7 * kDayMs);
    } else if (!setup && s.status == "grace") {
      s.status = "read_only";
    }
    // Runs for each settled checkout, even when nothing changed, so a workspace without a row gets
    // one here.
    store(row->organization_id, s);
    // An abandoned checkout leaves an invoice too, with status "failed". The amount and currency
    // come from the checkout row, not from the subscription just loaded.
    add_invoice(row->organization_id, row->kind, setup ? "Setup fee" : "Monthly subscription",
                row->amount_kobo, row->currency, paid ? "paid" : "failed", now);
    AuditEntry e;
    e.action = paid ? "billing.payment_succeeded" : "billing.payment_failed";
    e.entity_type = "billing";
    e.entity_id = row->organization_id;
    e.entity_label = "Subscription";
    e.summary = std::string(setup ? "Setup fee" : "Subscription") + " payment " +
                (paid ? "succeeded." : "was cancelled at checkout.");
    // There is no signed-in caller on this route, so record() can't be used; the entry names the
    // provider as actor and has no user id.
    audit_->record_as(row->organization_id, AuditActor{std::nullopt, "Payment provider"}, e, now);
    tx.commit();
    return true;
  }

  // The reason is optional: a missing key or a value that isn't a string counts as none. It is
  // trimmed before counting, so surrounding spaces don't use up the limit; 500 characters pass and
  // 501 are refused.
  result<Json> cancel(const AuthContext& caller, const Json& body) {
    auto it = body.find("reason");
    std::string reason = it != body.end() && it->is_string() ? trim(it->get<std::string>()) : "";
    if (char_count(reason) > 500) {
      return make_error(ErrorKind::invalid, "Reason must be at most 500 characters.", "reason");
    }
    storage::Transaction tx(*db_);
    Subscription s = load(caller.organization_id);
    if (s.status == "cancelled") {
      return make_error(ErrorKind::conflict, "The subscription is already cancelled.");
    }
    // Just the status changes, so the period end, grace date and setup fee flag survive a
    // cancellation.
    s.status = "cancelled";
    store(caller.organization_id, s);
    // With the reason "Too costly" the summary reads "The subscription was cancelled. Reason: Too
    // costly"; without one the second part is left out.
    record(caller, "subscription_cancelled",
           "The subscription was cancelled." + (reason.empty() ? "" : " Reason: " + reason));
    tx.commit();
    return subscription_wire(s);
  }

  // Borrowed from the platform, not owned, and null until start() has run.
  storage::Db* db_ = nullptr;
  AuditLog* audit_ = nullptr;
  const Settings* settings_ = nullptr;
  LocalCheckout provider_;
};

}  // namespace

std::unique_ptr<Module> billing_module() { return std::make_unique<BillingModule>(); }

}  // namespace quorvia::domains
