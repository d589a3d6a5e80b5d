/*
 * Builds checkout pages as complete HTML strings. The page builders pass their text through escape
 * before it enters the markup, and shell wraps the finished body in a shared styled document.
 * Amounts arrive in minor units and become text in format_amount.
 */
#include "domains/billing/billing_pages.hpp"

namespace quorvia::domains {

namespace {

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The title is escaped here but body is inserted as is, so callers must hand over finished markup
// with their own values already escaped.
std::string shell(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escape(title) +
         "</title><style>body{font-family:system-ui,sans-serif;background:#f4f6f8;color:#1b2430;"
         "display:flex;justify-content:center;padding:48px}main{background:#fff;border-radius:12px;"
         "padding:32px;max-width:420px;box-shadow:0 2px 12px rgba(0,0,0,.08)}button{font:inherit;"
         "padding:10px 18px;border-radius:8px;border:1px solid #1b2430;margin-right:8px;"
         "cursor:pointer}.pay{background:#0b6e4f;color:#fff;border-color:#0b6e4f}</style></head>"
         "<body><main>" +
         body + "</main></body></html>";
}

}  // namespace

// A comma goes in wherever the digits still to come are a multiple of three. 123456789 has the
// whole part 1234567, so commas fall before indexes 1 and 4, giving 1,234,567.89. The remainder is
// padded to two digits: 105 ends up as 1.05.
std::string format_amount(std::int64_t kobo, const std::string& currency) {
  std::string whole = std::to_string(kobo / 100), grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  std::int64_t cents = kobo % 100;
  return currency + " " + grouped + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

std::string checkout_page(const std::string& reference, const std::string& description,
                          std::int64_t amount_kobo, const std::string& currency) {
  // Escaped once for both form actions, where a bare quote would end the attribute early.
  std::string ref = escape(reference);
  return shell("Checkout",
               "<h1>Checkout</h1><p>" + escape(description) + "</p><p><strong>" +
                   escape(format_amount(amount_kobo, currency)) +
                   "</strong></p><p>Test checkout on the local workspace server: no card is "
                   "charged.</p><form method=\"post\" action=\"/billing/checkout/" +
                   ref +
                   "/pay\" style=\"display:inline\"><button class=\"pay\">Pay</button>"
                   "</form><form method=\"post\" action=\"/billing/checkout/" +
                   ref + "/cancel\" style=\"display:inline\"><button>Cancel</button></form>");
}

std::string checkout_done_page(const std::string& title, const std::string& text) {
  return shell(title, "<h1>" + escape(title) + "</h1><p>" + escape(text) + "</p>");
}

}  // namespace quorvia::domains
