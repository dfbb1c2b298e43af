/*
 * Builds the settings page from values held in the scope and turns taps on its rows into actions.
 * Data runs one way: inputs() reads the providers into one snapshot, settings_groups() turns that
 * into groups and rows, and build_frame() and build_content() make fresh widgets from them.
 * Nothing updates a row in place; a provider change or a switch between the narrow and wide layout
 * schedules one rebuild, which replaces the whole frame and keeps the scroll offset. Each row
 * hands its id to SettingsPage::tap(), which opens a picker or dialog, pushes a route or calls
 * SettingsActions. A picked value goes into its provider, and the subscription on that provider
 * brings the page up to date.
 */
#include "vault_ui/settings/settings_page.hpp"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app_core/services/app_version.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/frames/large_title_page.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/shell/shortcut_sheet.hpp"
#include "vault_ui/update/update_sheet.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// Shared by the labels of this page. Callers whose text must stay on one line, such as the account
// title and a row's value, turn word wrap off on the result.
QLabel* page_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                   Qt::Alignment align = Qt::AlignLeft) {
  return auth::styled_label(QString::fromStdString(text), style, scale, align, true, parent);
}

// The row's icon in a small tinted square.
class RowIconTile final : public QWidget {
 public:
  RowIconTile(ds::ZelviIcons icon, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), icon_(icon), scale_(scale) {
    // The tile's width of 28 is used again in SettingsRowView to indent a subtitle that sits under
    // the row, so the two have to change together.
    setFixedSize(scale.size(28, 28));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(colors.fill));
    painter.drawRoundedRect(QRectF(rect()), scale_.exact(7), scale_.exact(7));
    // The icon is centred in the tile: at a scale of 1 it is 15 wide in a tile of 28, so it starts
    // at (28 - 15) / 2 = 6.5 from the left and top.
    const double side = scale_.exact(15);
    ds::paint_icon(painter, icon_, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                   ds::to_qcolor(colors.text_secondary));
  }

 private:
  ds::ZelviIcons icon_;
  ds::Scale scale_;
};

// A small mark within a row or header: an icon in the tertiary text colour or, with dot set, a
// filled circle in the brand colour. With dot set the icon is still stored but not painted, so its
// value has no effect.
class RowGlyph final : public QWidget {
 public:
  RowGlyph(ds::ZelviIcons icon, double side, const ds::Scale& scale, QWidget* parent, bool dot = false)
      : QWidget(parent), icon_(icon), dot_(dot) {
    setFixedSize(scale.size(side, side));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (dot_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(ds::to_qcolor(colors.brand));
      painter.drawEllipse(QRectF(rect()));
      return;
    }
    ds::paint_icon(painter, icon_, QRectF(rect()), ds::to_qcolor(colors.text_tertiary));
  }

 private:
  ds::ZelviIcons icon_;
  bool dot_;
};

// One option of a picker sheet; the selected one is tinted and checked.
class PickerRowView final : public QWidget {
 public:
  PickerRowView(const std::string& label, const std::optional<std::string>& sub, bool selected,
                std::function<void()> tap, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), selected_(selected), tap_(std::move(tap)) {
    setObjectName(QStringLiteral("picker_row"));
    setCursor(Qt::PointingHandCursor);
    setProperty("selected", selected);
    const auto& colors = ds::zelvi(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(scale.px(16), scale.px(10), scale.px(16), scale.px(10));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(scale.px(2));
    texts->addWidget(page_label(label, ds::ZelviText::row_title(colors), scale, this));
    if (sub) texts->addWidget(page_label(*sub, ds::ZelviText::row_subtitle(colors), scale, this));
    row->addLayout(texts, 1);
    // Only the selected option gets the check mark, so the text column of the others runs on to
    // the right margin.
    if (selected) row->addWidget(new RowGlyph(ds::ZelviIcons::check, 16, scale, this), 0, Qt::AlignVCenter);
    setAccessibleName(QString::fromStdString(label));
  }

 protected:
  void enterEvent(QEnterEvent*) override {
    hovered_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = false;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    // A row that is neither selected nor hovered paints nothing and lets the sheet behind it show.
    // Selection wins over hover, so the pointer does not change the tint of the selected option.
    if (!selected_ && !hovered_) return;
    const auto& colors = ds::zelvi(this);
    QPainter(this).fillRect(rect(), ds::to_qcolor(selected_ ? colors.selection : colors.hover));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that took the press, even when the pointer has moved
    // away. The rect test therefore lets the user cancel by dragging off the row before letting
    // go.
    if (rect().contains(event->position().toPoint()) && tap_) tap_();
  }

 private:
  bool selected_;
  std::function<void()> tap_;
  bool hovered_ = false;
};

// The title bar of the wide layout. The narrow layout gets its title from MobileLargeTitlePage
// instead.
class HeaderBar final : public QWidget {
 public:
  HeaderBar(const std::string& title, const ds::Scale& scale, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings_header"));
    const auto& colors = ds::zelvi(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(scale.px(20), scale.px(14), scale.px(20), scale.px(14));
    row->setSpacing(scale.px(8));
    row->addWidget(new RowGlyph(ds::ZelviIcons::settings, ds::zelvi_nav_icon_size(), scale, this));
    row->addWidget(page_label(title, ds::ZelviText::nav_title(colors), scale, this), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // A line one pixel high along the bottom edge separates the bar from the scrolling content;
    // its thickness does not follow the scale.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), ds::to_qcolor(ds::zelvi(this).divider));
  }
};

// Counts the items that are neither deleted nor archived. A missing list gives 0, and null entries
// are skipped: five entries of which one is null, one deleted and one archived give 2.
std::int64_t active_item_count(const app_core::models::ItemList& items) {
  if (!items) return 0;
  std::int64_t count = 0;
  for (const auto& item : *items)
    if (item && !item->deleted_at && !item->archived_at) ++count;
  return count;
}

// Reads the vault info and the items once, while it builds the card. It stays current because the
// page listens to both providers and builds a new header on each change.
QWidget* account_header(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                        const ds::Scale& scale, QWidget* parent) {
  const auto& colors = ds::zelvi(parent);
  auto* card = new ds::ZelviCard(scale, true, 12, parent);
  card->setObjectName(QStringLiteral("account_header"));
  card->setAccessibleName(QString::fromStdString(std::string(texts.settings_page_vaults())));
  auto* row = new QHBoxLayout;
  row->setSpacing(scale.px(12));
  // The cast is unchecked, so it relies on ZelviCard having a QVBoxLayout; build_content() relies
  // on the same thing for the row cards.
  static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
  row->addWidget(new auth::OrbalenLogo(40, scale, card));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(scale.px(2));
  const auto info = scope.read(core::vault_info_provider);
  auto* title = page_label(account_title(texts, info), ds::ZelviText::card_title(colors), scale, card);
  title->setWordWrap(false);
  title->setObjectName(QStringLiteral("account_title"));
  lines->addWidget(title);
  auto* sub = page_label(account_line(texts, info, active_item_count(scope.read(core::vault_items_provider))),
                         ds::ZelviText::row_subtitle(colors), scale, card);
  sub->setObjectName(QStringLiteral("account_line"));
  if (auto tip = account_tooltip(texts, info)) sub->setToolTip(QString::fromStdString(*tip));
  lines->addWidget(sub);
  row->addLayout(lines, 1);
  return card;
}

}  // namespace

// ---------------------------------------------------------------- rows

SettingsRowView::SettingsRowView(const SettingsRow& row, bool narrow, std::function<void()> tap, const ds::Scale& scale,
                                 QWidget* parent)
    : QWidget(parent), row_(row), tap_(std::move(tap)), under_(subtitle_under_row(row, narrow)) {
  // The row is laid out once, from left to right: icon tile, title with subtitle, highlight dot,
  // value, switch, chevron. Parts that are absent from the SettingsRow get no widget at all, so a
  // changed value needs a new view. tap_ is called without a check, so the function passed in must
  // not be empty.
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QString::fromStdString(row_accessible_label(row)));
  const auto& colors = ds::zelvi(parent);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(scale.px(14), scale.px(10), scale.px(14), scale.px(10));
  outer->setSpacing(scale.px(4));
  auto* line = new QHBoxLayout;
  line->setSpacing(scale.px(12));
  line->addWidget(new RowIconTile(row.icon, scale, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(scale.px(2));
  auto* title = page_label(row.title, ds::ZelviText::row_title(colors), scale, this);
  title->setObjectName(QStringLiteral("row_title"));
  texts->addWidget(title);
  // The subtitle label is made here in both layouts, but it joins the text column only when it is
  // not to go under the row. Otherwise it is added to the outer layout at the end, after the main
  // line.
  QLabel* sub = nullptr;
  if (row.sub) {
    sub = page_label(*row.sub, ds::ZelviText::row_subtitle(colors), scale, this);
    sub->setObjectName(QStringLiteral("row_sub"));
    if (!under_) texts->addWidget(sub);
  }
  // The texts take all the spare width, which pushes the value, switch and chevron to the right
  // edge.
  line->addLayout(texts, 1);
  if (row.highlight) line->addWidget(new RowGlyph(ds::ZelviIcons::info, 6, scale, this, true), 0, Qt::AlignVCenter);
  if (row.value) {
    auto style = ds::ZelviText::row_subtitle(colors);
    // A highlighted row shows its value in the brand colour, to match the dot placed before it.
    if (row.highlight) style = style.with_color(colors.brand);
    auto* value = page_label(*row.value, style, scale, this, Qt::AlignRight | Qt::AlignVCenter);
    value->setWordWrap(false);
    // pick_value() looks the label up by this name to anchor its menu under the value, so renaming
    // it would move the menu to the whole row.
    value->setObjectName(QStringLiteral("row_value"));
    line->addWidget(value, 0, Qt::AlignVCenter);
  }
  if (row.toggle) {
    // The toggle's callback only queues the tap, which then runs from the event loop after the
    // toggle has finished its own handling. The action may replace or remove widgets, so the row
    // is held through a QPointer and checked again when the timer fires.
    QPointer<SettingsRowView> guard(this);
    auto* toggle = new ds::ZelviToggle(
        *row.toggle,
        [guard](bool) {
          // The action reads the current state and flips it itself.
          if (guard)
            QTimer::singleShot(0, guard, [guard] {
              if (guard) guard->tap_();
            });
        },
        false, scale, this);
    toggle->setObjectName(QStringLiteral("row_toggle"));
    line->addWidget(toggle, 0, Qt::AlignVCenter);
  }
  if (row.chevron) line->addWidget(new RowGlyph(ds::ZelviIcons::chevron_right, 14, scale, this), 0, Qt::AlignVCenter);
  outer->addLayout(line);
  if (sub != nullptr && under_) {
    // The indent lines the subtitle up with the title: 28 for the icon tile plus 12 for the
    // spacing after it, so 40 at a scale of 1.
    sub->setContentsMargins(scale.px(28 + 12), 0, 0, 0);
    outer->addWidget(sub);
  }
}

void SettingsRowView::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void SettingsRowView::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void SettingsRowView::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  QPainter(this).fillRect(rect(), ds::to_qcolor(ds::zelvi(this).hover));
}

// Acts on release of the left button, and only if the pointer is still inside the row, so a press
// can be cancelled by moving away.
void SettingsRowView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap_();
}

// ---------------------------------------------------------------- page

SettingsPage::SettingsPage(SettingsPageParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  // Parts given by the caller are kept, and only the empty ones get a default below. This comes
  // before anything uses them, so the later methods call launcher, save_dialog, update_runner,
  // locate_cli and copy without testing them first.
  setObjectName(QStringLiteral("settings_page"));
  if (!parts_.launcher) parts_.launcher = std::make_shared<utils::DesktopUrlLauncher>();
  if (!parts_.save_dialog) parts_.save_dialog = std::make_shared<utils::QtSaveDialog>(this);
  if (!parts_.update_runner && parts_.scope != nullptr)
    if (auto runner = parts_.scope->read(update::update_runner_provider)) parts_.update_runner = *runner;
  if (!parts_.update_runner) parts_.update_runner = std::make_shared<update::UnsupportedUpdateRunner>();
  if (!parts_.locate_cli)
    parts_.locate_cli = []() -> std::optional<std::string> {
      if (auto found = core::McpSetupService::locate_cli()) return found->string();
      return std::nullopt;
    };
  if (!parts_.copy)
    parts_.copy = [](const QString& text) {
      if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
  actions_ = std::make_unique<SettingsActions>(action_view(), parts_.toasts);
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  auto& scope = *parts_.scope;
  // One generic listener serves providers of different value types. It ignores the old and new
  // values, because the rebuild reads everything again through inputs(). It holds a plain this, so
  // the subscriptions must not outlive the page.
  auto later = [this](const auto&, const auto&) { schedule_rebuild(); };
  // A provider that inputs() or account_header() reads needs a subscription in this list, or its
  // row would show an old value until something else caused a rebuild.
  subscriptions_.push_back(scope.listen(core::theme_mode_provider, later));
  subscriptions_.push_back(scope.listen(core::auto_lock_timeout_provider, later));
  subscriptions_.push_back(scope.listen(core::master_password_interval_provider, later));
  subscriptions_.push_back(scope.listen(core::clipboard_clear_seconds_provider, later));
  subscriptions_.push_back(scope.listen(core::locale_provider, later));
  subscriptions_.push_back(scope.listen(auth::biometric_capability_provider, later));
  subscriptions_.push_back(scope.listen(auth::biometric_method_provider, later));
  subscriptions_.push_back(scope.listen(core::vault_items_provider, later));
  subscriptions_.push_back(scope.listen(core::sync_status_provider, later));
  subscriptions_.push_back(scope.listen(core::has_sensitive_clipboard_provider, later));
  subscriptions_.push_back(scope.listen(core::launch_at_login_provider, later));
  subscriptions_.push_back(scope.listen(core::hotkey_choice_provider, later));
  subscriptions_.push_back(scope.listen(core::registered_hotkey_label_provider, later));
  subscriptions_.push_back(scope.listen(core::hotkey_wanted_label_provider, later));
  subscriptions_.push_back(scope.listen(core::hotkey_shared_with_provider, later));
  subscriptions_.push_back(scope.listen(core::vault_info_provider, later));
  subscriptions_.push_back(scope.listen(core::app_version_provider, later));
  subscriptions_.push_back(scope.listen(core::crash_reports_enabled_provider, later));
  subscriptions_.push_back(scope.listen(app_config_value_provider, later));
  // The first build is done at once and not scheduled, so row() and row_view() already work when
  // the constructor returns.
  rebuild_now();
}

SettingsPage::~SettingsPage() = default;

utils::ActionView SettingsPage::action_view() {
  return {this, &l10n::localizations_for(parts_.scope->read(core::locale_provider)), parts_.toasts, parts_.scope};
}

// A value set in the parts overrides the layout mode measured from the widget. The result can
// change with the window's size, which is why resizeEvent() compares it with the layout last
// built.
bool SettingsPage::narrow() const {
  if (parts_.narrow) return *parts_.narrow;
  return shell::layout_mode_of(*this, parts_.scale) == shell::LayoutMode::mobile;
}

// Collects everything the rows depend on into one snapshot, so settings_groups() needs no access
// to the scope. The texts pointer follows the current locale, so a change of language takes effect
// with the next rebuild.
SettingsInputs SettingsPage::inputs() const {
  auto& scope = *parts_.scope;
  SettingsInputs in;
  in.texts = &l10n::localizations_for(scope.read(core::locale_provider));
  in.method = scope.read(auth::biometric_method_provider);
  const auto capability = scope.read(auth::biometric_capability_provider);
  if (const auto* known = capability.data()) in.capability = *known;
  in.interval = scope.read(core::master_password_interval_provider);
  in.auto_lock = scope.read(core::auto_lock_timeout_provider);
  in.clipboard_seconds = scope.read(core::clipboard_clear_seconds_provider);
  in.sensitive_clipboard = scope.read(core::has_sensitive_clipboard_provider);
  in.launch_at_login = scope.read(core::launch_at_login_provider);
  in.hotkey = scope.read(core::hotkey_choice_provider);
  in.hotkey_labels = {scope.read(core::registered_hotkey_label_provider),
                      scope.read(core::hotkey_wanted_label_provider), scope.read(core::hotkey_shared_with_provider)};
  in.theme = scope.read(core::theme_mode_provider);
  in.locale = scope.read(core::locale_provider);
  // The clock from the parts, if given, replaces the system clock. The time is taken once per
  // build, so the sync subtitle is worked out anew only when the page is rebuilt.
  const auto& clock = parts_.clock != nullptr ? *parts_.clock : base::system_clock();
  in.sync_sub =
      sync_row_sub(*in.texts, scope.read(core::sync_status_provider), QDateTime::fromMSecsSinceEpoch(clock.unix_ms()));
  in.version = known_app_version(scope);
  in.pending_update = pending_update_version(scope);
  in.crash_reports = scope.read(core::crash_reports_enabled_provider);
  in.report_service = !service_api_base_url().empty();
  in.narrow = narrow();
  return in;
}

// Returns null if the current values leave the row out. The pointer leads into groups_ and is
// valid only until the next rebuild_now(), which replaces that vector.
const SettingsRow* SettingsPage::row(RowId id) const {
  for (const auto& group : groups_)
    for (const auto& candidate : group.rows)
      if (candidate.id == id) return &candidate;
  return nullptr;
}

// Returns null for a row that is not shown. The view belongs to the current frame, so callers
// should look it up again after a rebuild and not keep it.
SettingsRowView* SettingsPage::row_view(RowId id) const {
  for (const auto& [row_id, view] : row_views_)
    if (row_id == id) return view;
  return nullptr;
}

// Merges several changes into one rebuild. If the theme and the locale change in the same turn of
// the event loop, the first call sets the flag and starts the timer, the second returns at once,
// and the page is built once with both new values.
void SettingsPage::schedule_rebuild() {
  if (rebuild_pending_) return;
  rebuild_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // The flag is tested again because a direct call of rebuild_now() in the meantime has cleared
    // it and done the work; the timer then has nothing left to do.
    if (rebuild_pending_) rebuild_now();
  });
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only crossing between narrow and wide needs new widgets; within one layout Qt's layouts handle
  // the new size. The rebuild is scheduled so that the frame is not replaced in the middle of a
  // resize event.
  if (built_narrow_ != narrow()) schedule_rebuild();
}

void SettingsPage::rebuild_now() {
  // Cleared first, so a provider that changes while the page is being built can schedule another
  // rebuild. groups_ has to be filled before build_frame(), since build_content() makes its rows
  // from it.
  rebuild_pending_ = false;
  groups_ = settings_groups(inputs());
  build_frame();
}

namespace {

// Finds the scroll area at any depth, so it serves both the narrow and the wide frame. It returns
// null on the first build, when there is no frame yet.
QScrollBar* vertical_bar_of(QWidget* frame) {
  auto* area = frame != nullptr ? frame->findChild<QAbstractScrollArea*>() : nullptr;
  return area != nullptr ? area->verticalScrollBar() : nullptr;
}

// The new content gets its height with its first layout, so the offset is
// set once its range can hold it.
void keep_offset(QScrollBar* bar, int offset) {
  // An offset of 0 is where new content starts anyway, so it needs no connection.
  if (bar == nullptr || offset <= 0) return;
  // The handler must be able to disconnect itself, but the connection exists only after connect()
  // returns. Both sides share this object, which is filled in by the assignment below.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, offset, connection](int, int max) {
    // The range may grow in several steps. With an offset of 400, a first maximum of 250 puts the
    // bar at 250 and keeps listening; a later maximum of 900 puts it at 400 and ends the
    // connection, so that later range changes no longer move the page.
    bar->setValue(std::min(offset, max));
    if (max >= offset) QObject::disconnect(*connection);
  });
  // Covers a range that is already large enough and so may not change again. If it is still too
  // small, the scroll bar limits the value and the handler above corrects it later.
  bar->setValue(offset);
}

}  // namespace

void SettingsPage::build_frame() {
  // These pointers lead to the rows of the old frame, which is about to go; build_content() fills
  // the list again.
  row_views_.clear();
  // A rebuild after a switch or a picker keeps the page where the user was.
  const QScrollBar* old_bar = vertical_bar_of(frame_);
  // Read before the old frame is dropped. On the first build there is no bar and the offset is 0.
  const int offset = old_bar != nullptr ? old_bar->value() : 0;
  if (frame_ != nullptr) {
    outer_->removeWidget(frame_);
    frame_->hide();
    // Deletion waits for the event loop, because a handler of a widget in the old frame may still
    // be running. Until then the frame is hidden and out of the layout, so it does not show beside
    // the new one.
    frame_->deleteLater();
  }
  const bool is_narrow = narrow();
  // Records which layout the widgets were built for, so that resizeEvent() can tell when it no
  // longer fits.
  built_narrow_ = is_narrow;
  const auto& texts = l10n::localizations_for(parts_.scope->read(core::locale_provider));
  const std::string title = std::string(texts.settings_page_title());
  if (is_narrow) {
    frame_ = new frames::MobileLargeTitlePage(QString::fromStdString(title), build_content(), QMarginsF(16, 0, 16, 24),
                                              parts_.scale, this);
  } else {
    frame_ = new QWidget(this);
    auto* column = new QVBoxLayout(frame_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new HeaderBar(title, parts_.scale, frame_));
    auto* scroll = new QScrollArea(frame_);
    scroll->setObjectName(QStringLiteral("settings_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so its labels wrap to the window and the page
    // scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(build_content());
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
  }
  outer_->addWidget(frame_);
  keep_offset(vertical_bar_of(frame_), offset);
}

// Builds what scrolls, the same for both layouts: account card, optional notice, one card per
// group, and the footer. It reads groups_ and adds to row_views_, so it must run after groups_ is
// set and row_views_ cleared.
QWidget* SettingsPage::build_content() {
  const auto& scale = parts_.scale;
  const auto& texts = l10n::localizations_for(parts_.scope->read(core::locale_provider));
  const auto& colors = ds::zelvi(this);
  // Parented at once, so the rows read the window's theme as they are built.
  auto* holder = new QWidget(this);
  holder->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(scale.px(20), scale.px(16), scale.px(20), scale.px(24));
  auto* content = new QWidget(holder);
  // Keeps lines readable in a wide window. At a scale of 1, a width of 1000 leaves 960 inside the
  // margins; the content stops at 720 and is centred, with 120 free on each side.
  content->setMaximumWidth(scale.px(settings_content_max_width));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(18));
  centre->addWidget(content, 1);
  column->addWidget(account_header(*parts_.scope, texts, scale, content));
  // Both the factory and the widget it returns are optional; without either, no gap is left in the
  // column.
  if (parts_.notice_banner)
    if (QWidget* notice = parts_.notice_banner(content)) column->addWidget(notice);
  const bool is_narrow = narrow();
  for (const auto& group : groups_) {
    auto* block = new QVBoxLayout;
    block->setSpacing(scale.px(6));
    block->addWidget(page_label(group.title, ds::ZelviText::section(colors), scale, content));
    auto* card = new ds::ZelviCard(scale, true, 12, content);
    auto* rows = static_cast<QVBoxLayout*>(card->layout());
    // Without margins the rows and dividers reach the card's edges, and each row adds its own
    // padding inside its hover area.
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
      // The callback keeps the id and not a reference to the row, because a rebuild replaces
      // groups_ while the old view may still exist.
      const auto id = group.rows[i].id;
      QPointer<SettingsPage> guard(this);
      auto* view = new SettingsRowView(
          group.rows[i], is_narrow,
          [guard, id] {
            if (guard) guard->tap(id);
          },
          scale, card);
      row_views_.emplace_back(id, view);
      rows->addWidget(view);
      // Dividers go only between rows: three rows get two, and a group with a single row gets
      // none.
      if (i + 1 < group.rows.size()) {
        auto* divider = new QWidget(card);
        divider->setFixedHeight(1);
        // A plain QWidget paints no background by itself; with this set, it fills its area with
        // the palette's window colour, which is what makes the divider visible.
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, ds::to_qcolor(colors.row_divider));
        divider->setPalette(palette);
        rows->addWidget(divider);
      }
    }
    block->addWidget(card);
    column->addLayout(block);
  }
  auto* footer = new QVBoxLayout;
  footer->setSpacing(scale.px(2));
  footer->addWidget(page_label(std::string(texts.settings_page_app_name()), ds::ZelviText::caption(colors), scale,
                               content, Qt::AlignHCenter));
  footer->addWidget(page_label(std::string(texts.settings_page_footer()), ds::ZelviText::caption(colors), scale,
                               content, Qt::AlignHCenter));
  column->addLayout(footer);
  // Takes up the spare height when the window is taller than the content, so the cards are not
  // stretched.
  column->addStretch(1);
  return holder;
}

DialogContext SettingsPage::dialog_context(QWidget* host) {
  return {host != nullptr ? host : window(), parts_.scope,
          &l10n::localizations_for(parts_.scope->read(core::locale_provider)), parts_.toasts, parts_.scale};
}

// The rows come as factories and not as widgets, because each one needs the route it will close,
// and that exists only once the sheet is being opened.
void SettingsPage::show_picker_sheet(const std::vector<std::function<QWidget*(mobile::SheetRoute&)>>& rows) {
  mobile::SheetOptions options;
  options.max_height_factor = 0.7;
  options.scope = parts_.scope;
  options.scale = parts_.scale;
  auto& route = mobile::open_sheet(*this, options, [rows](mobile::SheetRoute& sheet) -> QWidget* {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("picker_sheet"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& make : rows) layout->addWidget(make(sheet));
    return column;
  });
  last_dialog_ = &route;
}

// The wide layout's picker. The menu answers later, so the callback holds the page through a
// QPointer and has its own copy of the provider.
template <class V, class P>
void SettingsPage::pick_from_menu(QWidget& anchor, const std::vector<PickerOption<V>>& options, const P& provider) {
  std::vector<mobile::AdaptiveMenuItem<V>> items;
  std::optional<V> selected;
  for (const auto& option : options) {
    items.push_back({option.value, QString::fromStdString(option.label)});
    if (option.selected) selected = option.value;
  }
  mobile::AdaptiveMenuOptions menu;
  menu.anchor = &anchor;
  menu.scope = parts_.scope;
  menu.scale = parts_.scale;
  auto* scope = parts_.scope;
  QPointer<SettingsPage> self(this);
  mobile::show_adaptive_menu<V>(*this, std::move(items), menu, selected)
      .then(nullptr, [self, scope, provider](std::expected<std::optional<V>, std::monostate> chosen) {
        // Sets the provider only if the page still exists, the menu gave no error and the answer
        // holds a value. The first * unwraps the expected and the second the optional, so an empty
        // answer leaves the setting as it was.
        if (self && chosen && *chosen) scope->set(provider, **chosen);
      });
}

// Lets the user choose a value for a provider, in a menu or a sheet depending on the layout. Both
// ways end in scope->set(), and the row changes only through the rebuild that follows from the
// page's subscription.
template <class V, class P>
void SettingsPage::pick_value(RowId id, const std::vector<PickerOption<V>>& options, const P& provider) {
  // A sheet rising from the bottom edge is the phone's form; a wide window
  // shows the choices under the value they replace.
  if (SettingsRowView* row = narrow() ? nullptr : row_view(id)) {
    // A row without a value label serves as the anchor itself.
    auto* value = row->findChild<QWidget*>(QStringLiteral("row_value"));
    return pick_from_menu(value != nullptr ? *value : static_cast<QWidget&>(*row), options, provider);
  }
  std::vector<std::function<QWidget*(mobile::SheetRoute&)>> rows;
  auto* scope = parts_.scope;
  const auto scale = parts_.scale;
  for (const auto& option : options)
    rows.push_back([option, scope, provider, scale](mobile::SheetRoute& sheet) -> QWidget* {
      QPointer<mobile::SheetRoute> route(&sheet);
      return new PickerRowView(
          option.label, option.sub, option.selected,
          [route, scope, provider, value = option.value] {
            // A sheet that is already closing takes no further choice, so a second tap during its
            // closing does not set another value. The callback uses only its own copies, so it
            // does not depend on the page or on the options vector.
            if (!route || route->closing()) return;
            scope->set(provider, value);
            route->pop();
          },
          scale, &sheet.sheet());
    });
  show_picker_sheet(rows);
}

// The one place that decides what a row does, reached from a click on the row and from its switch
// alike. Picker options are made from the provider's value at the time of the tap. The switch has
// no default, so a new RowId needs its own case here or its row does nothing.
void SettingsPage::tap(RowId id) {
  auto& scope = *parts_.scope;
  const auto& texts = l10n::localizations_for(scope.read(core::locale_provider));
  auto push = [&scope](std::string_view location) {
    // Without a navigator in the scope the tap has no effect.
    if (auto navigator = scope.read(router::navigator_provider); navigator && *navigator)
      router::PushOnce::push_if_not_on_top(**navigator, location);
  };
  switch (id) {
    case RowId::change_master_password: return show_change_master_password();
    case RowId::biometric: actions_->toggle_biometric(); return;
    case RowId::master_check_in:
      return pick_value(id, interval_options(texts, scope.read(core::master_password_interval_provider)),
                        core::master_password_interval_provider);
    case RowId::auto_lock:
      return pick_value(id, auto_lock_options(texts, scope.read(core::auto_lock_timeout_provider)),
                        core::auto_lock_timeout_provider);
    case RowId::lock_now: actions_->lock(); return;
    case RowId::sync: return push("/settings/sync");
    case RowId::import_export: return push("/settings/import-export");
    case RowId::trash: return push("/settings/trash");
    case RowId::archived: return push("/settings/archived");
    case RowId::shared_vaults: return push("/settings/shared-vaults");
    case RowId::auto_clear:
      return pick_value(id, clipboard_options(texts, scope.read(core::clipboard_clear_seconds_provider)),
                        core::clipboard_clear_seconds_provider);
    case RowId::clear_clipboard: actions_->clear_clipboard(); return;
    case RowId::cli: return show_cli_setup();
    case RowId::ai: return push("/settings/mcp");
    case RowId::browser_extensions: return push("/settings/browser-extensions");
    case RowId::launch_at_login: return actions_->toggle_launch_at_login();
    case RowId::hotkey:
      return pick_value(id, hotkey_picker_options(texts, scope.read(core::hotkey_choice_provider)),
                        core::hotkey_choice_provider);
    case RowId::shortcuts: shell::show_keyboard_shortcuts(*this, scope, parts_.scale); return;
    case RowId::theme:
      return pick_value(id, theme_options(texts, scope.read(core::theme_mode_provider)), core::theme_mode_provider);
    case RowId::language:
      // The new locale reaches the page through its subscription, and the rebuild then makes all
      // titles and labels in that language.
      return pick_value(id, locale_options(scope.read(core::locale_provider)), core::locale_provider);
    case RowId::about: return show_about();
    case RowId::feedback: return push("/settings/feedback");
    case RowId::error_reports: actions_->toggle_error_reports(); return;
    case RowId::tour: actions_->replay_tour(); return;
    case RowId::recommend: return show_poster();
  }
}

void SettingsPage::show_cli_setup() {
  // Looked up on each opening, so a program added while the page is open is found the next time.
  const auto path = parts_.locate_cli();
  // The namespace is needed: inside the class, the bare name would mean this member function,
  // which takes no arguments.
  settings::show_cli_setup(dialog_context(), path, parts_.copy);
  // The dialog is found by its object name anywhere under the window; if there is none,
  // last_dialog_ becomes null.
  last_dialog_ = window()->findChild<DialogFrame*>(QStringLiteral("cli_dialog"));
}

void SettingsPage::show_change_master_password() {
  QPointer<SettingsPage> guard(this);
  auto* scope = parts_.scope;
  // The providers are set from the result even when the page is gone.
  settings::show_change_master_password(dialog_context())
      .then(nullptr,
            [scope](app_core::async::Future<std::optional<auth::UnlockNotice>, core::ServiceError>::Result answer) {
              // An error or an answer without a notice leaves the vault's state alone.
              if (!answer || !*answer) return;
              // The notice is set before the vault is marked as locked, so whatever reacts to the
              // lock can already read it.
              scope->set(auth::unlock_notice_provider, std::optional<auth::UnlockNotice>(**answer));
              scope->set(core::is_unlocked_provider, false);
            });
  last_dialog_ = window()->findChild<DialogFrame*>(QStringLiteral("password_dialog"));
}

void SettingsPage::show_poster() {
  PosterParts parts;
  parts.save_dialog = parts_.save_dialog;
  // If the provider has no service, the poster parts keep their default for it.
  if (auto auto_lock = parts_.scope->read(core::auto_lock_service_provider)) parts.auto_lock = auto_lock->get();
  parts.draw = parts_.poster_draw;
  show_share_poster_dialog(dialog_context(), std::move(parts));
  last_dialog_ = window()->findChild<DialogFrame*>(QStringLiteral("poster_frame"));
}

void SettingsPage::show_about() {
  QPointer<SettingsPage> guard(this);
  AboutOpening opening;
  // A root given in the parts comes first; otherwise the page's window, as it is at the time of
  // opening, is used.
  opening.root = parts_.root ? parts_.root : QPointer<QWidget>(window());
  opening.launcher = parts_.launcher;
  opening.copy = parts_.copy;
  opening.update_runner = parts_.update_runner;
  // Called later from the about dialog, which may still be open when the page is gone, so the page
  // is checked first.
  opening.open_poster = [guard] {
    if (guard) guard->show_poster();
  };
  // If the dialog was not opened, last_dialog_ keeps what it held before.
  if (!open_about_dialog(dialog_context(), std::move(opening))) return;
  last_dialog_ = window()->findChild<DialogFrame*>(QStringLiteral("about_frame"));
}

}  // namespace vault_ui::settings
