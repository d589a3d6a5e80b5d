#include "app.hpp"

#include <algorithm>
#include <filesystem>

#include "domains/demo_data.hpp"
#include "domains/module.hpp"
#include "identity/identity.hpp"
#include "jobs/job_runner.hpp"
#include "routes/errors.hpp"
#include "routes/router.hpp"
#include "services/audit_log.hpp"
#include "storage/audit_store.hpp"
#include "storage/idempotency_store.hpp"
#include "storage/migrations.hpp"

namespace quorvia {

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
  std::unique_ptr<httplib::Server> server;
  std::unique_ptr<http::Router> router;
};

namespace {

void add_cors(const Settings& s, const httplib::Request& req, httplib::Response& res) {
  if (!req.has_header("Origin") || res.has_header("Access-Control-Allow-Origin")) return;
  auto origin = req.get_header_value("Origin");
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

void install_http_frame(httplib::Server& server, const Settings& s, Log& log) {
  // The router holds each route to its own limit while reading; this only stops what no route
  // takes.
  server.set_payload_max_length(std::max(s.max_body_bytes, http::kMaxUploadBody));
  // Headers and body go out in separate writes; without this Nagle holds the body back.
  server.set_tcp_nodelay(true);
  // A keep-alive connection holds a worker; allow more of both than the library's defaults
  // (5 requests per connection, about one worker per core).
  server.set_keep_alive_max_count(1000);
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    add_cors(s, req, res);
    if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
    if (!res.has_header("Access-Control-Allow-Origin")) {
      http::write_json(res, 403, {{"detail", "Origin not allowed."}});
      return httplib::Server::HandlerResponse::Handled;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers",
                   "Authorization, Content-Type, X-Idempotency-Key, Accept");
    res.set_header("Access-Control-Max-Age", "600");
    return httplib::Server::HandlerResponse::Handled;
  });
  httplib::Server::HandlerWithResponse on_error = [&s](const httplib::Request& req,
                                                       httplib::Response& res) {
    add_cors(s, req, res);
    http::fill_library_error(res);
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(on_error);
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        http::write_error(res, make_error(ErrorKind::internal, "Internal server error."));
      });
  // Method, path (never the query string), status: nothing a caller sent is logged.
  server.set_logger([&log](const httplib::Request& req, const httplib::Response& res) {
    log.info(req.method + " " + loggable(req.path) + " " + std::to_string(res.status));
  });
}

// The demo document into an empty database, one workspace at a time, each domain seeding its
// own part in module order (auth first: it creates the workspace and its members), all in one
// transaction.
result<int> seed_all(App::Parts& p, const Settings& s) {
  if (s.demo_data.empty() || p.identity->workspaces.any_workspace()) return 0;
  auto doc = domains::load_demo_document(s.demo_data);
  if (!doc) return doc.error();
  storage::Transaction tx(*p.db);
  int count = 0;
  for (const auto& w : (*doc)["workspaces"]) {
    domains::SeedWorkspace ws{"", w.value("slug", ""), w, {}};
    for (const auto& m : p.modules) {
      if (auto st = m->seed(*p.platform, ws); !st) return st.error();
    }
    ++count;
  }
  tx.commit();
  return count;
}

}  // namespace

App::~App() = default;

result<std::unique_ptr<App>> App::create(Settings settings, Log::Sink sink) {
  std::unique_ptr<App> app(new App());
  app->settings_ = std::move(settings);
  app->log_ = std::make_unique<Log>(std::move(sink));
  app->parts_ = std::make_unique<Parts>();
  const Settings& s = app->settings_;
  Parts& p = *app->parts_;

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
  try {
    std::vector<storage::Migration> migrations;
    for (const auto& m : p.modules) {
      auto own = m->migrations();
      migrations.insert(migrations.end(), own.begin(), own.end());
    }
    if (auto st = storage::migrate(*p.db, migrations); !st) return st.error();
    p.idempotency = std::make_unique<storage::IdempotencyStore>(*p.db);
    p.audit_store = std::make_unique<storage::AuditStore>(*p.db);
    p.audit = std::make_unique<AuditLog>(*p.audit_store);
    p.identity = std::make_unique<Identity>(*p.db, s);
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
    p.jobs->start();
  } catch (const storage::DbFailure& e) {
    return make_error(ErrorKind::internal, std::string("database: ") + e.what());
  }

  if (s.tls()) {
    auto tls = std::make_unique<httplib::SSLServer>(s.tls_cert.c_str(), s.tls_key.c_str());
    if (!tls->is_valid()) {
      return make_error(ErrorKind::bad_request, "cannot load the TLS certificate or key");
    }
    p.server = std::move(tls);
  } else {
    p.server = std::make_unique<httplib::Server>();
  }
  install_http_frame(*p.server, s, *app->log_);
  p.router = std::make_unique<http::Router>(*p.server, p.identity->auth, *p.idempotency);
  p.router->set_max_body(s.max_body_bytes);
  for (const auto& m : p.modules) m->routes(*p.router);
  return app;
}

result<int> App::bind() {
  auto& server = *parts_->server;
  if (settings_.port == 0) {
    port_ = server.bind_to_any_port(settings_.host);
  } else {
    port_ = server.bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
  }
  if (port_ <= 0) {
    return make_error(ErrorKind::internal,
                      "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port));
  }
  return port_;
}

const std::vector<http::RouteInfo>& App::routes() const { return parts_->router->routes(); }

bool App::serve() { return parts_->server->listen_after_bind(); }
void App::stop() { parts_->server->stop(); }

std::string App::url() const {
  return std::string(settings_.tls() ? "https" : "http") + "://" + settings_.host + ":" +
         std::to_string(port_);
}

}  // namespace quorvia
