// The declarations of the state store: what a provider is and how its
// first value is made. A provider carries no state; its state lives in a
// Scope (scope.hpp), one per UI engine, so the same declaration has one
// value in the main window and another in the quick-access panel.
//
//   const StateProvider<bool> is_unlocked("isUnlockedProvider", [](Watch&) { return false; });
//   const Provider<std::string> title("title", [](Watch& w) { return w(is_unlocked) ? "Open" : "Locked"; });
//   const ServiceProvider<AuthService> auth("authServiceProvider",
//       unbound, "authServiceProvider must be bound at start");
//
// Declarations are constants, identified by their address, so define each
// once and pass it by reference. A header declares it `extern const` and one
// source file defines it: a definition in a header makes every includer
// generate its builder, its std::function and its start-up code, which cost
// UI files a third of their compile time.
#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app_core/async/future.hpp"
#include "app_core/state/node.hpp"

namespace app_core::state {

class Watch;

// Reading a provider that must be bound at start and was not.
struct StateError {
  std::string message;
  friend bool operator==(const StateError&, const StateError&) = default;
};

// What a provider is declared with: a name (for messages), its identity and
// how its value is built.
template <class Built>
struct ProviderSpec {
  ProviderId id;
  std::string name;
  std::function<Built(Watch&)> build;
};

template <class Built>
class ProviderBase {
 public:
  using Build = std::function<Built(Watch&)>;

  ProviderBase(std::string_view name, Build build)
      : spec_(std::make_shared<ProviderSpec<Built>>(
            ProviderSpec<Built>{{this, {}}, std::string(name), std::move(build)})) {}
  explicit ProviderBase(std::shared_ptr<const ProviderSpec<Built>> spec) : spec_(std::move(spec)) {}

  const ProviderId& id() const noexcept { return spec_->id; }
  const std::string& name() const noexcept { return spec_->name; }
  const Build& build() const noexcept { return spec_->build; }

 private:
  std::shared_ptr<const ProviderSpec<Built>> spec_;
};

// A value that callers set; its first value is built when first read (it
// may read other providers then, without watching them).
template <class T>
class StateProvider : public ProviderBase<T> {
 public:
  using Value = T;
  using Built = T;
  using ProviderBase<T>::ProviderBase;
};

// A value computed from other providers: rebuilt once whenever a provider
// it watched in its last build changes.
template <class T>
class Provider : public ProviderBase<T> {
 public:
  using Value = T;
  using Built = T;
  using ProviderBase<T>::ProviderBase;
};

// The state of an asynchronous value: loading, its data or its error.
template <class T, class E>
class AsyncValue {
 public:
  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.data_.emplace(std::move(value));
    return v;
  }
  static AsyncValue error(E error) {
    AsyncValue v;
    v.error_.emplace(std::move(error));
    return v;
  }

  bool is_loading() const noexcept { return !data_ && !error_; }
  const T* data() const noexcept { return data_ ? &*data_ : nullptr; }
  const E* error() const noexcept { return error_ ? &*error_ : nullptr; }

 private:
  AsyncValue() = default;
  std::optional<T> data_;
  std::optional<E> error_;
};

// A value loaded asynchronously: loading until the future that its build
// returns completes, then data or error. Rebuilt (loading again) when a
// watched provider changes or the scope invalidates it.
template <class T, class E>
class AsyncProvider : public ProviderBase<async::Future<T, E>> {
 public:
  using Value = AsyncValue<T, E>;
  using Built = async::Future<T, E>;
  using ProviderBase<async::Future<T, E>>::ProviderBase;
};

// Marks a service provider that must be bound by an override at start.
struct Unbound {};
inline constexpr Unbound unbound{};

// A service object, built at first read and kept for the scope's life.
// Reading fails with the provider's message when it was declared unbound
// and no scope on the way up overrides it.
template <class T>
class ServiceProvider : public ProviderBase<std::shared_ptr<T>> {
 public:
  using Value = std::expected<std::shared_ptr<T>, StateError>;
  using Built = std::shared_ptr<T>;
  using ProviderBase<std::shared_ptr<T>>::ProviderBase;

  ServiceProvider(std::string_view name, Unbound, std::string message)
      : ProviderBase<std::shared_ptr<T>>(name, nullptr), unbound_message_(std::move(message)) {}

  const std::optional<std::string>& unbound_message() const noexcept { return unbound_message_; }

 private:
  std::optional<std::string> unbound_message_;
};

// The text that identifies a family member's argument.
inline std::string family_key(std::string_view argument) { return std::string(argument); }
template <std::integral I>
std::string family_key(I argument) {
  return fmt::format("{}", argument);
}

// Providers keyed by an argument: family(argument) is the provider of that
// argument, the same one (one state per scope) for equal arguments.
template <class Arg, class P>
class Family {
 public:
  using Build = std::function<typename P::Built(Watch&, const Arg&)>;

  Family(std::string_view name, Build build) : name_(name), build_(std::make_shared<const Build>(std::move(build))) {}

  P operator()(const Arg& argument) const {
    std::string key = family_key(argument);
    auto build = [shared = build_, argument](Watch& watch) { return (*shared)(watch, argument); };
    std::string name = fmt::format("{}({})", name_, key);
    return P(std::make_shared<const ProviderSpec<typename P::Built>>(
        ProviderSpec<typename P::Built>{{this, std::move(key)}, std::move(name), std::move(build)}));
  }

 private:
  std::string name_;
  std::shared_ptr<const Build> build_;
};

// A replacement of a provider's default in one scope: a fixed value, or a
// build function of its own. Made with override_value / override_build.
struct Override {
  ProviderId id;
  std::shared_ptr<const void> build;  // a std::function<Built(Watch&)> of the provider's Built
};

template <class P>
Override override_build(const P& provider, typename P::Build build) {
  return Override{provider.id(), std::make_shared<const typename P::Build>(std::move(build))};
}

template <class P, class V>
Override override_value(const P& provider, V value) {
  return override_build(provider, [value = std::move(value)](Watch&) -> typename P::Built { return value; });
}

}  // namespace app_core::state
