/*
 * Holds the text handling behind requests and responses: header and parameter lookup, percent
 * decoding and multipart form parsing. Header names are compared without regard to case, parameter
 * names exactly, and a lookup gives the first match. parse_form_data takes the boundary from the
 * content type, then walks the body from one boundary to the next and returns either all parts or
 * an error.
 */
#include "routes/http_types.hpp"

#include <cctype>

#include "core/fields.hpp"

namespace quorvia::http {

namespace {

// The pointer refers into the list, so it is valid only until the list changes.
const std::string* find_field(const NameValues& fields, const std::string& name) {
  for (const auto& [k, v] : fields) {
    if (iequals(k, name)) return &v;
  }
  return nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

AppError bad_form(const std::string& what) {
  return make_error(ErrorKind::bad_request, "Malformed multipart body: " + what + ".");
}

// The value of `key=` in a header such as Content-Type or Content-Disposition, unquoted.
std::string header_attribute(const std::string& header, const std::string& key) {
  // Starts at the first semicolon, so the leading value such as form-data is passed over. The key
  // must be given in lower case, since names are lowered before comparing. A missing attribute and
  // an empty one both give an empty string.
  std::size_t pos = header.find(';');
  while (pos != std::string::npos) {
    std::size_t start = pos + 1;
    while (start < header.size() && header[start] == ' ') ++start;
    std::size_t eq = header.find('=', start);
    if (eq == std::string::npos) return {};
    std::string name = lower(trim(header.substr(start, eq - start)));
    std::size_t value_start = eq + 1;
    std::string value;
    if (value_start < header.size() && header[value_start] == '"') {
      std::size_t i = value_start + 1;
      // A semicolon inside quotes does not end the value, and a backslash takes the next character
      // literally. For name="a;b"; filename="x" the name is a;b, and the search goes on from the
      // semicolon after the closing quote.
      for (; i < header.size() && header[i] != '"'; ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value += header[i];
      }
      pos = header.find(';', i);
    } else {
      pos = header.find(';', value_start);
      value = trim(header.substr(value_start, pos == std::string::npos ? std::string::npos
                                                                       : pos - value_start));
    }
    if (name == key) return value;
  }
  return {};
}

}  // namespace

bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string percent_decode(const std::string& text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Decodes once, from left to right: a%20b becomes a b, and %2541 becomes %41 and is not
    // decoded again. A % without two hex digits after it is kept as it stands.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plus_is_space && c == '+') ? ' ' : c;
  }
  return out;
}

std::string Request::header(const std::string& name) const {
  const std::string* v = find_field(headers, name);
  return v ? *v : std::string();
}
bool Request::has_header(const std::string& name) const {
  return find_field(headers, name) != nullptr;
}
std::string Request::param(const std::string& name) const {
  // An absent parameter looks the same as an empty one here; has_param() tells them apart.
  for (const auto& [k, v] : params) {
    if (k == name) return v;
  }
  return {};
}
bool Request::has_param(const std::string& name) const {
  for (const auto& [k, v] : params) {
    if (k == name) return true;
  }
  return false;
}

void Response::set_header(const std::string& name, const std::string& value) {
  // Appends without replacing, so a header set twice is sent twice, while header() returns the
  // first.
  headers.emplace_back(name, value);
}
bool Response::has_header(const std::string& name) const {
  return find_field(headers, name) != nullptr;
}
std::string Response::header(const std::string& name) const {
  const auto* v = find_field(headers, name);
  return v ? *v : std::string();
}
void Response::set_content(std::string content, const std::string& content_type) {
  body = std::move(content);
  // Removes every earlier Content-Type so that just one remains. erase returns the next element,
  // so the loop does not skip any.
  for (auto it = headers.begin(); it != headers.end();) {
    it = iequals(it->first, "Content-Type") ? headers.erase(it) : it + 1;
  }
  headers.emplace_back("Content-Type", content_type);
}

result<std::vector<FormPart>> parse_form_data(const std::string& content_type,
                                              const std::string& body) {
  auto semi = content_type.find(';');
  if (lower(trim(content_type.substr(0, semi))) != "multipart/form-data") {
    return make_error(ErrorKind::bad_request, "Expected a multipart/form-data body.");
  }
  std::string boundary = header_attribute(content_type, "boundary");
  if (boundary.empty() || boundary.size() > 70) return bad_form("no boundary");
  const std::string delimiter = "--" + boundary;

  std::vector<FormPart> parts;
  // Text before the first boundary is ignored.
  std::size_t pos = body.find(delimiter);
  if (pos == std::string::npos) return bad_form("no opening boundary");
  pos += delimiter.size();
  while (true) {
    // At this point pos is just past a boundary: two dashes mean the end, a line break means
    // another part. If the body stops here, both comparisons fail and the form is refused.
    if (body.compare(pos, 2, "--") == 0) return parts;  // closing boundary
    if (body.compare(pos, 2, "\r\n") != 0) return bad_form("boundary not followed by a line end");
    pos += 2;
    auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string::npos) return bad_form("part without a blank line");
    FormPart part;
    std::string disposition;
    for (std::size_t line = pos; line < head_end;) {
      auto eol = body.find("\r\n", line);
      // The last header line ends at the blank line's position, and stepping two past it ends the
      // loop.
      if (eol == std::string::npos || eol > head_end) eol = head_end;
      std::string text = body.substr(line, eol - line);
      auto colon = text.find(':');
      if (colon == std::string::npos) return bad_form("part header without a colon");
      std::string name = lower(trim(text.substr(0, colon)));
      std::string value = trim(text.substr(colon + 1));
      if (name == "content-disposition") disposition = value;
      if (name == "content-type") part.content_type = value;
      line = eol + 2;
    }
    if (lower(trim(disposition.substr(0, disposition.find(';')))) != "form-data") {
      return bad_form("part is not form-data");
    }
    part.name = header_attribute(disposition, "name");
    part.filename = header_attribute(disposition, "filename");
    auto data_start = head_end + 4;
    // The line break before a boundary belongs to the boundary, not to the data. With boundary X,
    // the data in hi\r\n--X-- is hi, and pos then moves past \r\n--X to the closing dashes.
    auto next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string::npos) return bad_form("no closing boundary");
    part.data = body.substr(data_start, next - data_start);
    parts.push_back(std::move(part));
    pos = next + 2 + delimiter.size();
  }
}

}  // namespace quorvia::http
