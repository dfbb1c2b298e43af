// Text matching for item search: Unicode lower-casing (the full mapping, so
// a query in capitals finds small letters across scripts) and substring tests.
#pragma once

#include <string_view>

#include "vault_core/types/text.hpp"

namespace vault_core::manager {

// The text lower-cased with the full Unicode mapping; every buffer on the way
// lives in wiping memory. Invalid UTF-8 is matched as U+FFFD.
Text lower_case(std::string_view text);

// The query as search compares it: trimmed of Unicode white space, lower-cased.
Text normalized_query(std::string_view query);

// Whether the lower-cased text contains the (already normalized) query.
bool contains_query(std::string_view text, std::string_view query);

// Lower-cased texts held as one: each is followed by the byte 0xFF, which
// no lower-cased text and no normalized query holds (both are UTF-8), so a
// query is found in the whole exactly where it is found in one of them.
// Held apart, each text would take a string and a heap block of its own.
class JoinedTexts {
 public:
  JoinedTexts() = default;
  explicit JoinedTexts(const TextList& lowered);
  // Made a text at a time, each lower-cased straight into the one buffer
  // (an ASCII text byte by byte): a listing's texts then take no string of
  // their own on the way. `bytes` is the room they are expected to need.
  void reserve(std::size_t bytes) { joined_.reserve(bytes); }
  void append_lowered(std::string_view text);
  // Whether one of the texts contains the normalized query.
  bool any_contains(std::string_view query) const noexcept;
  // The first of the texts (empty when there is none).
  std::string_view first() const noexcept;
  // The texts as one, and back: what a lock keeps of them.
  std::string_view joined() const noexcept { return joined_.view(); }
  static JoinedTexts of_joined(std::string_view joined) {
    JoinedTexts texts;
    texts.joined_ = Text(joined);
    return texts;
  }

 private:
  Text joined_;
};

}  // namespace vault_core::manager
