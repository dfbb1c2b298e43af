/*
 * Builds the card of due reminders and its rows from the scope, and builds it anew whenever the
 * due list or the notification permission changes. The card listens to both and queues a rebuild,
 * which clears the layout, reads the current values and creates the banner and rows again. Rows
 * therefore live only until the next rebuild, and work that finishes later has to check that its
 * widget still exists. Each row tells a tap from a long press with a timer that runs between mouse
 * press and release.
 */
#include "vault_ui/watchtower/reminders_card.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/guide_dialog.hpp"
#include "vault_ui/utils/notification_nudge.hpp"
#include "vault_ui/vault/list/row_text.hpp"
#include "vault_ui/vault/reminder_badge.hpp"
#include "vault_ui/watchtower/reminders_card_model.hpp"

namespace vault_ui::watchtower {

namespace {

namespace ds = design_system;
namespace services = app_core::services;
using app_core::models::VaultItemPtr;

// The size is passed along because a string_view need not end in a null character.
QString card_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int long_press_ms = 500;

// A rounded panel in one colour.
class Panel : public QWidget {
 public:
  Panel(ds::Argb fill, const ds::Scale& scale, QWidget* parent) : QWidget(parent), fill_(fill), scale_(scale) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(fill_));
    painter.drawRoundedRect(QRectF(rect()), scale_.px(12), scale_.px(12));
  }

 private:
  ds::Argb fill_;
  ds::Scale scale_;
};

// The banner: tapping anywhere asks for permission.
class Banner : public Panel {
 public:
  Banner(ds::Argb fill, const ds::Scale& scale, std::function<void()> on_tap, QWidget* parent)
      : Panel(fill, scale, parent), on_tap_(std::move(on_tap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The event is not examined, so any mouse button counts; an empty callback makes the tap do
  // nothing.
  void mouseReleaseEvent(QMouseEvent*) override {
    if (on_tap_) on_tap_();
  }

 private:
  std::function<void()> on_tap_;
};

}  // namespace

// The scope, table and clock of the context are dereferenced here, so they must be set. `vault_`
// is read through `context_`, which works because the class declares `context_` first and members
// are initialised in that order.
RemindersCardRow::RemindersCardRow(VaultItemPtr item, bool is_last, vault::ReminderViewContext context, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      is_last_(is_last),
      context_(context),
      vault_(app_core::state::collaborator(*context_.scope, services::vault_service_provider)) {
  setObjectName("remind-" + QString::fromStdString(item_->id));
  const auto& colors = ds::zelvi(parent ? parent : this);
  const auto& scale = context_.scale;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.px(12), scale.px(10), scale.px(12), scale.px(10));
  row->setSpacing(scale.px(10));
  // The host may be absent even for an item with a site tile; the tile then gets the title alone
  // to work with.
  if (vault::list::shows_site_tile(*item_)) {
    const auto host = vault::list::site_tile_host(*item_);
    row->addWidget(new ds::BrandFavicon(host ? std::optional(QString::fromStdString(*host)) : std::nullopt,
                                        QString::fromStdString(item_->title), {}, 36, 8, scale, this));
  } else {
    row->addWidget(new ds::CategoryIcon(card_text(vault::list::category_key(item_->kind)), 32, 8, scale, this));
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(scale.px(2));
  texts->addWidget(
      vault::reminder_label(QString::fromStdString(item_->title), ds::ZelviText::row_title(colors), scale, this));
  // The status is worked out once, against the clock at construction; a new text comes with a new
  // row. Without a status the row shows just its title, and a tone other than danger is drawn in
  // the warning colour.
  if (const auto status = vault::reminder_status(*context_.table, *item_, context_.clock->unix_ms())) {
    const auto tone = status->tone == vault::StatusTone::danger ? colors.danger : colors.warning;
    auto* line = vault::reminder_label(QString::fromStdString(status->text),
                                       ds::ZelviText::row_subtitle(colors).with_color(tone), scale, this);
    line->setObjectName("reminder_status");
    texts->addWidget(line);
  }
  row->addLayout(texts, 1);
  action_ = new vault::ReminderActionButton(item_, true, context_, this);
  row->addWidget(action_);
  // Single shot, so one hold opens the menu at most once. Released after 300 ms, the timer is
  // stopped and the item opens; released after 700 ms, the timer has fired at 500 ms and the
  // release opens nothing.
  press_.setSingleShot(true);
  press_.setInterval(long_press_ms);
  QObject::connect(&press_, &QTimer::timeout, this, [this] {
    long_pressed_ = true;
    long_press();
  });
}

// Does nothing when the scope has no navigator.
void RemindersCardRow::open() {
  auto navigator = context_.scope->read(router::navigator_provider);
  if (!navigator) return;
  vault::open_reminder_item(*context_.scope, **navigator, vault::reminder_layout_of(*this, context_), item_->id);
}

bool RemindersCardRow::long_press() {
  // Read from the action button, so that the gesture and the button work on the same reminder. The
  // callback below dereferences it and relies on offers_stop_gesture() to turn an empty one away.
  const auto reminder = action_->reminder();
  if (!vault::offers_stop_gesture(reminder)) return false;
  mobile::AdaptiveMenuOptions options;
  // Anchored, the wide layout shows the menu under the row, not a sheet.
  options.anchor = this;
  options.sheet_title = QString::fromStdString(item_->title);
  options.scope = context_.scope;
  options.scale = context_.scale;
  std::vector<mobile::AdaptiveMenuItem<QString>> items = {
      {"stop", card_text(context_.table->reminder_stop()), ds::ZelviIcons::close}};
  QPointer<RemindersCardRow> self(this);
  // A failed menu and a dismissed one both end at the first test of the callback: a dismissed one
  // yields an empty optional, which compares unequal to "stop".
  mobile::show_adaptive_menu(*this, std::move(items), options)
      .then(nullptr, [self, reminder](std::expected<std::optional<QString>, std::monostate> chosen) {
        // A choice that arrives after the row was removed is dropped.
        if (!self || !chosen || *chosen != QString("stop")) return;
        const utils::ActionView view{self.data(), self->context_.table, self->context_.toasts, self->context_.scope};
        vault::stop_expiry_reminder(view, self->vault_, *self->item_, *reminder);
      });
  return true;
}

// The divider separates a row from the next, so the last row has none. The line is centred half a
// pixel above the bottom edge so that its 1 pixel width stays inside the widget: at height 56 it
// is centred on 55.5 and covers 55 to 56.
void RemindersCardRow::paintEvent(QPaintEvent*) {
  if (is_last_) return;
  QPainter painter(this);
  painter.setPen(QPen(ds::to_qcolor(ds::zelvi(this).row_divider), 1));
  const double left = context_.scale.px(12);
  painter.drawLine(QPointF(left, height() - 0.5), QPointF(width(), height() - 0.5));
}

void RemindersCardRow::mousePressEvent(QMouseEvent*) {
  long_pressed_ = false;
  press_.start();
}

void RemindersCardRow::mouseReleaseEvent(QMouseEvent*) {
  press_.stop();
  // The flag is set by the timer even when long_press() offers no menu, so a long hold does not
  // open the item in that case either.
  if (!long_pressed_) open();
}

RemindersCard::RemindersCard(vault::ReminderViewContext context, std::function<void()> turn_on_notifications,
                             QWidget* parent)
    : QWidget(parent), context_(context), turn_on_notifications_(std::move(turn_on_notifications)) {
  setObjectName("reminders_card");
  if (!turn_on_notifications_)
    turn_on_notifications_ = [this] {
      // The user asked: the nudge shows even after an earlier "Not now".
      const utils::ActionView view{QPointer<QObject>(this), context_.table, context_.toasts, context_.scope};
      auto dialogs = std::make_shared<utils::WidgetGuidePresenter>(*this, context_.scale);
      auto opener = std::make_shared<utils::SystemSettingsOpener>();
      // The request finishes later, so the empty continuation captures the dialogs and the opener
      // to keep them alive until then.
      utils::ensure_notification_permission(view, *dialogs, *opener, *context_.clock, true)
          .then(nullptr, [dialogs, opener](services::Task<bool>::Result) {});
    };
  // rebuild() casts layout() to QVBoxLayout, so this must be installed before the first call.
  new QVBoxLayout(this);
  QPointer<RemindersCard> self(this);
  // The rebuild waits for the next turn of the event loop, so rows are not removed while the
  // change that caused it, perhaps started by one of their own buttons, is still being handled.
  // The card is the timer's context, so a rebuild still queued when the card is destroyed does not
  // run.
  auto again = [self](const auto&, const auto&) {
    if (self) QTimer::singleShot(0, self.data(), [self] { self->rebuild(); });
  };
  due_ = context_.scope->listen(services::due_reminders_provider, again);
  permission_ = context_.scope->listen(services::reminder_permission_provider, again);
  rebuild();
}

void RemindersCard::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  ds::clear_layout(*column);
  // Both refer to widgets of the layout just cleared. They are reset before the early return
  // below, so banner() and rows() hand out no old pointers when the list is empty.
  banner_ = nullptr;
  rows_.clear();
  const auto& scale = context_.scale;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(10));
  const auto items =
      reminders_card_items(context_.scope->read(services::due_reminders_provider), context_.clock->unix_ms());
  // With nothing due the whole card disappears, the banner included, even if notifications are
  // off.
  if (items.empty()) {
    hide();
    return;
  }
  // Undoes the hide() of an earlier rebuild that found nothing due.
  show();
  const auto& colors = ds::zelvi(parentWidget() ? parentWidget() : this);
  const auto& t = *context_.table;
  if (shows_notifications_banner(context_.scope->read(services::reminder_permission_provider))) {
    // The callback is copied and not moved, since the next rebuild needs it again for a new
    // banner.
    auto* banner = new Banner(colors.warning_soft, scale, turn_on_notifications_, this);
    banner->setObjectName("reminders_banner");
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(scale.px(12), scale.px(10), scale.px(12), scale.px(10));
    row->setSpacing(scale.px(8));
    row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::alert, 14, ds::to_qcolor(colors.warning), scale, banner));
    auto* text =
        vault::reminder_label(card_text(t.reminders_banner_text()),
                              ds::ZelviText::row_subtitle(colors).with_color(colors.text_primary), scale, banner);
    text->setWordWrap(true);
    // The stretch gives the text the spare width and keeps the action label at the far end.
    row->addWidget(text, 1);
    row->addWidget(vault::reminder_label(card_text(t.reminders_banner_action()),
                                         ds::ZelviText::row_title(colors).with_color(colors.brand).with_weight(600),
                                         scale, banner));
    column->addWidget(banner);
    banner_ = banner;
  }
  auto* card = new Panel(colors.surface, scale, this);
  card->setObjectName("reminders_card_body");
  auto* body = new QVBoxLayout(card);
  // No side margins here: the header and each row bring their own inset of 12, which lines up
  // their contents while a row's divider can run to the card's right edge.
  body->setContentsMargins(0, scale.px(10), 0, scale.px(4));
  body->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(scale.px(12), 0, scale.px(12), scale.px(4));
  header->setSpacing(scale.px(8));
  header->addWidget(new ds::ZelviIcon(ds::ZelviIcons::clock, 14, ds::to_qcolor(colors.text_secondary), scale, card));
  header->addWidget(
      vault::reminder_label(card_text(t.reminders_card_title()), ds::ZelviText::card_title(colors), scale, card), 1);
  // Counted from the same list the rows are made from, so the number and the rows agree.
  auto* count = vault::reminder_label(QString::fromStdString(reminders_card_count(t, items.size())),
                                      ds::ZelviText::row_subtitle(colors), scale, card);
  count->setObjectName("reminders_count");
  header->addWidget(count);
  body->addLayout(header);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // With three items the last flag is true for i = 2, where i + 1 equals the size.
    auto* row = new RemindersCardRow(items[i], i + 1 == items.size(), context_, card);
    body->addWidget(row);
    rows_.push_back(row);
  }
  column->addWidget(card);
}

}  // namespace vault_ui::watchtower
