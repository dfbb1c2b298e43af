/*
 * Draws the AI centre from a new snapshot each time: data() joins the vault's items with the
 * access log and the remote history, and rebuild() empties the list layout and fills it again from
 * the result. Provider changes, tab choices and resizes that change whether the card icons fit all
 * end in rebuild(), so widgets are replaced and not updated in place. The chosen tab is kept
 * between builds, while the icon flag, the content pointer and the link label describe the latest
 * one. Tab changes from the cards and the switcher are queued, because the rebuild takes away the
 * widget that is still calling.
 */
#include "vault_ui/ai/ai_center_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/ai/ai_log_views.hpp"
#include "vault_ui/ai/ai_temp_grants_section.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/feature_tour.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/vault/logic/item_menus.hpp"

namespace vault_ui::ai {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

// Passes the length along with the pointer, so the view need not be zero-terminated.
QString center_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// This order is the left-to-right order of both the statistic cards and the switcher's segments.
constexpr AiTab ai_tabs[] = {AiTab::Granted, AiTab::Reads, AiTab::Remote};

// The switcher hands this string back on a tap and rebuild() compares it with each tab's value, so
// the three must stay distinct. They also end the cards' object names: Reads gives
// "ai_stat_reads".
QString ai_tab_value(AiTab tab) {
  switch (tab) {
    case AiTab::Granted: return QStringLiteral("granted");
    case AiTab::Reads: return QStringLiteral("reads");
    case AiTab::Remote: break;
  }
  return QStringLiteral("remote");
}

// Remote leaves the switch and takes the final return, which gives the function a value on every
// path.
ds::ZelviIcons ai_stat_icon(AiTab tab) {
  switch (tab) {
    case AiTab::Granted: return ds::ZelviIcons::eye;
    case AiTab::Reads: return ds::ZelviIcons::clock;
    case AiTab::Remote: break;
  }
  return ds::ZelviIcons::device;
}

// A shared item's row: a tap opens its access log, the dots its AI access.
class SharedItemRow : public QWidget {
 public:
  SharedItemRow(const ds::Scale& scale, std::function<void()> open, QWidget* parent)
      : QWidget(parent), scale_(scale), open_(std::move(open)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), scale_.exact(12), scale_.exact(12));
    painter.fillPath(box, ds::to_qcolor(ds::zelvi(this).background_raised));
  }
  // Acts on release and only while the pointer is still inside the row, so dragging off it before
  // letting go cancels the tap. An empty callback is skipped.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && open_) open_();
  }

 private:
  ds::Scale scale_;
  std::function<void()> open_;
};

}  // namespace

// The list layout must exist before the first rebuild(), which fills it, and the tour is set up
// after that so that its targets are already there. The vault service is taken once from the scope
// and shared for the page's lifetime.
AiCenterPage::AiCenterPage(AiCenterPageParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      vault_(app_core::state::collaborator(*parts_.scope, core::vault_service_provider)) {
  setObjectName("ai_center_page");
  auto& scope = *parts_.scope;
  const auto& texts = l10n::localizations_for(scope.read(core::locale_provider));
  const auto& s = parts_.scale;
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  // Stays null when the scope has no navigator bound, and the bar is then made without one.
  router::Navigator* navigator = nullptr;
  if (auto bound = scope.read(router::navigator_provider)) navigator = bound->get();
  page->addWidget(new settings::SettingsSubPageBar(center_q(texts.ai_center_title()), navigator, s, nullptr, this));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* holder = new QWidget(scroll);
  list_ = new QVBoxLayout(holder);
  list_->setContentsMargins(s.px(16), 0, s.px(16), s.px(32));
  list_->setSpacing(s.px(12));
  scroll->setWidget(holder);
  page->addWidget(scroll, 1);
  // The callbacks hold a bare this, so their subscriptions are kept in watches_. It is the last
  // member declared and therefore the first destroyed, while the members that rebuild() uses still
  // exist.
  auto again = [this](const auto&, const auto&) { rebuild(); };
  watches_.push_back(scope.listen(core::vault_items_provider, again));
  watches_.push_back(scope.listen(core::ai_access_log_provider, again));
  watches_.push_back(scope.listen(remote_approval_history_provider, again));
  rebuild();
  // The tour needs both its controller and the timers; without either, tour_ stays null and the
  // destructor has nothing to dispose.
  if (parts_.tour != nullptr && parts_.timers != nullptr) {
    tour_ = std::make_unique<mobile::FeatureTourScope>(mobile::FeatureTour::ai, scope, *parts_.timers, *parts_.tour);
    tour_->register_scope();
    QPointer<AiCenterPage> self(this);
    // The page rebuilds its rows, so each target is looked up when its step shows.
    if (auto* overlay = dynamic_cast<mobile::OverlayTourController*>(parts_.tour))
      for (auto& step : mobile::tour_steps(mobile::FeatureTour::ai, texts, false)) {
        // The key is copied out before the step is moved into the overlay on the next line; read
        // afterwards, it could be empty.
        const QString name = QString::fromStdString(step.key);
        overlay->add_step(std::move(step),
                          [self, name]() -> QWidget* { return self ? self->findChild<QWidget*>(name) : nullptr; });
      }
    // The zero delay puts the start off until after the constructor, so the layout mode is judged
    // on the page as it then stands. The QPointer guards against a page destroyed before the timer
    // fires.
    parts_.timers->start(std::chrono::milliseconds(0), false, [self] {
      // The tour belongs to the narrow layout only.
      if (!self || shell::layout_mode_of(*self, self->parts_.scale) != shell::LayoutMode::mobile) return;
      self->tour_->maybe_start(self, {std::string(mobile::tour_key_tiles), std::string(mobile::tour_key_sections)});
    });
  }
}

// Disposes the tour while the page's members, among them the scope pointer and the subscriptions,
// are still whole.
AiCenterPage::~AiCenterPage() {
  if (tour_) tour_->dispose();
}

// Looks the text table up on every call, so each rebuild uses the locale current at that moment.
utils::ActionView AiCenterPage::view() {
  return {this, &l10n::localizations_for(parts_.scope->read(core::locale_provider)), parts_.toasts, parts_.scope};
}

// Uses the vault's clock, the same one data() takes its time from, so row ages and the 7-day count
// agree about what now means.
TimeMs AiCenterPage::data_now_ms() const { return vault_->clock().unix_ms(); }

// A provider that holds no value, for instance while it is still loading, does not stop the page:
// a missing log counts as an empty one and a missing history is passed on as nullopt. The
// listeners set in the constructor rebuild the page when the values change.
AiCenterData AiCenterPage::data() const {
  auto& scope = *parts_.scope;
  const app_core::models::ItemList items = vault_->items();
  const TimeMs now = vault_->clock().unix_ms();
  const auto log = scope.read(core::ai_access_log_provider);
  const auto history = scope.read(remote_approval_history_provider);
  return ai_center_data(items, log.data() != nullptr ? *log.data() : std::vector<AiAccessEntry>{},
                        history.data() != nullptr ? std::optional(*history.data()) : std::nullopt, now);
}

// Rebuilds even when the tab is already selected. A widget inside the list must not call this
// directly from its own callback, because the rebuild clears the layout it sits in.
void AiCenterPage::select(AiTab tab) {
  tab_ = tab;
  rebuild();
}

QString AiCenterPage::more_link() const { return more_link_; }

// Rebuilds only when the fit changes, not for every pixel of a drag. The width is brought back to
// unscaled units: if exact(1) is 2 and exact(32) is 64, an 800 pixel page gives (800 - 64) / 2 =
// 368. make_stats() works out the same figure from the page's width, which Qt has already updated
// here, and stores the new flag, so the next resize compares against what is really shown. Both
// formulas must change together.
void AiCenterPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const auto labels = ai_stat_labels(*view().table);
  const bool fits = latin_words_fit(labels, (event->size().width() - parts_.scale.exact(32)) / parts_.scale.exact(1),
                                    parts_.scale.exact(1));
  if (fits != icons_shown_) rebuild();
}

// Empties the whole list, the closing stretch included, and adds everything again in display
// order. The link label is cleared first because only make_more_link() sets it; otherwise a tab
// without a link would go on reporting the previous tab's label.
void AiCenterPage::rebuild() {
  ds::clear_layout(*list_);
  more_link_.clear();
  const auto d = data();
  const auto& texts = *view().table;
  const auto& s = parts_.scale;
  list_->addWidget(make_stats(d));
  list_->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::shield,
                                     .tone = ds::HintTone::neutral,
                                     .title = std::nullopt,
                                     .body = center_q(texts.ai_center_hint()),
                                     .compact = false},
                                    s, this));
  std::vector<ds::ZelviSegmented::Segment> segments;
  for (auto tab : ai_tabs) segments.emplace_back(ai_tab_value(tab), center_q(ai_tab_label(texts, tab)));
  auto* tabs = new ds::ZelviSegmented(
      std::move(segments), ai_tab_value(tab_),
      [this](const QString& value) {
        // Turns the segment's value back into its tab. The switch is queued because select()
        // clears the layout holding this very control, which must not happen while its callback is
        // running. With the page as context, Qt drops the queued call if the page is destroyed
        // first.
        for (auto tab : ai_tabs)
          if (ai_tab_value(tab) == value)
            QMetaObject::invokeMethod(
                this, [this, tab] { select(tab); }, Qt::QueuedConnection);
      },
      s, this);
  // The tour finds its targets by object name, so the name has to be set again on every rebuild.
  // Only a bare pointer is passed, so the key must be zero-terminated.
  tabs->setObjectName(QString::fromUtf8(mobile::tour_key_sections.data()));
  list_->addWidget(tabs);
  // Each tab's content is made only when that tab is selected, and content_ then points to the new
  // widget in place of the one just cleared.
  switch (tab_) {
    case AiTab::Granted: content_ = make_granted(d); break;
    case AiTab::Reads: content_ = make_reads(d); break;
    case AiTab::Remote: content_ = make_remote(d); break;
  }
  list_->addWidget(content_);
  list_->addStretch(1);
}

// Makes one card per tab, each of which also works as a tab button, with the selected tab's card
// in the primary tone.
QWidget* AiCenterPage::make_stats(const AiCenterData& d) {
  const auto& texts = *view().table;
  const auto& s = parts_.scale;
  auto* row_widget = new QWidget(this);
  row_widget->setObjectName(QString::fromUtf8(mobile::tour_key_tiles.data()));
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(0, s.px(8), 0, 0);
  row->setSpacing(s.px(12));
  // The page's width less the 16 units of list margin on each side, in unscaled units as in
  // resizeEvent().
  const double width = (this->width() - s.exact(32)) / s.exact(1);
  // One decision for all cards: if the labels do not fit beside icons, every card goes without, so
  // the row stays even. resizeEvent() compares against this flag.
  icons_shown_ = latin_words_fit(ai_stat_labels(texts), width, s.exact(1));
  for (auto tab : ai_tabs) {
    ds::StatCardOptions options{.label = center_q(ai_stat_label(texts, tab)),
                                .value = center_q(ai_stat_value(d, tab)),
                                .caption = std::nullopt,
                                .caption_color = std::nullopt,
                                .icon = icons_shown_ ? std::optional(ai_stat_icon(tab)) : std::nullopt,
                                .tone = tab == tab_ ? ds::StatTone::primary : ds::StatTone::neutral,
                                .on_tap = [this, tab] {
                                  // Queued for the same reason as the switcher's callback: the
                                  // rebuild clears the row this card belongs to.
                                  QMetaObject::invokeMethod(
                                      this, [this, tab] { select(tab); }, Qt::QueuedConnection);
                                }};
    auto* card = new ds::StatCard(std::move(options), s, row_widget);
    card->setObjectName(QStringLiteral("ai_stat_") + ai_tab_value(tab));
    row->addWidget(card, 1);
  }
  return row_widget;
}

// The temporary grants come first and are added before the check for shared items, so they can be
// seen and taken back even when no item is shared.
QWidget* AiCenterPage::make_granted(const AiCenterData& d) {
  const auto& texts = *view().table;
  const auto& s = parts_.scale;
  const auto& colors = ds::zelvi(this);
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(8));
  column->addWidget(new AiTempGrantsSection(*parts_.scope, parts_.toasts, {0, 16}, s, box));
  // Returns before the header is made, so the revoke button exists only when there is at least one
  // item to revoke.
  if (d.shared.empty()) {
    column->addWidget(empty_line(std::string(texts.ai_center_no_shared_items()), {&texts, s, 0}, box));
    return box;
  }
  auto* header = new QHBoxLayout();
  header->setContentsMargins(s.px(4), 0, s.px(4), s.px(0));
  header->addWidget(ds::plain_label(center_q(shared_header_title(texts, d.shared.size())),
                                    ds::ZelviText::section(colors), s, box, false),
                    1);
  auto* revoke = new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        o.label = center_q(texts.ai_center_revoke_all());
        o.on_pressed = [this] { revoke_all(); };
        o.variant = ds::ZelviButtonVariant::ghost;
        o.size = ds::ZelviButtonSize::sm;
        o.destructive = true;
        return o;
      }(),
      s, box);
  revoke->setObjectName("ai_revoke_all");
  header->addWidget(revoke);
  column->addLayout(header);
  // An item without an entry in last_access gets nullopt, from which grant_row_subtitle() makes
  // the text for an item not read yet.
  for (const auto& item : d.shared) {
    const auto found = d.last_access.find(item->id);
    column->addWidget(make_grant_row(item, found != d.last_access.end() ? std::optional(found->second) : std::nullopt));
  }
  return box;
}

// Uses the confirmation given in the parts, or else builds one around the design system's dialog.
// The items come from a new data() call, so the list is the one current at the press and not the
// one the rows were built from.
void AiCenterPage::revoke_all() {
  auto confirm = parts_.confirm;
  if (!confirm) {
    QPointer<AiCenterPage> self(this);
    confirm = [self](const std::string& title, const std::string& message, const std::string& label) {
      // With the page gone there is nothing to show the dialog on, and the answer is no, so
      // nothing is revoked.
      if (!self) return core::Task<bool>::ready(false);
      ds::ConfirmOptions options = [&] {
        ds::ConfirmOptions o;
        o.confirm_label = center_q(label);
        o.message = center_q(message);
        o.title = center_q(title);
        return o;
      }();
      options.danger_confirm = true;
      options.icon = ds::ZelviIcons::eye_off;
      // The callback's copy of the promise completes the future returned below, which turns the
      // dialog's result into the plain bool that RevokeConfirm asks for.
      app_core::async::Promise<bool, core::ServiceError> answered;
      ds::ConfirmDialog::show(*self, std::move(options))
          .then(nullptr, [answered](ds::ConfirmFuture::Result answer) mutable {
            // Only an explicit yes counts: a failed result, a missing answer and a no all become
            // false.
            answered.complete(answer && *answer && **answer);
          });
      return answered.future();
    };
  }
  // revoke_all_ai_access() takes the service by reference and finishes later, so the completion
  // callback holds this pointer to keep the service alive even if the page closes meanwhile.
  std::shared_ptr<core::VaultService> service = vault_;
  revoke_all_ai_access(view(), *service, data().shared, confirm).then(nullptr, [service](core::Task<void>::Result) {});
}

QWidget* AiCenterPage::make_grant_row(const VaultItemPtr& item, const std::optional<AiAccessEntry>& last) {
  const auto& texts = *view().table;
  const auto& s = parts_.scale;
  const auto& colors = ds::zelvi(this);
  auto* scope = parts_.scope;
  // The tap captures the scope and a copy of the id, not the page or the item. The id goes along
  // as the page's extra, which narrows the log to this item; without a navigator the tap does
  // nothing.
  auto* row_widget = new SharedItemRow(
      s,
      [scope, id = item->id] {
        if (auto navigator = scope->read(router::navigator_provider); navigator && *navigator)
          (*navigator)->push(ai_access_log_path, id);
      },
      this);
  row_widget->setObjectName("ai_grant_row");
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(s.px(12), s.px(10), s.px(4), s.px(10));
  row->setSpacing(s.px(12));
  row->addWidget(item_icon(*item, 30, s, row_widget, parts_.scope));
  const auto subtitle = grant_row_subtitle(texts, *item, last, data_now_ms());
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(2));
  lines->addWidget(ds::plain_label(center_q(item->title), ds::ZelviText::row_title(colors), s, row_widget, false));
  auto style = ds::ZelviText::row_subtitle(colors);
  if (subtitle.muted) style = style.with_color(colors.text_tertiary);
  auto* sub = ds::plain_label(center_q(subtitle.text), style, s, row_widget, false);
  sub->setObjectName(subtitle.muted ? "ai_grant_subtitle_muted" : "ai_grant_subtitle");
  lines->addWidget(sub);
  row->addLayout(lines, 1);
  ds::ZelviButtonOptions access;
  // One menu object serves the rows of every build, made at the first press, so it is not lost
  // when a rebuild replaces the row. The button is a child of row_widget, so that pointer is valid
  // whenever the press arrives.
  access.on_pressed = [this, item, row_widget] {
    static vault::logic::AdaptiveChoiceMenu menu;
    vault::logic::pick_ai_access({menu, *this, view(), parts_.scale}, item, row_widget, false);
  };
  access.variant = ds::ZelviButtonVariant::ghost;
  access.size = ds::ZelviButtonSize::sm;
  access.icon = ds::ZelviIcons::dots;
  auto* dots = new ds::ZelviButton(std::move(access), s, row_widget);
  // The button shows only an icon, so this name is all a screen reader has to announce.
  dots->setAccessibleName(center_q(texts.ai_center_row_menu()));
  row->addWidget(dots);
  row_widget->setAccessibleName(center_q(item->title + ", " + subtitle.text));
  return row_widget;
}

// Stores the label without the arrow for more_link(): for a label "All 12" the button reads "All
// 12 ›" and more_link() returns "All 12".
QWidget* AiCenterPage::make_more_link(const std::string& label, std::function<void()> open) {
  more_link_ = center_q(label);
  auto* link = new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        o.label = center_q(label + " ›");
        o.on_pressed = std::move(open);
        o.variant = ds::ZelviButtonVariant::ghost;
        o.size = ds::ZelviButtonSize::sm;
        return o;
      }(),
      parts_.scale, this);
  link->setObjectName("ai_more_link");
  return link;
}

QWidget* AiCenterPage::make_reads(const AiCenterData& d) {
  const auto& texts = *view().table;
  const auto& s = parts_.scale;
  const LogViewContext context{&texts, s, data_now_ms(), parts_.scope};
  if (d.log.empty()) return empty_line(std::string(texts.ai_center_no_ai_reads_yet()), context, this);
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(8));
  // The log is newest first, so its front holds the latest reads. The smaller of size and limit
  // keeps the end iterator in range: with a limit of 5, a log of 3 entries gives 3.
  const std::vector<AiAccessEntry> first(
      d.log.begin(), d.log.begin() + static_cast<std::ptrdiff_t>(std::min(d.log.size(), ai_center_row_limit)));
  column->addWidget(new AiAccessList(first, d.items_by_id, true, false, context, box));
  // Gets the full count, not the number of rows shown. Its default limit is the one used for the
  // cut above, so the link appears exactly when entries were left out.
  if (auto label = more_link_label(texts, d.log.size())) {
    auto* scope = parts_.scope;
    column->addWidget(make_more_link(*label,
                                     [scope] {
                                       // Pushed without an item id, unlike a tap on a shared
                                       // item's row, so the log opens for all items.
                                       if (auto navigator = scope->read(router::navigator_provider);
                                           navigator && *navigator)
                                         (*navigator)->push(ai_access_log_path);
                                     }),
                      0, Qt::AlignHCenter);
  }
  return box;
}

// Hands remote_section() the whole history together with the row limit, where make_reads() cuts
// its list itself. An empty history also goes through it, with no early return here.
QWidget* AiCenterPage::make_remote(const AiCenterData& d) {
  const auto& texts = *view().table;
  const auto& s = parts_.scale;
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(8));
  column->addWidget(remote_section(d.remote, ai_center_row_limit, {&texts, s, data_now_ms()}, box));
  // Counts the whole history against the same limit that the section above was given.
  if (auto label = more_link_label(texts, d.remote.size())) {
    auto* scope = parts_.scope;
    column->addWidget(make_more_link(*label,
                                     [scope] {
                                       if (auto navigator = scope->read(router::navigator_provider);
                                           navigator && *navigator)
                                         (*navigator)->push(remote_log_path);
                                     }),
                      0, Qt::AlignHCenter);
  }
  return box;
}

}  // namespace vault_ui::ai
