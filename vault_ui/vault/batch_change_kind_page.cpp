/*
 * Drives a bulk change of item kinds from picking rows to the closing toast. Ticks, search and run
 * progress sit in one state object; the list model and the delegate only read it, while the page
 * changes it and then calls refresh(), or refresh_rows() when the shown rows may have changed. A
 * press on the change button goes through choose_and_run, confirm_and_run, run and finished, each
 * step started by the result of the one before. During a run, ticking and leaving are held back,
 * and progress reports redraw the page through the same refresh().
 */
#include "vault_ui/vault/batch_change_kind_page.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/vault/item_kind_convert.hpp"
#include "vault_ui/vault/item_kind_table.hpp"

namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
namespace services = app_core::services;
using models::ItemKind;

namespace {

// Lengths before scaling. row_inset also sets the side margins in build(), which keeps the search
// box in line with the tick boxes.
constexpr double row_height = 52;
constexpr double row_inset = 16;
constexpr double box_side = 18;

QString batch_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The row's second line: the subtitle, else the username.
QString second_line_of(const models::VaultItem& item) {
  // A subtitle that is present but empty counts as missing, so the username is used; with neither,
  // the result is empty and paint() centres the title alone.
  if (item.subtitle && !item.subtitle->empty()) return QString::fromStdString(*item.subtitle);
  return item.username ? QString::fromStdString(*item.username) : QString();
}

}  // namespace

// Keeps a reference to the state, not a copy, so the state must outlive the model; the page
// declares state_ before model_ for that.
BatchKindRowsModel::BatchKindRowsModel(const BatchKindPageState& state, QObject* parent)
    : QAbstractListModel(parent), state_(state) {}

int BatchKindRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(state_.shown().size());
}

QVariant BatchKindRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& item = *state_.shown()[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(item.title);
  if (role == Qt::CheckStateRole) return state_.is_selected(item.id) ? Qt::Checked : Qt::Unchecked;
  return {};
}

// Nothing happens between the two calls because the state has already changed; the pair makes the
// view drop its old indexes and ask for the row count again. A changed tick needs no reset, only a
// repaint.
void BatchKindRowsModel::reset_rows() {
  beginResetModel();
  endResetModel();
}

BatchKindRowDelegate::BatchKindRowDelegate(const app_core::l10n::AppLocalizations& table, const ds::Scale& scale,
                                           QObject* parent)
    : QStyledItemDelegate(parent), table_(table), scale_(scale) {}

QSize BatchKindRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The same height for each row, which setUniformItemSizes in build() relies on.
  return {option.rect.width(), static_cast<int>(scale_.exact(row_height))};
}

void BatchKindRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  // The cast holds only while the view shows a BatchKindRowsModel directly; a proxy model in
  // between would make it invalid.
  const auto* model = static_cast<const BatchKindRowsModel*>(index.model());
  const auto& item = *model->state().shown().at(static_cast<std::size_t>(index.row()));
  const auto& colors = ds::zelvi(option.widget);
  const bool selected = model->state().is_selected(item.id);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF rect(option.rect);
  if (option.state & QStyle::State_MouseOver) ds::fill_rounded(*painter, rect.adjusted(4, 1, -4, -1), 8, colors.hover);

  const double inset = scale_.exact(row_inset);
  const double side = scale_.exact(box_side);
  const QRectF box(rect.left() + inset, rect.center().y() - side / 2, side, side);
  if (selected) {
    ds::fill_rounded(*painter, box, scale_.exact(5), colors.brand);
    ds::paint_icon(*painter, ds::ZelviIcons::check, box.adjusted(3, 3, -3, -3), ds::to_qcolor(colors.on_brand));
  } else {
    ds::outline_rounded(*painter, box.adjusted(0.5, 0.5, -0.5, -0.5), scale_.exact(5), colors.border_strong, 1.5);
  }

  const ds::TextStyle kind_style = ds::ZelviText::row_subtitle(colors);
  const QFont kind_font = kind_style.font(scale_);
  const QString kind = QString::fromUtf8(l10n::item_kind_label(table_, item.kind));
  const double kind_width = QFontMetricsF(kind_font).horizontalAdvance(kind);
  const double right = rect.right() - inset;
  painter->setFont(kind_font);
  painter->setPen(ds::to_qcolor(colors.text_tertiary));
  painter->drawText(QRectF(right - kind_width, rect.top(), kind_width, rect.height()),
                    Qt::AlignVCenter | Qt::AlignRight, kind);

  // With lengths unscaled and a row from 0 to 320, the box spans 16 to 34 and the text starts at
  // 46. A kind label 40 wide takes 264 to 304, so the text gets 304 - 40 - 12 - 46 = 206 and ends
  // 12 before the label.
  const double left = box.right() + scale_.exact(12);
  const double width = right - kind_width - scale_.exact(12) - left;
  const QString second = second_line_of(item);
  const ds::TextStyle title_style = ds::ZelviText::row_title(colors);
  const QFont title_font = title_style.font(scale_);
  const double title_height = QFontMetricsF(title_font).height();
  // The 2 is the gap between the lines, so the pair is centred as one block. In a row from 0 to
  // 52, a title of 18 and a second line of 14 make 18 + 16 = 34, which starts at 26 - 17 = 9; a
  // title alone starts at 17.
  const double second_height = second.isEmpty() ? 0 : QFontMetricsF(kind_font).height() + scale_.exact(2);
  const double top = rect.center().y() - (title_height + second_height) / 2;
  painter->setFont(title_font);
  painter->setPen(ds::to_qcolor(title_style.color));
  painter->drawText(QRectF(left, top, width, title_height), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetricsF(title_font).elidedText(QString::fromStdString(item.title), Qt::ElideRight, width));
  if (!second.isEmpty()) {
    painter->setFont(kind_font);
    painter->setPen(ds::to_qcolor(kind_style.color));
    painter->drawText(QRectF(left, top + title_height + scale_.exact(2), width, second_height - scale_.exact(2)),
                      Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetricsF(kind_font).elidedText(second, Qt::ElideRight, width));
  }
  painter->restore();
}

// parts.scope must be set, since the initialisers read through it at once. They run in the order
// the members are declared: parts_ before vault_ and table_, and state_ before the model that
// refers to it. The language table is picked here and kept.
BatchChangeKindPage::BatchChangeKindPage(BatchChangeKindPageParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      vault_(app_core::state::collaborator(*parts_.scope, services::vault_service_provider)),
      table_(l10n::localizations_for(parts_.scope->read(services::locale_provider))),
      model_(std::make_unique<BatchKindRowsModel>(state_)) {
  // The current list is read first, and later lists come through the subscription. The first
  // refresh_rows() waits until build() has made the widgets it updates.
  state_.set_items(parts_.scope->read(services::vault_items_provider));
  items_subscription_ = parts_.scope->listen(services::vault_items_provider,
                                             [this](const models::ItemList&, const models::ItemList& next) {
                                               state_.set_items(next);
                                               refresh_rows();
                                             });
  setFocusPolicy(Qt::StrongFocus);
  build();
  refresh_rows();
}

BatchChangeKindPage::~BatchChangeKindPage() = default;

void BatchChangeKindPage::build() {
  const ds::Scale& scale = parts_.scale;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new settings::SettingsSubPageBar(batch_text(table_.batch_kind_page_title()), parts_.navigator, scale, nullptr,
                                          this);
  column->addWidget(bar_);

  auto* body = new QVBoxLayout();
  const int inset = static_cast<int>(scale.exact(row_inset));
  body->setContentsMargins(inset, static_cast<int>(scale.exact(8)), inset, 0);
  body->setSpacing(static_cast<int>(scale.exact(8)));
  ds::ZelviInputOptions search;
  search.placeholder = batch_text(table_.batch_kind_page_search_placeholder());
  search.icon = ds::ZelviIcons::search;
  search.on_changed = [this](const QString& text) {
    state_.set_query(text.toStdString());
    refresh_rows();
  };
  search_ = new ds::ZelviInput(std::move(search), scale, this);
  body->addWidget(search_);
  select_all_slot_ = new QVBoxLayout();
  select_all_slot_->setContentsMargins(0, 0, 0, 0);
  body->addLayout(select_all_slot_);
  column->addLayout(body);

  list_ = new QListView(this);
  list_->setModel(model_.get());
  list_->setItemDelegate(new BatchKindRowDelegate(table_, scale, list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  // Qt's own selection is off because ticks live in state_; the clicked handler below turns a
  // click on a row into a tick.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid() || state_.running()) return;
    state_.toggle(state_.shown().at(static_cast<std::size_t>(index.row()))->id);
    refresh();
  });
  column->addWidget(list_, 1);
  empty_ = new QLabel(this);
  empty_->setTextFormat(Qt::PlainText);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setFont(ds::ZelviText::row_subtitle(ds::zelvi(this)).font(scale));
  column->addWidget(empty_, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(inset, static_cast<int>(scale.exact(10)), inset, static_cast<int>(scale.exact(12)));
  auto* status_column = new QVBoxLayout();
  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  status_column->addWidget(status_);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(static_cast<int>(scale.exact(6)));
  status_column->addWidget(progress_);
  bottom->addLayout(status_column, 1);
  ds::ZelviButtonOptions change;
  change.label = batch_text(table_.batch_kind_page_change_to());
  change.on_pressed = [this] { choose_and_run(); };
  change_ = new ds::ZelviButton(std::move(change), scale, this);
  bottom->addWidget(change_);
  column->addLayout(bottom);
}

void BatchChangeKindPage::refresh_rows() {
  model_->reset_rows();
  refresh();
}

void BatchChangeKindPage::rebuild_select_all() {
  const int shown = static_cast<int>(state_.shown().size());
  const bool all = state_.all_shown_selected();
  // Only a new count needs a new label; a tick of the box itself only sets its value.
  if (select_all_ != nullptr && select_all_count_ == shown) {
    select_all_->set_value(all);
    return;
  }
  if (select_all_ != nullptr) {
    // deleteLater() waits for the event loop, so the old box is hidden now to avoid two of them
    // showing at once.
    select_all_->hide();
    select_all_->deleteLater();
    select_all_ = nullptr;
  }
  select_all_count_ = shown;
  if (shown == 0) return;
  select_all_ = new ds::ZelviCheckbox(
      all,
      [this](bool selected) {
        state_.set_all_shown(selected);
        refresh();
      },
      QString::fromStdString(table_.batch_kind_select_all(shown)), ds::ZelviCheckboxSize::md, parts_.scale, this);
  select_all_slot_->addWidget(select_all_);
}

void BatchChangeKindPage::refresh() {
  rebuild_select_all();
  const BatchKindEmpty empty = state_.empty_state();
  list_->setVisible(empty == BatchKindEmpty::none);
  empty_->setVisible(empty != BatchKindEmpty::none);
  empty_->setText(batch_text(empty == BatchKindEmpty::no_match ? table_.batch_kind_page_no_match()
                                                               : table_.batch_kind_page_no_candidates()));
  list_->viewport()->update();

  const bool running = state_.running();
  // Typing is locked for the run; the cast is null for another kind of editor, which is then left
  // as it is.
  if (auto* line = qobject_cast<QLineEdit*>(search_->editor())) line->setReadOnly(running);
  bar_->set_leaving_blocked(running);
  progress_->setVisible(running);
  change_->setVisible(!running);
  if (running) {
    status_->setText(QString::fromStdString(table_.batch_kind_progress(state_.done(), state_.total())));
    // With 3 of 12 done the range is 0 to 12 and the value 3. A total of 0 gives the range 0 to 0,
    // which Qt draws as a busy bar without a known end.
    progress_->setRange(0, std::max(state_.total(), 0));
    progress_->setValue(state_.total() == 0 ? 0 : state_.done());
  } else {
    const int selected = state_.selected_count();
    status_->setText(QString::fromStdString(table_.batch_kind_selected(selected)));
    // The options are copied, changed and set back, so the label and the press handler stay as
    // build() gave them; the button is disabled while nothing is ticked.
    auto options = change_->options();
    options.disabled = selected == 0;
    change_->set_options(std::move(options));
  }
}

void BatchChangeKindPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  // Escape is taken even when leave() then does nothing, so it does not travel on to a parent
  // widget during a run.
  event->accept();
  leave();
}

void BatchChangeKindPage::leave() {
  if (state_.running() || parts_.navigator == nullptr || !parts_.navigator->can_pop()) return;
  parts_.navigator->pop();
}

void BatchChangeKindPage::choose_and_run() {
  if (state_.running() || state_.selected_count() == 0) return;
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  auto choice = [this]() -> KindChoice {
    if (parts_.choose_kind) return parts_.choose_kind(*change_);
    std::vector<mobile::AdaptiveMenuItem<ItemKind>> entries;
    for (const auto kind : changeable_kinds(ItemKind::Project))
      entries.push_back({kind, QString::fromUtf8(l10n::item_kind_label(table_, kind)), item_kind_icon(kind)});
    mobile::AdaptiveMenuOptions options;
    options.anchor = change_;
    options.sheet_title = batch_text(table_.batch_kind_page_menu_title());
    options.scope = parts_.scope;
    options.scale = parts_.scale;
    return mobile::show_adaptive_menu<ItemKind>(*this, std::move(entries), options);
  }();
  choice.then(this, [this](KindChoice::Result chosen) {
    // chosen tells whether the future gave a result, *chosen whether a kind was picked. Without
    // both, nothing is changed and the ticks stay.
    if (chosen && *chosen) confirm_and_run(**chosen);
  });
}

void BatchChangeKindPage::confirm_and_run(ItemKind kind) {
  // Taken before the dialog opens and handed on to run(), so the items changed are the ones
  // counted in the title, even if the vault's list changes while the dialog is up.
  auto items = state_.items_to_change();
  if (items.empty()) return;
  const std::string label(l10n::item_kind_label(table_, kind));
  ds::ConfirmOptions options;
  options.confirm_label = batch_text(table_.batch_kind_page_confirm());
  options.message = batch_text(table_.batch_kind_page_confirm_message());
  options.title =
      QString::fromStdString(table_.batch_kind_confirm_title(static_cast<std::int64_t>(items.size()), label));
  options.icon = ds::ZelviIcons::edit;
  auto answer = parts_.confirm ? parts_.confirm(std::move(options))
                               : ds::ConfirmDialog::show(*this, std::move(options), parts_.scale);
  answer.then(this, [this, kind, items = std::move(items)](ds::ConfirmFuture::Result confirmed) mutable {
    // confirmed is the future's result, *confirmed the answer if there was one, **confirmed a yes.
    // The lambda is mutable so that the captured vector can be moved on, not copied.
    if (confirmed && *confirmed && **confirmed) run(kind, std::move(items));
  });
}

void BatchChangeKindPage::run(ItemKind kind, std::vector<models::VaultItemPtr> items) {
  if (state_.running()) return;
  // Marks the state as running before the batch begins, because the progress callback drops
  // reports that come while it is not.
  state_.start(static_cast<int>(items.size()));
  refresh();
  // The progress callback holds a guarded pointer, so a report that comes after the page is gone
  // is dropped. The callback for the result holds the vault service, which keeps it alive as long
  // as that callback exists.
  QPointer<BatchChangeKindPage> alive(this);
  std::shared_ptr<services::VaultService> held = vault_;
  change_kind_in_batch(*held, items, kind, table_, [alive](int done, int total) {
    if (!alive || !alive->state_.running()) return;
    alive->state_.report(done, total);
    alive->refresh();
  }).then(this, [this, kind, held](const services::Task<BatchKindResult>::Result& result) { finished(kind, result); });
}

void BatchChangeKindPage::finished(ItemKind kind, const services::Task<BatchKindResult>::Result& result) {
  // An error of the whole batch, as opposed to single failed items: the ticks stay, so the same
  // selection can be run again.
  if (!result) {
    state_.stop();
    refresh();
    if (parts_.toasts)
      parts_.toasts->show_error(utils::friendly_error(utils::failure_of(result.error()),
                                                      {.context = table_.batch_kind_page_title(), .table = &table_}));
    return;
  }
  // Leaves just the failed items ticked, so the next press of the button tries those again; with
  // no failures the selection is empty and the button is disabled.
  state_.finish(result->failed_ids);
  refresh();
  if (!parts_.toasts) return;
  if (!result->failed_ids.empty()) {
    parts_.toasts->show_error(table_.batch_kind_partial(static_cast<std::int64_t>(result->failed_ids.size())));
    return;
  }
  // The ids in already_ids count as done too: 7 changed and 2 of those report 9.
  const auto count = static_cast<std::int64_t>(result->changed) + static_cast<std::int64_t>(result->already_ids.size());
  parts_.toasts->show(table_.batch_kind_done(count, std::string(l10n::item_kind_label(table_, kind))));
}

QWidget* make_batch_change_kind_page(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                                     const ds::Scale& scale) {
  router::Navigator* navigator = nullptr;
  if (auto bound = scope.read(router::navigator_provider); bound && *bound) navigator = bound->get();
  BatchChangeKindPageParts parts;
  parts.scope = &scope;
  parts.toasts = toasts;
  parts.navigator = navigator;
  parts.scale = scale;
  // The page has no parent here, so the caller takes ownership.
  return new BatchChangeKindPage(std::move(parts));
}

}  // namespace vault_ui::vault
