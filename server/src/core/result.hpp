#pragma once
// Expected-style return type: a value or an AppError that routes turn into a status.
#include <string>
#include <utility>
#include <variant>

namespace quorvia {

enum class ErrorKind {
  bad_request,   // 400
  unauthorized,  // 401
  forbidden,     // 403
  not_found,     // 404
  conflict,      // 409
  too_large,     // 413
  invalid,       // 422
  rate_limited,  // 429
  unavailable,   // 503: an outside service the server relies on failed
  internal,      // 500
};

struct AppError {
  ErrorKind kind = ErrorKind::internal;
  std::string message;
  std::string field;  // empty: the failure blames no single input field
};

inline AppError make_error(ErrorKind kind, std::string message, std::string field = {}) {
  return AppError{kind, std::move(message), std::move(field)};
}

struct Unit {};

template <class T = Unit>
class result {
 public:
  result(T value) : v_(std::move(value)) {}
  result(AppError error) : v_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const AppError& error() const { return std::get<AppError>(v_); }

 private:
  std::variant<T, AppError> v_;
};

using status = result<Unit>;
inline status ok() { return Unit{}; }

}  // namespace quorvia
