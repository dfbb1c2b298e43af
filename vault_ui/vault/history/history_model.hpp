// An item's version history without any screen: the timeline of its stored
// versions, each version reduced to comparable fields, field-by-field
// differences, the value history of one field, and one field of an old
// version copied into the current item. Only what `history_fields` lists
// counts as content; tags, favourite, AI flags, reminders and attachments do
// not.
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
std::vector<FieldHistoryRun> field_history(const app_core::l10n::AppLocalizations& table, const Timeline& timeline,
                                           std::string_view key);
// A copy of `current` with the field under `key` taken from `source`; any
// other key leaves it unchanged. The version stays the current one's.
app_core::models::VaultItem apply_history_field(const app_core::models::VaultItem& current,
                                                const app_core::models::VaultItem& source, std::string_view key);

}  // namespace vault_ui::vault::history
