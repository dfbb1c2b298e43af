#include "watchtower_core/ai_chat/aho_corasick.hpp"

#include <algorithm>
#include <deque>

namespace watchtower_core::ai_chat {

AhoCorasick::AhoCorasick(std::span<const base::SecretBytes> patterns) : nodes_(1), root_(256, 0) {
  for (std::uint32_t i = 0; i < patterns.size(); ++i)
    if (!patterns[i].empty()) insert(patterns[i], i);
  link();
}

std::uint32_t AhoCorasick::child(std::uint32_t node, std::uint8_t byte) const noexcept {
  const Edges& edges = nodes_[node].edges;
  const auto found = std::ranges::lower_bound(edges, byte, {}, &Edge::byte);
  return found != edges.end() && found->byte == byte ? found->child : no_pattern;
}

void AhoCorasick::insert(const base::SecretBytes& pattern, std::uint32_t index) {
  std::uint32_t node = 0;
  for (std::uint8_t byte : pattern) {
    std::uint32_t to = child(node, byte);
    if (to == no_pattern) {
      to = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
      Edges& edges = nodes_[node].edges;
      edges.insert(std::ranges::lower_bound(edges, byte, {}, &Edge::byte), Edge{byte, to});
    }
    node = to;
  }
  if (nodes_[node].report == no_pattern) nodes_[node].report = index;
}

// Breadth first: each node's failure link, and its report inherited from
// the longest proper suffix that ends a pattern when it ends none itself.
void AhoCorasick::link() {
  std::deque<std::uint32_t> queue;
  for (const Edge& edge : nodes_[0].edges) {
    root_[edge.byte] = edge.child;
    nodes_[edge.child].fail = 0;
    queue.push_back(edge.child);
  }
  while (!queue.empty()) {
    const std::uint32_t node = queue.front();
    queue.pop_front();
    for (const Edge& edge : nodes_[node].edges) {
      const std::uint32_t fail = next(nodes_[node].fail, edge.byte);
      nodes_[edge.child].fail = fail;
      if (nodes_[edge.child].report == no_pattern) nodes_[edge.child].report = nodes_[fail].report;
      queue.push_back(edge.child);
    }
  }
}

}  // namespace watchtower_core::ai_chat
