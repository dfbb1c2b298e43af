// api::vault::write_progress: the bridge's own body over the import's step
// counters, which read 0 of 0 outside an import. It takes no lock, so the
// dialog's poll is answered while the import holds the vault.
#include <algorithm>
#include <cstdint>

#include "generated/safecore/api/vault/functions.hpp"
#include "vault_core/manager/import_progress.hpp"

namespace safecore::api::vault {

ImportProgressDto write_progress() {
  const auto snapshot = vault_core::manager::import_progress_snapshot();
  auto narrow = [](std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX)); };
  return {narrow(snapshot.done), narrow(snapshot.total)};
}

}  // namespace safecore::api::vault
