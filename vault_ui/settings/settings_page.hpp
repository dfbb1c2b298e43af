// The settings list ("/settings", and the narrow home's settings tab): the
// account header, four groups of rows and the footer. The page keeps no
// state of its own: it watches its providers and rebuilds on each change,
// and every tap runs a flow of SettingsActions or opens a picker, dialog or
// sub-page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "base/time.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/poster_dialog.hpp"
#include "vault_ui/settings/settings_actions.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/settings_model.hpp"
#include "vault_ui/update/update_runner.hpp"

class QVBoxLayout;

namespace vault_ui::mobile {
class SheetRoute;
}

namespace vault_ui::settings {

struct SettingsPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;  // the root's: they outlive the page
  design_system::Scale scale{};
  // Where dialogs open that follow a closed one (the update dialog after
  // the about dialog); the page's window when none.
  QPointer<QWidget> root;
  const base::Clock* clock = nullptr;  // the system clock when none
  std::shared_ptr<utils::UrlLauncher> launcher;
  std::shared_ptr<utils::SaveDialog> save_dialog;
  std::shared_ptr<update::UpdateRunner> update_runner;
  std::function<std::optional<std::string>()> locate_cli;
  std::function<void(const QString&)> copy;  // the plain clipboard by default
  std::function<long(long)> poster_draw;
  std::optional<bool> narrow;  // tests pin the layout
  // The app notice under the account header, made with its holder as
  // parent; none: no notice.
  std::function<QWidget*(QWidget* parent)> notice_banner;
};

class SettingsRowView;

class SettingsPage final : public QWidget {
 public:
  explicit SettingsPage(SettingsPageParts parts, QWidget* parent = nullptr);
  ~SettingsPage() override;

  const std::vector<SettingsGroup>& groups() const noexcept { return groups_; }
  const SettingsRow* row(RowId id) const;
  SettingsRowView* row_view(RowId id) const;
  bool narrow() const;
  // What a tap on the row does.
  void tap(RowId id);
  // The rebuild that follows provider changes; runs at the next turn of the loop.
  void rebuild_now();
  SettingsInputs inputs() const;
  QWidget* last_dialog() const { return last_dialog_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void schedule_rebuild();
  void build_frame();
  QWidget* build_content();
  utils::ActionView action_view();
  DialogContext dialog_context(QWidget* host = nullptr);
  void show_picker_sheet(const std::vector<std::function<QWidget*(mobile::SheetRoute&)>>& rows);
  // The row's options: the adaptive menu under the row's value in the wide
  // layout, the picker sheet in the narrow one.
  template <class V, class P>
  void pick_value(RowId id, const std::vector<PickerOption<V>>& options, const P& provider);
  template <class V, class P>
  void pick_from_menu(QWidget& anchor, const std::vector<PickerOption<V>>& options, const P& provider);
  void show_cli_setup();
  void show_change_master_password();
  void show_about();
  void show_poster();

  SettingsPageParts parts_;
  std::unique_ptr<SettingsActions> actions_;
  std::vector<SettingsGroup> groups_;
  std::vector<app_core::state::Subscription> subscriptions_;
  QVBoxLayout* outer_ = nullptr;
  QWidget* frame_ = nullptr;
  std::vector<std::pair<RowId, SettingsRowView*>> row_views_;
  std::optional<bool> built_narrow_;
  bool rebuild_pending_ = false;
  QPointer<QWidget> last_dialog_;
};

// One settings row: icon tile, title and subtitle, then the highlight dot,
// value, switch and chevron as present; one accessible node.
class SettingsRowView final : public QWidget {
 public:
  SettingsRowView(const SettingsRow& row, bool narrow, std::function<void()> tap, const design_system::Scale& scale,
                  QWidget* parent = nullptr);
  const SettingsRow& row() const noexcept { return row_; }
  bool subtitle_under() const noexcept { return under_; }
  void click() { tap_(); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SettingsRow row_;
  std::function<void()> tap_;
  bool under_ = false;
  bool hovered_ = false;
};

}  // namespace vault_ui::settings
