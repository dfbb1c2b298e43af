/*
 * Shows the system setup steps, either as the last screen of a first run or as a settings
 * sub-page, and carries out their buttons. The state lives in scope providers: a press changes or
 * invalidates one, the listeners set up in the constructor call rebuild(), and that reads all
 * inputs again and lays the content out from scratch. Only the busy flag and the note that the AI
 * page was opened are kept in the page itself. Callbacks that can fire late hold a guarded pointer
 * to the page, since it may be gone by then.
 */
#include "vault_ui/settings/system_setup_page.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/mcp_actions.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/utils/icon_tile.hpp"

namespace vault_ui::settings {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

// Unscaled sizes. The width is for the content alone, so the settings form adds the inset on both
// sides: 620 + 2 * 24 = 668 before scaling.
constexpr int setup_max_width = 620;
constexpr int setup_inset = 24;

QString sq(const std::string& text) { return QString::fromStdString(text); }

// Gives null when no navigator is bound, so a caller has to check before it dereferences the
// result.
std::shared_ptr<router::Navigator> setup_navigator(app_core::state::Scope& scope) {
  if (auto bound = scope.read(router::navigator_provider)) return *bound;
  return nullptr;
}

}  // namespace

SystemSetupPage::SystemSetupPage(SystemSetupPageParts parts, bool first_run, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), first_run_(first_run) {
  setObjectName(first_run ? "system_setup_first_run" : "system_setup_settings");
  // The fallback points into parts_ itself, so it has to be taken after the move into the member,
  // and before view() hands the pointer on.
  if (parts_.toasts == nullptr) parts_.toasts = parts_.owned_toasts.get();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(this);
  if (first_run_) {
    outer->addWidget(content_);
  } else {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    auto* centred = new QHBoxLayout(canvas);
    centred->setContentsMargins(0, 0, 0, 0);
    // The content was made as a child of the page; here it moves under the scrolled canvas, so the
    // scroll area governs it while rebuild() still fills the same widget.
    content_->setParent(canvas);
    content_->setMaximumWidth(parts_.scale.px(setup_max_width + 2 * setup_inset));
    centred->addWidget(content_);
    scroll->setWidget(canvas);
    outer->addWidget(scroll);
  }
  auto& scope = *parts_.scope;
  // The changed values are ignored because rebuild() reads every input again. The lambda holds a
  // bare this, so the subscriptions must not outlive the page.
  auto again = [this](const auto&, const auto&) { rebuild(); };
  watches_.push_back(scope.listen(auth::biometric_capability_provider, again));
  watches_.push_back(scope.listen(core::launch_at_login_provider, again));
  watches_.push_back(scope.listen(core::ai_configured_provider, again));
  rebuild();
}

// Built anew on each call, so the text table matches the locale at that moment.
utils::ActionView SystemSetupPage::view() {
  return {this, &l10n::localizations_for(parts_.scope->read(core::locale_provider)), parts_.toasts, parts_.scope};
}

SystemSetupInputs SystemSetupPage::inputs() const {
  auto& scope = *parts_.scope;
  SystemSetupInputs in;
  const auto capability = scope.read(auth::biometric_capability_provider);
  // No data means the capability is loading or failed; the field then stays empty and the step is
  // drawn as not enabled.
  if (const auto* known = capability.data()) in.capability = *known;
  in.launch_at_login = scope.read(core::launch_at_login_provider);
  in.ai_configured = scope.read(core::ai_configured_provider);
  in.busy = busy_;
  in.method = scope.read(auth::biometric_method_provider);
  return in;
}

void SystemSetupPage::press(SetupStepKind kind) {
  auto& scope = *parts_.scope;
  switch (kind) {
    case SetupStepKind::Biometric: {
      // The flag stays set until the running attempt ends, so a second press can't start another
      // one beside it.
      if (busy_) return;
      QPointer<SystemSetupPage> self(this);
      std::shared_ptr<core::BiometricService> service;
      // An unbound provider leaves the service null, and enabling then returns at once without
      // touching the busy flag.
      if (auto bound = scope.read(core::biometric_service_provider)) service = *bound;
      auto* scope_ptr = parts_.scope;
      enable_biometric_from_setup(
          {.view = view(),
           .method = scope.read(auth::biometric_method_provider),
           .service = service,
           .set_busy =
               [self](bool busy) {
                 // The answer can arrive after the page was deleted; the QPointer is null then and
                 // the call does nothing.
                 if (!self) return;
                 self->busy_ = busy;
                 // This runs inside the click of a button that rebuild() throws away, which works
                 // because the old widgets are deleted later and not on the spot.
                 self->rebuild();
               },
           .reread = [scope_ptr] { scope_ptr->invalidate(auth::biometric_capability_provider); }})
          .then(nullptr, [](core::Task<void>::Result) {});
      return;
    }
    case SetupStepKind::LaunchAtLogin: {
      // The coordinator carries the change to the host.
      const auto now = scope.read(core::launch_at_login_provider);
      // Flips the value: true becomes false, false becomes true. An empty value would become true,
      // but the row with this button is drawn only when the value is known.
      scope.set(core::launch_at_login_provider, std::optional<bool>(!now.value_or(false)));
      return;
    }
    case SetupStepKind::AiAssistant: {
      auto navigator = setup_navigator(scope);
      if (!navigator) return;
      navigator->push("/settings/mcp");
      // Set only when a navigator took the push, so showEvent() does not look for a connection
      // after a press that led nowhere.
      awaiting_ai_ = true;
      return;
    }
  }
}

void SystemSetupPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Back from the AI assistants page: detect the connection again.
  if (!awaiting_ai_) return;
  // Cleared before the new detection, so one trip to the assistants page causes one detection and
  // later show events cause none.
  awaiting_ai_ = false;
  invalidate_ai_configured(*parts_.scope);
}

void SystemSetupPage::finish() {
  auto& scope = *parts_.scope;
  // Stored before the navigator is looked up, so setup counts as finished even when there is none
  // to leave the page with.
  scope.set(core::has_onboarded_provider, true);
  if (auto navigator = setup_navigator(scope)) navigator->go("/");
}

void SystemSetupPage::rebuild() {
  if (auto* old = content_->layout()) {
    // Deleting a layout leaves its widgets alive, so they are removed by hand. Direct children are
    // enough, since nested ones go with their parents. Hiding comes first because deleteLater()
    // waits for the event loop, and the old rows would show through the new ones until then.
    for (auto* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      child->hide();
      child->deleteLater();
    }
    // A widget takes only one layout; with the old one still installed, Qt would refuse the new
    // column below.
    delete old;
  }
  const auto& s = parts_.scale;
  const auto& texts = *view().table;
  const auto& colors = ds::zelvi(this);
  const auto t = system_setup_texts(texts);
  const auto in = inputs();
  auto* column = new QVBoxLayout(content_);
  column->setSpacing(s.px(16));
  if (first_run_) {
    column->setContentsMargins(0, 0, 0, 0);
    auto* badge = new utils::IconTile(ds::ZelviIcons::shield, 72, 32, 36, ds::to_qcolor(colors.brand),
                                      ds::to_qcolor(colors.brand_soft), s, content_);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* title = ds::plain_label(sq(t.title), ds::ZelviText::large_title(colors), s, content_);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
  } else {
    column->setContentsMargins(s.px(setup_inset), s.px(setup_inset), s.px(setup_inset), s.px(setup_inset));
  }
  auto* subtitle = ds::plain_label(sq(t.subtitle), ds::ZelviText::row_subtitle(colors), s, content_);
  if (first_run_) subtitle->setAlignment(Qt::AlignHCenter);
  column->addWidget(subtitle);
  if (!first_run_ && system_setup_all_set(in)) {
    auto* hint = new ds::HintCard({.icon = ds::ZelviIcons::check,
                                   .tone = ds::HintTone::success,
                                   .title = std::nullopt,
                                   .body = sq(t.all_set),
                                   .compact = false},
                                  s, content_);
    hint->setObjectName("setup_all_set");
    column->addWidget(hint);
  }
  auto* card = new ds::ZelviCard(s, false, 12, content_);
  card->setObjectName("setup_steps");
  // The cast is unchecked and relies on ZelviCard having a QVBoxLayout; a card with another kind
  // of layout would break here.
  auto* rows = static_cast<QVBoxLayout*>(card->layout());
  rows->setSpacing(s.px(12));
  QPointer<SystemSetupPage> self(this);
  // Dividers go between rows only: three steps get two lines, two steps get one.
  bool first = true;
  for (const auto& step : system_setup_steps(texts, in)) {
    if (!first) {
      auto* line = new QWidget(card);
      line->setFixedHeight(1);
      // A plain QWidget does not paint its palette colour unless this is on, and the divider would
      // be invisible.
      line->setAutoFillBackground(true);
      QPalette palette = line->palette();
      palette.setColor(QPalette::Window, ds::to_qcolor(colors.divider));
      line->setPalette(palette);
      rows->addWidget(line);
    }
    first = false;
    auto* row = new QWidget(card);
    // The number is the kind, not the position: without the launch-at-login row the names are
    // setup_step_0 and setup_step_2.
    row->setObjectName(QString("setup_step_%1").arg(static_cast<int>(step.kind)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(s.px(12));
    const QColor success = ds::to_qcolor(colors.success);
    line->addWidget(step.done ? new utils::IconTile(ds::ZelviIcons::check, 34, 16, 17, success,
                                                    utils::washed(success, 0.12), s, row)
                              : new utils::IconTile(step.icon, 34, 16, 17, ds::to_qcolor(colors.text_secondary),
                                                    ds::to_qcolor(colors.fill), s, row),
                    0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(s.px(4));
    auto* top = new QHBoxLayout();
    top->setSpacing(s.px(8));
    top->addWidget(ds::plain_label(sq(step.title), ds::ZelviText::row_title(colors), s, row, false));
    auto* badge = new ds::ZelviBadge({.label = sq(step.badge),
                                      .tone = step.done ? ds::ZelviBadgeTone::success : ds::ZelviBadgeTone::neutral,
                                      .icon = std::nullopt,
                                      .small = true,
                                      .on_close = {}},
                                     s, row);
    badge->setObjectName("setup_badge");
    top->addWidget(badge);
    // Takes up the spare width, so the badge stays next to the title.
    top->addStretch(1);
    words->addLayout(top);
    words->addWidget(ds::plain_label(sq(step.description), ds::ZelviText::row_subtitle(colors), s, row));
    line->addLayout(words, 1);
    if (step.action) {
      // Copied out because step refers into a temporary list that is gone after the loop, long
      // before the button is pressed.
      const auto kind = step.kind;
      auto* button = new ds::ZelviButton(
          {.label = sq(*step.action),
           .on_pressed =
               [self, kind] {
                 if (self) self->press(kind);
               },
           .variant = step.done ? ds::ZelviButtonVariant::secondary : ds::ZelviButtonVariant::primary,
           .size = ds::ZelviButtonSize::sm,
           .icon = step.action_icon,
           .trailing_icon = std::nullopt,
           .loading = step.busy},
          s, row);
      button->setObjectName("setup_action");
      line->addWidget(button, 0, Qt::AlignVCenter);
    }
    rows->addWidget(row);
  }
  column->addWidget(card);
  // Shown whatever the steps say, so a first run can go on with none of them done.
  if (first_run_) {
    auto* enter = new ds::ZelviButton({.label = sq(t.enter),
                                       .on_pressed =
                                           [self] {
                                             if (self) self->finish();
                                           },
                                       .size = ds::ZelviButtonSize::lg,
                                       .icon = std::nullopt,
                                       .trailing_icon = std::nullopt},
                                      s, content_);
    enter->setObjectName("setup_enter");
    column->addWidget(enter, 0, Qt::AlignHCenter);
  }
  // Takes the spare height at the bottom, which keeps the content at the top.
  column->addStretch(1);
}

QWidget* make_system_setup_page(SystemSetupPageParts parts) {
  auto& scope = *parts.scope;
  const auto& texts = l10n::localizations_for(scope.read(core::locale_provider));
  auto navigator = setup_navigator(scope);
  // Copied before parts is moved into the page, because the frame below needs it as well.
  const auto scale = parts.scale;
  auto* page = new SystemSetupPage(std::move(parts), false);
  return make_sub_page(sq(system_setup_texts(texts).title), page, navigator.get(), scale);
}

}  // namespace vault_ui::settings
