// The join page at "/welcome/bootstrap": the view of BootstrapController,
// in the tall window while it shows. The nearby-device dialog and the code
// scan are sources the page is handed (none yet: they answer nothing).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/auth/bootstrap_controller.hpp"
#include "vault_ui/settings/sync_dialogs.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QLabel;

namespace vault_ui::auth {

inline constexpr int join_column_width = 460;
inline constexpr int join_lan_bar_min_height = 44;

class BootstrapPage final : public QWidget, private JoinView {
 public:
  using NearbySource =
      std::function<app_core::async::Future<std::optional<app_core::services::LanPaired>, std::monostate>()>;
  using ScanSource = std::function<app_core::async::Future<std::optional<LanPairingPayload>, std::monostate>()>;
  using FolderSource = std::function<app_core::services::Task<std::optional<std::string>>()>;

  explicit BootstrapPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~BootstrapPage() override;

  BootstrapController& controller() noexcept { return *controller_; }
  void set_nearby_source(NearbySource source) { nearby_ = std::move(source); }
  void set_scan_source(ScanSource source) { scan_ = std::move(source); }
  void set_folder_source(FolderSource source) { folder_source_ = std::move(source); }
  void set_url_launcher(utils::UrlLauncher* launcher) { launcher_ = launcher; }

  QWidget* column() const noexcept { return column_; }
  QWidget* chooser() const noexcept { return chooser_; }
  QWidget* method_bar() const noexcept { return method_bar_; }
  QWidget* lan_bar() const noexcept { return lan_bar_; }
  QLabel* lan_text() const noexcept { return lan_text_; }
  QWidget* webdav_fields() const noexcept { return webdav_; }
  QWidget* advanced_section() const noexcept { return advanced_; }
  design_system::ZelviButton* advanced_toggle() const noexcept { return advanced_toggle_; }
  QWidget* icloud_box() const noexcept { return icloud_; }
  // None for a method the page does not offer.
  design_system::ZelviButton* tab(JoinMethod method) const;
  design_system::ZelviButton* nearby_button() const noexcept { return nearby_button_; }
  design_system::ZelviButton* scan_button() const noexcept { return scan_button_; }
  design_system::ZelviButton* switch_button() const noexcept { return switch_button_; }
  design_system::ZelviButton* lan_switch_button() const noexcept { return lan_switch_; }
  design_system::ZelviInput* folder_input() const noexcept { return folder_input_; }
  design_system::ZelviInput* webdav_input(WebDavField field) const;
  design_system::ZelviButton* webdav_connect() const noexcept { return webdav_connect_; }
  QWidget* webdav_connected_row() const noexcept { return webdav_ok_; }
  design_system::ZelviButton* dropbox_button() const noexcept { return dropbox_button_; }
  QWidget* s3_fields() const noexcept { return s3_; }
  design_system::ZelviInput* s3_input(S3Field field) const { return s3_inputs_[static_cast<int>(field)]; }
  design_system::ZelviInput* password_input() const noexcept { return password_; }
  design_system::ZelviButton* submit_button() const noexcept { return submit_; }
  // Where the button stood: shown while the join runs, with the sync's
  // progress bar in it.
  QWidget* progress() const noexcept { return progress_; }
  // The bar while the join runs, none otherwise.
  settings::SyncProgressBar* progress_bar() const noexcept { return progress_bar_; }
  QString error_text() const;
  void toggle_advanced();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh() override;
  void toast(const std::string& message) override;
  app_core::async::Future<std::optional<std::string>, std::monostate> pick_vault(
      const std::vector<std::string>& ids) override;
  app_core::services::Task<std::optional<std::string>> pick_folder() override;
  void open_url(const std::string& url) override;
  void go_home() override;

  void build();
  QWidget* build_chooser(QWidget* parent);
  QWidget* build_method_bar(QWidget* parent);
  QWidget* build_lan_bar(QWidget* parent);
  QWidget* build_folder(QWidget* parent);
  QWidget* build_webdav(QWidget* parent);
  QWidget* build_dropbox(QWidget* parent);
  QWidget* build_s3(QWidget* parent);
  QWidget* build_icloud(QWidget* parent);
  void refresh_method_bar();
  void refresh_buttons();
  void show_progress(bool joining);

  AuthPageContext context_;
  std::unique_ptr<BootstrapController> controller_;
  NearbySource nearby_;
  ScanSource scan_;
  FolderSource folder_source_;
  utils::DesktopUrlLauncher desktop_launcher_;
  utils::UrlLauncher* launcher_ = &desktop_launcher_;
  std::optional<bool> unlocked_when_left_;
  bool password_shown_before_ = false;

  QWidget* column_ = nullptr;
  QWidget* chooser_ = nullptr;
  design_system::ZelviButton* nearby_button_ = nullptr;
  design_system::ZelviButton* scan_button_ = nullptr;
  design_system::ZelviButton* tabs_[4] = {nullptr, nullptr, nullptr, nullptr};
  QWidget* method_bar_ = nullptr;
  class Glyph* method_icon_ = nullptr;
  QLabel* method_label_ = nullptr;
  design_system::ZelviButton* switch_button_ = nullptr;
  QWidget* lan_bar_ = nullptr;
  class Glyph* lan_icon_ = nullptr;
  QLabel* lan_text_ = nullptr;
  design_system::ZelviButton* lan_switch_ = nullptr;
  QWidget* folder_ = nullptr;
  design_system::ZelviInput* folder_input_ = nullptr;
  design_system::ZelviButton* browse_ = nullptr;
  QWidget* webdav_ = nullptr;
  design_system::ZelviInput* webdav_inputs_[4] = {nullptr, nullptr, nullptr, nullptr};
  QWidget* advanced_ = nullptr;
  design_system::ZelviButton* advanced_toggle_ = nullptr;
  design_system::ZelviButton* webdav_connect_ = nullptr;
  QWidget* webdav_ok_ = nullptr;
  QWidget* dropbox_ = nullptr;
  design_system::ZelviButton* dropbox_button_ = nullptr;
  QLabel* dropbox_hint_ = nullptr;
  QWidget* s3_ = nullptr;
  design_system::ZelviInput* s3_inputs_[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  QWidget* icloud_ = nullptr;
  design_system::ZelviInput* password_ = nullptr;
  QWidget* error_row_ = nullptr;
  QLabel* error_ = nullptr;
  design_system::ZelviButton* submit_ = nullptr;
  QWidget* progress_ = nullptr;
  QPointer<settings::SyncProgressBar> progress_bar_;
};

}  // namespace vault_ui::auth
