#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace base {

// A function a component cannot be built without: it has no default, so
// leaving it out of an aggregate does not compile, and null is refused.
// Plain `std::function` members with a no-op default would let a forgotten
// binding ship as a button that silently does nothing.
template <class Function>
class Required : public Function {
 public:
  template <class Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, std::nullptr_t> &&
           std::is_constructible_v<Function, Callable>) Required(Callable callable)
      : Function(std::move(callable)) {}  // NOLINT(google-explicit-constructor)
};

}  // namespace base
