// A multi-pattern matcher over bytes, fed as a stream. Standard semantics:
// a match is reported as soon as its last byte has been read, and scanning
// resumes after that byte, so reported matches never overlap. Of several
// patterns ending at one byte, the longest is reported. The automaton holds
// pattern bytes, so every table of it lives in wiping memory.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/secret.hpp"

namespace watchtower_core::ai_chat {

class AhoCorasick {
 public:
  static constexpr std::uint32_t no_pattern = UINT32_MAX;

  // Pattern i is reported as i; empty patterns are never reported.
  explicit AhoCorasick(std::span<const base::SecretBytes> patterns);

  // Where a stream stands between pieces.
  struct Cursor {
    std::uint32_t state = 0;
  };

  // Feeds one piece; `on_match(pattern)` for every match ending in it.
  template <class OnMatch>
  void feed(Cursor& cursor, std::span<const std::uint8_t> bytes, OnMatch&& on_match) const {
    std::uint32_t state = cursor.state;
    for (std::uint8_t byte : bytes) {
      state = next(state, byte);
      const std::uint32_t found = nodes_[state].report;
      if (found != no_pattern) {
        on_match(found);
        state = 0;
      }
    }
    cursor.state = state;
  }

  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  struct Edge {
    std::uint8_t byte;
    std::uint32_t child;
  };
  using Edges = std::vector<Edge, base::WipingAllocator<Edge>>;
  struct Node {
    Edges edges;  // sorted by byte
    std::uint32_t fail = 0;
    std::uint32_t report = no_pattern;  // the longest pattern ending here
  };

  std::uint32_t child(std::uint32_t node, std::uint8_t byte) const noexcept;
  std::uint32_t next(std::uint32_t state, std::uint8_t byte) const noexcept {
    while (true) {
      if (state == 0) return root_[byte];
      const std::uint32_t to = child(state, byte);
      if (to != no_pattern) return to;
      state = nodes_[state].fail;
    }
  }
  void insert(const base::SecretBytes& pattern, std::uint32_t index);
  void link();

  std::vector<Node, base::WipingAllocator<Node>> nodes_;
  std::vector<std::uint32_t, base::WipingAllocator<std::uint32_t>> root_;  // 256 transitions of the root
};

}  // namespace watchtower_core::ai_chat
