/*
 * Resolves the data directory and joins checked vault ids to it, handing the first failure on to
 * the caller.
 */
#include "safecore/data_dir.hpp"

#include <cstdlib>

#include "platform/xdg.hpp"
#include "safecore/utf8.hpp"

namespace safecore {

std::expected<std::filesystem::path, FfiError> data_dir() {
  const char* override_value = std::getenv(data_dir_variable);
  if (override_value != nullptr && *override_value != '\0' && is_valid_utf8(override_value))
    return std::filesystem::path(override_value) / data_dir_name;
  auto home = platform::xdg::data_home();
  if (!home) return std::unexpected(FfiError::Internal{"cannot resolve user data dir"});
  return *home / data_dir_name;
}

bool is_live_vault_name(std::string_view name) noexcept {
  if (name.starts_with('.')) return false;
  // A marker counts anywhere in the name and includes its closing dot: "work.bak.1" is set aside,
  // while "work.bak" is live.
  for (std::string_view marker : set_aside_markers)
    if (name.find(marker) != std::string_view::npos) return false;
  return true;
}

std::expected<void, FfiError> check_vault_folder_name(std::string_view id) {
  if (id.empty()) return std::unexpected(FfiError::InvalidInput{"vault id is empty"});
  // The explicit length 3 keeps the NUL in the set; read as a C string, the literal would end
  // before it.
  const bool separator_or_nul = id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
  // The leading-dot rule also turns away "." and "..".
  if (separator_or_nul || !is_live_vault_name(id))
    return std::unexpected(FfiError::InvalidInput{"vault id is not a plain folder name"});
  return {};
}

std::expected<std::filesystem::path, FfiError> vault_dir(std::string_view vault_id) {
  // The check comes before the join because an absolute right-hand path replaces the base: joining
  // "/etc" would give "/etc".
  if (auto checked = check_vault_folder_name(vault_id); !checked) return std::unexpected(checked.error());
  auto base = data_dir();
  if (!base) return base;
  return *base / vault_id;
}

std::filesystem::path ai_inbox_folder(const std::filesystem::path& data_dir) { return data_dir / "ai-inbox"; }

}  // namespace safecore
