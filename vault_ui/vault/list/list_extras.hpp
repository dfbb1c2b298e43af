// What the item list shows beside or instead of its rows: the "+" button,
// the empty state of each section, and the two extras of the AI-readable
// section (the dismissible hint and the row counting the week's AI
// accesses). The texts and choices are plain functions; the widgets only
// present them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"

namespace vault_ui::vault::list {

struct EmptyStateContent {
  design_system::ZelviIcons icon = design_system::ZelviIcons::search;
  std::string title;
  std::optional<std::string> body;
  bool add_button = false;  // "Add your first item"
  friend bool operator==(const EmptyStateContent&, const EmptyStateContent&) = default;
};

// The first that applies: the field holds text, the vault holds nothing
// at all, else the section's own state.
EmptyStateContent empty_state_for(const app_core::l10n::AppLocalizations& table,
                                  const shell::SidebarSelection& selection, const app_core::models::ItemList& all_items,
                                  const QString& field_text);

// Entries strictly newer than seven days before now.
int recent_ai_accesses(const std::vector<app_core::models::AiAccessEntry>& entries, std::int64_t now_ms);
inline constexpr std::int64_t ai_access_window_ms = 604'800'000;

// The 30 x 30 "+" next to the search field: neutral at rest, the accent at
// 20 % under the mouse and 28 % while pressed.
class CreateButton final : public QWidget {
 public:
  CreateButton(QString accessible_label, std::function<void()> on_tap,
               const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  bool hovered() const noexcept { return hovered_; }
  bool pressed() const noexcept { return pressed_; }
  // The accent's opacity now: 0 at rest.
  double accent_opacity() const noexcept;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_tap_;
  design_system::Scale scale_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// The tinted card above the AI-readable items; hidden once dismissed.
class AiReadableHint final : public QWidget {
 public:
  AiReadableHint(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                 std::function<void()> learn_more, const design_system::Scale& scale = design_system::Scale(),
                 QWidget* parent = nullptr);
  QWidget* dismiss_button() const noexcept { return dismiss_; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void dismiss();

  app_core::state::Scope& scope_;
  std::function<void()> learn_more_;
  design_system::Scale scale_;
  QWidget* dismiss_ = nullptr;
  app_core::state::Subscription listening_;
};

// "Access log ... n in 7 days ›": a tap reloads the log and opens it.
class AiAccessSummaryRow final : public QWidget {
 public:
  AiAccessSummaryRow(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                     std::function<void()> open_log, const design_system::Scale& scale = design_system::Scale(),
                     QWidget* parent = nullptr);
  int count() const noexcept { return count_; }
  QString count_text() const;
  void refresh();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  app_core::state::Scope& scope_;
  const app_core::l10n::AppLocalizations& table_;
  std::function<void()> open_log_;
  design_system::Scale scale_;
  int count_ = 0;
  app_core::state::Subscription listening_;
};

}  // namespace vault_ui::vault::list
