// The untyped part of the state store: one node per provider in a scope,
// the graph of which node watches which, and the order changes run in.
// Only scope.hpp uses it.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace app_core::state {

// A provider's identity: the address of its declaration, and for a member
// of a family the text of its argument.
struct ProviderId {
  const void* tag = nullptr;
  std::string argument;

  friend bool operator==(const ProviderId&, const ProviderId&) = default;
  friend std::strong_ordering operator<=>(const ProviderId& a, const ProviderId& b) noexcept {
    if (a.tag != b.tag) return std::compare_three_way{}(a.tag, b.tag);
    return a.argument <=> b.argument;
  }
};

namespace detail {

class NodeBase {
 public:
  using Listener = std::function<void(const void* previous, const void* next)>;

  explicit NodeBase(std::string name) : name_(std::move(name)) {}
  virtual ~NodeBase();
  NodeBase(const NodeBase&) = delete;
  NodeBase& operator=(const NodeBase&) = delete;

  const std::string& name() const noexcept { return name_; }

  // Recomputes the value from the watched inputs; true when it changed
  // (listeners have then been told).
  virtual bool rebuild() = 0;

  // Dependencies, recorded anew by each build.
  void forget_dependencies() noexcept;
  void depend_on(NodeBase& input);

  std::uint64_t add_listener(Listener listener);
  void remove_listener(std::uint64_t id) noexcept;
  // In registration order; a listener removed by an earlier one is skipped.
  void notify(const void* previous, const void* next);

  // Rebuilds, once each and inputs first, every node that watches this one
  // directly or indirectly and whose inputs changed.
  void propagate();

 private:
  std::string name_;
  int depth_ = 0;  // 1 + the deepest input: inputs always rebuild first
  std::vector<NodeBase*> dependencies_;
  std::set<NodeBase*> dependents_;
  std::vector<std::pair<std::uint64_t, Listener>> listeners_;
  std::uint64_t next_listener_ = 1;
};

}  // namespace detail

}  // namespace app_core::state
