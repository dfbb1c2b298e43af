/*
 * Keeps the store's dependency graph as links held on both ends, so each is added and removed in
 * pairs. A rebuilding node drops its links and records them again as its build reads inputs. After
 * a change, notify tells the listeners, then propagate rebuilds the affected dependents by depth.
 */
#include "app_core/state/node.hpp"

#include <algorithm>
#include <utility>

namespace app_core::state::detail {

NodeBase::~NodeBase() {
  forget_dependencies();
  // Otherwise a dependent's next forget_dependencies would write into this freed node.
  for (NodeBase* dependent : dependents_) {
    std::erase(dependent->dependencies_, this);
  }
}

void NodeBase::forget_dependencies() noexcept {
  for (NodeBase* input : dependencies_) input->dependents_.erase(this);
  dependencies_.clear();
  depth_ = 0;
}

void NodeBase::depend_on(NodeBase& input) {
  if (std::find(dependencies_.begin(), dependencies_.end(), &input) != dependencies_.end()) return;
  dependencies_.push_back(&input);
  input.dependents_.insert(this);
  depth_ = std::max(depth_, input.depth_ + 1);
}

std::uint64_t NodeBase::add_listener(Listener listener) {
  const auto id = next_listener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void NodeBase::remove_listener(std::uint64_t id) noexcept {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void NodeBase::notify(const void* previous, const void* next) {
  // Ids are copied because a listener may change the list while running; one added meanwhile waits
  // for the next notify.
  std::vector<std::uint64_t> ids;
  ids.reserve(listeners_.size());
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (auto id : ids) {
    auto found =
        std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& entry) { return entry.first == id; });
    if (found == listeners_.end()) continue;
    Listener listener = found->second;  // a listener may unsubscribe itself
    listener(previous, next);
  }
}

void NodeBase::propagate() {
  std::vector<NodeBase*> reached;
  std::set<NodeBase*> seen;
  std::vector<NodeBase*> stack(dependents_.begin(), dependents_.end());
  while (!stack.empty()) {
    NodeBase* node = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) continue;
    reached.push_back(node);
    stack.insert(stack.end(), node->dependents_.begin(), node->dependents_.end());
  }
  std::stable_sort(reached.begin(), reached.end(),
                   [](const NodeBase* a, const NodeBase* b) { return a->depth_ < b->depth_; });
  // If B and C watch this node at depth 0 and D watches both, the depths 1, 1 and 2 put D last,
  // rebuilt once; when neither B nor C changed, D is skipped.
  std::set<const NodeBase*> changed{this};
  for (NodeBase* node : reached) {
    const bool input_changed = std::any_of(node->dependencies_.begin(), node->dependencies_.end(),
                                           [&](const NodeBase* input) { return changed.contains(input); });
    if (input_changed && node->rebuild()) changed.insert(node);
  }
}

}  // namespace app_core::state::detail
