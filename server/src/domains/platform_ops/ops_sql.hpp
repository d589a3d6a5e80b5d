/*
 * Collects optional filter conditions and their values, then renders SQL text with numbered
 * parameters and binds the values to it. A value's place in args_ fixes its number, so the object
 * that made the text must also do the binding. Add the conditions first: the numbers in page
 * depend on how many values there are.
 */
#pragma once
// A WHERE clause built from optional conditions; every value is bound, never spliced.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::ops {

class Where {
 public:
  // "{}" in the condition stands for this value's parameter (every occurrence).
  Where& add(const std::string& condition, const std::string& value) {
    args_.push_back(value);
    // Numbered after the push, so the first value is ?1: "a = {} OR b = {}" becomes "a = ?1 OR b =
    // ?1" and is bound once.
    std::string p = "?" + std::to_string(args_.size()), out;
    for (std::size_t i = 0; i < condition.size(); ++i) {
      if (condition.compare(i, 2, "{}") == 0) {
        out += p;
        ++i;
      } else {
        out += condition[i];
      }
    }
    parts_.push_back(out);
    return *this;
  }
  Where& add(const std::string& condition) {
    parts_.push_back(condition);
    return *this;
  }
  std::string sql() const {
    std::string out;
    for (const auto& p : parts_) out += (out.empty() ? " WHERE " : " AND ") + p;
    return out;
  }
  std::size_t next() const { return args_.size() + 1; }
  // Limit and offset follow the conditions' parameters.
  std::string page() const {
    return " LIMIT ?" + std::to_string(next()) + " OFFSET ?" + std::to_string(next() + 1);
  }
  void bind(storage::Stmt& st) const {
    for (std::size_t i = 0; i < args_.size(); ++i) st.bind(static_cast<int>(i + 1), args_[i]);
  }
  void bind_page(storage::Stmt& st, std::int64_t limit, std::int64_t offset) const {
    bind(st);
    // Must use the same numbers as page: with two values these are ?3 and ?4.
    st.bind(static_cast<int>(next()), limit).bind(static_cast<int>(next() + 1), offset);
  }

 private:
  std::vector<std::string> parts_, args_;
};

inline std::int64_t count(storage::Db& db, const std::string& from, const Where& w) {
  auto st = db.prepare("SELECT COUNT(*) FROM " + from + w.sql());
  w.bind(st);
  return st.step() ? st.integer(0) : 0;
}

}  // namespace quorvia::ops
