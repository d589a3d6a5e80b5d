/*
 * Runs an HTTP server on one event loop with a pool of worker threads. Each accepted socket
 * becomes a Session that reads a header, applies the matching route's body limit, reads the body
 * and posts the request to a worker. The worker runs the hooks and the handler, then posts the
 * answer back to the connection's strand for writing. The next read starts only after that write,
 * which keeps answers in request order. Hooks and routes must be set before run(), because the
 * loop and the workers read them without a lock.
 */
#include "routes/http_server.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <map>
#include <optional>
#include <regex>
#include <type_traits>

namespace quorvia::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using RawRequest = bhttp::request<bhttp::string_body>;

namespace {

struct Route {
  std::regex pattern;
  std::size_t max_body;  // 0: the server's limit
  HttpServer::Handler handler;
};

// Splits the raw target into path and parameters and copies the headers. The body is moved out of
// msg, so msg has none afterwards when with_body is true.
Request to_request(RawRequest& msg, bool with_body) {
  Request r;
  r.method = std::string(msg.method_string());
  r.target = std::string(msg.target());
  auto q = r.target.find('?');
  // Decoding comes before route matching, so an encoded slash (%2F) counts as a path separator
  // there.
  r.path = percent_decode(r.target.substr(0, q), false);
  if (q != std::string::npos) {
    std::string query = r.target.substr(q + 1);
    std::size_t pos = 0;
    // The query is cut at & and = before decoding, so an encoded %26 stays inside its value. For
    // a=1&&b the pairs are a with 1 and b with an empty value; the empty piece between is skipped.
    // The test allows pos to equal the size, which yields one more empty piece after a trailing &
    // and is valid for substr.
    while (pos <= query.size()) {
      auto amp = query.find('&', pos);
      if (amp == std::string::npos) amp = query.size();
      std::string pair = query.substr(pos, amp - pos);
      if (!pair.empty()) {
        auto eq = pair.find('=');
        r.params.emplace_back(percent_decode(pair.substr(0, eq), true),
                              eq == std::string::npos ? std::string()
                                                      : percent_decode(pair.substr(eq + 1), true));
      }
      pos = amp + 1;
    }
  }
  for (const auto& f : msg) {
    r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  }
  if (with_body) r.body = std::move(msg.body());
  return r;
}

// The connection ended or went quiet: nothing to answer, only to close.
bool is_hangup(const beast::error_code& ec) {
  // Because of the category test at the end, only HTTP parser errors can be answered; errors from
  // the socket, TLS or a timer count as a hangup. Of the parser's own errors, a stream that ended
  // between or within messages is a hangup too.
  return ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message ||
         ec == beast::error::timeout || ec == net::error::operation_aborted ||
         ec == net::error::eof || ec == net::error::connection_reset ||
         ec == net::ssl::error::stream_truncated ||
         ec.category() != bhttp::make_error_code(bhttp::error::bad_target).category();
}

int refusal_status(const beast::error_code& ec) {
  if (ec == bhttp::error::body_limit) return 413;
  if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) return 431;
  return 400;
}

// Leaves room under the process's file limit for the database and the log.
int connection_cap() {
  // Raises the soft file limit towards the hard one, up to 65536, then keeps 128 descriptors back.
  // With a soft limit of 1024 and a hard limit of 4096, a successful raise gives 4096 - 128 = 3968
  // connections. The result is at least 64 however small the limit, and 512 when the limit cannot
  // be read.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 512;
  rlim_t want = std::min<rlim_t>(lim.rlim_max, 65536);
  if (lim.rlim_cur < want) {
    rlimit raised = lim;
    raised.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return std::max(64, static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 65536)) - 128);
}

}  // namespace

// The state shared by the loop, the sessions and the workers. Member order matters: opt comes
// first because later members are initialised from it, and ioc precedes the acceptor and timer
// built on it. Destruction runs backwards, so the pool ends while the loop still exists, and tls
// and the connection count outlive sessions still held by handlers in the loop.
struct HttpServer::Impl {
  explicit Impl(ServerOptions o)
      : opt(std::move(o)), workers(static_cast<std::size_t>(std::max(1, opt.workers))) {}

  ServerOptions opt;
  std::map<std::string, std::vector<Route>> routes;
  // The largest limit of any route, and never below the server's own; route() keeps it up to date.
  std::size_t largest_body = opt.max_body;
  PreRouting pre;
  ErrorFill fill;
  Logger logger;
  // Counts living sessions through their constructor and destructor. It is atomic because a worker
  // may drop the last reference to a session.
  std::atomic<int> connections{0};
  int max_connections = connection_cap();
  std::optional<net::ssl::context> tls;
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer retry{ioc};
  net::thread_pool workers;

  void accept();
  void start_session(tcp::socket socket);

  // The body limit of the route a request's header names; routes are fixed before serving.
  std::size_t body_limit(const std::string& method, const std::string& path) const {
    if (auto it = routes.find(method); it != routes.end()) {
      for (const auto& route : it->second) {
        if (std::regex_match(path, route.pattern)) {
          return route.max_body ? route.max_body : opt.max_body;
        }
      }
    }
    return opt.max_body;
  }

  // On a worker: routing and the handler.
  void handle(Request& req, Response& res) {
    try {
      // A pre-routing hook that answers true skips the routes, but its answer still passes through
      // finish().
      if (!pre || !pre(req, res)) {
        // HEAD uses the GET routes and their handlers run as usual; send() drops the body later.
        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        bool routed = false;
        if (auto it = routes.find(method); it != routes.end()) {
          for (const auto& route : it->second) {
            std::smatch m;
            if (!std::regex_match(req.path, m, route.pattern)) continue;
            // The first entry is the whole path and the groups follow: for a pattern /a/([^/]+)
            // and the path /a/7, matches holds /a/7 and then 7.
            for (const auto& group : m) req.matches.push_back(group.str());
            route.handler(req, res);
            routed = true;
            break;
          }
        }
        if (!routed) res.status = 404;
      }
    } catch (...) {
      // Discards whatever the handler had set before it threw, so no half-built headers or body go
      // out with the 500.
      res = Response{};
      res.status = 500;
    }
    finish(req, res);
  }

  // Runs for routed and refused requests alike. The fill comes before the logger so that the log
  // sees the completed answer. Exceptions stop here, because the answer still has to be sent.
  void finish(const Request& req, Response& res) {
    try {
      if (res.status >= 400 && fill) fill(req, res);
      if (logger) logger(req, res);
    } catch (...) {
    }
  }
};

namespace {

// One connection, over plain TCP or TLS. Every pending operation holds a shared pointer to the
// session, so it lives as long as something is outstanding and is destroyed after the last handler
// lets go. It must therefore be created through make_shared, and start() is separate because
// shared_from_this() does not work in a constructor.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  template <class... Args>
  Session(HttpServer::Impl& srv, Args&&... args)
      : srv_(srv), stream_(std::forward<Args>(args)...), buffer_(srv.opt.max_header + 64 * 1024) {
    ++srv_.connections;
  }
  ~Session() { --srv_.connections; }

  void start() {
    // Moves onto the connection's own strand, since the accept handler does not run there; the
    // stream's reads and writes are all started from it.
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
      if constexpr (kTls) {
        self->lowest().expires_after(self->srv_.opt.header_time);
        self->stream_.async_handshake(net::ssl::stream_base::server,
                                      [self](beast::error_code ec) {
                                        if (ec) return self->close();
                                        self->read();
                                      });
      } else {
        self->read();
      }
    });
  }

 private:
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  void read() {
    // A parser handles a single message, so each request gets a new one. buffer_ is kept, because
    // it may already hold the start of the next pipelined request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(srv_.opt.max_header));
    // The route is known only once the header is in; until then the largest any route takes.
    parser_->body_limit(srv_.largest_body);
    // One deadline for the whole header: trickling bytes does not extend it.
    lowest().expires_after(srv_.opt.header_time);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               self->on_header(ec);
                             });
  }

  void on_header(beast::error_code ec) {
    if (ec) return refuse(ec);
    auto& req = parser_->get();
    // Uploads raise the limit for their own route only: a declared length is checked here, a
    // chunked body as it arrives.
    {
      std::string target(req.target());
      std::string path = percent_decode(target.substr(0, target.find('?')), false);
      std::size_t limit = srv_.body_limit(std::string(req.method_string()), path);
      // A declared length over the limit is refused before any of the body is read. With a limit
      // of 1048576, a length of 1048576 passes and 1048577 gets a 413.
      if (auto length = parser_->content_length(); length && *length > limit) {
        return refuse(bhttp::error::body_limit);
      }
      parser_->body_limit(limit);
    }
    // The go-ahead is sent only after the length check, so a client that waits for it learns of a
    // refusal before sending the body. It is skipped when the message is already complete.
    if (!parser_->is_done() && iequals(std::string(req[bhttp::field::expect]), "100-continue")) {
      // Static because the asynchronous write refers to these bytes without copying them, so they
      // must outlive this call.
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      lowest().expires_after(srv_.opt.write_time);
      return net::async_write(stream_, net::buffer(kContinue),
                              [self = this->shared_from_this()](beast::error_code e, std::size_t) {
                                if (e) return self->close();
                                self->read_body();
                              });
    }
    read_body();
  }

  void read_body() {
    lowest().expires_after(srv_.opt.body_time);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                        self->on_body(ec);
                      });
  }

  void on_body(beast::error_code ec) {
    if (ec) return refuse(ec);
    // No deadline applies while the request waits for a worker or its handler runs; send() sets
    // the next one.
    lowest().expires_never();
    RawRequest msg = parser_->release();
    bool keep = msg.keep_alive();
    unsigned version = msg.version();
    bool head = msg.method() == bhttp::verb::head;
    auto req = std::make_shared<Request>(to_request(msg, true));
    beast::error_code peer_ec;
    // The client may be gone already; with the error code the lookup does not throw, and
    // remote_addr is just left unset.
    auto peer = lowest().socket().remote_endpoint(peer_ec);
    if (!peer_ec) req->remote_addr = peer.address().to_string();
    // No read is pending while the worker has the request. The worker does no I/O on the stream;
    // it only posts the answer back to the strand, where send() may use it. The request sits
    // behind a shared pointer so that this non-mutable lambda can still pass it as modifiable.
    net::post(srv_.workers, [self = this->shared_from_this(), req, keep, version, head] {
      Response res;
      self->srv_.handle(*req, res);
      net::post(self->stream_.get_executor(), [self, res = std::move(res), keep, version,
                                                head]() mutable {
        self->send(std::move(res), keep, version, head);
      });
    });
  }

  // A request the server will not hand to a route: answered here, then the connection ends.
  void refuse(beast::error_code ec) {
    if (is_hangup(ec)) return close();
    // The parser still holds whatever was read of the request, which is enough for the fill and
    // the log; the body is left out.
    Request req = to_request(parser_->get(), false);
    Response res;
    res.status = refusal_status(ec);
    srv_.finish(req, res);
    send(std::move(res), false, 11, false);
  }

  void send(Response r, bool keep, unsigned version, bool head) {
    // The answer is kept in a member because the asynchronous write needs it until it completes.
    res_ = {};
    res_.version(version);
    res_.result(static_cast<unsigned>(r.status));
    for (const auto& [k, v] : r.headers) {
      // A handler can ask for the connection to close but cannot keep one open that is due to
      // close. Its length and transfer headers are dropped too, because prepare_payload() works
      // them out from the actual body.
      if (iequals(k, "Connection")) {
        if (iequals(v, "close")) keep = false;
        continue;
      }
      if (iequals(k, "Content-Length") || iequals(k, "Transfer-Encoding")) continue;
      res_.insert(k, v);
    }
    // These statuses must not carry a body, so one set by a handler is dropped.
    bool bodiless = r.status < 200 || r.status == 204 || r.status == 304;
    if (!bodiless) res_.body() = std::move(r.body);
    res_.keep_alive(keep);
    res_.prepare_payload();
    if (head) res_.body().clear();  // the length stays that of the GET answer
    keep_ = keep;
    lowest().expires_after(srv_.opt.write_time);
    bhttp::async_write(stream_, res_,
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return self->close();
                         if (self->keep_) return self->read();
                         self->linger();
                       });
  }

  void close() {
    beast::error_code ignored;
    if constexpr (kTls) {
      // Limits the wait for the client's part of the TLS shutdown to five seconds; the socket is
      // closed whatever the outcome.
      lowest().expires_after(std::chrono::seconds(5));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::error_code ignored_too;
        self->lowest().socket().close(ignored_too);
      });
    } else {
      lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      lowest().socket().close(ignored);
    }
  }

  // Ending a connection after an answer: stop sending, then read and discard for a moment
  // (a refused body still arriving, pipelined requests after a close), so that closing does
  // not reset the connection before the client has read the answer.
  void linger() {
    if constexpr (kTls) {
      return close();
    } else {
      beast::error_code ignored;
      lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      // Set once for the whole drain: discard() does not renew it, so a client that keeps sending
      // gets two seconds in all.
      lowest().expires_after(std::chrono::seconds(2));
      scratch_.resize(16 * 1024);
      discard();
    }
  }

  void discard() {
    lowest().async_read_some(
        net::buffer(scratch_), [self = this->shared_from_this()](beast::error_code ec,
                                                                 std::size_t n) {
          // Reads on until the client closes, an error or the deadline ends it, or more than
          // max_body bytes have been thrown away, which leads to hold().
          self->drained_ += n;
          if (ec) {
            beast::error_code ignored;
            self->lowest().socket().close(ignored);
          } else if (self->drained_ > self->srv_.opt.max_body) {
            self->hold();
          } else {
            self->discard();
          }
        });
  }

  // A client still sending after all that: stop reading and leave it to notice the answer
  // or give up; resetting the connection under a client still writing breaks clients that
  // do not expect it. The socket is closed after a while regardless.
  void hold() {
    lowest().expires_never();
    hold_.expires_after(std::chrono::seconds(30));
    // The waiting handler keeps the session alive, so a held connection still counts towards the
    // cap for these 30 seconds.
    hold_.async_wait([self = this->shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      self->lowest().socket().close(ignored);
    });
  }

  HttpServer::Impl& srv_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  bhttp::response<bhttp::string_body> res_;
  bool keep_ = false;
  std::vector<char> scratch_;
  std::size_t drained_ = 0;
  // Declared after stream_, whose executor it is built from.
  net::steady_timer hold_{stream_.get_executor()};
};

}  // namespace

void HttpServer::Impl::accept() {
  // Gives each connection its own strand. The handler starts the session and then accepts again,
  // so one accept is pending at a time.
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open() || ec == net::error::operation_aborted) return;
    if (ec) {  // out of descriptors, most likely: try again shortly rather than spin
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    start_session(std::move(socket));
    accept();
  });
}

void HttpServer::Impl::start_session(tcp::socket socket) {
  beast::error_code ignored;
  // Over the cap the socket is closed without an answer and no session is made, so the count does
  // not change.
  if (connections.load() >= max_connections) {
    socket.close(ignored);
    return;
  }
  // Sends small answers at once instead of waiting to fill a packet.
  socket.set_option(tcp::no_delay(true), ignored);
  if (tls) {
    std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), *tls)
        ->start();
  } else {
    std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket))->start();
  }
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

result<std::unique_ptr<HttpServer>> HttpServer::create(ServerOptions options) {
  auto impl = std::make_unique<Impl>(std::move(options));
  // Setting either file selects TLS. Each step runs only if the one before succeeded, so any
  // failure ends in the one error below and no server is created.
  if (!impl->opt.tls_cert.empty() || !impl->opt.tls_key.empty()) {
    beast::error_code ec;
    impl->tls.emplace(net::ssl::context::tls_server);
    impl->tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                               net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                               net::ssl::context::no_tlsv1_1,
                           ec);
    if (!ec) impl->tls->use_certificate_chain_file(impl->opt.tls_cert, ec);
    if (!ec) impl->tls->use_private_key_file(impl->opt.tls_key, net::ssl::context::pem, ec);
    if (ec) return make_error(ErrorKind::bad_request, "cannot load the TLS certificate or key");
  }
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

void HttpServer::route(const std::string& method, const std::string& pattern,
                       std::size_t max_body, Handler handler) {
  impl_->routes[method].push_back(Route{std::regex(pattern), max_body, std::move(handler)});
  // read() applies this before the route is known. Without it, a route's raised limit would have
  // no effect, because the parser would refuse a long declared length while still on the header.
  impl_->largest_body = std::max(impl_->largest_body, max_body);
}
void HttpServer::set_pre_routing(PreRouting hook) { impl_->pre = std::move(hook); }
void HttpServer::set_error_fill(ErrorFill hook) { impl_->fill = std::move(hook); }
void HttpServer::set_logger(Logger logger) { impl_->logger = std::move(logger); }

// Opens, binds and listens on the first address the host resolves to. No connection is accepted
// until run(); until then the kernel queues them. On failure the acceptor is closed again, which
// makes a later run() answer false.
result<int> HttpServer::bind(const std::string& host, int port) {
  auto fail = [&] {
    return make_error(ErrorKind::internal,
                      "cannot listen on " + host + ":" + std::to_string(port));
  };
  beast::error_code ec;
  tcp::resolver resolver(impl_->ioc);
  auto found = resolver.resolve(host, std::to_string(port), ec);
  if (ec || found.empty()) return fail();
  tcp::endpoint at = found.begin()->endpoint();
  auto& acceptor = impl_->acceptor;
  acceptor.open(at.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(at, ec);
  // Bursts of connects queue in the kernel instead of being reset.
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return fail();
  }
  return static_cast<int>(acceptor.local_endpoint().port());
}

bool HttpServer::run() {
  if (!impl_->acceptor.is_open()) return false;
  impl_->accept();
  // An exception leaves ioc.run() without stopping the loop, so it is entered again. After stop(),
  // even one called before run(), the condition is false and the loop ends.
  while (!impl_->ioc.stopped()) {
    try {
      impl_->ioc.run();
    } catch (...) {  // one connection's failure never ends the server
    }
  }
  // Waits for requests already handed to the pool, so no handler is still running when this
  // returns.
  impl_->workers.join();
  return true;
}

void HttpServer::stop() { impl_->ioc.stop(); }

}  // namespace quorvia::http
