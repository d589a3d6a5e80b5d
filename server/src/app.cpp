/*
 * Assembles the server and controls its life. App::create opens and migrates the database, builds
 * the shared services, starts the domain modules, seeds demo data if needed and finally sets up
 * the HTTP server and its routes; the first failure ends it with an error. The caller then uses
 * bind() to get a port and serve() to run until stop(). What create builds is kept in App::Parts,
 * where services refer to one another by reference, so the order of construction and destruction
 * matters.
 */
#include "app.hpp"

#include <algorithm>
#include <filesystem>

#include "domains/demo_data.hpp"
#include "domains/module.hpp"
#include "identity/identity.hpp"
#include "jobs/job_runner.hpp"
#include "routes/errors.hpp"
#include "routes/http_server.hpp"
#include "routes/router.hpp"
#include "services/audit_log.hpp"
#include "storage/audit_store.hpp"
#include "storage/idempotency_store.hpp"
#include "storage/migrations.hpp"

namespace quorvia {

// Members are destroyed from the bottom up: the router and server go first and db last, after the
// stores that were built on a reference to it. Keep that in mind when adding or moving a member.
struct App::Parts {
  std::unique_ptr<storage::Db> db;
  std::unique_ptr<storage::IdempotencyStore> idempotency;
  std::unique_ptr<storage::AuditStore> audit_store;
  std::unique_ptr<AuditLog> audit;
  std::unique_ptr<Identity> identity;
  domains::Registry registry;
  std::unique_ptr<domains::Platform> platform;
  std::vector<std::unique_ptr<domains::Module>> modules;
  std::unique_ptr<jobs::JobRunner> jobs;  // after modules: its worker stops before they go
  std::unique_ptr<http::HttpServer> server;
  std::unique_ptr<http::Router> router;
};

namespace {

// Echoes the caller's origin only if it is listed in the settings; otherwise no header is set and
// the browser blocks the page from reading the answer. The exact origin is needed because browsers
// reject "*" together with credentials. Both the pre-routing and the error hook may call this for
// one response, so it returns early if the header is there.
void add_cors(const Settings& s, const http::Request& req, http::Response& res) {
  if (!req.has_header("Origin") || res.has_header("Access-Control-Allow-Origin")) return;
  auto origin = req.header("Origin");
  if (std::find(s.origins.begin(), s.origins.end(), origin) == s.origins.end()) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  res.set_header("Vary", "Origin");
}

// Paths arrive percent-decoded; control bytes are escaped so a "%0A" cannot start a forged
// log line.
std::string loggable(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // The backslash is escaped as well, so a path that literally contains "\x0A" cannot be
    // mistaken for an escaped line feed. A real line feed, byte 0x0A, gives hex[0] and hex[10],
    // hence "\x0A".
    if (c < 0x20 || c == 0x7f || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The hooks keep references to the settings and the log, so both must stay at the same address for
// as long as the server can call them.
void install_http_frame(http::HttpServer& server, const Settings& s, Log& log) {
  server.set_pre_routing([&s](const http::Request& req, http::Response& res) {
    add_cors(s, req, res);
    if (req.method != "OPTIONS") return false;
    // The header set by add_cors doubles as the verdict on the origin. A preflight with no Origin
    // at all has no header either and also gets 403.
    if (!res.has_header("Access-Control-Allow-Origin")) {
      http::write_json(res, 403, {{"detail", "Origin not allowed."}});
      return true;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers",
                   "Authorization, Content-Type, X-Idempotency-Key, Accept");
    res.set_header("Access-Control-Max-Age", "600");
    return true;
  });
  server.set_error_fill([&s](const http::Request& req, http::Response& res) {
    // Errors need the CORS headers too, or a page on an allowed origin could not read the status
    // and detail.
    add_cors(s, req, res);
    http::fill_server_error(res);
  });
  // Method, path (never the query string), status: nothing a caller sent is logged.
  server.set_logger([&log](const http::Request& req, const http::Response& res) {
    log.info(req.method + " " + loggable(req.path) + " " + std::to_string(res.status));
  });
}

// The demo document into an empty database, one workspace at a time, each domain seeding its
// own part in module order (auth first: it creates the workspace and its members), all in one
// transaction.
result<int> seed_all(App::Parts& p, const Settings& s) {
  // Any existing workspace stops the seeding, so a restart never adds the demo data twice.
  if (s.demo_data.empty() || p.identity->workspaces.any_workspace()) return 0;
  auto doc = domains::load_demo_document(s.demo_data);
  if (!doc) return doc.error();
  storage::Transaction tx(*p.db);
  int count = 0;
  for (const auto& w : (*doc)["workspaces"]) {
    domains::SeedWorkspace ws{"", w.value("slug", ""), w, {}};
    for (const auto& m : p.modules) {
      // Leaving here skips commit(), so workspaces seeded in earlier rounds of the loop are not
      // committed either.
      if (auto st = m->seed(*p.platform, ws); !st) return st.error();
    }
    ++count;
  }
  tx.commit();
  return count;
}

}  // namespace

// Defined here because destroying unique_ptr<Parts> needs the complete type, which the header only
// declares.
App::~App() = default;

result<std::unique_ptr<App>> App::create(Settings settings, Log::Sink sink) {
  std::unique_ptr<App> app(new App());
  app->settings_ = std::move(settings);
  app->log_ = std::make_unique<Log>(std::move(sink));
  app->parts_ = std::make_unique<Parts>();
  // The parameter has been moved from, so everything below must read the settings through s.
  const Settings& s = app->settings_;
  Parts& p = *app->parts_;

  // A bare file name such as "data.db" has an empty parent path, and there is no folder to make.
  if (auto dir = std::filesystem::path(s.db_path).parent_path(); !dir.empty()) {
    std::error_code ec;
    // A folder made here is the owner's alone; an existing one is left as it is.
    if (std::filesystem::create_directories(dir, ec)) {
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
    }
  }
  auto db = storage::Db::open(s.db_path);
  if (!db) return db.error();
  p.db = std::move(*db);
  p.modules = domains::all_modules();
  // Storage calls in this block may throw DbFailure; it is turned into an error result here so
  // that callers of create() have one way to check for failure.
  try {
    std::vector<storage::Migration> migrations;
    for (const auto& m : p.modules) {
      auto own = m->migrations();
      migrations.insert(migrations.end(), own.begin(), own.end());
    }
    // The modules' migrations run as one list in module order, before any store or service touches
    // the tables.
    if (auto st = storage::migrate(*p.db, migrations); !st) return st.error();
    p.idempotency = std::make_unique<storage::IdempotencyStore>(*p.db);
    p.audit_store = std::make_unique<storage::AuditStore>(*p.db);
    p.audit = std::make_unique<AuditLog>(*p.audit_store);
    p.identity = std::make_unique<Identity>(*p.db, s);
    // Identity and the job runner are registered before the modules start, so a module can look
    // them up from its start().
    p.registry.provide(*p.identity);
    p.jobs = std::make_unique<jobs::JobRunner>(*p.db);
    p.registry.provide(*p.jobs);
    p.platform = std::make_unique<domains::Platform>(domains::Platform{
        s, *p.db, *app->log_, *p.audit, p.identity->auth, p.identity->workspaces, p.registry});
    for (const auto& m : p.modules) {
      if (auto st = m->start(*p.platform); !st) return st.error();
    }
    auto seeded = seed_all(p, s);
    if (!seeded) return seeded.error();
    if (*seeded > 0) app->log_->info("demo data: " + std::to_string(*seeded) + " workspaces");
    // The runner starts only after migration, module start and seeding have succeeded, so no job
    // runs against a half-prepared database.
    p.jobs->start();
  } catch (const storage::DbFailure& e) {
    return make_error(ErrorKind::internal, std::string("database: ") + e.what());
  }

  http::ServerOptions options;
  options.max_body = s.max_body_bytes;
  options.header_time = std::chrono::seconds(s.header_timeout_seconds);
  if (s.tls()) {
    options.tls_cert = s.tls_cert;
    options.tls_key = s.tls_key;
  }
  auto server = http::HttpServer::create(options);
  if (!server) return server.error();
  p.server = std::move(*server);
  install_http_frame(*p.server, s, *app->log_);
  p.router = std::make_unique<http::Router>(*p.server, p.identity->auth, *p.idempotency);
  for (const auto& m : p.modules) m->routes(*p.router);
  return app;
}

// Keeps the bound port for url(). With port 0 in the settings the system picks one, and until this
// succeeds url() would end in ":0".
result<int> App::bind() {
  auto port = parts_->server->bind(settings_.host, settings_.port);
  if (!port) return port.error();
  port_ = *port;
  return port_;
}

const std::vector<http::RouteInfo>& App::routes() const { return parts_->router->routes(); }

bool App::serve() { return parts_->server->run(); }
void App::stop() { parts_->server->stop(); }

std::string App::url() const {
  return std::string(settings_.tls() ? "https" : "http") + "://" + settings_.host + ":" +
         std::to_string(port_);
}

}  // namespace quorvia
