#include "safecore/data_dir.hpp"

#include <cstdlib>

#include "platform/xdg.hpp"
#include "safecore/utf8.hpp"
#include "safecore/vaults/names.hpp"

namespace safecore {

std::expected<std::filesystem::path, FfiError> data_dir() {
  const char* override_value = std::getenv(data_dir_variable);
  if (override_value != nullptr && *override_value != '\0' && is_valid_utf8(override_value))
    return std::filesystem::path(override_value) / data_dir_name;
  auto home = platform::xdg::data_home();
  if (!home) return std::unexpected(FfiError::Internal{"cannot resolve user data dir"});
  return *home / data_dir_name;
}

std::expected<std::filesystem::path, FfiError> vault_dir(std::string_view vault_id) {
  if (auto checked = vaults::check_vault_folder_name(vault_id); !checked) return std::unexpected(checked.error());
  auto base = data_dir();
  if (!base) return base;
  return *base / vault_id;
}

}  // namespace safecore
