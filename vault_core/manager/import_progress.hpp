// How far the import running now has come, read by the UI's progress poll
// without a lock (a reader may see a pair from two moments). The KeePass and
// 1PUX imports, whose attachments can take a while, count their entries and
// attachments; outside an import the counters read 0 of 0.
#pragma once

#include <cstdint>

namespace vault_core::manager {

struct ImportProgressSnapshot {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const ImportProgressSnapshot&, const ImportProgressSnapshot&) = default;
};

// The import knows its work: nothing done of `total` steps.
void import_progress_start(std::uint64_t total) noexcept;
// `steps` more are done.
void import_progress_step(std::uint64_t steps = 1) noexcept;
// The import ended.
void import_progress_reset() noexcept;
ImportProgressSnapshot import_progress_snapshot() noexcept;

}  // namespace vault_core::manager
