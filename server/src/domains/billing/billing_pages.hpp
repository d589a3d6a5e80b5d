/*
 * Declares the builders of whole checkout pages and the formatter that turns minor units and a
 * currency into display text.
 */
#pragma once
#include <cstdint>
#include <string>

namespace quorvia::domains {

std::string checkout_page(const std::string& reference, const std::string& description,
                          std::int64_t amount_kobo, const std::string& currency);
std::string checkout_done_page(const std::string& title, const std::string& text);
std::string format_amount(std::int64_t kobo, const std::string& currency);

}  // namespace quorvia::domains
