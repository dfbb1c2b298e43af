// The state and steps of the two sharing dialogs, apart from their widgets:
// creating a share (validity, create, copy, save as a file) and opening one
// (choose the file, decrypt, preview, import). Each has one busy flag; a
// step that finishes after its dialog closed changes nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "app_core/services/account_tools.hpp"
#include "app_core/state/providers.hpp"
#include "base/secret.hpp"
#include "base/time.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/share/share_rules.hpp"

namespace vault_ui::vault::share {

// Asks for one share file to open; none when the user cancelled.
class ShareFilePicker {
 public:
  virtual ~ShareFilePicker() = default;
  virtual app_core::services::Task<std::optional<std::filesystem::path>> choose() = 0;
};

// QFileDialog filtered to "Orbalen Share (*.obshare)", opened once the
// event loop turns (so the auto-lock hold is already up).
class QtShareFilePicker final : public ShareFilePicker {
 public:
  app_core::services::Task<std::optional<std::filesystem::path>> choose() override;
};

extern const app_core::state::ServiceProvider<ShareFilePicker> share_file_picker_provider;

// The whole file as text. A file above max_share_file_bytes is refused
// unread with the malformed-share message; an unreadable one with the
// open dialog's error text.
std::expected<base::SecretString, std::string> read_share_file(const app_core::l10n::AppLocalizations& table,
                                                               const std::filesystem::path& path);

// Both controllers take the share service from the scope when made.
class ShareCreateController {
 public:
  // `view.view` is the dialog; `changed` runs after every change of state.
  ShareCreateController(utils::ActionView view, const base::Clock& clock, std::string item_id, std::string title,
                        std::function<void()> changed);

  const std::string& title() const noexcept { return title_; }
  ShareTtl ttl() const noexcept { return ttl_; }
  bool busy() const noexcept { return busy_; }
  bool created() const noexcept { return envelope_.has_value() && key_.has_value(); }
  const std::optional<std::string>& envelope() const noexcept { return envelope_; }
  const std::optional<base::SecretString>& key() const noexcept { return key_; }
  const std::optional<std::string>& error() const noexcept { return error_; }

  // Ignored while a share is being created.
  void choose_ttl(ShareTtl ttl);
  app_core::services::Task<void> generate();
  app_core::services::Task<void> copy_envelope();
  app_core::services::Task<void> copy_key();
  std::string suggested_file_name() const;
  // Only once a share exists; a cancelled save dialog does nothing.
  app_core::services::Task<void> save_envelope_file();

 private:
  void changed();

  utils::ActionView view_;
  std::shared_ptr<app_core::services::ItemShareService> shares_;
  const base::Clock& clock_;
  std::string item_id_;
  std::string title_;
  std::function<void()> changed_;
  ShareTtl ttl_ = default_share_ttl;
  bool busy_ = false;
  std::optional<std::string> envelope_;
  std::optional<base::SecretString> key_;
  std::optional<std::string> error_;
  QObject guard_;
};

class ShareOpenController {
 public:
  ShareOpenController(utils::ActionView view, std::function<void()> changed);

  const std::optional<std::string>& file_path() const noexcept { return path_; }
  bool has_content() const noexcept { return content_.has_value(); }
  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }
  const std::optional<SharePreview>& preview() const noexcept { return preview_; }
  bool password_revealed() const noexcept { return revealed_; }
  // The file button's text: "Choose file", or the chosen file's name.
  std::string file_button_text() const;
  // The password row's text as it shows now (none without a password).
  std::optional<std::string> shown_password() const;
  bool can_copy_password() const;

  app_core::services::Task<void> pick_file();
  // A chosen file: replaces any earlier one and clears the preview and error.
  void set_file(std::string path, base::SecretString content);
  app_core::services::Task<void> decrypt(std::string_view key_text);
  // True once imported (the dialog then closes).
  app_core::services::Task<bool> import_to_vault(std::string_view key_text);
  app_core::services::Task<void> copy_password();
  void toggle_password_revealed();

 private:
  void changed();
  void fail(std::string message);

  utils::ActionView view_;
  std::shared_ptr<app_core::services::ItemShareService> shares_;
  std::function<void()> changed_;
  std::optional<std::string> path_;
  std::optional<base::SecretString> content_;
  bool busy_ = false;
  std::optional<std::string> error_;
  std::optional<SharePreview> preview_;
  bool revealed_ = false;
  QObject guard_;
};

}  // namespace vault_ui::vault::share
