// An item's version history without any screen: the timeline of its stored
// versions, each version reduced to comparable fields, field-by-field
// differences, the value history of one field, and one field of an old
// version copied into the current item. Only what `history_fields` lists
// counts as content; tags, favourite, AI flags, reminders and attachments do
// not. A version's files are compared apart, for the version dialog, which
// says what a whole restore does to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::history {

struct HistoryNode {
  std::int64_t version = 0;
  app_core::models::TimeMs time = 0;
  app_core::models::VaultItemPtr item{};
  bool is_current = false;
  std::optional<std::string> alt{};  // an edit that lost at sync
};
using Timeline = std::vector<HistoryNode>;

struct HistoryField {
  std::string key{};
  std::string label{};
  base::SecretString value{};
  bool monospace = false;
  bool secret = false;
  friend bool operator==(const HistoryField&, const HistoryField&) = default;
};

enum class HistoryChangeKind : std::uint8_t { added, changed, removed };

struct HistoryChange {
  HistoryChangeKind kind = HistoryChangeKind::changed;
  std::string key{};
  std::string label{};
  std::optional<base::SecretString> old_value{};
  std::optional<base::SecretString> new_value{};
  bool secret = false;
  bool monospace = false;
  friend bool operator==(const HistoryChange&, const HistoryChange&) = default;
};

// A file the item holds now and the version did not (added since), or the
// other way round (removed since).
enum class HistoryFileChangeKind : std::uint8_t { added_since, removed_since };

struct HistoryFileChange {
  HistoryFileChangeKind kind = HistoryFileChangeKind::added_since;
  std::string id{};
  std::string name{};
  friend bool operator==(const HistoryFileChange&, const HistoryFileChange&) = default;
};

struct FieldHistoryRun {
  std::optional<base::SecretString> value{};  // none: the field was absent
  app_core::models::TimeMs time = 0;          // since when the value holds
  app_core::models::VaultItemPtr item{};      // the newest version of the run
  bool is_current = false;
};

// The current item (may be null), the core's entries and their snapshots
// (null where one could not be read), in one timeline, newest first.
Timeline build_timeline(const app_core::models::VaultItemPtr& current,
                        const std::vector<app_core::models::ItemHistoryEntry>& entries,
                        const std::vector<app_core::models::VaultItemPtr>& snapshots);
// Higher versions first; at one version the main line before alternatives,
// and among equals the later save first.
void sort_timeline(Timeline& timeline);

// Reads the item and all its stored versions (the snapshots concurrently).
// Never fails: what cannot be read is left out.
app_core::services::Task<Timeline> load_history_timeline(std::shared_ptr<app_core::services::VaultService> vault,
                                                         const std::string& item_id);

std::vector<HistoryField> history_fields(const app_core::l10n::AppLocalizations& table,
                                         const app_core::models::VaultItem& item);
std::vector<HistoryChange> diff_history(const app_core::l10n::AppLocalizations& table,
                                        const app_core::models::VaultItem& older,
                                        const app_core::models::VaultItem& newer);
// The node that `node` is compared with: for an alternative the main-line
// node one version lower, else the next older main-line node; none when it
// is not kept.
const HistoryNode* history_base_of(const Timeline& timeline, const HistoryNode& node);
// The files added since `version` (in the order `now` holds them), then those
// removed since (in the version's order).
std::vector<HistoryFileChange> history_file_changes(const app_core::models::VaultItem& version,
                                                    const app_core::models::VaultItem& now);
// For a main-line save that went back to the content of an older version
// (different from its base, equal to a version before it): that version, as
// its row shows it, the oldest save of its run of equal content. None
// otherwise.
const HistoryNode* history_restored_from(const app_core::l10n::AppLocalizations& table, const Timeline& timeline,
                                         const HistoryNode& node);
std::vector<FieldHistoryRun> field_history(const app_core::l10n::AppLocalizations& table, const Timeline& timeline,
                                           std::string_view key);
// A copy of `current` with the field under `key` taken from `source`; any
// other key leaves it unchanged. The version stays the current one's.
app_core::models::VaultItem apply_history_field(const app_core::models::VaultItem& current,
                                                const app_core::models::VaultItem& source, std::string_view key);

}  // namespace vault_ui::vault::history
