#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace quorvia {

struct Settings {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string db_path = "quorvia-server.db";
  std::vector<std::string> origins = {"quorvia://app", "http://127.0.0.1:4173",
                                      "http://localhost:4173"};
  std::string demo_data;   // empty: no demo seed
  int seed_customers = 0;  // > 0: generated demo customers in the first workspace
  std::string tls_cert;
  std::string tls_key;
  int access_token_minutes = 15;
  int refresh_days = 30;           // "remember me" sessions
  int session_refresh_hours = 12;  // sessions without "remember me"
  int mfa_login_minutes = 5;
  std::size_t max_body_bytes = 1024 * 1024;
  // A client has this long from the moment the server waits for its request to the end of the
  // request's headers, however it spreads the bytes.
  int header_timeout_seconds = 15;
  // The simulated messaging provider reports an accepted message delivered, then read, this
  // long after it took it.
  int delivered_after_ms = 60 * 1000;
  int read_after_ms = 3 * 60 * 1000;
  std::string token_secret;  // empty: generated once and kept in the database

  bool tls() const { return !tls_cert.empty(); }
};

struct ParsedArgs {
  Settings settings;
  bool show_help = false;
};

// Flags win over the settings file given by --config.
result<ParsedArgs> parse_args(int argc, const char* const* argv);
std::string help_text();

}  // namespace quorvia
