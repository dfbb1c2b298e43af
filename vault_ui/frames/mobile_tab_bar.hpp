// The bottom bar of the narrow home: four tab cells and the round Add cell
// in the middle. It keeps no state: the caller passes the current tab and
// hears every tap, the selected cell's included.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::frames {

enum class MobileTab { home, search, add, generator, security, settings };

// The badge of the Security cell: "" for 0 or less, the number to 99, "99+".
std::string tab_badge_text(int count);

// The cell a tab highlights: the search tab keeps Home lit.
MobileTab highlighted_tab(MobileTab current) noexcept;

inline constexpr double tab_text_scale_cap = 1.1;
inline constexpr double tab_cta_size = 44;

// The text scale inside the bar: the window's, at most 1.1.
design_system::Scale tab_text_scale(const design_system::Scale& scale) noexcept;

struct TabCell {
  MobileTab tab;
  design_system::ZelviIcons icon;
  bool call_to_action = false;
};
const std::vector<TabCell>& tab_cells();

class ZelviMobileTabBar : public QWidget {
  Q_OBJECT

 public:
  ZelviMobileTabBar(const app_core::l10n::AppLocalizations& table, std::function<void(MobileTab)> on_select,
                    const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  void set_current(MobileTab tab);
  void set_security_count(int count);
  MobileTab current() const noexcept { return current_; }
  // The box of a cell (the Add cell: its 44 x 44 square).
  QRect cell_box(MobileTab tab) const;
  QString label_of(MobileTab tab) const;
  // The label's font as drawn in a cell of `width` pixels (shrunk to fit).
  QFont label_font(MobileTab tab, int width) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<QRect> cell_boxes() const;

  const app_core::l10n::AppLocalizations& table_;
  std::function<void(MobileTab)> on_select_;
  design_system::Scale scale_;
  MobileTab current_ = MobileTab::home;
  int security_count_ = 0;
};

}  // namespace vault_ui::frames
