// Settling a key rotation that stopped half-way, before any account file is
// read: back to the old keys when the rotation had not committed, forward to
// the new ones when it had.
#pragma once

#include <filesystem>

namespace safecore::api::rekey {

// Never fails. Errors of removals are ignored; a swap that cannot be made,
// or a committed journal that cannot be read, is logged and leaves the
// journal and the staging folder for a later attempt, so no staged vault
// (after the commit the only copy under the new keys) is lost.
void resume_interrupted_rekey(const std::filesystem::path& data_dir);

}  // namespace safecore::api::rekey
