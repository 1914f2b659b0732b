#pragma once

// A value or the one sentence the user is shown when the operation failed.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Failure {
  std::string message;
  bool operator==(const Failure&) const = default;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(state_).message;
  }
  Failure failure() const { return std::get<1>(state_); }

  bool operator==(const Result&) const = default;

 private:
  std::variant<T, Failure> state_;
};

// Success or a sentence, for operations with nothing to return.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const {
    assert(!ok_);
    return failure_.message;
  }
  Failure failure() const { return failure_; }
  bool operator==(const Result&) const = default;

 private:
  Failure failure_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace base

#define CORVEL_CONCAT_INNER(a, b) a##b
#define CORVEL_CONCAT(a, b) CORVEL_CONCAT_INNER(a, b)

// TRY(expr): returns the failure of `expr` from the enclosing function.
#define TRY(expr)                                           \
  do {                                                      \
    auto&& corvel_try_result_ = (expr);                     \
    if (!corvel_try_result_) return corvel_try_result_.failure(); \
  } while (0)

// TRY_ASSIGN(decl, expr): `decl` takes the value of `expr`, or the function returns its failure.
#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL(CORVEL_CONCAT(corvel_try_, __LINE__), decl, expr)
#define TRY_ASSIGN_IMPL(tmp, decl, expr)      \
  auto tmp = (expr);                          \
  if (!tmp) return tmp.failure();             \
  decl = std::move(tmp).value()
