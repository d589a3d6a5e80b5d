#pragma once
// Value-or-error return type for calls that can fail; the error is one text
// because every failure the host reports ends up as a message to the interface.
#include <string>
#include <utility>
#include <variant>

namespace quorvia {

struct error {
  std::string message;
};

template <typename T>
class result {
 public:
  result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  result(error e) : state_(std::in_place_index<1>, std::move(e)) {}      // NOLINT

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const std::string& message() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, error> state_;
};

struct unit {};

inline error fail(std::string message) { return error{std::move(message)}; }

}  // namespace quorvia
