#pragma once
// Shared list and concurrency helpers for every domain service.
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace quorvia {

struct PageRequest {
  std::int64_t page = 1;  // 1-based
  std::int64_t page_size = 20;
  std::int64_t offset() const { return (page - 1) * page_size; }
};

// {items, total, page, page_size, pages}
nlohmann::json page_body(nlohmann::json items, std::int64_t total, const PageRequest& page);
// {items, total, limit, offset}
nlohmann::json window_body(nlohmann::json items, std::int64_t total, std::int64_t limit,
                           std::int64_t offset);

// A write whose expected_version differs from the stored version is refused with 409;
// a body without expected_version is not checked.
status check_expected_version(const nlohmann::json& body, std::int64_t stored_version);

}  // namespace quorvia
