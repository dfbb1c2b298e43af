/*
 * Draws the new-item menu and shows it over a host widget as a centred dialog or a mobile sheet,
 * giving the pick back as a task. NewItemTypeMenu only reports clicks through the callbacks in its
 * parts; the two show functions fill these in before building it, so that a click closes the
 * surrounding overlay or sheet and completes the task. Leaving without a pick completes it with an
 * empty choice. Widgets belong to their Qt parents, and guarded pointers cover callbacks that run
 * after the overlay or sheet is gone.
 */
#include "vault_ui/vault/home/new_item_type_menu.hpp"

#include <memory>
#include <utility>

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app_core/async/future.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/button_style.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/router/modal_routes.hpp"

namespace vault_ui::vault::home {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;
using ds::ZelviIcons;

// The length is passed on because a string_view need not end in a null byte.
QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr double icon_tile = 28;
constexpr double icon_radius = 7;
constexpr double tile_inset = 8;
constexpr double tile_gap = 10;

ds::TextStyle label_style(const ds::ZelviColorScheme& colors) {
  return {12, 500, std::nullopt, 1.3, colors.text_primary};
}
ds::TextStyle description_style(const ds::ZelviColorScheme& colors) {
  return {11, 400, std::nullopt, 1.3, colors.text_secondary};
}

// The pill in the header: a camera and "Scan a label".
class ScanChip final : public QAbstractButton {
 public:
  ScanChip(QString text, const ds::Scale& scale, QWidget* parent) : QAbstractButton(parent), scale_(scale) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font_of(ds::zelvi(this)).font(scale_));
    // Left padding 10, icon 14, gap 5 and right padding 10, then the text. paintEvent uses the
    // same numbers, so change them together.
    return {scale_.px(10 + 14 + 5 + 10) + metrics.horizontalAdvance(text()), scale_.px(26)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // A radius of half the height makes the ends full half circles.
    ds::fill_rounded(painter, box, box.height() / 2, isDown() ? colors.selection : colors.brand_soft);
    const double icon = scale_.exact(14);
    ds::paint_icon(painter, ZelviIcons::camera, QRectF(scale_.exact(10), (height() - icon) / 2, icon, icon),
                   ds::to_qcolor(colors.brand));
    painter.setFont(font_of(colors).font(scale_));
    painter.setPen(ds::to_qcolor(colors.brand));
    painter.drawText(box.adjusted(scale_.exact(10 + 14 + 5), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  static ds::TextStyle font_of(const ds::ZelviColorScheme& colors) {
    return {12, 500, std::nullopt, 1.3, colors.brand};
  }
  ds::Scale scale_;
};

// The card of the dialog form: radius 14, a 1-pixel border, a soft shadow.
class MenuCard final : public QWidget {
 public:
  MenuCard(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setObjectName("new_item_dialog_card");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = scale_.exact(menu_dialog_radius);
    // Moved in by half a pixel so that a one-pixel line centred on the box's edge falls wholly
    // inside the widget instead of being cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ds::fill_rounded(painter, box, radius, colors.sheet);
    ds::outline_rounded(painter, box, radius, colors.border);
  }

 private:
  ds::Scale scale_;
};

// The dimming layer that carries the card. No layout places the card: resizeEvent does, from the
// height of the menu inside `scroll`, so the menu has to be set before a resize can position
// anything.
class MenuOverlay final : public ds::Overlay {
 public:
  MenuOverlay(QWidget& host, app_core::state::Scope* scope, const ds::Scale& scale)
      : ds::Overlay(host, QColor(0, 0, 0, 97)), hold(scope), scale_(scale) {
    setObjectName("new_item_dialog");
    card = new MenuCard(scale, this);
    scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(card);
    // Keeps the scroll area off the card's painted border; resizeEvent adds the same pixel on both
    // sides to its sums.
    const int inset = scale.px(1);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(scroll);
  }
  // Taken when the overlay is built and released by the dialog's close function, ahead of the
  // overlay's delayed deletion.
  router::ModalRouteHold hold;
  MenuCard* card = nullptr;
  QScrollArea* scroll = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ds::Overlay::paintEvent(event);
    if (!card) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted here and not by the card, whose own painting is clipped to its rectangle and could
    // not reach outside it.
    ds::paint_shadow(painter, QRectF(card->geometry()), scale_.exact(menu_dialog_radius), {0x26000000, 8, 24, 0},
                     scale_.factor());
  }
  void resizeEvent(QResizeEvent*) override {
    // Without a menu in the scroll area there is no content to measure.
    if (!scroll || !scroll->widget()) return;
    // At scale 1 an overlay 1000 wide gives the full 380, and one 400 wide gives 400 - 32 = 368.
    // The inner max keeps a tiny window from producing a negative size.
    const int width = std::min(scale_.px(menu_dialog_max_width), std::max(0, this->width() - scale_.px(32)));
    const int content = scroll->widget()->heightForWidth(width - scale_.px(2));
    // The menu is measured at the width left inside the border. heightForWidth gives -1 for a
    // widget whose height does not depend on its width, and then the size hint is used.
    const int wanted = (content > 0 ? content : scroll->widget()->sizeHint().height()) + scale_.px(2);
    // In an overlay 600 high at scale 1 the card stops at 600 - 80 = 520; a taller menu scrolls
    // inside it.
    const int height = std::min(wanted, std::max(0, this->height() - scale_.px(menu_dialog_screen_margin)));
    card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
  }

 private:
  ds::Scale scale_;
};

}  // namespace

NewItemTile::NewItemTile(NewItemMenuEntry entry, double cell_height, const ds::Scale& scale, QWidget* parent)
    : QAbstractButton(parent), entry_(std::move(entry)), cell_height_(cell_height), scale_(scale) {
  setText(text_of(entry_.label));
  setAccessibleName(text_of(entry_.label));
  setCursor(Qt::PointingHandCursor);
  // Asks Qt to repaint on enter and leave, which the underMouse test in paintEvent relies on.
  setAttribute(Qt::WA_Hover);
  // Has to come before the icon is placed below, because centring it reads height() and no layout
  // has run yet.
  setFixedHeight(scale_.px(cell_height_));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A kind's icon is a child widget; the smart-paste tile has no category key, so paintEvent draws
  // its icon instead.
  if (entry_.kind) {
    auto* icon = new ds::CategoryIcon(text_of(entry_.icon_key), icon_tile, icon_radius, scale_, this);
    // Lets clicks on the icon reach the tile beneath it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->move(scale_.px(tile_inset), (height() - scale_.px(icon_tile)) / 2);
  }
}

QSize NewItemTile::sizeHint() const { return {scale_.px(160), scale_.px(cell_height_)}; }

void NewItemTile::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // Pressed wins over hovered, as the pointer is normally over the tile in both cases.
  if (isDown())
    ds::fill_rounded(painter, box, scale_.exact(10), colors.selection);
  else if (underMouse())
    ds::fill_rounded(painter, box, scale_.exact(10), colors.hover);
  const double icon = scale_.exact(icon_tile);
  const QRectF icon_box(scale_.exact(tile_inset), (height() - icon) / 2, icon, icon);
  if (!entry_.kind) {
    ds::fill_rounded(painter, icon_box, scale_.exact(icon_radius), colors.brand);
    const double glyph = scale_.exact(16);
    ds::paint_icon(painter, ZelviIcons::paste,
                   QRectF(icon_box.center().x() - glyph / 2, icon_box.center().y() - glyph / 2, glyph, glyph),
                   Qt::white);
  }
  const double left = icon_box.right() + scale_.exact(tile_gap);
  // For a tile 160 wide at scale 1 the text starts at 8 + 28 + 10 = 46 and gets 160 - 46 - 8 =
  // 106. A tile too narrow for text gets 0, not a negative width.
  const double text_width = std::max(0.0, width() - left - scale_.exact(tile_inset));
  const ds::TextStyle label = label_style(colors);
  const ds::TextStyle description = description_style(colors);
  const double label_height = scale_.exact(label.line_pixels());
  // The two lines are centred as one block, so the tile's spare height is split evenly above and
  // below them.
  const double top = (height() - label_height - scale_.exact(description.line_pixels())) / 2;
  // The same scaled font both draws and measures, so the shortened text fits the width it is drawn
  // in.
  const QFont label_font = label.font(scale_);
  painter.setFont(label_font);
  painter.setPen(ds::to_qcolor(label.color));
  painter.drawText(QRectF(left, top, text_width, label_height), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(label_font).elidedText(text(), Qt::ElideRight, static_cast<int>(text_width)));
  const QFont description_font = description.font(scale_);
  painter.setFont(description_font);
  painter.setPen(ds::to_qcolor(description.color));
  painter.drawText(QRectF(left, top + label_height, text_width, scale_.exact(description.line_pixels())),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(description_font)
                       .elidedText(text_of(entry_.description), Qt::ElideRight, static_cast<int>(text_width)));
}

// The in_sheet flag decides the form: set, the grid sits in a scroll area of its own and the
// header stays put; clear, the grid goes straight into the column and any scrolling is left to the
// container.
NewItemTypeMenu::NewItemTypeMenu(NewItemTypeMenuParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("new_item_menu");
  auto* column = new QVBoxLayout(this);
  const auto& scale = parts_.scale;
  // The sheet form has no bottom margin here because build_grid puts that space inside the
  // scrolled content, where it moves with the last row.
  column->setContentsMargins(scale.margins(16, 16, 16, parts_.in_sheet ? 0 : 12));
  column->setSpacing(scale.px(12));
  header_ = build_header();
  column->addWidget(header_);
  QWidget* grid = build_grid();
  if (parts_.in_sheet) {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(grid);
    column->addWidget(scroll_, 1);
  } else {
    column->addWidget(grid);
  }
}

QWidget* NewItemTypeMenu::build_header() {
  const auto& scale = parts_.scale;
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(text_of(parts_.table->new_item_title()), header);
  title->setTextFormat(Qt::PlainText);
  const auto& colors = ds::zelvi(this);
  const ds::TextStyle style =
      parts_.in_sheet ? ds::TextStyle{15, 600, -0.25, 1.3, colors.text_primary} : ds::ZelviText::card_title(colors);
  title->setFont(style.font(scale));
  title_ = title;
  row->addWidget(title, 1);
  // An empty callback means that scanning is not offered, so no chip is made.
  if (parts_.on_scan_label) {
    auto* chip = new ScanChip(text_of(parts_.table->new_item_scan_label()), scale, header);
    chip->setObjectName("new_item_scan_chip");
    // The chip is also the connection's context, so the connection ends with it.
    QObject::connect(chip, &QAbstractButton::clicked, chip, [this] { parts_.on_scan_label(); });
    chip_ = chip;
    row->addWidget(chip);
  }
  return header;
}

// Fills two columns row by row: entry 0 goes to row 0, column 0, entry 1 beside it, and entry 19
// to row 9, column 1. The tiles are also collected in tiles_ in that order.
QWidget* NewItemTypeMenu::build_grid() {
  const auto& scale = parts_.scale;
  auto* grid = new QWidget(this);
  grid->setObjectName("new_item_grid");
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(0, 0, 0, parts_.in_sheet ? scale.px(menu_sheet_bottom_space) : 0);
  cells->setHorizontalSpacing(scale.px(menu_grid_gap));
  cells->setVerticalSpacing(scale.px(menu_grid_gap));
  const double cell = menu_cell_height(parts_.text_scale);
  int index = 0;
  for (auto& entry : new_item_menu_entries(*parts_.table)) {
    // The entry is copied, not moved, because its kind and key are still read below.
    auto* tile = new NewItemTile(entry, cell, scale, grid);
    tile->setObjectName(entry.kind
                            ? QStringLiteral("new_item_tile_%1")
                                  .arg(QString::fromUtf8(entry.icon_key.data(), qsizetype(entry.icon_key.size())))
                            : QStringLiteral("new_item_tile_smart_paste"));
    if (entry.kind) {
      // Copied out for the lambda, since the entry goes away with the temporary list after the
      // loop.
      const auto kind = *entry.kind;
      // The callback is looked up in parts_ at the click and must be set by then; calling an empty
      // std::function throws.
      QObject::connect(tile, &QAbstractButton::clicked, tile, [this, kind] { parts_.on_kind_selected(kind); });
    } else {
      QObject::connect(tile, &QAbstractButton::clicked, tile, [this] { parts_.on_smart_paste(); });
    }
    cells->addWidget(tile, index / menu_columns, index % menu_columns);
    tiles_.push_back(tile);
    ++index;
  }
  // Equal stretch keeps both columns the same width whatever their texts need.
  cells->setColumnStretch(0, 1);
  cells->setColumnStretch(1, 1);
  return grid;
}

bool NewItemTypeMenu::grid_scrolls() const {
  // There is a scroll area only in the in_sheet form.
  if (!scroll_) return false;
  // Turns real pixels back into the unscaled units of the layout rules: 1000 pixels at factor 2
  // are 500, less than the 616 needed at text scale 1, so the grid scrolls.
  const double available = scroll_->height() / parts_.scale.factor();
  return menu_sheet_grid_scrolls(available, parts_.text_scale);
}

void NewItemTypeMenu::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Decided again on each resize, so the bar can appear only while the grid does not fit.
  if (scroll_) scroll_->setVerticalScrollBarPolicy(grid_scrolls() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

namespace {

using Choice = std::optional<NewItemChoice>;

// Every way out of the dialog goes through one shared `close`, which holds a copy of the promise
// whose future is returned here.
svc::Task<Choice> show_in_dialog(QWidget& host, NewItemTypeMenuParts parts, app_core::state::Scope* scope) {
  app_core::async::Promise<Choice, svc::ServiceError> promise;
  auto* overlay = new MenuOverlay(host, scope, parts.scale);
  QPointer<MenuOverlay> guard(overlay);
  auto close = std::make_shared<std::function<void(Choice)>>([guard, promise](Choice choice) mutable {
    // The mouse-transparent attribute doubles as the "already closed" mark. A second click or a
    // dismissal after a pick stops here, so the promise is completed once.
    if (!guard || guard->testAttribute(Qt::WA_TransparentForMouseEvents)) return;
    // Set before the steps below, so that a call back into `close` from any of them is turned
    // away.
    guard->setAttribute(Qt::WA_TransparentForMouseEvents);
    guard->hold.release();
    // Deletion is delayed because this often runs inside the click signal of a tile that the
    // overlay owns; deleting at once would destroy the sender in mid-signal.
    guard->deleteLater();
    guard->hide();
    // Comes last, so whatever continues from the choice finds the menu hidden and the route hold
    // released.
    promise.complete(std::move(choice));
  });
  parts.in_sheet = false;
  parts.on_kind_selected = [close](app_core::models::ItemKind kind) { (*close)(NewItemChoice(kind)); };
  parts.on_smart_paste = [close] { (*close)(NewItemChoice(SmartPasteChoice{})); };
  // Replaced only when it was set, so that a menu without scanning still shows no chip.
  if (parts.on_scan_label) parts.on_scan_label = [close] { (*close)(NewItemChoice(PhotoScanChoice{})); };
  // The callbacks must be in place by now, as the menu takes the parts over; the scroll area then
  // owns the menu.
  overlay->scroll->setWidget(new NewItemTypeMenu(std::move(parts)));
  // Leaving without a pick gives an empty choice, which the new-item flow takes as the end.
  overlay->on_dismiss([close] { (*close)(std::nullopt); });
  overlay->open();
  overlay->card->show();
  // resize() to an unchanged size sends no event. Growing by one pixel and shrinking back makes
  // resizeEvent run with the menu in place, and leaves the overlay at its old size.
  overlay->resize(overlay->size() + QSize(0, 1));
  overlay->resize(overlay->size() - QSize(0, 1));
  return promise.future();
}

// The builder given to the sheet makes the menu and wires its clicks to close the sheet with a
// choice; the sheet's own result is then passed on as the same task type that the dialog form
// gives.
svc::Task<Choice> show_in_sheet(QWidget& host, NewItemTypeMenuParts parts, app_core::state::Scope* scope) {
  mobile::SheetOptions options;
  options.scope = scope;
  options.scale = parts.scale;
  auto result = mobile::show_mobile_sheet<NewItemChoice>(
      host,
      [parts](mobile::SheetRoute& route) mutable -> QWidget* {
        // A callback can outlive the route, so the pointer is checked before each pop.
        QPointer<mobile::SheetRoute> sheet(&route);
        auto pop = [sheet](NewItemChoice choice) {
          if (sheet) sheet->pop(std::move(choice));
        };
        // In the home's sheet the menu keeps its own (dialog) layout.
        parts.in_sheet = false;
        parts.on_kind_selected = [pop](app_core::models::ItemKind kind) { pop(NewItemChoice(kind)); };
        parts.on_smart_paste = [pop] { pop(NewItemChoice(SmartPasteChoice{})); };
        if (parts.on_scan_label) parts.on_scan_label = [pop] { pop(NewItemChoice(PhotoScanChoice{})); };
        return new NewItemTypeMenu(std::move(parts));
      },
      options);
  app_core::async::Promise<Choice, svc::ServiceError> promise;
  // A failed result becomes an empty choice, so a caller sees it just like a sheet closed without
  // a pick.
  result.then(nullptr, [promise](auto chosen) mutable { promise.complete(chosen ? *chosen : Choice()); });
  return promise.future();
}

}  // namespace

svc::Task<Choice> show_new_item_menu(QWidget& host, NewItemTypeMenuParts parts, bool sheet,
                                     app_core::state::Scope* scope) {
  return sheet ? show_in_sheet(host, std::move(parts), scope) : show_in_dialog(host, std::move(parts), scope);
}

// Finds the card of the dialog now open in the host's window, or null when there is none.
QWidget* open_new_item_dialog_card(const QWidget& host) {
  QWidget* window = host.window();
  for (auto* child : window->findChildren<QWidget*>("new_item_dialog"))
    if (auto* overlay = dynamic_cast<MenuOverlay*>(child);
        overlay && !overlay->testAttribute(Qt::WA_TransparentForMouseEvents))
      return overlay->card;
  return nullptr;
}

}  // namespace vault_ui::vault::home
