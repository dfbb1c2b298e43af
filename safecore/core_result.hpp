// What a core operation ends with when it does not succeed: an FfiError for
// the caller, or an abort. A call is aborted when a lock it needs was left
// poisoned by an earlier holder; that is not an FfiError and never reaches
// the UI as one, and every later call needing that lock aborts the same way.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "safecore/ffi_error.hpp"

namespace safecore {

struct Aborted {
  std::string message;  // ends in "mutex poisoned"

  friend bool operator==(const Aborted&, const Aborted&) = default;
};

class CoreFailure {
 public:
  CoreFailure(FfiError error) : value_(std::move(error)) {}
  template <class V>
  requires std::is_constructible_v<FfiError, V&&> CoreFailure(V&& variant)
      : value_(FfiError(std::forward<V>(variant))) {}
  CoreFailure(Aborted aborted) : value_(std::move(aborted)) {}

  bool is_aborted() const noexcept { return std::holds_alternative<Aborted>(value_); }
  const FfiError* ffi_error() const noexcept { return std::get_if<FfiError>(&value_); }
  const Aborted* aborted() const noexcept { return std::get_if<Aborted>(&value_); }

  // The FfiError's display text, or the abort's message.
  std::string describe() const { return is_aborted() ? aborted()->message : ffi_error()->display(); }

  friend bool operator==(const CoreFailure&, const CoreFailure&) = default;

 private:
  std::variant<FfiError, Aborted> value_;
};

template <class T>
using CoreResult = std::expected<T, CoreFailure>;

}  // namespace safecore
