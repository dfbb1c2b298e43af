// The review of several pasted accounts, apart from its widgets: one draft
// per recognised group, the "already in the vault" test made once when the
// review opens, merging and removing drafts, the item each draft becomes,
// and the save that creates the ticked drafts one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/smart_paste.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/secret.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::vault {

// Trimmed and lower-cased equality; false when `a` is missing or blank, or
// when `b` is missing.
bool smart_paste_same(const std::optional<std::string_view>& a, const std::optional<std::string_view>& b);

// Whether a live (not trashed) item already holds the group's account:
// Wi-Fi by its SSID, a login by user name and host, or by user name and
// title when the group has no address.
bool smart_paste_already_in_vault(const app_core::services::SmartPastePrefill& group,
                                  const app_core::models::ItemList& items);

enum class SmartPasteDraftBadge { none, already_saved, check };

struct SmartPasteDraft {
  std::uint64_t serial = 0;  // names the draft while drafts move around
  bool is_wifi = false;
  bool password_guessed = false;
  bool already_in_vault = false;
  bool ticked = true;
  bool expanded = false;
  bool reveal_password = false;
  std::string title;
  std::string url;
  std::string username;
  base::SecretString password;
  std::string ssid;
  base::SecretString notes;

  static SmartPasteDraft from_group(const app_core::services::SmartPastePrefill& group, bool already_in_vault,
                                    std::uint64_t serial);
  // Fills this draft's blank fields from `other` and appends its notes on
  // a new line; this draft's flags stay.
  void absorb(const SmartPasteDraft& other);
  // The new item for the save at `time_us` (microseconds since the epoch)
  // at `position` among the ticked drafts.
  app_core::models::VaultItem to_item(std::int64_t time_us, std::size_t position) const;

  // The header's lines: the title, else the SSID or user name, else "Untitled".
  std::string first_line(const app_core::l10n::AppLocalizations& texts) const;
  // Shown only when both the title and that second value are there.
  std::optional<std::string> second_line() const;
  SmartPasteDraftBadge badge() const noexcept;
};

// What one press of Save ended with.
struct SmartPasteSaveOutcome {
  enum class Kind { nothing_ticked, saved, failed, busy };
  Kind kind = Kind::saved;
  // Saved: every item saved over all the review's saves, and the first new
  // id of this one.
  int total_saved = 0;
  std::optional<std::string> first_id;
  std::optional<app_core::services::ServiceError> failure;
};

class SmartPasteReviewModel {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;

  SmartPasteReviewModel(const std::vector<app_core::services::SmartPastePrefill>& groups,
                        const app_core::models::ItemList& items);

  std::vector<SmartPasteDraft>& drafts() noexcept { return drafts_; }
  const std::vector<SmartPasteDraft>& drafts() const noexcept { return drafts_; }
  std::size_t ticked_count() const noexcept;
  bool saving() const noexcept { return saving_; }
  // What the review answers when it closes now without a full save: the
  // items a partial save already stored, else nothing.
  std::optional<int> result_on_close() const noexcept;

  // False once no draft is left (the review then closes with no result).
  bool remove(std::size_t index);
  // The draft at `index` (at least 1) into the one above it.
  void merge_up(std::size_t index);

  // Creates the ticked drafts in order, one at a time. At the first failure
  // the drafts saved before it leave the review and the rest stay ticked.
  // The creates go on when the model is gone (the outcome then reaches no one).
  Task<SmartPasteSaveOutcome> save(app_core::services::VaultService& vault);

 private:
  std::vector<SmartPasteDraft> drafts_;
  bool saving_ = false;
  int total_saved_ = 0;
  // Callbacks after an await reach the model only while it lives.
  std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
};

}  // namespace vault_ui::vault
