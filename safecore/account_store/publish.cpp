#include "safecore/account_store/publish.hpp"

#include <expected>
#include <system_error>

#include "base/log.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::account_store {

namespace fs = std::filesystem;

namespace {

bool sync_configured(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder / sync_config_file_name, error);
}

// This build has no sync client: a vault set up for sync cannot be reached,
// and saying so is the honest answer.
std::expected<void, FfiError> publish_to_remote(const fs::path&) {
  return std::unexpected(FfiError::Unavailable{"sync support not built"});
}

}  // namespace

void publish_account_keyset(const fs::path& data_dir) {
  std::error_code error;
  fs::directory_iterator it(data_dir, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    std::error_code kind_error;
    if (!it->is_directory(kind_error) || !has_key_slot(it->path())) continue;
    if (!sync_configured(it->path())) continue;
    if (auto published = publish_to_remote(it->path()); !published)
      base::log_line("[Orbalen] push account bundle failed for " + it->path().string() + ": " +
                     published.error().display());
  }
}

}  // namespace safecore::account_store
