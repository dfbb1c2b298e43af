#include "vault_ui/vault/list/item_list_panel.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/async/after_repaint.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/text/tabular_figures.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "vault_ui/shell/desktop_shortcuts.hpp"
#include "vault_ui/utils/site_icons.hpp"
#include "vault_ui/vault/item_quick_actions.hpp"
#include "vault_ui/vault/list/list_extras.hpp"

namespace vault_ui::vault::list {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
using shell::SidebarSection;

namespace {

// The entrance's steady frame interval.
constexpr std::chrono::milliseconds entrance_beat{16};

QString panel_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The count and sort line with its chevron; a tap opens the sort menu.
class HeaderButton final : public QWidget {
 public:
  HeaderButton(std::function<void()> on_tap, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), on_tap_(std::move(on_tap)), scale_(scale) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(scale_.px(24));
  }
  void set_text(QString text) {
    text_ = std::move(text);
    setAccessibleName(text_);
    updateGeometry();
    update();
  }
  const QString& text() const noexcept { return text_; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font_());
    const double text = std::min(ds::tabular_text_width(metrics, text_), scale_.exact(header_max_width));
    return {static_cast<int>(std::ceil(text + scale_.exact(4 + 10))), scale_.px(24)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font_());
    painter.setPen(ds::to_qcolor(colors.text_secondary));
    const QFontMetricsF metrics(painter.font());
    const double room = std::min(scale_.exact(header_max_width), width() - scale_.exact(14));
    QString shown = text_;
    if (ds::tabular_text_width(metrics, shown) > room) shown = metrics.elidedText(text_, Qt::ElideRight, room);
    const double used = std::min(ds::tabular_text_width(metrics, shown), room);
    ds::draw_tabular_text(painter, QRectF(0, 0, used, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    const double chevron = scale_.exact(10);
    ds::paint_icon(painter, ds::ZelviIcons::chevron_down,
                   QRectF(used + scale_.exact(4), (height() - chevron) / 2, chevron, chevron),
                   ds::to_qcolor(colors.text_tertiary));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
  }

 private:
  QFont font_() const { return ds::ZelviText::caption(ds::zelvi(this)).with_weight(500).font(scale_); }
  std::function<void()> on_tap_;
  ds::Scale scale_;
  QString text_;
};

}  // namespace

ItemListPanel::ItemListPanel(ItemListPanelParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      debounce_(parts_.timers),
      tick_(parts_.timers),
      first_screen_selection_(parts_.timers),
      entrance_(parts_.timers.clock()) {
  if (auto vault = parts_.scope.read(svc::vault_service_provider)) vault_ = *vault;
  if (!parts_.confirm)
    parts_.confirm = [this](ds::ConfirmOptions options) {
      return ds::ConfirmDialog::show(*this, std::move(options), parts_.scale);
    };
  entrance_.on_start = [this] { keep_animating(); };
  build_layout();
  listen();
  rebuild();
  take_search_request();
}

ItemListPanel::~ItemListPanel() {
  debounce_.cancel();
  tick_.cancel();
  first_screen_selection_.cancel();
}

namespace {

// A view of another screen in a box of its own, so the panel shows or hides
// the box while the view keeps its own visibility (an empty one takes no space).
QWidget* slot_holder(const std::function<QWidget*(QWidget*)>& make, QWidget* parent) {
  if (!make) return nullptr;
  auto* holder = new QWidget(parent);
  auto* box = new QVBoxLayout(holder);
  box->setContentsMargins(0, 0, 0, 0);
  if (auto* view = make(holder)) box->addWidget(view);
  return holder;
}

}  // namespace

void ItemListPanel::build_layout() {
  const auto& table = *parts_.table;
  const ds::Scale& scale = parts_.scale;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(scale.margins(10, 10, 10, 0));
  column->setSpacing(scale.px(8));
  notice_holder_ = slot_holder(parts_.notice_banner, this);
  if (notice_holder_) column->addWidget(notice_holder_);
  ai_setup_holder_ = slot_holder(parts_.ai_setup_banner, this);
  if (ai_setup_holder_) column->addWidget(ai_setup_holder_);

  auto* search_row = new QHBoxLayout();
  search_row->setSpacing(scale.px(8));
  ds::ZelviSearchBarOptions search;
  search.placeholder = panel_text(table.list_search_hint());
  search.on_changed = [this](const QString& text) { on_field_changed(text); };
  search_ = new ds::ZelviSearchBar(std::move(search), scale, this);
  create_ = new CreateButton(
      panel_text(table.list_new_item()),
      [this] {
        if (parts_.on_create) parts_.on_create();
      },
      scale, this);
  search_row->addWidget(search_, 1);
  search_row->addWidget(create_, 0, Qt::AlignVCenter);
  column->addLayout(search_row);

  auto* header_row = new QHBoxLayout();
  header_row->setContentsMargins(scale.margins(4, 0, 0, 0));
  header_ = new HeaderButton([this] { open_sort_menu(); }, scale, this);
  ds::ZelviButtonOptions empty;
  empty.label = panel_text(table.list_empty_trash());
  empty.variant = ds::ZelviButtonVariant::ghost;
  empty.size = ds::ZelviButtonSize::sm;
  empty.on_pressed = [this] { empty_trash(); };
  empty_trash_button_ = new ds::ZelviButton(std::move(empty), scale, this);
  header_row->addWidget(header_);
  header_row->addStretch(1);
  header_row->addWidget(empty_trash_button_);
  column->addLayout(header_row);

  ai_hint_ = new AiReadableHint(
      parts_.scope, table,
      [this] {
        if (parts_.push) parts_.push("/settings/mcp");
      },
      scale, this);
  ai_row_ = new AiAccessSummaryRow(
      parts_.scope, table,
      [this] {
        if (parts_.open_access_log) parts_.open_access_log();
      },
      scale, this);
  column->addWidget(ai_hint_);
  column->addWidget(ai_row_);
  deleted_holder_ = slot_holder(parts_.deleted_vaults, this);
  if (deleted_holder_) column->addWidget(deleted_holder_);

  body_ = new QStackedWidget(this);
  view_ = new ItemListView(body_);
  view_->setObjectName("item_list");
  model_ = new ItemRowsModel(table, view_);
  model_->on_all_inserted = [this] {
    parts_.scope.set(svc::item_rows_arriving_provider, false);
    const auto id = std::exchange(reveal_when_inserted_, std::nullopt);
    if (id && selected_id() == id) ensure_visible(*id);
  };
  if (!parts_.favicons) {
    // The favicon service of the page, each icon repainted in when it came.
    auto* icons = new utils::SiteIconCache(parts_.scope, view_);
    icons->on_arrival = [view = view_] { view->viewport()->update(); };
    parts_.favicons = [icons](const std::string& key) { return icons->bytes(key); };
  }
  delegate_ = new ItemRowDelegate(entrance_, parts_.favicons, scale, view_);
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  view_->on_key = [this](QKeyEvent* event) { return handle_key(event); };
  view_->on_left_click = [this](int row) { tap_row(row); };
  view_->on_right_click = [this](int row) { open_quick_actions(row); };
  view_->on_hover = [this](int row) {
    const int previous = delegate_->hovered_row();
    if (previous == row) return;
    delegate_->set_hovered_row(row);
    for (const int changed : {previous, row})
      if (changed >= 0 && changed < model_->rowCount()) view_->update(model_->index(changed));
  };
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { keep_animating(); });
  empty_holder_ = new QWidget(body_);
  new QVBoxLayout(empty_holder_);
  body_->addWidget(view_);
  body_->addWidget(empty_holder_);
  column->addWidget(body_, 1);

  if (auto focus = parts_.scope.read(shell::list_pane_focus_provider)) (*focus)->attach(view_);
  if (auto focus = parts_.scope.read(shell::search_focus_provider)) (*focus)->attach(search_->input()->editor());
  search_->input()->editor()->installEventFilter(this);
  setFocusProxy(view_);
}

// Down in the search field goes on to the results: the keyboard moves to
// the list, so its keys (copy, archive) act on the row, not on the field.
bool ItemListPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != search_->input()->editor() || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Down || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  if (listed_->empty() || !view_->isVisible()) return false;
  view_->setFocus(Qt::TabFocusReason);
  if (!selected_item()) move_by(1);
  return true;
}

void ItemListPanel::listen() {
  auto& scope = parts_.scope;
  subscriptions_.push_back(scope.listen(svc::vault_items_provider, [this](const auto&, const auto&) { rebuild(); }));
  subscriptions_.push_back(
      scope.listen(shell::sidebar_selection_provider, [this](const auto&, const auto&) { rebuild(); }));
  subscriptions_.push_back(
      scope.listen(svc::selected_item_id_provider, [this](const auto&, const auto&) { on_selected_changed(); }));
  // An editor closed unsaved gives the list its selection back.
  subscriptions_.push_back(
      scope.listen(svc::creating_new_item_kind_provider, [this](const auto&, const auto&) { after_rebuild(); }));
  subscriptions_.push_back(
      scope.listen(svc::search_query_request_provider, [this](const auto&, const auto&) { take_search_request(); }));
  subscriptions_.push_back(
      scope.listen(svc::deleted_vaults_provider, [this](const auto&, const auto&) { update_body(); }));
}

QString ItemListPanel::field_text() const { return search_->input()->controller().text(); }

QString ItemListPanel::header_text() const { return static_cast<HeaderButton*>(header_)->text(); }

bool ItemListPanel::showing_list() const { return body_->currentWidget() == view_; }

std::optional<std::string> ItemListPanel::selected_id() const {
  return parts_.scope.read(svc::selected_item_id_provider);
}

models::VaultItemPtr ItemListPanel::selected_item() const { return parts_.scope.read(svc::selected_item_provider); }

utils::ActionView ItemListPanel::action_view() { return {this, parts_.table, parts_.toasts, &parts_.scope}; }

void ItemListPanel::after_frame(std::function<void()> task) {
  app_core::async::run_after_repaint(*this, std::move(task));
}

// The first screen after an unlock: the detail its selection leads to is
// built and painted only once the first row's fade has begun, one beat after
// its wait behind the header, so that neither holds up the frame that shows it.
// Writes held meanwhile run in the order they were asked, as those after a
// frame do: each keeps its own count of the selection due.
void ItemListPanel::select_after_first_fade(std::function<void()> write) {
  after_frame([this, write = std::move(write)]() mutable {
    held_selections_.push_back(std::move(write));
    if (first_screen_selection_.is_active()) return;
    first_screen_selection_.start_once(RowEntrance::stagger + entrance_beat, [this] {
      after_frame([this] {
        for (auto& held : std::exchange(held_selections_, {})) held();
      });
    });
  });
}

void ItemListPanel::before_frame(std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); }

void ItemListPanel::rebuild() {
  if (!vault_) return;
  const auto selection = parts_.scope.read(shell::sidebar_selection_provider);
  ListQuery query{selection, committed_, deep_, sort_mode_, reversed_};
  const svc::UsageScores* usage = nullptr;
  if (auto stats = parts_.scope.read(svc::usage_stats_service_provider)) usage = &(*stats)->scores();
  const std::int64_t now = vault_->clock().unix_ms();
  // While only the first screen of the vault's list has come (all items by
  // title), any other list waits for the whole.
  const bool waiting = vault_->still_loading() && !first_screen_query(query);
  // While a list loads (after a lock, the next unlock's), nothing of the last one is held.
  if (waiting) memo_ = {};
  listed_ = waiting ? models::make_item_list({}) : apply_list(*vault_, query, usage, now, memo_);
  lists_text_matches_only_ = deep_.empty();
  const int scrolled = view_->verticalScrollBar()->value();
  // The store's title listing published again (with new facts) has the
  // rows the list holds: at 100,000 items, making them anew and comparing
  // them took tens of milliseconds.
  const auto& listing = vault_->title_listing();
  const bool from_listing = listing && listing->listed == listed_;
  if (!from_listing || listing != rows_listing_)
    model_->set_entries(
        from_listing ? grouped_entries(*vault_, *listing) : grouped_entries(*parts_.table, listed_, query, now), query,
        now, &vault_->pinyin());
  rows_listing_ = from_listing ? listing : nullptr;
  parts_.scope.set(svc::item_rows_arriving_provider, model_->inserting());
  model_->set_selected(selected_id());
  // A reset leaves the layout to a timer that the work queued behind this
  // list (the item details, the selection) would run ahead of.
  view_->lay_out_pending_rows();
  view_->verticalScrollBar()->setValue(scrolled);
  // Until the vault's first list came, a count of none would read as an empty vault.
  const SortMode shown_mode = effective_sort_mode(sort_mode_, selection.section);
  const bool first_list_due = vault_->still_loading();
  static_cast<HeaderButton*>(header_)->set_text(QString::fromStdString(
      first_list_due ? parts_.table->list_header_loading(sort_mode_label(*parts_.table, shown_mode))
                     : list_header_text(*parts_.table, listed_->size(), shown_mode)));
  update_extras();
  update_body();
  keep_animating();
  after_rebuild();
}

void ItemListPanel::after_rebuild() {
  const auto selection = parts_.scope.read(shell::sidebar_selection_provider);
  const std::string key = section_key(selection);
  const auto selected = selected_id();
  // Only the first screen of the list has come: an item selected or
  // remembered may lie beyond it, so the selection waits for the whole.
  if (vault_->still_loading() && !listed_->empty() && (selected || remembered_.contains(key))) return;
  if (key != last_section_key_ || needs_reselect(selected, *listed_)) {
    const bool section_changed = last_section_key_.has_value() && *last_section_key_ != key;
    last_section_key_ = key;
    const auto remembered = remembered_.find(key);
    // While a new item's editor is open, a create lists the item before the
    // store gives it its id: nothing is picked for the editor, which selects
    // the item by its id once saved.
    const bool creating = !selected && parts_.scope.read(svc::creating_new_item_kind_provider).has_value();
    const auto target =
        creating ? std::nullopt
                 : auto_select_target(
                       selected,
                       remembered == remembered_.end() ? std::nullopt : std::optional<std::string>(remembered->second),
                       listed_);
    // Written after the frame, unless the selection changed meanwhile (a key or a tap).
    const bool changes = selected != target;
    if (changes) note_selection_due(+1);
    auto write = [this, target, selected, changes] {
      if (selected_id() == selected && changes) parts_.scope.set(svc::selected_item_id_provider, target);
      if (changes) note_selection_due(-1);
    };
    if (vault_->still_loading() && changes && target)
      select_after_first_fade(std::move(write));
    else
      after_frame(std::move(write));
    if (section_changed && !field_text().isEmpty()) after_frame([this] { clear_search(); });
  }
  if (selected != last_revealed_) {
    last_revealed_ = selected;
    if (selected) {
      const std::string id = *selected;
      before_frame([this, id] { ensure_visible(id); });
    }
  }
}

void ItemListPanel::note_selection_due(int change) {
  const bool was = selection_due();
  selections_due_ += change;
  if (was != selection_due() && parts_.on_selection_due_changed) parts_.on_selection_due_changed();
}

void ItemListPanel::on_selected_changed() {
  model_->set_selected(selected_id());
  after_rebuild();
}

void ItemListPanel::update_extras() {
  const auto selection = parts_.scope.read(shell::sidebar_selection_provider);
  empty_trash_button_->setVisible(selection.section == SidebarSection::trash && !listed_->empty());
  const bool ai = selection.section == SidebarSection::ai_readable;
  if (ai) {
    ai_hint_->refresh();
    if (listed_->empty()) ai_hint_->setVisible(false);
  } else {
    ai_hint_->setVisible(false);
  }
  ai_row_->setVisible(ai);
  if (ai_setup_holder_) ai_setup_holder_->setVisible(ai);
  if (deleted_holder_) deleted_holder_->setVisible(selection.section == SidebarSection::trash);
}

void ItemListPanel::update_body() {
  if (!listed_) return;
  if (!listed_->empty()) {
    // The rows' scroll bar shows with the rows, not in a show of its own.
    if (!showing_list()) ds::place_scroll_bars(*view_);
    body_->setCurrentWidget(view_);
    empty_shown_.reset();
    delete empty_state_;
    empty_state_ = nullptr;
    return;
  }
  // Made before its holder shows, the empty state shows with it: each
  // widget shown on its own under a shown one costs a round trip to the
  // window system. The focus the rows had goes to the holder, not to the
  // state's button, as when the state came after its holder.
  const QWidget* focus = window()->focusWidget();
  const bool rows_had_focus = showing_list() && focus != nullptr && view_->isAncestorOf(focus);
  show_empty_state(empty_content_now());
  body_->setCurrentWidget(empty_holder_);
  if (rows_had_focus && empty_state_ != nullptr && empty_state_->isAncestorOf(window()->focusWidget()))
    empty_holder_->setFocus();
}

std::optional<EmptyStateContent> ItemListPanel::empty_content_now() const {
  const auto selection = parts_.scope.read(shell::sidebar_selection_provider);
  const QString text = field_text();
  // The vault's list is still on its way: nothing says it is empty.
  if (vault_->still_loading() && text.isEmpty()) return std::nullopt;
  if (selection.section == SidebarSection::trash && text.isEmpty()) {
    // The deleted vaults above are the trash's content when there are any.
    const auto deleted = parts_.scope.read(svc::deleted_vaults_provider);
    if (deleted.data() && !deleted.data()->empty()) return std::nullopt;
  }
  return empty_state_for(*parts_.table, selection, vault_->items(), text);
}

void ItemListPanel::show_empty_state(std::optional<EmptyStateContent> content) {
  if (content == empty_shown_) return;
  empty_shown_ = std::move(content);
  delete empty_state_;
  empty_state_ = nullptr;
  if (!empty_shown_) return;
  QWidget* action = nullptr;
  if (empty_shown_->add_button) {
    ds::ZelviButtonOptions add;
    add.label = panel_text(parts_.table->empty_vault_button());
    add.icon = ds::ZelviIcons::plus;
    add.variant = ds::ZelviButtonVariant::primary;
    add.size = ds::ZelviButtonSize::md;
    add.on_pressed = [this] {
      if (parts_.on_create) parts_.on_create();
    };
    action = new ds::ZelviButton(std::move(add), parts_.scale);
  }
  empty_state_ = new ds::ZelviEmptyState(
      empty_shown_->icon, QString::fromStdString(empty_shown_->title),
      empty_shown_->body ? std::optional<QString>(QString::fromStdString(*empty_shown_->body)) : std::nullopt, action,
      parts_.scale, empty_holder_);
  empty_holder_->layout()->addWidget(empty_state_);
}

void ItemListPanel::on_field_changed(const QString& text) {
  if (writing_field_) return;
  debounce_.cancel();
  if (!text.isEmpty()) {
    set_deep_matches({});
    debounce_.start_once(search_debounce, [this] {
      committed_ = field_text().toStdString();
      rebuild();
      run_deep_search(committed_);
    });
    // The pause is idle time: the list's search text is made in it, not after.
    if (vault_) after_frame([vault = vault_] { vault->prepare_search_texts(); });
  } else {
    committed_.clear();
    deep_.clear();
    rebuild();
  }
  update_body();
}

void ItemListPanel::run_deep_search(const std::string& query) {
  const std::string q(models::trim_text(query));
  if (q.empty() || !vault_) return;
  QPointer<ItemListPanel> self(this);
  vault_->search_deep_ids(q).then(this, [self, q](svc::Task<std::set<std::string>>::Result ids) {
    if (!self) return;
    // An answer for a query the field has moved on from is dropped.
    if (self->field_text().trimmed().toStdString() != q) return;
    self->set_deep_matches(ids ? std::move(*ids) : std::set<std::string>());
  });
}

// Deep matches in place of those held. A deep search mostly names items
// the list holds already, and at 100,000 items building the list again
// takes a tenth of a second or more: when the list holds the text matches
// alone and every id named is listed, the same items stay in the same
// order, and only the rows' texts can change (an item matched only in its
// details says so).
void ItemListPanel::set_deep_matches(std::set<std::string> ids) {
  if (ids == deep_) return;
  const bool same_items = lists_text_matches_only_ && std::all_of(ids.begin(), ids.end(), [this](const auto& id) {
                            return model_->row_of(id) >= 0;
                          });
  deep_ = std::move(ids);
  if (!same_items) return rebuild();
  memo_.query.deep_matches = deep_;
  ListQuery query = model_->query();
  query.deep_matches = deep_;
  model_->set_query(std::move(query));
}

void ItemListPanel::take_search_request() {
  const auto request = parts_.scope.read(svc::search_query_request_provider);
  if (!request) return;
  parts_.scope.set(svc::search_query_request_provider, std::optional<std::string>());
  debounce_.cancel();
  writing_field_ = true;
  search_->input()->controller().set_text(QString::fromStdString(*request));
  writing_field_ = false;
  committed_ = *request;
  deep_.clear();
  rebuild();
  run_deep_search(*request);
  if (!request->empty()) search_->input()->editor()->setFocus(Qt::OtherFocusReason);
}

void ItemListPanel::clear_search() {
  debounce_.cancel();
  writing_field_ = true;
  search_->input()->controller().clear();
  writing_field_ = false;
  committed_.clear();
  deep_.clear();
  rebuild();
}

void ItemListPanel::tap_row(int row) {
  const auto& entries = model_->entries();
  if (row < 0 || static_cast<std::size_t>(row) >= entries.size() || entries[static_cast<std::size_t>(row)].is_header())
    return;
  const models::VaultItemPtr item = entries[static_cast<std::size_t>(row)].item;
  parts_.scope.set(svc::selected_item_id_provider, std::optional<std::string>(item->id));
  remembered_[section_key(parts_.scope.read(shell::sidebar_selection_provider))] = item->id;
  if (parts_.on_select) parts_.on_select(item);
}

void ItemListPanel::open_quick_actions(int row) {
  const auto& entries = model_->entries();
  if (row < 0 || static_cast<std::size_t>(row) >= entries.size() || entries[static_cast<std::size_t>(row)].is_header())
    return;
  const models::VaultItemPtr item = entries[static_cast<std::size_t>(row)].item;
  // The row has no widget: a transparent stand-in marks its box for the menu.
  auto* anchor = new QWidget(view_->viewport());
  anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  anchor->setGeometry(view_->visualRect(model_->index(row)));
  anchor->show();
  mobile::AdaptiveMenuOptions options;
  options.anchor = anchor;
  options.scope = &parts_.scope;
  options.scale = parts_.scale;
  auto& scope = parts_.scope;
  const std::string id = item->id;
  show_item_quick_actions(
      *this, action_view(), item,
      [&scope, id] {
        scope.set(svc::selected_item_id_provider, std::optional<std::string>(id));
        scope.set(svc::editing_item_id_provider, std::optional<std::string>(id));
      },
      options)
      .then(nullptr, [anchor = QPointer<QWidget>(anchor)](svc::Task<void>::Result) {
        if (anchor) anchor->deleteLater();
      });
}

bool ItemListPanel::handle_key(QKeyEvent* event) {
  if (listed_->empty()) return false;
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Down:
      if (modifiers != Qt::NoModifier) return false;
      move_by(1);
      return true;
    case Qt::Key_Up:
      if (modifiers != Qt::NoModifier) return false;
      move_by(-1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (modifiers != Qt::NoModifier) return false;
      activate_selection();
      return true;
    case Qt::Key_Right:
      if (modifiers != Qt::NoModifier) return false;
      if (selected_item()) {
        if (auto focus = parts_.scope.read(shell::detail_pane_focus_provider))
          if (QWidget* target = (*focus)->target()) target->setFocus(Qt::OtherFocusReason);
      }
      return true;
    case Qt::Key_Delete:
      if (modifiers == Qt::NoModifier) {
        run_on_selected("archive");
        return true;
      }
      if (modifiers == Qt::ControlModifier) {
        run_on_selected("trash");
        return true;
      }
      return false;
    default: return false;
  }
}

void ItemListPanel::move_by(int delta) {
  const auto next = move_selection(listed_, selected_id(), delta);
  if (!next) return;
  parts_.scope.set(svc::selected_item_id_provider, next);
  remembered_[section_key(parts_.scope.read(shell::sidebar_selection_provider))] = *next;
  const std::string id = *next;
  before_frame([this, id] { ensure_visible(id); });
}

void ItemListPanel::activate_selection() {
  const auto selected = selected_id();
  if (!selected) return;
  for (const auto& item : *listed_)
    if (item->id == *selected) {
      if (parts_.on_select) parts_.on_select(item);
      return;
    }
}

void ItemListPanel::run_on_selected(const std::string& action) {
  const models::VaultItemPtr item = selected_item();
  if (!item) return;
  const auto chosen = action_on_selected(*item, action);
  if (!chosen || !parts_.run_item_action) return;
  parts_.run_item_action(item, *chosen);
}

void ItemListPanel::ensure_visible(const std::string& id) {
  const int row = model_->row_of(id);
  reveal_when_inserted_.reset();
  if (row < 0 && model_->inserting()) reveal_when_inserted_ = id;
  if (row < 0) return;
  const QRect box = view_->visualRect(model_->index(row));
  if (!box.isValid() || view_->viewport()->rect().contains(box)) return;
  view_->scrollTo(model_->index(row), QAbstractItemView::PositionAtCenter);
}

void ItemListPanel::open_sort_menu() {
  const auto& table = *parts_.table;
  const auto section = parts_.scope.read(shell::sidebar_selection_provider).section;
  std::vector<ds::ZelviMenuItem> items;
  for (const SortMode mode : sort_modes)
    items.push_back({panel_text(sort_mode_value(mode)), panel_text(sort_mode_label(table, mode)), std::nullopt, false});
  items.push_back({"fwd", panel_text(table.list_sort_forward()), std::nullopt, true});
  items.push_back({"rev", panel_text(table.list_sort_reversed()), std::nullopt, false});
  ds::ZelviMenuOptions options;
  options.min_width = 150;
  options.checked_values = std::set<QString>{panel_text(sort_mode_value(effective_sort_mode(sort_mode_, section))),
                                             reversed_ ? "rev" : "fwd"};
  QPointer<ItemListPanel> self(this);
  ds::show_zelvi_menu(*header_, std::move(items), std::move(options), parts_.scale)
      .then(this, [self](ds::MenuResult::Result chosen) {
        if (self && chosen && *chosen) self->choose_sort(**chosen);
      });
}

void ItemListPanel::choose_sort(const QString& value) {
  if (value == "fwd") {
    reversed_ = false;
  } else if (value == "rev") {
    reversed_ = true;
  } else if (auto mode = sort_mode_from_value(value.toStdString())) {
    sort_mode_ = *mode;
  } else {
    return;
  }
  rebuild();
}

void ItemListPanel::empty_trash() {
  const std::vector<models::VaultItemPtr> listed(listed_->begin(), listed_->end());
  const auto n = static_cast<std::int64_t>(listed.size());
  const auto& table = *parts_.table;
  ds::ConfirmOptions ask;
  ask.title = panel_text(table.list_empty_trash_title());
  ask.message = QString::fromStdString(table.list_empty_trash_message(n));
  ask.confirm_label = panel_text(table.list_empty_trash());
  ask.danger_confirm = true;
  ask.icon = ds::ZelviIcons::trash;
  QPointer<ItemListPanel> self(this);
  parts_.confirm(std::move(ask)).then(this, [self, listed, n](ds::ConfirmFuture::Result answer) {
    if (!self || !answer || *answer != std::optional<bool>(true)) return;
    for (const auto& item : listed) self->vault_->permanently_delete(item->id);
    if (self && self->parts_.toasts) self->parts_.toasts->show_error(self->parts_.table->list_empty_trash_done(n));
  });
}

void ItemListPanel::keep_animating() {
  if (!entrance_.animating() || tick_.is_active()) return;
  next_entrance_frame();
}

void ItemListPanel::next_entrance_frame() {
  tick_.start_once(entrance_.next_frame_in(entrance_beat), [this] {
    update_entering_rows();
    if (entrance_.animating()) next_entrance_frame();
  });
}

// Only the rows on the screen last drawn short of their entrance's end are
// drawn again, each with the top of the row below, which a rising row
// reaches into: the whole list drawn again took 2.5-5 ms of every frame.
void ItemListPanel::update_entering_rows() {
  const QRect area = view_->viewport()->rect();
  const auto& entries = model_->entries();
  QRegion entering;
  for (QModelIndex index = view_->indexAt(area.topLeft()); index.isValid(); index = model_->index(index.row() + 1)) {
    const QRect box = view_->visualRect(index);
    if (box.top() > area.bottom()) break;
    const ListEntry& entry = entries[static_cast<std::size_t>(index.row())];
    if (entry.item && entrance_.drawn_entering(entry.item->id))
      entering += box.adjusted(0, 0, 0, box.height() / 8 + 1).intersected(area);
  }
  if (!entering.isEmpty()) view_->viewport()->update(entering);
}

}  // namespace vault_ui::vault::list
