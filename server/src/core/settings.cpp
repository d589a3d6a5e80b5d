/*
 * Builds the server's settings from defaults, an optional JSON file and the command line. Both
 * sources are reduced to pairs of key and text and go through apply, so one set of names and range
 * checks serves both. The file is applied first and the flags after it, which is what lets flags
 * win. The first bad entry ends the whole parse with an error.
 */
#include "core/settings.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quorvia {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Blank items are dropped: "a, ,b" gives a and b. An empty text gives an empty list, which
// replaces the default origins instead of keeping them.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    auto b = item.find_first_not_of(" \t");
    auto e = item.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
  }
  return out;
}

AppError bad(const std::string& what) { return make_error(ErrorKind::bad_request, what); }

// Both bounds are inclusive. The end pointer must reach the end of the text, so "80x" is refused,
// as are " 80" and "+80", which from_chars does not accept.
result<int> to_int(const std::string& name, const std::string& text, int lo, int hi) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) {
    return bad(name + " must be a whole number from " + std::to_string(lo) + " to " +
               std::to_string(hi));
  }
  return v;
}

// One setting by its name, the same names in the file (snake_case) and as flags.
status apply(Settings& s, const std::string& key, const std::string& value, const fs::path& base) {
  // Relative paths in a settings file are taken from that file's folder: "data.db" in
  // /etc/q/s.json becomes /etc/q/data.db. Flags pass an empty base and stay relative to the
  // working directory. Empty text must stay empty, since joining it to the base would make an
  // unset certificate look set.
  auto path = [&](const std::string& v) {
    if (v.empty()) return v;
    fs::path p(v);
    return (p.is_absolute() || base.empty() ? p : base / p).string();
  };
  if (key == "host")
    s.host = value;
  else if (key == "port") {
    auto v = to_int("port", value, 0, 65535);
    if (!v) return v.error();
    s.port = *v;
  } else if (key == "db")
    s.db_path = path(value);
  else if (key == "origins")
    s.origins = split_list(value);
  else if (key == "demo_data")
    s.demo_data = path(value);
  else if (key == "seed_customers") {
    auto v = to_int(key, value, 0, 1'000'000);
    if (!v) return v.error();
    s.seed_customers = *v;
  } else if (key == "tls_cert")
    s.tls_cert = path(value);
  else if (key == "tls_key")
    s.tls_key = path(value);
  else if (key == "access_token_minutes") {
    auto v = to_int(key, value, 1, 1440);
    if (!v) return v.error();
    s.access_token_minutes = *v;
  } else if (key == "refresh_days") {
    auto v = to_int(key, value, 1, 365);
    if (!v) return v.error();
    s.refresh_days = *v;
  } else if (key == "header_timeout_seconds") {
    auto v = to_int(key, value, 1, 3600);
    if (!v) return v.error();
    s.header_timeout_seconds = *v;
  } else if (key == "delivered_after_ms" || key == "read_after_ms") {
    // Both delays share one range, up to 86,400,000 ms or one day; the conditional below picks the
    // member to assign.
    auto v = to_int(key, value, 0, 86'400'000);
    if (!v) return v.error();
    (key == "read_after_ms" ? s.read_after_ms : s.delivered_after_ms) = *v;
  } else if (key == "token_secret")
    s.token_secret = value;
  else
    return bad("unknown setting: " + key);
  return ok();
}

status load_file(Settings& s, const std::string& file) {
  std::ifstream in(file);
  if (!in) return bad("cannot read settings file " + file);
  std::stringstream buf;
  buf << in.rdbuf();
  // With exceptions turned off, a syntax error yields a discarded value, which the next check
  // catches.
  Json doc = Json::parse(buf.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return bad("settings file is not a JSON object");
  // Made absolute first, because a bare file name has an empty parent path and would leave apply
  // without a base.
  fs::path base = fs::absolute(fs::path(file)).parent_path();
  for (auto& [key, v] : doc.items()) {
    // Each value is turned back into the text a flag would carry, so 8787 becomes "8787" and apply
    // can check it the same way.
    std::string text;
    if (v.is_string())
      text = v.get<std::string>();
    else if (v.is_number_integer())
      text = std::to_string(v.get<long long>());
    else if (key == "origins" && v.is_array()) {
      // The array is joined with commas because apply splits the origins again with split_list.
      for (auto& o : v) {
        if (!o.is_string()) return bad("origins must hold texts");
        text += (text.empty() ? "" : ",") + o.get<std::string>();
      }
    } else
      return bad("setting " + key + " has the wrong type");
    // Keys applied before a failure stay in s, but parse_args then returns the error and drops the
    // settings.
    if (auto st = apply(s, key, text, base); !st) return st;
  }
  return ok();
}

// Expects the leading "--", which parse_args has checked: "--refresh-days" becomes refresh_days.
std::string flag_key(std::string flag) {
  flag = flag.substr(2);
  for (char& c : flag)
    if (c == '-') c = '_';
  return flag;
}

}  // namespace

// The defaults here are typed by hand, so a changed default in Settings or a new key in apply
// needs an edit here too.
std::string help_text() {
  return R"(Usage: quorvia-server [options]

Local Quorvia workspace server (API under /api/v1).

  --config FILE               settings file (JSON object with the keys below, snake_case);
                              flags given on the command line win over it
  --host HOST                 address to listen on (default 127.0.0.1)
  --port N                    port (default 8787; 0 picks a free port)
  --db PATH                   SQLite database file (default quorvia-server.db)
  --origins LIST              comma-separated interface origins allowed to call with
                              credentials (default quorvia://app,http://127.0.0.1:4173,
                              http://localhost:4173)
  --demo-data PATH            JSON seed (a file, or a folder of one file per domain)
                              loaded on first start of an empty database
  --seed-customers N          with --demo-data: generate N customers in the first
                              workspace instead of the file's count (e.g. 10000 for load
                              figures)
  --tls-cert FILE             PEM certificate; with --tls-key, serve HTTPS
  --tls-key FILE              PEM private key
  --access-token-minutes N    lifetime of access tokens (default 15)
  --refresh-days N            lifetime of "remember me" refresh cookies (default 30)
  --header-timeout-seconds N  time a client has to send a request's headers, counted from
                              when the server starts waiting for it (default 15)
  --delivered-after-ms N      the simulated provider reports a sent message delivered this
                              long after accepting it (default 60000)
  --read-after-ms N           ... and read this long after accepting it (default 180000)
  --token-secret TEXT         key that signs access tokens (default: generated on first
                              start and kept in the database)
  --help                      show this text
)";
}

result<ParsedArgs> parse_args(int argc, const char* const* argv) {
  ParsedArgs out;
  // Flags wait here until the file is loaded; applied at once, a flag placed before --config would
  // be overwritten by the file.
  std::vector<std::pair<std::string, std::string>> flags;
  std::string config;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Help ends the parse at once, so flags already collected are not applied or checked.
    if (a == "--help" || a == "-h") {
      out.show_help = true;
      return out;
    }
    if (a.rfind("--", 0) != 0) return bad("unexpected argument: " + a);
    std::string value;
    // Only the first "=" splits, so a value may contain more of them. Without one, the next
    // argument is taken as the value, even if it starts with "--".
    if (auto eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return bad("missing value for " + a);
    }
    if (a == "--config")
      config = value;
    else
      flags.emplace_back(flag_key(a), value);
  }
  if (!config.empty()) {
    if (auto st = load_file(out.settings, config); !st) return st.error();
  }
  // Flags are applied in the order given, so the last of a repeated flag wins.
  for (auto& [k, v] : flags) {
    if (auto st = apply(out.settings, k, v, {}); !st) return st.error();
  }
  // Checked after both sources are in, so the certificate may come from the file and the key from
  // a flag.
  if (out.settings.tls_cert.empty() != out.settings.tls_key.empty()) {
    return bad("--tls-cert and --tls-key go together");
  }
  return out;
}

}  // namespace quorvia
