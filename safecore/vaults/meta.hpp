// "meta.json": a vault folder's display name and creation time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json/descriptors.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::vaults {

inline constexpr std::string_view vault_meta_file_name = "meta.json";

struct VaultMeta {
  std::string id;  // informational: the folder name always wins
  std::string display_name;
  std::int64_t created_at = 0;  // Unix milliseconds

  friend bool operator==(const VaultMeta&, const VaultMeta&) = default;
};

// None when the file is missing, unreadable or not a whole VaultMeta.
std::optional<VaultMeta> read_vault_meta(const std::filesystem::path& vault_folder);

// Creates the folder when missing, then replaces "meta.json" (pretty, two-space indent).
std::expected<void, FfiError> write_vault_meta(const std::filesystem::path& vault_folder, const VaultMeta& meta);

}  // namespace safecore::vaults

template <>
struct base::json::Record<safecore::vaults::VaultMeta> {
  using T = safecore::vaults::VaultMeta;
  static constexpr std::string_view name = "VaultMeta";
  static constexpr auto fields = std::make_tuple(required("id", &T::id), required("display_name", &T::display_name),
                                                 required("created_at", &T::created_at));
};
