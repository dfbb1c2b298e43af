// The vault switcher at the top of the sidebar: the logo, the current
// vault's label and sync badge, and the menu that switches, creates,
// renames and deletes vaults (vault_switcher_flow.hpp), with its create and
// rename dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/overlay.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/vault_switcher_flow.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace design_system {
enum class SyncState;
class ZelviInput;
}  // namespace design_system

namespace vault_ui::shell {

inline constexpr double create_dialog_width = 360;
inline constexpr double rename_dialog_width = 320;

// The vault-name dialog of "New vault…" and "Rename current…": trimmed
// text on Create/Save or Enter; an empty name keeps it open (with the
// error line when creating).
class VaultNameDialog final : public design_system::Overlay {
 public:
  enum class Purpose { create, rename };
  using Done = std::function<void(std::optional<std::string>)>;

  VaultNameDialog(QWidget& context, Purpose purpose, const std::string& initial,
                  const app_core::l10n::AppLocalizations& table, const design_system::Scale& scale, Done done);

  QWidget* content() const noexcept { return content_; }
  design_system::ZelviInput* input() const noexcept { return input_; }
  QLabel* error_line() const noexcept { return error_; }
  void submit();
  void cancel();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void finish(std::optional<std::string> name);

  Purpose purpose_;
  Done done_;
  QWidget* panel_ = nullptr;
  QWidget* content_ = nullptr;
  design_system::ZelviInput* input_ = nullptr;
  QLabel* error_ = nullptr;
};

app_core::services::Task<std::optional<std::string>> show_vault_name_dialog(
    QWidget& context, VaultNameDialog::Purpose purpose, const std::string& initial,
    const app_core::l10n::AppLocalizations& table, const design_system::Scale& scale);

// The switcher's menu at the header. A plain anchored design-system menu
// for now; the adaptive menu (sheet on narrow windows) replaces it here.
app_core::services::Task<std::optional<std::size_t>> show_vault_menu(QWidget& anchor,
                                                                     const std::vector<VaultMenuEntry>& entries,
                                                                     const design_system::Scale& scale);

class VaultSwitcher final : public QWidget {
 public:
  VaultSwitcher(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  // The whole label; the one shown may end in an ellipsis.
  QString label_text() const { return label_full_; }
  QWidget* badge() const noexcept { return badge_; }
  // The width that shows the sync status whole beside the logo and the
  // chevron (the vault's name is cut where it is longer).
  int needed_width() const;
  // Called when the status shown changed its width.
  void on_needed_width_changed(std::function<void()> listener) { width_listener_ = std::move(listener); }
  // Opens the menu and completes when the chosen action is done.
  app_core::services::Task<void> open_menu();
  // The dialogs and toasts the flows use (tests put a scripted one in).
  void set_view(std::shared_ptr<VaultSwitcherView> view) { view_ = std::move(view); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the badge shown says: one saying the same is not made anew.
  struct BadgeContent {
    design_system::SyncState state;
    QString label;
    std::optional<QString> detail;
    bool operator==(const BadgeContent&) const = default;
  };

  void refresh();
  void make_badge(const BadgeContent& content);
  void show_label();

  app_core::state::Scope& scope_;
  design_system::Scale scale_;
  QLabel* label_ = nullptr;
  QString label_full_;
  QWidget* badge_holder_ = nullptr;
  QWidget* badge_ = nullptr;
  std::optional<BadgeContent> badge_content_;
  std::shared_ptr<VaultSwitcherView> view_;
  std::function<void()> width_listener_;
  std::vector<app_core::state::Subscription> subscriptions_;
};

}  // namespace vault_ui::shell
