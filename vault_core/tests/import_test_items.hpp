// Shared by the importer tests: a store that keeps the finished payloads in
// memory and can fail chosen saves, so conversions are checked without a
// vault and a failed save shows item by item.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "vault_core/import/convert_helpers.hpp"

namespace import_test_items {

struct CollectedItems {
  std::vector<vault_core::ItemPayload> items;
  std::set<std::size_t> failing_saves;  // 1-based numbers of the save calls that fail
  std::size_t saves = 0;

  vault_core::import::CreateItem creator() {
    return [this](vault_core::ItemPayload payload) -> vault_core::VaultResult<void> {
      if (failing_saves.contains(++saves)) return std::unexpected(vault_core::VaultError::invalid_data("disk full"));
      items.push_back(std::move(payload));
      return {};
    };
  }
};

inline std::string_view view_of(const vault_core::OptionalText& text) { return text ? text->view() : "(absent)"; }

}  // namespace import_test_items
