#pragma once
// The server's own request and answer, independent of the transport that carries them.
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quorvia::http {

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query string
  std::string path;    // percent-decoded, without the query string
  NameValues params;       // query parameters, percent-decoded ('+' is a space)
  NameValues headers;      // names and values exactly as sent
  std::string body;
  std::vector<std::string> matches;  // the route pattern's groups; [0] is the whole path
  std::string remote_addr;           // the peer's address as the socket reports it

  // First value of the header (names compare case-insensitively); empty when absent.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
  std::string param(const std::string& name) const;
  bool has_param(const std::string& name) const;
};

struct Response {
  int status = 200;
  NameValues headers;  // a name may repeat (Set-Cookie)
  std::string body;

  void set_header(const std::string& name, const std::string& value);
  bool has_header(const std::string& name) const;
  std::string header(const std::string& name) const;  // first value; empty when absent
  void set_content(std::string content, const std::string& content_type);
};

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string filename;      // empty for plain fields
  std::string content_type;  // as the part declares it; empty when it declares none
  std::string data;
};

// Splits a multipart/form-data body by the boundary named in its Content-Type; a malformed
// body, or any other content type, is a bad request.
result<std::vector<FormPart>> parse_form_data(const std::string& content_type,
                                              const std::string& body);

std::string percent_decode(const std::string& text, bool plus_is_space);
bool iequals(const std::string& a, const std::string& b);

}  // namespace quorvia::http
