// The one short choice list of the UI: anchored under its control as the
// design system's popup in wide windows, a sheet of large touch rows in
// the narrow layout or when no anchor is given.
#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/shell/layout_mode.hpp"

namespace vault_ui::mobile {

template <class T>
struct AdaptiveMenuItem {
  T value;
  QString label;
  std::optional<design_system::ZelviIcons> icon{};
  bool destructive = false;  // the danger colour, in the sheet form only
};

struct AdaptiveMenuOptions {
  QWidget* anchor = nullptr;  // the control that opened the menu
  double min_width = 180;
  std::optional<QString> sheet_title;
  app_core::state::Scope* scope = nullptr;
  design_system::Scale scale{};
};

enum class AdaptiveMenuForm { Popup, Sheet };

AdaptiveMenuForm adaptive_menu_form(shell::LayoutMode layout, bool has_anchor) noexcept;

// One row of the sheet form: 52 high; icon, label, a check when selected.
class AdaptiveMenuRow : public QWidget {
  Q_OBJECT

 public:
  AdaptiveMenuRow(QString label, std::optional<design_system::ZelviIcons> icon, bool destructive, bool selected,
                  std::function<void()> on_tap, const design_system::Scale& scale, QWidget* parent = nullptr);

  bool selected() const noexcept { return selected_; }
  bool destructive() const noexcept { return destructive_; }
  const QString& label() const noexcept { return label_; }
  // The colour icon and label are drawn in.
  QColor ink() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString label_;
  std::optional<design_system::ZelviIcons> icon_;
  bool destructive_;
  bool selected_;
  std::function<void()> on_tap_;
  design_system::Scale scale_;
  bool hovered_ = false;
};

struct AdaptiveMenuEntry {
  QString label;
  std::optional<design_system::ZelviIcons> icon;
  bool destructive = false;
  bool selected = false;
};

using MenuChoice = app_core::async::Future<std::optional<int>, std::monostate>;

// Shows the entries from `context`; completes with the chosen entry's index.
// `selection_given`: the caller named a current value (the popup then
// shows its check column, even when no entry matches).
MenuChoice show_adaptive_menu_entries(QWidget& context, std::vector<AdaptiveMenuEntry> entries,
                                      const AdaptiveMenuOptions& options, bool selection_given = false);

// Completes with the chosen entry's value, or nothing when dismissed.
template <class T>
app_core::async::Future<std::optional<T>, std::monostate> show_adaptive_menu(QWidget& context,
                                                                             std::vector<AdaptiveMenuItem<T>> items,
                                                                             const AdaptiveMenuOptions& options = {},
                                                                             std::optional<T> selected = {}) {
  std::vector<AdaptiveMenuEntry> entries;
  entries.reserve(items.size());
  for (const auto& item : items)
    entries.push_back({item.label, item.icon, item.destructive, selected.has_value() && *selected == item.value});
  return show_adaptive_menu_entries(context, std::move(entries), options, selected.has_value())
      .then(nullptr, [items = std::move(items)](std::expected<std::optional<int>, std::monostate> chosen) {
        if (!chosen || !*chosen || **chosen < 0 || static_cast<std::size_t>(**chosen) >= items.size())
          return std::optional<T>();
        return std::optional<T>(items[static_cast<std::size_t>(**chosen)].value);
      });
}

}  // namespace vault_ui::mobile
