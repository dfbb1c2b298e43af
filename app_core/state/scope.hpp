// The state store: a Scope holds the state of every provider read through
// it (providers.hpp), tells listeners of each change and rebuilds what
// watches a changed provider.
//
// A scope lives on the GUI thread, and so do its listeners: set() and
// update() called on another thread are queued to the GUI thread. A child
// scope resolves what it does not override in its parent (the parent's
// state is shared); the parent must outlive the child.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>

#include "app_core/async/future.hpp"
#include "app_core/async/gui_thread.hpp"
#include "app_core/state/node.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::state {

class Scope;

// Handed to build functions: watch(provider) reads a provider and rebuilds
// the caller when it changes; read(provider) only reads it.
class Watch {
 public:
  Watch(Scope& scope, detail::NodeBase* watcher) noexcept : scope_(scope), watcher_(watcher) {}

  template <class P>
  typename P::Value operator()(const P& provider);
  template <class P>
  typename P::Value read(const P& provider);
  // The scope being built in, for a service that reads a provider later
  // (a service is built once and never rebuilt).
  Scope& scope() const noexcept { return scope_; }

 private:
  Scope& scope_;
  detail::NodeBase* watcher_;  // null: nothing records the dependency
};

// Ends a listener's registration when destroyed (also after the scope is gone).
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<void> scope_alive, detail::NodeBase* node, std::uint64_t id) noexcept
      : scope_alive_(std::move(scope_alive)), node_(node), id_(id) {}
  Subscription(Subscription&& other) noexcept { *this = std::move(other); }
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { cancel(); }

  void cancel() noexcept;

 private:
  std::weak_ptr<void> scope_alive_;
  detail::NodeBase* node_ = nullptr;
  std::uint64_t id_ = 0;
};

namespace detail {

template <class T>
bool differs(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return !(a == b);
  } else {
    return true;
  }
}

// A node holding one value of type V.
template <class V>
class ValueNode : public NodeBase {
 public:
  using NodeBase::NodeBase;
  const V& value() const { return value_.value(); }

 protected:
  // Stores `next`; tells the listeners when it differs. True when it did.
  bool store(V next) {
    if (!value_) {
      value_.emplace(std::move(next));
      return true;
    }
    if (!differs(*value_, next)) return false;
    V previous = std::exchange(*value_, std::move(next));
    notify(&previous, &*value_);
    return true;
  }

  std::optional<V> value_;
};

template <class T>
class StateNode final : public ValueNode<T> {
 public:
  StateNode(Scope& scope, std::string name, std::function<T(Watch&)> build)
      : ValueNode<T>(std::move(name)), scope_(scope), build_(std::move(build)) {}
  void initialise() {
    Watch reader(scope_, nullptr);
    this->store(build_(reader));
  }
  bool rebuild() override { return false; }
  void set(T next) {
    if (this->store(std::move(next))) this->propagate();
  }

 private:
  Scope& scope_;
  std::function<T(Watch&)> build_;
};

template <class T>
class DerivedNode final : public ValueNode<T> {
 public:
  DerivedNode(Scope& scope, std::string name, std::function<T(Watch&)> build)
      : ValueNode<T>(std::move(name)), scope_(scope), build_(std::move(build)) {}
  void initialise() { rebuild(); }
  bool rebuild() override {
    this->forget_dependencies();
    Watch watch(scope_, this);
    return this->store(build_(watch));
  }

 private:
  Scope& scope_;
  std::function<T(Watch&)> build_;
};

template <class T, class E>
class AsyncNode final : public ValueNode<AsyncValue<T, E>> {
 public:
  using Value = AsyncValue<T, E>;
  AsyncNode(Scope& scope, QObject* anchor, std::string name, std::function<async::Future<T, E>(Watch&)> build)
      : ValueNode<Value>(std::move(name)), scope_(scope), anchor_(anchor), build_(std::move(build)) {}
  void initialise() { rebuild(); }

  // Loading again, unless the new future is already complete; the result
  // of an older build that arrives later is dropped.
  bool rebuild() override {
    this->forget_dependencies();
    const auto generation = ++generation_;
    Watch watch(scope_, this);
    std::optional<Value> settled;
    building_ = true;
    build_(watch).then(anchor_, [this, generation, &settled](typename async::Future<T, E>::Result result) {
      if (generation != generation_) return;
      Value next = result ? Value::data(std::move(*result)) : Value::error(std::move(result.error()));
      if (building_) {
        settled.emplace(std::move(next));
      } else {
        this->store(std::move(next));
        this->propagate();
      }
    });
    building_ = false;
    this->store(settled ? std::move(*settled) : Value::loading());
    return true;
  }

  void invalidate() {
    if (rebuild()) this->propagate();
  }

 private:
  Scope& scope_;
  QObject* anchor_;
  std::function<async::Future<T, E>(Watch&)> build_;
  std::uint64_t generation_ = 0;
  bool building_ = false;
};

template <class T>
class ServiceNode final : public ValueNode<std::expected<std::shared_ptr<T>, StateError>> {
 public:
  using Value = std::expected<std::shared_ptr<T>, StateError>;
  ServiceNode(Scope& scope, std::string name, std::function<std::shared_ptr<T>(Watch&)> build,
              std::optional<std::string> unbound_message)
      : ValueNode<Value>(std::move(name)),
        scope_(scope),
        build_(std::move(build)),
        unbound_message_(std::move(unbound_message)) {}
  void initialise() {
    if (!build_) {
      this->store(std::unexpected(StateError{unbound_message_.value_or(this->name() + " is not bound")}));
      return;
    }
    Watch reader(scope_, nullptr);
    this->store(Value(build_(reader)));
  }
  bool rebuild() override { return false; }

 private:
  Scope& scope_;
  std::function<std::shared_ptr<T>(Watch&)> build_;
  std::optional<std::string> unbound_message_;
};

template <class P>
struct NodeOf;
template <class T>
struct NodeOf<StateProvider<T>> {
  using type = StateNode<T>;
};
template <class T>
struct NodeOf<Provider<T>> {
  using type = DerivedNode<T>;
};
template <class T, class E>
struct NodeOf<AsyncProvider<T, E>> {
  using type = AsyncNode<T, E>;
};
template <class T>
struct NodeOf<ServiceProvider<T>> {
  using type = ServiceNode<T>;
};

}  // namespace detail

class Scope {
 public:
  explicit Scope(std::vector<Override> overrides = {}, Scope* parent = nullptr);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // The provider's current value, built on first read.
  template <class P>
  typename P::Value read(const P& provider) {
    return node_for(provider).value();
  }

  // Sets a state provider; listeners hear of it and dependents rebuild when
  // the value differs. From another thread: queued to the GUI thread.
  template <class T>
  void set(const StateProvider<T>& provider, T value) {
    if (!async::on_gui_thread()) {
      auto boxed = std::make_shared<T>(std::move(value));
      async::run_on_gui_thread([this, provider, boxed] { set(provider, std::move(*boxed)); }, anchor_.get());
      return;
    }
    node_for(provider).set(std::move(value));
  }

  // set() with change(current value).
  template <class T, class Change>
  void update(const StateProvider<T>& provider, Change change) {
    if (!async::on_gui_thread()) {
      async::run_on_gui_thread([this, provider, change = std::move(change)] { update(provider, change); },
                               anchor_.get());
      return;
    }
    auto& node = node_for(provider);
    node.set(change(node.value()));
  }

  // Calls listener(previous, next) after each change of the provider's
  // value, in the order of registration, on the GUI thread.
  template <class P, class Listener>
  Subscription listen(const P& provider, Listener listener) {
    using V = typename P::Value;
    auto& node = node_for(provider);
    const auto id = node.add_listener([listener = std::move(listener)](const void* previous, const void* next) mutable {
      listener(*static_cast<const V*>(previous), *static_cast<const V*>(next));
    });
    return Subscription(alive_, &node, id);
  }

  // Builds an asynchronous provider anew (loading, then data or error). One
  // never read is built once here, by its first read, not once more.
  template <class T, class E>
  void invalidate(const AsyncProvider<T, E>& provider) {
    const bool existed = owner_of(provider.id()).find(provider.id()) != nullptr;
    auto& node = node_for(provider);
    if (existed) node.invalidate();
  }

 private:
  friend class Watch;

  template <class P>
  typename detail::NodeOf<P>::type& node_for(const P& provider) {
    using Node = typename detail::NodeOf<P>::type;
    Scope& owner = owner_of(provider.id());
    if (auto* existing = owner.find(provider.id())) return static_cast<Node&>(*existing);
    auto build = provider.build();
    if (const void* replacement = owner.override_for(provider.id())) {
      build = *static_cast<const typename P::Build*>(replacement);
    }
    auto node = make_node<P>(owner, provider, std::move(build));
    Node& made = *node;
    owner.nodes_.emplace(provider.id(), std::move(node));
    made.initialise();
    return made;
  }

  template <class P>
  std::unique_ptr<typename detail::NodeOf<P>::type> make_node(Scope& owner, const P& provider,
                                                              typename P::Build build) {
    using Node = typename detail::NodeOf<P>::type;
    if constexpr (requires { provider.unbound_message(); }) {
      const bool bound = owner.override_for(provider.id()) != nullptr;
      return std::make_unique<Node>(owner, provider.name(), std::move(build),
                                    bound ? std::nullopt : provider.unbound_message());
    } else if constexpr (requires { &Node::invalidate; }) {
      return std::make_unique<Node>(owner, owner.anchor_.get(), provider.name(), std::move(build));
    } else {
      return std::make_unique<Node>(owner, provider.name(), std::move(build));
    }
  }

  // The scope that holds the provider's state: the nearest one overriding
  // it, else the root.
  Scope& owner_of(const ProviderId& id) noexcept;
  detail::NodeBase* find(const ProviderId& id) const noexcept;
  const void* override_for(const ProviderId& id) const noexcept;

  Scope* parent_;
  std::map<ProviderId, std::shared_ptr<const void>> overrides_;
  std::map<ProviderId, std::unique_ptr<detail::NodeBase>> nodes_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Declared last, destroyed first: continuations and queued writes that
  // arrive for a scope being destroyed are dropped.
  std::unique_ptr<QObject> anchor_ = std::make_unique<QObject>();
};

template <class P>
typename P::Value Watch::operator()(const P& provider) {
  auto& node = scope_.node_for(provider);
  if (watcher_ != nullptr) watcher_->depend_on(node);
  return node.value();
}

template <class P>
typename P::Value Watch::read(const P& provider) {
  return scope_.node_for(provider).value();
}

}  // namespace app_core::state
