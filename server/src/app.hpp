#pragma once
// The whole server: database, services, routes and the HTTP(S) listener.
#include <memory>
#include <string>

#include "core/log.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "routes/router.hpp"

namespace quorvia {

class App {
 public:
  static result<std::unique_ptr<App>> create(Settings settings, Log::Sink sink);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Binds the socket; answers the port actually bound (useful with port 0).
  result<int> bind();
  // Serves until stop(); prints nothing itself.
  bool serve();
  void stop();
  std::string url() const;
  Log& log() { return *log_; }
  // Every registered endpoint (method and path pattern), in registration order.
  const std::vector<http::RouteInfo>& routes() const;

  struct Parts;  // defined in app.cpp only

 private:
  App() = default;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<Log> log_;
  Settings settings_;
  int port_ = 0;
};

}  // namespace quorvia
