// The picker of a new item: a two-column grid of the 19 kinds and the
// smart-paste tile, under the "New item" title and, where a label can be
// photographed, a "Scan a label" chip. It only reports the choice; its
// host (a dialog or a sheet) closes itself in the callbacks.
#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QWidget>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/vault_service.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/home/new_item_flow.hpp"
#include "vault_ui/vault/home/new_item_menu_layout.hpp"

class QScrollArea;

namespace app_core::state {
class Scope;
}

namespace vault_ui::vault::home {

struct NewItemTypeMenuParts {
  const app_core::l10n::AppLocalizations* table = nullptr;
  design_system::Scale scale{};
  // The text size over the normal one; the window zoom comes through `scale`.
  double text_scale = 1.0;
  std::function<void(app_core::models::ItemKind)> on_kind_selected{};
  std::function<void()> on_smart_paste{};
  std::function<void()> on_scan_label{};  // none: no chip
  bool in_sheet = false;
};

// One cell: an icon tile, the label and the description.
class NewItemTile final : public QAbstractButton {
  // Its own meta-object, so findChild<NewItemTile*> finds only these.
  Q_OBJECT

 public:
  NewItemTile(NewItemMenuEntry entry, double cell_height, const design_system::Scale& scale, QWidget* parent);
  const NewItemMenuEntry& entry() const noexcept { return entry_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NewItemMenuEntry entry_;
  double cell_height_;
  design_system::Scale scale_;
};

class NewItemTypeMenu final : public QWidget {
 public:
  explicit NewItemTypeMenu(NewItemTypeMenuParts parts, QWidget* parent = nullptr);

  const std::vector<NewItemTile*>& tiles() const noexcept { return tiles_; }
  QWidget* title() const noexcept { return title_; }
  QAbstractButton* scan_chip() const noexcept { return chip_; }
  // The sheet form's scrolling grid; none in the dialog form.
  QScrollArea* grid_scroll() const noexcept { return scroll_; }
  bool grid_scrolls() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* build_header();
  QWidget* build_grid();

  NewItemTypeMenuParts parts_;
  QWidget* title_ = nullptr;
  QAbstractButton* chip_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* header_ = nullptr;
  std::vector<NewItemTile*> tiles_;
};

// The menu in a centred dialog over a 38 % black barrier, or in a bottom
// sheet; completes with the choice, none when dismissed.
app_core::services::Task<std::optional<NewItemChoice>> show_new_item_menu(QWidget& host, NewItemTypeMenuParts parts,
                                                                          bool sheet, app_core::state::Scope* scope);

// The dialog's card, for tests and screenshots: the one open over `host`'s window.
QWidget* open_new_item_dialog_card(const QWidget& host);

}  // namespace vault_ui::vault::home
