// The desktop sidebar: the vault switcher, the navigation entries under
// their four headings (rebuilt from the sidebar model whenever the items,
// deleted vaults, selection, AI entry, due reminders or route change), and
// the footer with Settings and Lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/shell/sidebar_model.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace design_system {
class WholeRowScrollArea;
}

namespace vault_ui::shell {

class VaultSwitcher;

// One entry: a 26-pixel row, an accessible button with its label and
// selected state.
class SidebarNavEntry final : public QWidget {
  Q_OBJECT

 public:
  SidebarNavEntry(SidebarEntry entry, std::function<void()> on_tap, const design_system::Scale& scale,
                  QWidget* parent = nullptr);
  const SidebarEntry& entry() const noexcept { return entry_; }
  // The same entry with new facts (a count, the highlight): repainted in place.
  void set_entry(SidebarEntry entry, std::function<void()> on_tap);
  bool hovered() const noexcept { return hovered_; }
  QSize sizeHint() const override;
  // The width that shows the whole label beside the icon and the count.
  int needed_width() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SidebarEntry entry_;
  std::function<void()> on_tap_;
  design_system::Scale scale_;
  bool hovered_ = false;
};

// A footer button: full width with an icon and a text, or a square icon.
class SidebarFooterButton final : public QWidget {
  Q_OBJECT

 public:
  SidebarFooterButton(design_system::ZelviIcons icon, QString text, bool square, std::function<void()> on_tap,
                      const design_system::Scale& scale, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const QString& text() const noexcept { return text_; }
  // The label (or the square button's tooltip) in another language.
  void set_text(QString text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  design_system::ZelviIcons icon_;
  QString text_;
  bool square_;
  std::function<void()> on_tap_;
  design_system::Scale scale_;
  bool hovered_ = false;
};

// The lock button's steps: the UI locks and leaves for the unlock page
// first, then the core is asked; a refusal of the core shows an error.
void lock_from_sidebar(app_core::state::Scope& scope, QPointer<QWidget> view, utils::ToastPresenter* toasts);

class DesktopSidebar final : public QWidget {
 public:
  DesktopSidebar(app_core::state::Scope& scope, utils::ToastPresenter* toasts, std::string location,
                 const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  void set_location(std::string location);
  const std::string& location() const noexcept { return location_; }
  // The entries as they are shown now, group by group.
  const std::vector<SidebarGroup>& groups() const noexcept { return groups_; }
  std::vector<SidebarNavEntry*> entry_views() const;
  SidebarNavEntry* entry_view(const std::string& key) const;
  VaultSwitcher* switcher() const noexcept { return switcher_; }
  SidebarFooterButton* lock_button() const noexcept { return lock_; }
  SidebarFooterButton* settings_button() const noexcept { return settings_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  static bool same_layout(const std::vector<SidebarGroup>& a, const std::vector<SidebarGroup>& b);
  void update_entries();
  void fit_width(int widest_entry);
  int widest_entry_ = 0;
  void tap(const SidebarEntry& entry);

  app_core::state::Scope& scope_;
  utils::ToastPresenter* toasts_;
  std::string location_;
  design_system::Scale scale_;
  std::vector<SidebarGroup> groups_;
  VaultSwitcher* switcher_ = nullptr;
  design_system::WholeRowScrollArea* scroll_ = nullptr;
  QVBoxLayout* list_layout_ = nullptr;
  SidebarFooterButton* settings_ = nullptr;
  SidebarFooterButton* lock_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
  bool rebuild_pending_ = false;
  bool built_ = false;
};

}  // namespace vault_ui::shell
