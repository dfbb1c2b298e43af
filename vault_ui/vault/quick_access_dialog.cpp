/*
 * Runs the quick access panel: a search field, a list of items or slash commands, and a detail
 * pane for the highlighted item. Typing, provider changes and vault switches end in rebuild, which
 * works out the rows, commands, banner and pane from the query and the scope; moving the highlight
 * takes a shorter path that leaves the rows alone. Keys reach the panel through the event filter
 * on the search field, are judged by decide_key from a key_state snapshot, and are carried out by
 * apply. active_ is the highlighted row, while target_ remembers the item that commands act on
 * when the list is empty in command mode.
 */
#include "vault_ui/vault/quick_access_dialog.hpp"

#include <algorithm>
#include <utility>

#include <QAbstractListModel>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/platform_stubs.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/site_icon_rules.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/list/row_text.hpp"
#include "vault_ui/vault/quick_access_detail_pane.hpp"
#include "vault_ui/vault/quick_access_fill.hpp"

namespace vault_ui::vault::quick_access {

namespace ds = design_system;
namespace services = app_core::services;

namespace {

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Sizes before scaling; the delegates pass them through Scale in sizeHint.
constexpr double row_height = 44;
constexpr double header_height = 28;
constexpr double command_row_height = 36;

}  // namespace

// The left list: an optional suggestion header, then one row per item.
class QaRowsModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // ItemRole gives an item's position in rows_, not its model row, and is null on the header row.
  // The delegate and the click handler use that null to recognise the header.
  enum Role { ItemRole = Qt::UserRole + 1, HeaderRole, ActiveRole };

  // Replaces the rows, header and highlight in one reset, so a view can't see new rows with an old
  // active index. The header text is dropped when the list has no header.
  void set_rows(const QaList& list, QString header, std::size_t active) {
    beginResetModel();
    rows_ = list.rows;
    header_ = list.header ? std::optional<QString>(std::move(header)) : std::nullopt;
    active_ = active;
    endResetModel();
  }
  // Repaints the rows without a reset, so a moved highlight keeps the view's scroll position. The
  // whole range is reported because the old row must lose the highlight as well as the new one
  // gaining it.
  void set_active(std::size_t active) {
    active_ = active;
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {ActiveRole});
  }
  // Model rows and item positions differ by one when there is a header: item 0 is then model row
  // 1. index_of_item adds the offset and data() takes it off again.
  int offset() const noexcept { return header_ ? 1 : 0; }
  QModelIndex index_of_item(std::size_t row) const { return index(static_cast<int>(row) + offset()); }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size()) + offset();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int at = index.row() - offset();
    // A negative position can occur only with an offset of 1, that is, when header_ is set, so
    // reading it here is valid.
    if (at < 0) return role == HeaderRole || role == Qt::DisplayRole ? QVariant(*header_) : QVariant();
    const auto& item = rows_[static_cast<std::size_t>(at)];
    switch (role) {
      case Qt::DisplayRole: return QString::fromStdString(item->title);
      case ItemRole: return at;
      case ActiveRole: return static_cast<std::size_t>(at) == active_;
      default: return {};
    }
  }
  // Doesn't check the range; pass a value that came from ItemRole.
  const VaultItemPtr& item(int at) const { return rows_[static_cast<std::size_t>(at)]; }

 private:
  std::vector<VaultItemPtr> rows_;
  std::optional<QString> header_;
  std::size_t active_ = 0;
};

// Holds the commands that match the typed text and which of them is highlighted. The highlight is
// read by the delegate through highlighted() and not through a role.
class QaCommandsModel final : public QAbstractListModel {
 public:
  QaCommandsModel(const app_core::l10n::AppLocalizations& texts, QObject* parent)
      : QAbstractListModel(parent), texts_(texts) {}
  // Serves both a new list and a mere move of the highlight, for which the caller passes the same
  // commands with another index.
  void set_commands(std::vector<QaCmd> commands, std::size_t index) {
    beginResetModel();
    commands_ = std::move(commands);
    index_ = index;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(commands_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    // The command table stores a pointer to a text method, which is called here on texts_, so the
    // label comes in the current language.
    return qtext((texts_.*info_of(commands_[static_cast<std::size_t>(index.row())]).label)());
  }
  QaCmd command(int row) const { return commands_[static_cast<std::size_t>(row)]; }
  bool highlighted(int row) const { return static_cast<std::size_t>(row) == index_; }

 private:
  const app_core::l10n::AppLocalizations& texts_;
  std::vector<QaCmd> commands_;
  std::size_t index_ = 0;
};

namespace {

// The user name, else for kinds other than logins their own line (a
// card's last four digits, an SSH key's fingerprint, a network's name).
std::string row_second_line(const VaultItem& item) {
  // An empty user name counts as none. A login without one gives an empty line, which makes
  // paint_texts centre the title on a single line.
  if (item.username && !item.username->empty()) return *item.username;
  if (item.kind == app_core::models::ItemKind::Login) return {};
  return list::core_subtitle(item);
}

void paint_highlight(QPainter& painter, const QRectF& box, const QWidget* widget, bool on, const ds::Scale& scale) {
  if (!on) return;
  const double side = scale.exact(6), edge = scale.exact(1);
  ds::fill_rounded(painter, box.adjusted(side, edge, -side, -edge), scale.exact(8), ds::zelvi(widget).selection);
}

class QaRowDelegate final : public QStyledItemDelegate {
 public:
  // Both pointers are borrowed from the dialog. The header icon is a pointer to an optional so
  // that rebuild can change its content and the next paint picks it up without touching the
  // delegate.
  QaRowDelegate(const std::optional<std::vector<std::uint8_t>>* header_icon, QaSiteIcons* site_icons,
                const ds::Scale& scale, QObject* parent)
      : QStyledItemDelegate(parent), header_icon_(header_icon), site_icons_(site_icons), scale_(scale) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const bool header = index.data(QaRowsModel::ItemRole).isNull();
    return scale_.size(left_list_width, header ? header_height : row_height);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* widget = option.widget;
    const auto& colors = ds::zelvi(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = option.rect;
    if (index.data(QaRowsModel::ItemRole).isNull()) {
      paint_header(*painter, box, index.data(QaRowsModel::HeaderRole).toString(), colors);
    } else {
      // The cast needs this delegate to be used on a QaRowsModel, as the constructor of the dialog
      // sets it up.
      const auto* model = static_cast<const QaRowsModel*>(index.model());
      const auto& item = *model->item(index.data(QaRowsModel::ItemRole).toInt());
      paint_highlight(*painter, box, widget, index.data(QaRowsModel::ActiveRole).toBool(), scale_);
      const double side = scale_.exact(row_icon_size);
      const QRectF icon(box.left() + scale_.exact(14), box.center().y() - side / 2, side, side);
      paint_item_leading(*painter, icon, item, widget, site_icons_ ? site_icons_->icon_for(item) : nullptr, scale_);
      // The text starts after a margin of 14, the icon and a gap of 10, and stops 14 short of the
      // right edge. It is painted after the icon because paint_item_leading leaves its own font
      // and pen on the painter.
      paint_texts(*painter, box.adjusted(scale_.exact(14 + row_icon_size + 10), 0, -scale_.exact(14), 0), item, colors);
    }
    painter->restore();
  }

 private:
  void paint_header(QPainter& painter, const QRectF& box, const QString& text, const ds::ZelviColorScheme& c) const {
    double x = box.left() + scale_.exact(14);
    // x moves to the right only if the bytes decode to an image. With no icon, or with unreadable
    // bytes, the text starts at the margin.
    if (*header_icon_) {
      const auto& bytes = **header_icon_;
      if (auto image = ds::decode_site_icon(
              QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())))) {
        const double side = scale_.exact(14);
        painter.drawImage(QRectF(x, box.center().y() - side / 2, side, side), *image);
        x += side + scale_.exact(6);
      }
    }
    painter.setFont(ds::ZelviText::caption(c).font(scale_));
    painter.setPen(ds::to_qcolor(c.text_tertiary));
    // The width is measured from x, so the text is elided earlier when an icon has taken some of
    // the room.
    const QRectF line(x, box.top(), box.right() - scale_.exact(14) - x, box.height());
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(line.width())));
  }

  void paint_texts(QPainter& painter, const QRectF& box, const VaultItem& item, const ds::ZelviColorScheme& c) const {
    const QString user = QString::fromStdString(row_second_line(item));
    const bool two_lines = !user.isEmpty();
    const auto title_style = ds::ZelviText::row_title(c);
    painter.setFont(title_style.font(scale_));
    painter.setPen(ds::to_qcolor(c.text_primary));
    const QRectF title_box =
        two_lines ? QRectF(box.left(), box.top() + scale_.exact(5), box.width(), box.height() / 2 - scale_.exact(3))
                  : box;
    painter.drawText(title_box, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(QString::fromStdString(item.title), Qt::ElideRight,
                                                      static_cast<int>(box.width())));
    if (!two_lines) return;
    painter.setFont(ds::ZelviText::caption(c).font(scale_));
    painter.setPen(ds::to_qcolor(c.text_secondary));
    painter.drawText(
        QRectF(box.left(), box.center().y() + scale_.exact(1), box.width(), box.height() / 2 - scale_.exact(6)),
        Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(user, Qt::ElideRight, static_cast<int>(box.width())));
  }

  const std::optional<std::vector<std::uint8_t>>* header_icon_;
  QaSiteIcons* site_icons_;
  ds::Scale scale_;
};

// Draws icon, label and slash word of one command. It casts to QaCommandsModel, so it fits the
// command list and no other.
class QaCommandDelegate final : public QStyledItemDelegate {
 public:
  QaCommandDelegate(const ds::Scale& scale, QObject* parent) : QStyledItemDelegate(parent), scale_(scale) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return scale_.size(left_list_width, command_row_height);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const QaCommandsModel*>(index.model());
    const auto& info = info_of(model->command(index.row()));
    const auto& c = ds::zelvi(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = option.rect;
    paint_highlight(*painter, box, option.widget, model->highlighted(index.row()), scale_);
    // A dangerous command has its icon and its label in the danger colour; for other commands the
    // icon is a shade quieter than the label.
    const QColor tone = ds::to_qcolor(info.danger ? c.danger : c.text_primary);
    const double glyph = scale_.exact(18);
    ds::paint_icon(*painter, info.icon,
                   QRectF(box.left() + scale_.exact(16), box.center().y() - glyph / 2, glyph, glyph),
                   info.danger ? tone : ds::to_qcolor(c.text_secondary));
    const QString slash = QStringLiteral("/") + qtext(info.slash_word);
    painter->setFont(ds::ZelviText::caption(c).font(scale_));
    // Measured while the caption font is set. The width places the word at the right edge and then
    // limits the label, so it must be known before the font changes.
    const double slash_width = painter->fontMetrics().horizontalAdvance(slash);
    painter->setPen(ds::to_qcolor(c.text_tertiary));
    painter->drawText(QRectF(box.right() - scale_.exact(16) - slash_width, box.top(), slash_width, box.height()),
                      Qt::AlignVCenter | Qt::AlignRight, slash);
    painter->setFont(ds::ZelviText::row_title(c).font(scale_));
    painter->setPen(tone);
    // The label ends 24 plus the slash word's width before the right edge, and the word begins 16
    // plus its width before it. A gap of 8 stays between them however long the label is.
    const QRectF label(box.left() + scale_.exact(44), box.top(), box.width() - scale_.exact(44 + 24) - slash_width,
                       box.height());
    painter->drawText(
        label, Qt::AlignVCenter | Qt::AlignLeft,
        painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, static_cast<int>(label.width())));
    painter->restore();
  }

 private:
  ds::Scale scale_;
};

// The view takes over neither the model nor the delegate; both are children of the dialog.
// Selection is off because the highlight is painted from the panel's own index.
QListView* make_list(QWidget* parent, QAbstractItemModel* model, QStyledItemDelegate* delegate) {
  auto* view = new QListView(parent);
  view->setModel(model);
  view->setItemDelegate(delegate);
  view->setFrameShape(QFrame::NoFrame);
  view->setFocusPolicy(Qt::NoFocus);  // the search field keeps the focus
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The header row is lower than the item rows, so the view must ask for the size of each row.
  view->setUniformItemSizes(false);
  view->viewport()->setAutoFillBackground(false);
  view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  return view;
}

QLabel* centred_label(QWidget* parent, const ds::ZelviColorScheme& c, const ds::Scale& scale) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // the query is the user's own text
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(ds::ZelviText::caption(c).font(scale));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(c.text_tertiary));
  label->setPalette(palette);
  return label;
}

// One pixel thick at all scales; the other direction is left to the layout.
QWidget* hairline(QWidget* parent, bool vertical) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("qa_hairline"));
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(ds::zelvi(parent).divider));
  line->setPalette(palette);
  if (vertical)
    line->setFixedWidth(1);
  else
    line->setFixedHeight(1);
  return line;
}

}  // namespace

// Draws one of three tiles: the site's icon, a letter on a gradient, or the kind's glyph. The list
// and the detail pane both use it, so an item looks the same in the two places. It changes the
// painter's hints, font and pen and does not restore them, so the caller has to save the painter
// or set its own afterwards.
void paint_item_leading(QPainter& painter, const QRectF& box, const VaultItem& item, const QWidget* widget,
                        const QImage* site_icon, const ds::Scale& scale) {
  // A passkey belongs to a site too, so it is drawn like a login whatever its kind.
  const bool site = item.kind == app_core::models::ItemKind::Login || item.is_passkey();
  const double radius = scale.exact(8);
  if (site && site_icon != nullptr && !site_icon->isNull()) {
    // Framed on white as the main list frames a site icon.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ds::fill_rounded(painter, box, radius, 0xFFFFFFFF);
    ds::outline_rounded(painter, box, radius, 0x1F000000, 0.5);
    // The icon fits in 70 % of the tile and keeps its proportions. In a tile of 36 the room is
    // 25.2, so a 64 by 32 image is drawn 25.2 by 12.6 in the middle.
    const double inner = box.width() * 0.7;
    const QSizeF fit = QSizeF(site_icon->size()).scaled(QSizeF(inner, inner), Qt::KeepAspectRatio);
    painter.drawImage(
        QRectF(box.center().x() - fit.width() / 2, box.center().y() - fit.height() / 2, fit.width(), fit.height()),
        *site_icon);
    return;
  }
  if (site) {
    std::optional<QString> host;
    // The passkey's own site comes before the item's host. If neither is there host stays empty,
    // and the title is what is left for the letter and the colour.
    if (auto rp = item.passkey_rp_id())
      host = qtext(*rp);
    else if (item.host)
      host = QString::fromStdString(*item.host);
    const QString title = QString::fromStdString(item.title);
    const auto colors = ds::letter_palette(ds::letter_palette_index(ds::letter_seed(host, title)));
    ds::fill_rounded_gradient(painter, box, radius, colors.from, colors.to);
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(box.height() * 0.42));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, ds::tile_letter(host, title));
    return;
  }
  // Other kinds take glyph and tint from the category table, and the colours follow the widget's
  // light or dark scheme.
  const auto& tint = ds::resolve_category(item_kind_category_key(item.kind));
  const auto colors = ds::category_colors(tint, ds::zelvi(widget), ds::brightness_of(widget));
  ds::fill_rounded(painter, box, radius, colors.tile);
  const double glyph = box.width() * 0.55;
  ds::paint_icon(painter, tint.icon, QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
                 ds::to_qcolor(colors.glyph));
}

// Picks the one string under which an icon is fetched and stored: the first address, then the
// passkey's site, then the host. Empty strings are passed over, and null means that no icon is
// looked up. Two items with the same key share one icon.
std::optional<std::string> site_icon_key(const VaultItem& item) {
  if (item.kind != app_core::models::ItemKind::Login && !item.is_passkey()) return std::nullopt;
  if (!item.urls.empty() && !item.urls.front().empty()) return item.urls.front();
  if (auto rp = item.passkey_rp_id(); rp && !rp->empty()) return std::string(*rp);
  if (item.host && !item.host->empty()) return *item.host;
  return std::nullopt;
}

QaSiteIcons::QaSiteIcons(app_core::state::Scope& scope, QObject* guard, std::function<void()> arrived)
    : favicons_(app_core::state::collaborator(scope, services::favicon_service_provider)),
      guard_(guard),
      arrived_(std::move(arrived)) {}

// Called from painting, so it returns what is known now and doesn't wait. The pointer refers into
// icons_ and may change when a fetch ends; use it at once or copy it, as QaLeadingTile does.
const QImage* QaSiteIcons::icon_for(const VaultItem& item) {
  const auto key = site_icon_key(item);
  if (!key) return nullptr;
  // An entry without an image means that the key was already asked for, whether the answer is
  // still on its way, was empty or could not be decoded. All of these give null and no new fetch.
  if (const auto found = icons_.find(*key); found != icons_.end()) return found->second ? &*found->second : nullptr;
  const auto decode = [](const services::Bytes& bytes) -> std::optional<QImage> {
    return ds::decode_site_icon(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  };
  // Bytes the service already holds are decoded straight away, which avoids drawing a letter tile
  // first. The result is stored even if decoding fails, so it isn't tried at each paint.
  if (const auto peeked = favicons_->peek(*key)) {
    auto& slot = icons_[*key];
    slot = decode(*peeked);
    return slot ? &*slot : nullptr;
  }
  // Stored before the fetch starts, because further paints ask for the same key while it runs.
  // Storing it afterwards could also wipe out an answer that came at once.
  icons_[*key] = std::nullopt;  // asked once; a failed fetch is not asked again in this dialog
  favicons_->fetch(*key).then(guard_, [this, key = *key, decode](services::IconTask::Result bytes) {
    if (!bytes || !*bytes) return;
    icons_[key] = decode(**bytes);
    // A repaint is asked for only when there is an image to show; otherwise the letter tile
    // already on screen stays right.
    if (icons_[key] && arrived_) arrived_();
  });
  return nullptr;
}

// Builds the widgets first, then the connections and subscriptions, and calls rebuild last, since
// rebuild touches the list, the pane, the chip and the footer. The scope, timers and texts must
// outlive the dialog.
QuickAccessDialog::QuickAccessDialog(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                                     const app_core::l10n::AppLocalizations& texts, QaDialogActions actions,
                                     const ds::Scale& scale, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      timers_(timers),
      clock_(timers.clock()),
      texts_(texts),
      actions_(std::move(actions)),
      scale_(scale) {
  setObjectName(QStringLiteral("quick_access_dialog"));
  // Lets whatever is behind the window show at the corners, outside the rounded card that
  // paintEvent fills.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(scale_.px(card_width));
  setMaximumHeight(scale_.px(card_max_height));
  const auto& c = ds::zelvi(parent != nullptr ? parent : this);
  auto* layout = new QVBoxLayout(this);
  // Leaves one pixel free all round so that the child widgets don't cover the border drawn in
  // paintEvent.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(make_search_bar());
  layout->addWidget(hairline(this, false));
  layout->addWidget(make_extension_banner());
  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  left_ = new QStackedWidget(this);
  left_->setFixedWidth(scale_.px(left_list_width));
  rows_ = new QaRowsModel(this);
  // Kept on the heap and created before the delegate, which stores its address. rebuild assigns
  // the content and leaves the address as it is.
  frontmost_icon_ = std::make_unique<std::optional<std::vector<std::uint8_t>>>();
  // Uses list_ and detail_, which are set further down. Icons are first asked for when rows or a
  // page are drawn, and there are none before the rebuild at the end of the constructor.
  site_icons_ = std::make_unique<QaSiteIcons>(scope_, this, [this] {
    list_->viewport()->update();
    detail_->refresh_header();
  });
  list_ = make_list(left_, rows_, new QaRowDelegate(frontmost_icon_.get(), site_icons_.get(), scale_, this));
  list_->setObjectName(QStringLiteral("qa_item_list"));
  empty_ = centred_label(left_, c, scale_);
  command_rows_ = new QaCommandsModel(texts_, this);
  commands_view_ = make_list(left_, command_rows_, new QaCommandDelegate(scale_, this));
  commands_view_->setObjectName(QStringLiteral("qa_command_list"));
  no_command_ = centred_label(left_, c, scale_);
  no_command_->setText(qtext(texts_.qa_no_matching_command()));
  for (QWidget* page : {static_cast<QWidget*>(list_), static_cast<QWidget*>(empty_),
                        static_cast<QWidget*>(commands_view_), static_cast<QWidget*>(no_command_)})
    left_->addWidget(page);
  body->addWidget(left_);
  body->addWidget(hairline(this, true));
  // The pane gets forwarding functions that look at actions_ when called, so an action the panel
  // wasn't given is checked here at the time of the click.
  detail_ = new QaDetailPane(scope_, timers_, texts_,
                             {.copy_value_and_close =
                                  [this](const std::string& label, base::SecretString value, const std::string& id) {
                                    if (actions_.copy_value_and_close)
                                      actions_.copy_value_and_close(label, std::move(value), id);
                                  },
                              .fill_field =
                                  [this](const VaultItemPtr& item, const std::string& field) {
                                    if (actions_.fill_field) actions_.fill_field(item, field);
                                  },
                              .open_and_fill =
                                  [this](const VaultItemPtr& detail) {
                                    if (actions_.open_and_fill) actions_.open_and_fill(detail);
                                  },
                              .site_icon = [this](const VaultItem& item) { return site_icons_->icon_for(item); }},
                             scale_, this);
  body->addWidget(detail_, 1);
  layout->addLayout(body, 1);
  layout->addWidget(hairline(this, false));
  layout->addWidget(make_footer());
  // Equal to the maximum set above, so the panel keeps one height whether the list is full or
  // empty.
  setMinimumHeight(scale_.px(card_max_height));

  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    const auto at = index.data(QaRowsModel::ItemRole);
    // A click on the suggestion header has a null position and does nothing.
    if (!at.isNull()) click_item(static_cast<std::size_t>(at.toInt()));
  });
  connect(commands_view_, &QListView::clicked, this,
          [this](const QModelIndex& index) { run_command_at(static_cast<std::size_t>(index.row())); });
  // Moves the list's scroll bar step by step; ensure_active_visible sets the start and end values.
  scroll_ = new QVariantAnimation(this);
  scroll_->setDuration(static_cast<int>(scroll_duration.count()));
  scroll_->setEasingCurve(QEasingCurve::OutCubic);
  connect(scroll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { list_->verticalScrollBar()->setValue(value.toInt()); });

  // Four of the providers change which rows or header are shown and so need a full rebuild. The
  // browser statuses concern the banner alone, which spares the list and the pane a redraw. The
  // subscriptions are kept in subscriptions_.
  for (auto listen :
       {std::function<app_core::state::Subscription()>([this] {
          return scope_.listen(services::vault_items_provider, [this](const auto&, const auto&) { rebuild(); });
        }),
        std::function<app_core::state::Subscription()>([this] {
          return scope_.listen(qa_browser_origin_provider, [this](const auto&, const auto&) { rebuild(); });
        }),
        std::function<app_core::state::Subscription()>([this] {
          return scope_.listen(qa_frontmost_app_provider, [this](const auto&, const auto&) { rebuild(); });
        }),
        std::function<app_core::state::Subscription()>([this] {
          return scope_.listen(qa_site_match_ids_provider, [this](const auto&, const auto&) { rebuild(); });
        }),
        std::function<app_core::state::Subscription()>([this] {
          return scope_.listen(services::browser_statuses_provider,
                               [this](const auto&, const auto&) { update_extension_banner(); });
        })})
    subscriptions_.push_back(listen());
  scope_.read(services::vault_list_provider);  // loaded ahead of the first Ctrl+digit
  rebuild();
  search_->setFocus();
}

// Starts hidden and without text; update_extension_banner supplies both when there is a browser to
// name.
QWidget* QuickAccessDialog::make_extension_banner() {
  const auto& c = ds::zelvi(this);
  extension_banner_ = new QWidget(this);
  extension_banner_->setObjectName(QStringLiteral("qa_extension_banner"));
  extension_banner_->setAutoFillBackground(true);
  QPalette palette = extension_banner_->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(c.brand_soft));
  extension_banner_->setPalette(palette);
  auto* row = new QHBoxLayout(extension_banner_);
  row->setContentsMargins(scale_.margins(16, 6, 12, 6));
  row->setSpacing(scale_.px(8));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 14, ds::to_qcolor(c.brand), scale_, extension_banner_));
  extension_text_ = ds::plain_label({}, ds::ZelviText::row_subtitle(c), scale_, extension_banner_, false);
  row->addWidget(extension_text_, 1);
  ds::ZelviButtonOptions guide;
  guide.label = qtext(texts_.qa_setup_guide());
  guide.on_pressed = [this] { show_install_guide(); };
  guide.size = ds::ZelviButtonSize::sm;
  row->addWidget(new ds::ZelviButton(std::move(guide), scale_, extension_banner_));
  extension_banner_->hide();
  return extension_banner_;
}

// Works out which site the suggestions are for. A fill request names its own address and settles
// the matter; otherwise the old site is cleared and the frontmost browser is asked for its active
// tab. Setting the provider triggers the rebuild through the subscription.
void QuickAccessDialog::find_site() {
  if (const auto origin = scope_.read(qa_fill_origin_provider)) {
    const auto host = app_core::models::lower_text(host_of_address(*origin));
    // An address without a host leaves the site as it was. Hosts are stored in lower case here and
    // in the answer below, so both ways give the same form.
    if (!host.empty()) scope_.set(qa_browser_origin_provider, std::optional<std::string>(host));
    return;
  }
  // Cleared before the question goes out, so that suggestions for an earlier site don't stay up
  // while the answer is awaited. The check avoids a change, and with it a rebuild, when there is
  // nothing to clear.
  if (scope_.read(qa_browser_origin_provider)) scope_.set(qa_browser_origin_provider, std::optional<std::string>());
  const auto app = scope_.read(qa_frontmost_app_provider);
  const auto browser = app ? app->browser() : std::nullopt;
  auto bridge = scope_.read(services::autofill_bridge_service_provider);
  if (!browser || !bridge) return;
  // The answer can come after the panel was closed or destroyed. The QPointer covers the second
  // case and ended_ the first.
  QPointer<QuickAccessDialog> self(this);
  (*bridge)->active_tab_origin(std::string(browser_key(*browser))).then(nullptr, [self](auto answered) {
    if (!self || self->ended_ || !answered || !*answered) return;
    const auto host = app_core::models::lower_text(host_of_address(**answered));
    if (!host.empty()) self->scope_.set(qa_browser_origin_provider, std::optional<std::string>(host));
  });
}

void QuickAccessDialog::update_extension_banner() {
  // Nothing while the detection runs or when it failed.
  const auto statuses = scope_.read(services::browser_statuses_provider);
  // Null stands for no result yet or a failed detection; the browser list is then empty and the
  // banner hides.
  const auto* found = statuses.data();
  const auto app = scope_.read(qa_frontmost_app_provider);
  extension_browsers_ =
      found ? extension_banner_browsers(*found, app ? app->browser() : std::nullopt) : std::vector<std::string>{};
  extension_text_->setText(QString::fromStdString(
      extension_banner_text(extension_browsers_, texts_.language() == app_core::l10n::Language::Zh)));
  extension_banner_->setVisible(!extension_browsers_.empty());
}

// Does nothing when no browser is listed, since the title is made from that list.
void QuickAccessDialog::show_install_guide() {
  if (extension_browsers_.empty()) return;
  const bool zh = texts_.language() == app_core::l10n::Language::Zh;
  ds::ConfirmOptions options;
  options.confirm_label = qtext(texts_.qa_guide_got_it());
  options.cancel_label = qtext(texts_.qa_guide_later());
  options.title = QString::fromStdString(install_guide_title(extension_browsers_, zh));
  options.message = QString::fromStdString(install_guide_message(zh));
  options.icon = ds::ZelviIcons::shield;
  options.tone = ds::HintToneSeed::info;
  // The answer can come after the dialog is gone, hence the guarded pointer. Invalidating the
  // statuses leads back to update_extension_banner through the subscription, so the banner can
  // disappear once the extension is found.
  QPointer<QuickAccessDialog> self(this);
  ds::ConfirmDialog::show(*this, std::move(options), scale_).then(nullptr, [self](auto) {
    // Whichever button closed it, the detection runs again.
    if (self && !self->ended_) self->scope_.invalidate(services::browser_statuses_provider);
  });
}

QuickAccessDialog::~QuickAccessDialog() = default;

// Creates search_, chip_, chip_label_ and, where offered, pin_. rebuild and key_state read
// search_, so this must run before either of them.
QWidget* QuickAccessDialog::make_search_bar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("qa_search_bar"));
  bar->setFixedHeight(scale_.px(52));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(scale_.margins(16, 0, 12, 0));
  row->setSpacing(scale_.px(8));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::search, 16, std::nullopt, scale_, bar));
  chip_ = new QWidget(bar);
  chip_->setObjectName(QStringLiteral("qa_vault_chip"));
  auto* chip_row = new QHBoxLayout(chip_);
  chip_row->setContentsMargins(scale_.margins(8, 2, 8, 2));
  chip_label_ = ds::plain_label({}, ds::ZelviText::caption(ds::zelvi(this)).with_color(ds::zelvi(this).brand), scale_,
                                chip_, false);
  chip_row->addWidget(chip_label_);
  chip_->setAutoFillBackground(true);
  QPalette chip_palette = chip_->palette();
  chip_palette.setColor(QPalette::Window, ds::to_qcolor(ds::zelvi(this).brand_soft));
  chip_->setPalette(chip_palette);
  // The chip is a plain widget without a click signal; eventFilter catches the mouse release and
  // goes back to all vaults by way of switch_vault(0).
  chip_->installEventFilter(this);
  chip_->hide();
  row->addWidget(chip_);
  search_ = new QLineEdit(bar);
  search_->setObjectName(QStringLiteral("qa_search_field"));
  search_->setPlaceholderText(qtext(texts_.qa_search_placeholder()));
  search_->setFrame(false);
  search_->setAttribute(Qt::WA_MacShowFocusRect, false);
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  QFont field_font = search_->font();
  field_font.setPixelSize(scale_.px(15));
  search_->setFont(field_font);
  QPalette field_palette = search_->palette();
  field_palette.setColor(QPalette::Text, ds::to_qcolor(ds::zelvi(this).text_primary));
  field_palette.setColor(QPalette::PlaceholderText, ds::to_qcolor(ds::zelvi(this).text_tertiary));
  search_->setPalette(field_palette);
  // The filter sees keys before the line edit does, so arrows, Enter and Esc can drive the panel
  // while the typing focus stays in the field.
  search_->installEventFilter(this);
  // Also fires when the code sets the text. updating_text_ marks the changes that enter_actions
  // and leave_actions make, so that text_changed passes over them.
  connect(search_, &QLineEdit::textChanged, this, [this] { text_changed(); });
  row->addWidget(search_, 1);
  row->addWidget(new ds::ZelviIconButton({.icon = ds::ZelviIcons::password,
                                          .on_pressed =
                                              [this] {
                                                if (actions_.generate_and_copy) actions_.generate_and_copy();
                                              },
                                          .tooltip = qtext(texts_.qa_generate_and_copy())},
                                         scale_, bar));
  // The pin is offered only where the scope supplies a function to carry it out. pin_ otherwise
  // stays unset, which is why set_pinned checks it.
  if (scope_.read(qa_set_pinned_provider)) {
    pin_ = new ds::ZelviIconButton(
        {.icon = ds::ZelviIcons::favorite, .on_pressed = [this] { set_pinned(!pinned_); }, .tooltip = {}}, scale_, bar);
    pin_->setObjectName("quick_access_pin");
    row->addWidget(pin_);
    // Gives the button its first tooltip, which was left empty above.
    set_pinned(false);
  }
  row->addWidget(new ds::ZelviIconButton({.icon = ds::ZelviIcons::external,
                                          .on_pressed =
                                              [this] {
                                                // The panel is closed first and the main window
                                                // opened after it, so the two are not on screen
                                                // together.
                                                close_dialog();
                                                if (actions_.open_main_window) actions_.open_main_window();
                                              },
                                          .tooltip = qtext(texts_.qa_open_main_window())},
                                         scale_, bar));
  auto* esc = new QLabel(QStringLiteral("Esc"), bar);
  esc->setFont(ds::ZelviText::caption(ds::zelvi(this)).font(scale_));
  row->addWidget(esc);
  return bar;
}

// Refreshes the button on every call but tells the window only about a real change, so repeating a
// value has no effect outside.
void QuickAccessDialog::set_pinned(bool pinned) {
  const bool changed = pinned != pinned_;
  pinned_ = pinned;
  if (pin_ != nullptr) {
    auto options = pin_->options();
    options.active = pinned_;
    options.tooltip = qtext(pinned_ ? texts_.qa_unpin() : texts_.qa_keep_on_screen());
    pin_->set_options(options);
  }
  if (!changed) return;
  if (auto callback = scope_.read(qa_set_pinned_provider)) callback(pinned_);
}

// Works once. ended_ is set before on_end runs, so a close that comes back from there returns at
// once, and answers still under way see that the panel is finished.
void QuickAccessDialog::close_dialog() {
  if (ended_) return;
  ended_ = true;
  hide();
  if (on_end) on_end();
}

VaultItemPtr QuickAccessDialog::active_item() const {
  // Null in command mode, where the rows are empty and target_ takes over, and null when active_
  // lies past the last row.
  if (command_mode() || active_ >= list_state_.rows.size()) return nullptr;
  return list_state_.rows[active_];
}

bool QuickAccessDialog::command_mode() const { return is_command_mode(search_->text().toStdString()); }

// Leaves the frontmost app out, because that field is a pointer: callers set it to a local value
// of their own that lives as long as the inputs are used.
SuggestionInputs QuickAccessDialog::suggestion_inputs() const {
  SuggestionInputs inputs;
  inputs.fill_mode = scope_.read(qa_fill_origin_provider).has_value();
  inputs.browser_origin = scope_.read(qa_browser_origin_provider);
  const auto ids = scope_.read(qa_site_match_ids_provider);
  // Passed separately from the ids, so that the rules can tell a lookup still running from one
  // that found nothing.
  inputs.site_ids.loading = ids.is_loading();
  if (const auto* loaded = ids.data()) inputs.site_ids.ids = *loaded;
  return inputs;
}

QString QuickAccessDialog::header_text() const {
  if (!list_state_.header) return {};
  auto inputs = suggestion_inputs();
  const auto app = scope_.read(qa_frontmost_app_provider);
  inputs.frontmost = app ? &*app : nullptr;
  return qtext(texts_.qa_suggestions(suggestion_source_label(inputs)));
}

// Empty when there are rows. With none, an empty query asks the user to type, and any other text
// is named as having no match.
QString QuickAccessDialog::empty_text() const {
  if (!list_state_.rows.empty()) return {};
  const QString query = search_->text();
  if (query.isEmpty()) return qtext(texts_.qa_type_to_search());
  return qtext(texts_.qa_no_match(query.toStdString()));
}

// Recomputes the panel from the query and the scope. The order matters: list_state_ comes first,
// because active_item, header_text and empty_text all read it.
void QuickAccessDialog::rebuild() {
  const auto query = search_->text().toStdString();
  const bool commands = is_command_mode(query);
  auto service = scope_.read(services::vault_service_provider);
  auto usage = scope_.read(services::usage_stats_service_provider);
  const auto now = clock_.unix_ms();
  const services::UsageScores none;
  // Stays empty in command mode or without a vault service. The item chosen before the slash is
  // therefore kept in target_, not in the rows.
  ItemList items = app_core::models::make_item_list({});
  if (!commands && service)
    items = filtered_items(**service, query, vault_filter_ ? vault_filter_->vault_id : std::nullopt,
                           usage ? (*usage)->scores() : none, now);
  auto inputs = suggestion_inputs();
  const auto app = scope_.read(qa_frontmost_app_provider);
  inputs.frontmost = app ? &*app : nullptr;
  *frontmost_icon_ = app ? app->icon_png : std::nullopt;
  // Suggestions are applied to the full result and the list is cut afterwards, so a suggested item
  // far down can still make it onto the screen.
  list_state_ = cut_rows(apply_suggestions(items, query, inputs), inputs);
  if (!commands) {
    // Updated only when there is an active item, so a search without results keeps the last one as
    // the target for commands.
    if (auto active = active_item()) target_ = active;
  }
  rows_->set_rows(list_state_, header_text(), active_);
  empty_->setText(empty_text());
  visible_commands_ = commands ? visible_commands(command_query(query), texts_) : std::vector<QaCmd>{};
  // Typing more of a command shortens the list, and the old index could then point past its end.
  command_index_ = clamp_command_index(command_index_, visible_commands_.size());
  command_rows_->set_commands(visible_commands_, command_index_);
  // One page at a time: commands or the note that none matches in command mode, rows or the empty
  // text otherwise.
  QWidget* page = list_;
  if (commands)
    page = visible_commands_.empty() ? static_cast<QWidget*>(no_command_) : commands_view_;
  else if (list_state_.rows.empty())
    page = empty_;
  left_->setCurrentWidget(page);
  chip_->setVisible(vault_filter_ && vault_filter_->vault_id);
  if (vault_filter_) chip_label_->setText(QString::fromStdString(vault_filter_->label));
  update_extension_banner();
  show_in_pane();
  // Comes last, when rows and pane already show the state that the fill would be based on.
  if (!commands) maybe_auto_fill(query);
}

void QuickAccessDialog::show_in_pane(bool at_once) {
  // The command target in command mode, else the highlighted item.
  detail_->show_item(command_mode() ? target_ : active_item(), at_once);
  footer_hint_->setText(footer_hint());
}

VaultItemPtr QuickAccessDialog::loaded_detail() const { return detail_->loaded_detail(); }

std::optional<ShownCode> QuickAccessDialog::shown_code() const {
  const auto& code = detail_->loader().code();
  // Needs the shown item's loaded detail as well as a code, so no code is handed out while the
  // pane is waiting for another item.
  if (!code || !detail_->loaded_detail()) return std::nullopt;
  return ShownCode{code->code, code->remaining_seconds};
}

QString QuickAccessDialog::footer_hint() const {
  if (command_mode()) return qtext(texts_.qa_footer_commands());
  if (const auto origin = scope_.read(qa_fill_origin_provider)) {
    // While the provider has no site, the host is taken from the fill address itself, so the hint
    // doesn't appear without a name.
    const auto host = scope_.read(qa_browser_origin_provider).value_or(host_of_address(*origin));
    return qtext(texts_.qa_footer_fill(host));
  }
  // What Enter does for the highlighted item's kind; "copy password" for the password kinds.
  const auto active = active_item();
  // With no highlighted row the hint reads as it would for a login.
  const auto main = main_secret_of(active ? active->kind : app_core::models::ItemKind::Login);
  return qtext(texts_.qa_footer_list(main_text(texts_, main.footer)));
}

// What Enter or a double click does outside fill mode. Kinds whose main value can only be seen in
// the main window are opened there; for the others the main value is copied and the panel closes.
// Null is ignored.
void QuickAccessDialog::act_on(const VaultItemPtr& item) {
  if (!item) return;
  if (main_secret_of(item->kind).source == MainValue::OpenInMain) {
    if (actions_.open_in_main) actions_.open_in_main(item);
    return;
  }
  if (actions_.copy_main_and_close) actions_.copy_main_and_close(item);
}

QWidget* QuickAccessDialog::make_footer() {
  const auto& c = ds::zelvi(this);
  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("qa_footer"));
  footer->setFixedHeight(scale_.px(32));
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(scale_.margins(16, 0, 16, 0));
  row->addWidget(ds::plain_label(qtext(texts_.qa_panel_title()), ds::ZelviText::caption(c), scale_, footer, false));
  row->addStretch(1);
  footer_hint_ = ds::plain_label({}, ds::ZelviText::caption(c), scale_, footer, false);
  footer_hint_->setObjectName(QStringLiteral("qa_footer_hint"));
  row->addWidget(footer_hint_);
  return footer;
}

// Runs after each rebuild outside command mode, but fills at most once in the panel's life:
// auto_fill_done_ is set as soon as a fill is scheduled.
void QuickAccessDialog::maybe_auto_fill(const std::string& query) {
  if (!actions_.auto_fill || list_state_.rows.empty()) return;
  const AutoFillInputs inputs{.done = auto_fill_done_,
                              .suggestion_count = list_state_.suggestion_count,
                              .query = query,
                              .fill_origin = scope_.read(qa_fill_origin_provider),
                              .fill_search = scope_.read(qa_fill_search_provider),
                              .unlocked = scope_.read(services::is_unlocked_provider)};
  if (!auto_fill_candidate(inputs)) return;
  // Set before the timer fires, because another rebuild may come in between and would otherwise
  // schedule a second fill.
  auto_fill_done_ = true;
  // Waits for the next turn of the event loop, since the first rebuild runs inside the constructor
  // and the action could close the panel under it. The item is captured by value, so a later
  // change of the rows doesn't change what is filled.
  QTimer::singleShot(0, this, [this, item = list_state_.rows.front()] {
    if (!ended_) actions_.auto_fill(item);
  });
}

// A new query starts again from the first row and the first command. The early return is for text
// set by enter_actions and leave_actions, which reset the state and rebuild themselves.
void QuickAccessDialog::text_changed() {
  if (updating_text_) return;
  const auto text = search_->text().toStdString();
  // "/" typed at the start: command mode on the last active item, no saved query.
  if (!is_command_mode(text)) saved_query_.reset();
  active_ = 0;
  command_index_ = 0;
  rebuild();
}

// Opens the commands for an item by putting "/" in the field. The old query is saved before the
// text is replaced: with "mail" typed, the field shows "/", and leave_actions brings "mail" back.
void QuickAccessDialog::enter_actions(const VaultItemPtr& item) {
  target_ = item;
  saved_query_ = search_->text();
  updating_text_ = true;
  search_->setText(QStringLiteral("/"));
  search_->setCursorPosition(1);
  updating_text_ = false;
  command_index_ = 0;
  rebuild();
}

// Goes back to the saved query, or to an empty field if the user typed the slash by hand. The
// highlight returns to the first row, not to the item the commands were for.
void QuickAccessDialog::leave_actions() {
  const QString back = saved_query_.value_or(QString());
  saved_query_.reset();
  updating_text_ = true;
  search_->setText(back);
  search_->setCursorPosition(static_cast<int>(back.size()));
  updating_text_ = false;
  command_index_ = 0;
  active_ = 0;
  rebuild();
}

void QuickAccessDialog::run_command_at(std::size_t index) {
  // Also covers Enter on an empty command list, where index 0 is already out of range.
  if (index >= visible_commands_.size()) return;
  if (actions_.run_command) actions_.run_command(visible_commands_[index], target_);
}

// Needs at least one row, since the new active row is read directly. The rows stay the same, so
// the highlight, scroll position and pane are updated without a search.
void QuickAccessDialog::move_active(bool down) {
  const auto count = list_state_.rows.size();
  active_ = down ? step_down(active_, count) : step_up(active_, count);
  target_ = list_state_.rows[active_];
  rows_->set_active(active_);
  ensure_active_visible();
  show_in_pane();
}

void QuickAccessDialog::ensure_active_visible() {
  if (active_ >= list_state_.rows.size()) return;
  const QRect row = list_->visualRect(rows_->index_of_item(active_));
  if (!row.isValid()) return;
  auto* bar = list_->verticalScrollBar();
  // visualRect is relative to the viewport, so the scroll value is added to get a position in the
  // content. With the bar at 100, the row's centre at 350 and a viewport 400 high, the target is
  // 100 + 350 - 200 = 250.
  const int centred = bar->value() + row.center().y() - list_->viewport()->height() / 2;
  // Rows near either end can't be centred; the bar then stops at its limit.
  const int wanted = std::clamp(centred, bar->minimum(), bar->maximum());
  if (wanted == bar->value()) return;
  // When keys come quickly the running animation is stopped and the next starts from where the bar
  // is now, which avoids a jump back.
  scroll_->stop();
  scroll_->setStartValue(bar->value());
  scroll_->setEndValue(wanted);
  scroll_->start();
}

// Position 0 comes from the chip and the others from the keyboard. A position with no choice
// changes nothing, and a choice without a vault id removes the filter.
void QuickAccessDialog::switch_vault(int position) {
  const auto vaults = scope_.read(services::vault_list_provider);
  static const std::vector<services::VaultListEntry> no_vaults;
  const auto* listed = vaults.data();
  // While the vault list is loading an empty list stands in for it, so a key pressed early is
  // still decided by the same rules.
  auto choice = switch_vault_filter(position, listed ? *listed : no_vaults, texts_);
  if (!choice) return;
  vault_filter_ = choice->vault_id ? std::optional<VaultFilterChoice>(*choice) : std::nullopt;
  active_ = 0;
  rebuild();
}

// The first click highlights a row and loads its detail; a second one on the same item within
// double_click_gap fills it in fill mode or calls act_on. Comparing ids and not row numbers keeps
// a list that changed between the clicks from acting on another item.
void QuickAccessDialog::click_item(std::size_t row) {
  if (row >= list_state_.rows.size()) return;
  const auto& item = list_state_.rows[row];
  // Time since boot isn't moved by a change of the wall clock, so the gap between two clicks can
  // be trusted.
  const auto now = clock_.boot_now();
  if (last_tapped_ == item->id && now.since_boot - last_tap_at_.since_boot < double_click_gap) {
    // Forgets the pair, so a third quick click counts as a first click and doesn't act again.
    last_tapped_.reset();
    if (scope_.read(qa_fill_origin_provider)) {
      if (actions_.fill) actions_.fill(item, false);
    } else {
      act_on(item);
    }
    return;
  }
  last_tapped_ = item->id;
  last_tap_at_ = now;
  active_ = row;
  target_ = item;
  rows_->set_active(active_);
  // A click is a clear choice, so the detail is loaded without the wait used for a passing
  // highlight.
  show_in_pane(true);
}

// Gathers what decide_key needs to know, so the key rules can work on plain values without
// touching widgets.
QaKeyState QuickAccessDialog::key_state() const {
  QaKeyState state;
  state.composing = composing_;
  state.query_empty = search_->text().isEmpty();
  state.field_has_selection = search_->hasSelectedText();
  // With a selection the caret may stand at the end too, so that case is ruled out first; the key
  // then keeps its usual meaning for selected text.
  state.caret_at_end = !search_->hasSelectedText() && search_->cursorPosition() == search_->text().size();
  state.command_mode = command_mode();
  state.saved_query = saved_query_.has_value();
  state.visible_commands = visible_commands_.size();
  state.command_index = command_index_;
  state.has_active_item = active_item() != nullptr;
  state.list_size = list_state_.rows.size();
  state.active_index = active_;
  state.fill_mode = scope_.read(qa_fill_origin_provider).has_value();
  return state;
}

void QuickAccessDialog::apply(const QaKeyOutcome& outcome) {
  // Read once at the top, before a case below changes the mode or the rows.
  const auto active = active_item();
  switch (outcome.action) {
    case QaKeyAction::NotHandled:
    // Neither does anything here, but they differ for the caller: Handled still keeps the key from
    // the line edit.
    case QaKeyAction::Handled: return;
    case QaKeyAction::CloseDialog: return close_dialog();
    case QaKeyAction::LeaveCommandMode: return leave_actions();
    // clear() fires textChanged, so text_changed resets the highlight and rebuilds; nothing more
    // is needed here.
    case QaKeyAction::ClearQuery: search_->clear(); return;
    case QaKeyAction::CommandDown:
    case QaKeyAction::CommandUp:
      command_index_ = outcome.action == QaKeyAction::CommandDown ? step_down(command_index_, visible_commands_.size())
                                                                  : step_up(command_index_, visible_commands_.size());
      command_rows_->set_commands(visible_commands_, command_index_);
      return;
    case QaKeyAction::RunSelectedCommand: return run_command_at(command_index_);
    case QaKeyAction::SwitchVault: return switch_vault(outcome.vault_position);
    // Works from the list, where visible_commands_ is empty, so the command is run directly and
    // not through run_command_at. target_ is set so that the panel and the command agree on the
    // item.
    case QaKeyAction::CopyPassword:
      target_ = active;
      return actions_.run_command ? actions_.run_command(QaCmd::CopyPass, active) : void();
    case QaKeyAction::CopyCode:
      target_ = active;
      return actions_.run_command ? actions_.run_command(QaCmd::CopyTotp, active) : void();
    case QaKeyAction::CopyUsername:
      target_ = active;
      return actions_.run_command ? actions_.run_command(QaCmd::CopyUser, active) : void();
    case QaKeyAction::OpenInMain: return actions_.open_in_main ? actions_.open_in_main(active) : void();
    case QaKeyAction::FillCurrentTab: return actions_.fill ? actions_.fill(active, true) : void();
    case QaKeyAction::OpenAndFill: return actions_.open_and_fill ? actions_.open_and_fill(active) : void();
    case QaKeyAction::EnterCommandMode: return enter_actions(active);
    case QaKeyAction::MoveDown: return move_active(true);
    case QaKeyAction::MoveUp: return move_active(false);
    case QaKeyAction::FillActive: return actions_.fill ? actions_.fill(list_state_.rows[active_], false) : void();
    // Goes by the item's kind despite the name: act_on may open the item in the main window
    // instead of copying.
    case QaKeyAction::CopyPasswordAndClose: return act_on(list_state_.rows[active_]);
  }
}

// Returns false for a key the panel has no use for, and the line edit then treats it as ordinary
// typing.
bool QuickAccessDialog::key_pressed(QKeyEvent& event) {
  const auto press = qa_key_press(event.key(), event.modifiers(), event.isAutoRepeat());
  const auto outcome = decide_key(press, key_state());
  if (!outcome.handled()) return false;
  apply(outcome);
  return true;
}

bool QuickAccessDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chip_ && event->type() == QEvent::MouseButtonRelease) {
    switch_vault(0);
    return true;
  }
  if (watched != search_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    // Notes whether an input method has unfinished text, so that decide_key can leave keys such as
    // Enter to it. The event goes on to the line edit, which needs it to show that text.
    case QEvent::InputMethod: composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty(); break;
    case QEvent::ShortcutOverride: {
      // Ctrl+W and Ctrl+C are the panel's: no window shortcut may take them.
      auto* key = static_cast<QKeyEvent*>(event);
      const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
      // Accepting the override tells Qt to send the key as a normal KeyPress to the field, where
      // key_pressed gets it.
      if (ctrl && (key->key() == Qt::Key_W || key->key() == Qt::Key_C)) event->accept();
      break;
    }
    case QEvent::KeyPress:
      // Returning true keeps a used key from the line edit, which would otherwise also move the
      // caret or insert text.
      if (key_pressed(*static_cast<QKeyEvent*>(event))) return true;
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void QuickAccessDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& c = ds::zelvi(this);
  // Half a pixel in, so that the 1 px border falls in the margin that the layout leaves free.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  ds::fill_rounded(painter, box, scale_.exact(card_radius), c.background_raised);
  ds::outline_rounded(painter, box, scale_.exact(card_radius), c.border, 1.0);
}

}  // namespace vault_ui::vault::quick_access
