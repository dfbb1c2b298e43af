// How the last sync attempts of a vault went ("sync.health.json" in its
// folder), for the status screens. Never sent to the remote store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/time.hpp"
#include "sync_core/engine/context.hpp"
#include "sync_core/error.hpp"

namespace sync_core {

inline constexpr std::string_view sync_health_file_name = "sync.health.json";

// A failure the status screens explain beyond the error's text: an
// unreadable store, a clock the server refused, a store holding another
// account's vault, keys rotated on another device, a store not answering.
enum class SyncProblem : std::uint8_t {
  store_manifest_unreadable,
  clock_skewed,
  foreign_vault,
  vault_rekeyed,
  backend_unavailable,
};
// The problem's name in "sync.health.json".
std::string_view sync_problem_name(SyncProblem problem) noexcept;
std::optional<SyncProblem> sync_problem_named(std::string_view name) noexcept;

// A warning kind's name in "sync.health.json"; an unknown name is `other`.
std::string_view sync_warning_kind_name(engine::SyncWarningKind kind) noexcept;
engine::SyncWarningKind sync_warning_kind_named(std::string_view name) noexcept;

struct SyncHealth {
  std::int64_t last_attempt_at = 0;
  std::optional<std::int64_t> last_success_at{};
  std::optional<std::string> last_error{};  // display text of the last failure
  std::vector<std::string> last_warnings{};
  std::uint32_t pending_conflicts = 0;
  std::uint32_t items_uploaded = 0;
  std::uint32_t items_downloaded = 0;
  // The kind of the last failure where it has one (a sync_problem_name);
  // none after a success. Written only when present.
  std::optional<std::string> last_error_kind{};
  // This computer's clock against the server's at the last success, in
  // whole minutes, when off by more than the tolerance. Written only when present.
  std::optional<std::int64_t> clock_offset_minutes{};
  // The kind of each of `last_warnings` (a sync_warning_kind_name), at the
  // same position. Written only when present.
  std::vector<std::string> last_warning_kinds{};
  // The last failure's error variant and cause, by their names in the error
  // table, for what the status screen offers; none after a success and in
  // records written before they were kept. Written only when present.
  std::optional<std::string> last_error_variant{};
  std::optional<std::string> last_error_cause{};
  friend bool operator==(const SyncHealth&, const SyncHealth&) = default;
};

// A clock offset in the nearest whole minutes: the server's Date has whole
// seconds, so a clock two hours behind reads a little under that.
std::int64_t offset_in_minutes(std::int64_t offset_ms) noexcept;

// None when the file is missing or unreadable.
std::optional<SyncHealth> read_sync_health(const std::filesystem::path& vault_folder);
std::optional<SyncHealth> decode_sync_health(std::string_view json);
std::string encode_sync_health(const SyncHealth& health);
SyncResult<void> write_sync_health(const std::filesystem::path& vault_folder, const SyncHealth& health);
// A fresh record of a successful run; the old one is not read.
SyncResult<void> record_sync_success(const std::filesystem::path& vault_folder, const engine::SyncReport& report,
                                     const base::Clock& clock = base::system_clock());
// Only the attempt time and the error change; the last success stays described.
// `variant` and `cause` are the error's, where it was an error of the bridge.
SyncResult<void> record_sync_failure(const std::filesystem::path& vault_folder, std::string_view error_text,
                                     const base::Clock& clock = base::system_clock(),
                                     std::optional<SyncProblem> problem = std::nullopt,
                                     std::optional<base::FfiErrorKind> variant = std::nullopt,
                                     base::ErrorCause cause = base::ErrorCause::None);

}  // namespace sync_core

template <>
struct base::json::Record<sync_core::SyncHealth> {
  using T = sync_core::SyncHealth;
  static constexpr std::string_view name = "SyncHealth";
  static constexpr auto fields = std::make_tuple(
      defaulted("last_attempt_at", &T::last_attempt_at), optional("last_success_at", &T::last_success_at),
      optional("last_error", &T::last_error), defaulted("last_warnings", &T::last_warnings),
      defaulted("pending_conflicts", &T::pending_conflicts), defaulted("items_uploaded", &T::items_uploaded),
      defaulted("items_downloaded", &T::items_downloaded),
      optional("last_error_kind", &T::last_error_kind).omitted_when_empty(),
      optional("clock_offset_minutes", &T::clock_offset_minutes).omitted_when_empty(),
      defaulted("last_warning_kinds", &T::last_warning_kinds).omitted_when_empty(),
      optional("last_error_variant", &T::last_error_variant).omitted_when_empty(),
      optional("last_error_cause", &T::last_error_cause).omitted_when_empty());
};
