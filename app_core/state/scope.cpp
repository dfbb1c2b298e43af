#include "app_core/state/scope.hpp"

namespace app_core::state {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this == &other) return *this;
  cancel();
  scope_alive_ = std::move(other.scope_alive_);
  node_ = std::exchange(other.node_, nullptr);
  id_ = std::exchange(other.id_, 0);
  return *this;
}

void Subscription::cancel() noexcept {
  if (node_ != nullptr && !scope_alive_.expired()) node_->remove_listener(id_);
  node_ = nullptr;
}

Scope::Scope(std::vector<Override> overrides, Scope* parent) : parent_(parent) {
  for (auto& entry : overrides) overrides_.insert_or_assign(std::move(entry.id), std::move(entry.build));
}

Scope::~Scope() {
  anchor_.reset();
  // A service of this scope may hold subscriptions to its other nodes; once
  // the nodes go, ending them must not reach back into freed ones.
  alive_.reset();
  // Each node unlinks itself from the others as it goes, so any order does.
  nodes_.clear();
}

Scope& Scope::owner_of(const ProviderId& id) noexcept {
  Scope* scope = this;
  while (scope->parent_ != nullptr && !scope->overrides_.contains(id)) scope = scope->parent_;
  return *scope;
}

detail::NodeBase* Scope::find(const ProviderId& id) const noexcept {
  auto found = nodes_.find(id);
  return found == nodes_.end() ? nullptr : found->second.get();
}

const void* Scope::override_for(const ProviderId& id) const noexcept {
  auto found = overrides_.find(id);
  return found == overrides_.end() ? nullptr : found->second.get();
}

}  // namespace app_core::state
