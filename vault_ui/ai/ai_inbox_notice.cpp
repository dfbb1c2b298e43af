/*
 * Builds the banner that points the user to the AI settings, and the modal report that lists AI
 * inbox entries. The banner shares its state with the rest of the app through providers in the
 * scope: dismissing it sets one of them, and the listener on that provider hides the widget. The
 * report takes its entries once, in the constructor, turns each into an icon and two lines of text
 * through inbox_line, and does not change afterwards. show_ai_inbox_report opens it and returns a
 * future that completes when the dialog finishes.
 */
#include "vault_ui/ai/ai_inbox_notice.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::ai {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

QLabel* notice_label(const std::string& text, ds::TextStyle style, QWidget* parent, const char* name,
                     const ds::Scale& scale = ds::Scale()) {
  auto* label = ds::plain_label(QString::fromStdString(text), style, scale, parent);
  label->setObjectName(name);
  return label;
}

// Secondary leaves the switch and gets the colour after it. With no default label, compilers that
// check enum switches can warn when a new tone has no case.
ds::Argb tone_color(InboxTone tone, const ds::ZelviColorScheme& colors) {
  switch (tone) {
    case InboxTone::Success: return colors.success;
    case InboxTone::Danger: return colors.danger;
    case InboxTone::Secondary: break;
  }
  return colors.text_secondary;
}

ds::ZelviIcons icon_of(InboxIcon icon) {
  switch (icon) {
    case InboxIcon::Clock: return ds::ZelviIcons::clock;
    case InboxIcon::Check: return ds::ZelviIcons::check;
    case InboxIcon::Alert: break;
  }
  return ds::ZelviIcons::alert;
}

bool read_bool(app_core::state::Scope& scope, const app_core::state::Provider<bool>& provider) {
  return scope.read(provider);
}

}  // namespace

// Both callbacks hold `scope` by reference, so it must outlive the returned actions. Each looks up
// its service when it is called, not here, so the actions can be made before the service is bound.
AiIntroActions ai_intro_actions(app_core::state::Scope& scope) {
  return {[&scope] {
            // Two things are checked: that the read gave a result, and that the pointer in it is
            // not null. If either fails, nothing is stored and no error is raised.
            if (auto prefs = scope.read(core::preferences_service_provider); prefs && *prefs)
              (*prefs)->set_ai_intro_dismissed();
          },
          [&scope](std::string_view route) {
            if (auto navigator = scope.read(router::navigator_provider); navigator && *navigator)
              (*navigator)->go(route);
          }};
}

AiIntroBanner::AiIntroBanner(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                             AiIntroActions actions, QWidget* parent)
    : QWidget(parent), scope_(scope), actions_(std::move(actions)) {
  setObjectName("ai_intro_banner");
  setCursor(Qt::PointingHandCursor);
  const auto& colors = ds::zelvi(parent);
  const auto subtitle = ds::ZelviText::row_subtitle(colors).with_color(colors.brand);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 4, 10);
  column->setSpacing(2);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::eye, 14, ds::to_qcolor(colors.brand)), 0, Qt::AlignTop);
  auto* text = notice_label(ai_intro_text(texts), subtitle, this, "ai_intro_text");
  // Caps the text at two lines of its own font, so a long translation cannot make the banner grow.
  text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2);
  row->addWidget(text, 1);
  ds::ZelviIconButtonOptions close;
  close.icon = ds::ZelviIcons::close;
  close.size = 22;
  close.tooltip = QString::fromStdString(ai_intro_dismiss_label(texts));
  close.on_pressed = [this] { dismiss(); };
  auto* close_button = new ds::ZelviIconButton(close, ds::Scale(), this);
  close_button->setObjectName("ai_intro_dismiss");
  close_button->setAccessibleName(close.tooltip);
  row->addWidget(close_button, 0, Qt::AlignTop);
  column->addLayout(row);
  auto* connect = notice_label(ai_intro_connect(texts), subtitle.with_weight(500), this, "ai_intro_connect");
  // 22 is the 14 wide eye icon plus the row spacing of 8, which lines this text up under the intro
  // text.
  connect->setContentsMargins(22, 0, 0, 0);
  column->addWidget(connect);
  // Visibility depends on three providers, so each one triggers the same refresh; the values
  // passed in are ignored because refresh reads all three again. The lambda holds `this`, and the
  // subscriptions are kept as a member of the banner for that reason.
  const auto redraw = [this](const bool&, const bool&) { refresh(); };
  subscriptions_.push_back(scope_.listen(core::ai_intro_dismissed_provider, redraw));
  subscriptions_.push_back(scope_.listen(core::get_started_dismissed_provider, redraw));
  subscriptions_.push_back(scope_.listen(core::ai_configured_provider, redraw));
  // Sets the first visibility from the current values, without waiting for a provider to change.
  refresh();
}

void AiIntroBanner::refresh() {
  setVisible(ai_intro_banner_visible(scope_.read(core::ai_intro_dismissed_provider),
                                     scope_.read(core::get_started_dismissed_provider),
                                     read_bool(scope_, core::ai_configured_provider)));
}

// Setting the provider hides the banner through its listener, even when store_dismissed finds no
// preferences service. The stored preference is a separate step, so both calls are needed.
void AiIntroBanner::dismiss() {
  scope_.set(core::ai_intro_dismissed_provider, true);
  actions_.store_dismissed();
}

// Following the banner also uses it up: it is dismissed and stored before the navigation starts.
void AiIntroBanner::follow() {
  dismiss();
  actions_.go(ai_intro_route);
}

// QWidget's own handler ignores a press, and Qt would then offer it to the parent widget.
// Accepting it ends it at the banner.
void AiIntroBanner::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Acts on release and only inside the banner, so a user can press, drag off and let go without
// leaving the page.
void AiIntroBanner::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) follow();
}

void AiIntroBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ds::to_qcolor(ds::zelvi(this).brand_soft));
}

AiInboxReportDialog::AiInboxReportDialog(const std::vector<AiInboxNoticeEntry>& entries,
                                         const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName("ai_inbox_report");
  setModal(true);
  setMinimumWidth(scale.px(320));
  setMaximumWidth(scale.px(460));
  const auto& colors = ds::zelvi(parent);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(scale.margins(20, 20, 20, 16));
  outer->addWidget(
      notice_label(inbox_title(entries, texts), ds::ZelviText::card_title(colors), this, "ai_inbox_title", scale));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The rows live in a holder inside the scroll area, so a long report scrolls while the title and
  // the done button stay in view.
  auto* holder = new QWidget(scroll);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(notice_label(inbox_lead(texts), ds::TextStyle{13, 400, std::nullopt, 1.5, colors.text_secondary},
                                 holder, "ai_inbox_lead", scale));
  column->addSpacing(scale.px(12));
  for (const auto& entry : entries) {
    const auto line = inbox_line(entry, texts);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, scale.px(4), 0, scale.px(4));
    row->setSpacing(scale.px(8));
    auto* icon = new ds::ZelviIcon(icon_of(line.icon), 16, ds::to_qcolor(tone_color(line.icon_tone, colors)), scale);
    icon->setObjectName("ai_inbox_icon");
    // Properties expose what the row shows without reading pixels: here the enum's number, so
    // Clock is 0, Check 1 and Alert 2. "danger" below is true only for a failed entry that is not
    // pending.
    icon->setProperty("inbox_icon", static_cast<int>(line.icon));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts_column = new QVBoxLayout();
    texts_column->addWidget(notice_label(line.summary, ds::TextStyle{13, 400, std::nullopt, 1.5, colors.text_primary},
                                         holder, "ai_inbox_summary", scale));
    auto* second =
        notice_label(line.second, ds::TextStyle{12, 400, std::nullopt, 1.45, tone_color(line.second_tone, colors)},
                     holder, "ai_inbox_detail", scale);
    second->setProperty("danger", line.second_tone == InboxTone::Danger);
    texts_column->addWidget(second);
    row->addLayout(texts_column, 1);
    column->addLayout(row);
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  column->addStretch(1);
  scroll->setWidget(holder);
  outer->addWidget(scroll, 1);
  ds::ZelviButtonOptions done;
  done.label = QString::fromStdString(inbox_done(texts));
  done.expand = true;
  done.on_pressed = [this] { accept(); };
  auto* button = new ds::ZelviButton(done, scale, this);
  button->setObjectName("ai_inbox_done");
  outer->addWidget(button);
}

app_core::async::Future<void, std::monostate> show_ai_inbox_report(QWidget& context,
                                                                   const std::vector<AiInboxNoticeEntry>& entries,
                                                                   const app_core::l10n::AppLocalizations& texts,
                                                                   const ds::Scale& scale) {
  // The lambda keeps its own copy of the promise, because open() returns at once and this function
  // ends while the dialog is still showing. `finished` fires for the done button and for Escape
  // alike, so the caller learns that the report was closed, not how.
  app_core::async::Promise<void, std::monostate> promise;
  auto* dialog = new AiInboxReportDialog(entries, texts, scale, context.window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise](int) mutable { promise.complete({}); });
  dialog->open();
  return promise.future();
}

}  // namespace vault_ui::ai
