#pragma once
// The HTTP(S) listener: connections live on one event loop (a slow or idle client holds a
// socket, never a thread), requests are handed to a pool of workers (handlers block on
// SQLite), and every connection answers its requests in order, pipelined ones included.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "routes/http_types.hpp"

namespace quorvia::http {

struct ServerOptions {
  std::size_t max_body = 1 << 20;         // larger bodies are refused with 413 as they arrive
  std::size_t max_header = 32 * 1024;     // request line and headers together
  std::chrono::seconds header_time{15};   // from waiting for a request to its last header byte
  std::chrono::seconds body_time{60};     // to receive the body once the header is in
  std::chrono::seconds write_time{60};    // to send one answer
  int workers = 16;
  std::string tls_cert;  // both set: HTTPS
  std::string tls_key;
};

class HttpServer {
 public:
  using Handler = std::function<void(const Request&, Response&)>;
  // Runs before routing; answers true when it has answered the request itself.
  using PreRouting = std::function<bool(const Request&, Response&)>;
  // Completes answers the server makes on its own (unknown route, refused request, …).
  using ErrorFill = std::function<void(const Request&, Response&)>;
  using Logger = std::function<void(const Request&, const Response&)>;

  static result<std::unique_ptr<HttpServer>> create(ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Patterns are regular expressions matched against the whole decoded path; the first
  // route registered for the method that matches answers. HEAD is answered by GET routes.
  // max_body 0 keeps the server's limit; a route taking uploads raises its own.
  void route(const std::string& method, const std::string& pattern, std::size_t max_body,
             Handler handler);
  void set_pre_routing(PreRouting hook);
  void set_error_fill(ErrorFill hook);
  void set_logger(Logger logger);

  // Answers the port bound (the one chosen by the system for port 0).
  result<int> bind(const std::string& host, int port);
  // Serves until stop(); answers false when it could not serve at all.
  bool run();
  // Safe from any thread, also before run().
  void stop();

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvia::http
