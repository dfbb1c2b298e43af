// The item editor's form as plain data: what each field holds, the item it
// started from, and the rules that turn the form back into an item for
// creating or updating, tell whether it changed and check it before a save.
// No widgets and no waiting here; the page drives it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/models/vault_item.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

struct EditableCustomField {
  std::string label{};
  base::SecretString value{};
  app_core::models::CustomFieldType type = app_core::models::CustomFieldType::Text;
  bool obscured = false;

  static EditableCustomField from_model(const app_core::models::CustomField& field);
  // Read as the field it would store at `position`.
  app_core::models::CustomField as_field(int position) const;
};

// The texts of the form, one per field.
struct ItemEditForm {
  std::string title{};
  std::string username{};
  base::SecretString password{};
  std::string website{};
  std::string notes{};
  base::SecretString totp{};
  std::vector<std::string> tags{};
  // One entry per storage key of the kind, in table order.
  app_core::models::ExtraFields extras{};
  std::vector<EditableCustomField> custom_fields{};
  // The project editor's snapshot, set by the page before a save; none
  // keeps the stored project data.
  std::optional<app_core::models::ProjectData> project{};
};

// Errors shown under a cell; keys are storage keys of kind fields.
struct ItemEditErrors {
  std::optional<std::string> title{};
  std::optional<std::string> totp{};
  std::vector<std::pair<std::string, std::string>> extras{};

  bool any() const noexcept { return title || totp || !extras.empty(); }
  const std::string* extra(std::string_view key) const noexcept;
};

// Gives true when the one-time-code text can make codes.
using TotpCheck = std::function<bool(std::string_view secret)>;

class ItemEditModel {
 public:
  static ItemEditModel for_new(app_core::models::ItemKind kind, app_core::models::TimeMs now);
  // `listed` is the item from the current list, or null: then a placeholder
  // titled "New item" stands in until the fetch arrives.
  static ItemEditModel for_existing(const std::string& id, const app_core::models::VaultItem* listed,
                                    app_core::models::TimeMs now, const app_core::l10n::AppLocalizations& table);

  bool is_new() const noexcept { return is_new_; }
  bool detail_loaded() const noexcept { return detail_loaded_; }
  bool save_running() const noexcept { return save_running_; }
  const app_core::models::VaultItem& original() const noexcept { return original_; }
  const std::optional<app_core::models::VaultItem>& pre_conversion() const noexcept { return pre_conversion_; }
  app_core::models::ItemKind kind() const noexcept { return original_.kind; }
  // Identities keep no notes, so the form offers none for them.
  bool shows_notes() const noexcept;

  ItemEditForm& form() noexcept { return form_; }
  const ItemEditForm& form() const noexcept { return form_; }
  const ItemEditErrors& errors() const noexcept { return errors_; }
  void clear_title_error() { errors_.title.reset(); }
  void clear_totp_error() { errors_.totp.reset(); }
  void clear_extra_error(std::string_view key);

  // The full item arrived: empty cells take its values, typed text stays.
  void apply_fetched(const app_core::models::VaultItem& fetched);
  // The item the form would give, as input of a kind conversion.
  app_core::models::VaultItem draft_from_form() const;
  // After a confirmed kind change: the converted item becomes the start.
  void apply_conversion(const app_core::models::VaultItem& converted);

  app_core::models::VaultItem item_for_create(std::string id, app_core::models::TimeMs now) const;
  app_core::models::VaultItem item_for_update() const;
  // What the update merges against: the item as stored before any kind change.
  const app_core::models::VaultItem& update_base() const noexcept;

  bool dirty() const;
  // Sets or clears the errors; true when the form may be saved.
  bool validate(const TotpCheck& totp_ok, const app_core::l10n::AppLocalizations& table);
  // The same in two steps for a check that waits: the cells that need no
  // service (false stops the save), then the service's answer.
  bool validate_local(const app_core::l10n::AppLocalizations& table);
  bool needs_totp_check() const noexcept;
  // The trimmed secret the service is asked about.
  std::string_view totp_to_check() const noexcept;
  bool accept_totp_check(bool readable, const app_core::l10n::AppLocalizations& table);

  app_core::models::ExtraFields collect_extras() const;
  std::vector<app_core::models::CustomField> collect_custom_fields() const;

  void add_custom_field() { form_.custom_fields.emplace_back(); }
  void remove_custom_field(std::size_t index);
  // `to` counts positions before the field is taken out.
  void move_custom_field(std::size_t from, std::size_t to);
  // False when the tag was blank or already there.
  bool add_tag(std::string_view text);
  void remove_tag(std::string_view tag);

  // True when a save may start; a second press while one runs is ignored.
  bool begin_save() noexcept;
  void end_save() noexcept { save_running_ = false; }

 private:
  explicit ItemEditModel(app_core::models::VaultItem original, bool is_new);
  void load_form_from(const app_core::models::VaultItem& item);
  bool extra_unchanged(const std::string& key, std::string_view text) const;

  app_core::models::VaultItem original_;
  std::optional<app_core::models::VaultItem> pre_conversion_{};
  ItemEditForm form_{};
  ItemEditErrors errors_{};
  bool is_new_ = false;
  bool detail_loaded_ = false;
  bool save_running_ = false;
  bool from_placeholder_ = false;  // the listed item was missing at start
};

// The temporary id of a new item: "draft-" and the microseconds in base 36.
std::string generate_draft_id(std::int64_t micros_since_epoch);

// The words naming the item in the exit question.
std::string exit_subject(const ItemEditModel& model, const app_core::l10n::AppLocalizations& table);

// The texts of "Save your changes?" asked before a changed form is left.
struct ExitQuestion {
  std::string title;
  std::string message;
  std::string save;
  std::string discard;
  std::string cancel;
};
ExitQuestion exit_question(const ItemEditModel& model, const app_core::l10n::AppLocalizations& table);

}  // namespace vault_ui::vault
