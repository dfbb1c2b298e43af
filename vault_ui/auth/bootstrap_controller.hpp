// The join page's rules apart from its widgets: the sync methods, what
// each needs before the master password shows, the WebDAV connection test,
// the Dropbox sign-in, pairing with a nearby computer, and the join with
// its vault picker when the remote holds several vaults. Passwords and
// tokens live in wiping strings and only until the page goes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app_core/async/future.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/state/scope.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/settings/lan_pairing_rules.hpp"

namespace vault_ui::auth {

// In this order; the id is what the core is handed.
enum class JoinMethod : std::uint8_t { Icloud, LocalFolder, WebDav, Dropbox, Lan, S3 };
std::string_view join_method_id(JoinMethod method) noexcept;

// The route's extra value that presets iCloud.
inline constexpr std::string_view join_icloud_extra = "icloud";

// The details a pairing code carries (from a QR code or the clipboard).
using LanPairingPayload = settings::LanPairingPayload;

enum class WebDavField : std::uint8_t { Url, Username, Password, Fingerprint };
// An S3 bucket: the endpoint is empty for Amazon S3 itself, the region empty for "us-east-1".
enum class S3Field : std::uint8_t { Endpoint, Bucket, Region, AccessKey, SecretKey };
inline constexpr std::string_view s3_default_region = "us-east-1";
enum class LanStatus : std::uint8_t { Paired, Connecting, Failed };

// The vault ids after the first "MULTIPLE_VAULTS:" marker (lower-case hex
// digits, "-" and ","), split at commas, trimmed, empty pieces dropped;
// none without the marker.
std::optional<std::vector<std::string>> parse_multiple_vaults(std::string_view failure_text);

// A Dropbox sign-in the person declined at the provider, by the failure's cause.
bool is_cancelled_sign_in(const app_core::services::ServiceError& error) noexcept;

// "http://" to anything but this computer: Basic credentials would travel in the clear.
bool is_cleartext_remote_url(std::string_view url);

class JoinView {
 public:
  virtual ~JoinView() = default;
  virtual void refresh() = 0;
  virtual void toast(const std::string& message) = 0;
  // The sheet of vault ids; none when cancelled.
  virtual app_core::async::Future<std::optional<std::string>, std::monostate> pick_vault(
      const std::vector<std::string>& ids) = 0;
  // The system's folder picker; none when cancelled.
  virtual app_core::services::Task<std::optional<std::string>> pick_folder() = 0;
  // Opens an https address in the browser.
  virtual void open_url(const std::string& url) = 0;
  // Goes to the vault home.
  virtual void go_home() = 0;
};

// Takes the auth and sync services from the scope when made.
class BootstrapController final : public QObject {
 public:
  BootstrapController(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table, JoinView& view,
                      bool start_with_icloud, QObject* parent = nullptr);
  ~BootstrapController() override;

  // --- the chooser and the method bar
  void choose_method(JoinMethod method);
  void change_method();
  // --- local folder
  void set_folder_path(std::string_view typed);
  void pick_folder();
  // --- WebDAV
  void webdav_edited(WebDavField field, std::string_view value);
  void toggle_advanced() noexcept { advanced_open_ = !advanced_open_; }
  void connect_webdav();
  // --- Dropbox
  void connect_dropbox();
  // --- S3
  void s3_edited(S3Field field, std::string_view value);
  // --- nearby computer
  void take_nearby(std::optional<app_core::services::LanPaired> paired);
  void take_scanned(std::optional<LanPairingPayload> payload);
  void pair_lan();
  // --- the join
  void set_master_password(std::string_view typed);
  void submit(std::optional<std::string> target_vault_id = std::nullopt);
  // Enter in the password field.
  void submit_if_ready() {
    if (can_submit()) submit();
  }

  std::optional<JoinMethod> method() const noexcept { return method_; }
  bool provider_ready() const noexcept;
  bool can_submit() const noexcept { return !submitting_ && !master_password_.empty() && provider_ready(); }
  bool can_change_method() const noexcept {
    return !submitting_ && !lan_pairing_ && !dropbox_authorizing_ && !webdav_testing_;
  }
  bool webdav_can_connect() const noexcept;
  bool advanced_shown() const noexcept { return advanced_open_ || !webdav_fingerprint_.empty(); }
  LanStatus lan_status() const noexcept;

  const std::optional<std::string>& error() const noexcept { return error_; }
  bool submitting() const noexcept { return submitting_; }
  bool webdav_testing() const noexcept { return webdav_testing_; }
  bool webdav_connected() const noexcept { return webdav_connected_; }
  bool dropbox_authorizing() const noexcept { return dropbox_authorizing_; }
  bool dropbox_connected() const noexcept { return !dropbox_access_.empty(); }
  bool lan_pairing() const noexcept { return lan_pairing_; }
  bool icloud_unavailable() const noexcept { return icloud_unavailable_; }
  bool picker_open() const noexcept { return picker_open_; }
  const std::string& folder_path() const noexcept { return folder_path_; }
  const std::string& webdav_url() const noexcept { return webdav_url_; }
  const std::string& webdav_username() const noexcept { return webdav_username_; }
  std::string_view webdav_password() const noexcept { return webdav_password_.view(); }
  const std::string& webdav_fingerprint() const noexcept { return webdav_fingerprint_; }
  const std::string& s3_text(S3Field field) const noexcept { return s3_[static_cast<int>(field)]; }
  std::string_view s3_secret_key() const noexcept { return s3_secret_.view(); }
  std::string_view master_password() const noexcept { return master_password_.view(); }
  const std::optional<std::string>& lan_host() const noexcept { return lan_host_; }
  const std::optional<std::string>& lan_device_name() const noexcept { return lan_name_; }
  bool lan_has_token() const noexcept { return lan_token_.has_value(); }

 private:
  void set_error(std::optional<std::string> error);
  void probe_icloud();
  void forget_lan();
  void finish_dropbox(std::optional<app_core::services::ServiceError> failure,
                      std::optional<app_core::services::DropboxTokens> tokens);
  app_core::services::SyncJoin join_arguments(const std::optional<std::string>& target) const;
  void join_failed(const app_core::services::AuthFailure& failure, bool had_target);
  // A join that signed in with items still to download says so, and asks
  // for the sync round that fetches them.
  void report_incomplete_join(const app_core::services::JoinOutcome& outcome);

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::AuthService> auth_;
  std::shared_ptr<app_core::services::SyncService> sync_;
  const app_core::l10n::AppLocalizations& table_;
  JoinView& view_;
  std::optional<JoinMethod> method_;
  std::string folder_path_;
  std::string webdav_url_;
  std::string webdav_username_;
  base::SecretString webdav_password_;
  std::string webdav_fingerprint_;
  bool webdav_connected_ = false;
  bool webdav_testing_ = false;
  bool advanced_open_ = false;
  base::SecretString dropbox_access_;
  std::optional<base::SecretString> dropbox_refresh_;
  bool dropbox_authorizing_ = false;
  std::string s3_[5];  // by S3Field; the secret key's slot stays empty
  base::SecretString s3_secret_;
  std::optional<std::string> lan_host_;
  std::optional<int> lan_port_;
  std::optional<std::string> lan_cert_;
  std::optional<base::SecretString> lan_code_;
  std::optional<base::SecretString> lan_token_;
  std::optional<std::string> lan_name_;
  bool lan_pairing_ = false;
  base::SecretString master_password_;
  bool submitting_ = false;
  bool picker_open_ = false;
  std::optional<std::string> error_;
  bool icloud_unavailable_ = false;
};

}  // namespace vault_ui::auth
