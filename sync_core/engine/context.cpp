/*
 * Keeps warning texts and their kinds in two lists matched by position.
 */
#include "sync_core/engine/context.hpp"

#include <utility>

namespace sync_core::engine {

SyncWarningKind warning_kind_of(const SyncError& error, SyncWarningKind site) noexcept {
  return error.is<SyncError::RemoteFolderMissing>() ? SyncWarningKind::remote_folder_missing : site;
}

void SyncReport::warn(SyncWarningKind kind, std::string text) {
  // Texts pushed straight into warnings have no kind, so the gap is filled first: with 2 texts and
  // no kinds, the new kind still lands at index 2.
  warning_kinds.resize(warnings.size(), SyncWarningKind::other);
  warnings.push_back(std::move(text));
  warning_kinds.push_back(kind);
}

SyncWarningKind SyncReport::warning_kind(std::size_t at) const noexcept {
  return at < warning_kinds.size() ? warning_kinds[at] : SyncWarningKind::other;
}

}  // namespace sync_core::engine
