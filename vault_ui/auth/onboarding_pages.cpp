/*
 * Builds the two onboarding pages and runs the work behind their buttons. A page makes its
 * controller first, then calls build() with button handlers that forward to it. The controller
 * reports back through OnboardingView: refresh() makes the page copy the busy flag to both
 * buttons, and toasts carry messages. Service calls answer asynchronously, so busy_ is raised
 * before a call and lowered in its continuation, and the handlers return early while it is set.
 * Finishing either page ends in go_home().
 */
#include "vault_ui/auth/onboarding_pages.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/platform_stubs.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/onboarding_widgets.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::auth {

namespace onboard_svc = app_core::services;
namespace onboard_ds = design_system;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString oq(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Without a navigator in the scope this does nothing, so callers need no check of their own.
void go_home(app_core::state::Scope& scope) {
  if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->go("/");
}

}  // namespace

BiometricOnboarding::BiometricOnboarding(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                                         OnboardingView& view, QObject* parent)
    : QObject(parent),
      scope_(scope),
      biometric_(app_core::state::collaborator(scope, onboard_svc::biometric_service_provider)),
      table_(table),
      view_(view) {}

// Reads the method anew at each call, so a toast names the method current at that moment, while
// the page's own texts keep the name read at construction.
std::string BiometricOnboarding::method_name() const {
  return biometric_method_display_name(table_, scope_.read(biometric_method_provider));
}

void BiometricOnboarding::end_busy() {
  busy_ = false;
  view_.refresh();
}

// Asks for the capability first and turns biometrics on only when something is enrolled. Each way
// out, whether failure, nothing enrolled, refusal or success, passes through end_busy(), or the
// buttons would stay blocked.
void BiometricOnboarding::enable() {
  if (busy_) return;
  // The continuation captures this copy, which keeps the service alive between the two calls.
  std::shared_ptr<onboard_svc::BiometricService> service = biometric_;
  busy_ = true;
  view_.refresh();
  // Shared by both steps: a service error is worded for the user, then the buttons are released.
  auto fail = [this](const onboard_svc::ServiceError& error) {
    view_.toast_error(utils::friendly_error(utils::failure_of(error), {.context = "biometric", .table = &table_}));
    end_busy();
  };
  service->capability().then(
      this, [this, service, fail](onboard_svc::Task<onboard_svc::BiometricCapability>::Result capability) {
        if (!capability) return fail(capability.error());
        if (!capability->enrolled) {
          view_.toast(table_.onboard_bio_not_enrolled(method_name()));
          return end_busy();
        }
        // The platform authenticator asks for the user's presence itself.
        service->enable().then(this, [this, fail](onboard_svc::Task<bool>::Result enabled) {
          // Two different negatives: a missing result is a service error with its own text, while
          // a result of false means the authenticator ran without turning biometrics on and gets
          // the plain failure message.
          if (!enabled) return fail(enabled.error());
          if (!*enabled) {
            view_.toast(std::string(table_.onboard_bio_failed()));
            return end_busy();
          }
          // The capability held there was read before biometrics were turned on, so it is dropped
          // and has to be asked for again.
          scope_.invalidate(biometric_capability_provider);
          view_.toast(table_.onboard_bio_enabled(method_name()));
          // Has to come before finish(), which returns at once while busy_ is set and would leave
          // the user on this page.
          end_busy();
          finish();
        });
      });
}

void BiometricOnboarding::finish() {
  if (busy_) return;
  // Both states are written before navigating, so whatever opens at "/" already finds them true.
  // The skip button comes here too, so skipping also counts as having onboarded.
  scope_.set(onboard_svc::has_onboarded_provider, true);
  scope_.set(onboard_svc::is_unlocked_provider, true);
  // This build has neither the autofill step nor a desktop set-up page.
  go_home(scope_);
}

AutofillOnboarding::AutofillOnboarding(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                                       OnboardingView& view, QObject* parent)
    : QObject(parent),
      scope_(scope),
      auto_fill_(app_core::state::collaborator(scope, onboard_svc::auto_fill_service_provider)),
      table_(table),
      view_(view) {}

void AutofillOnboarding::open_settings() {
  if (busy_) return;
  busy_ = true;
  view_.refresh();
  // Only an answer of false produces a message. The busy flag is lowered for every outcome,
  // failure included.
  auto_fill_->enable().then(this, [this](onboard_svc::Task<bool>::Result enabled) {
    // A failing service is not this page's to report.
    if (enabled && !*enabled) view_.toast(std::string(table_.onboard_autofill_not_enabled()));
    busy_ = false;
    view_.refresh();
  });
}

// Navigates only; unlike the biometric controller's finish() it writes no state.
void AutofillOnboarding::finish() {
  if (busy_) return;
  go_home(scope_);
}

void AutofillOnboarding::check_enabled() {
  auto_fill_->state().then(this, [](onboard_svc::Task<onboard_svc::AutoFillState>::Result) {});
}

OnboardingPage::OnboardingPage(const AuthPageContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

// To be called from the derived constructor once the controller exists. Until it has run, primary_
// and skip_ are null, and set_busy() dereferences both without a check.
void OnboardingPage::build(onboard_ds::ZelviIcons icon, const Texts& texts, std::function<void()> primary,
                           std::function<void()> skip) {
  const auto& scale = context_.scale;
  const auto& colors = onboard_ds::zelvi(this);
  QWidget* body = nullptr;
  auto* column = centred_column(*this, scale.px(460), body);
  // The disc and icon sizes go in unscaled together with the scale, because Glyph scales them
  // itself. Scaling them here as well would apply the factor twice; the same holds for the card's
  // corner radius.
  disc_ = new Glyph(
      icon, [](const onboard_ds::ZelviColorScheme& c) { return c.brand; }, onboarding_disc_size, onboarding_disc_icon,
      scale, [](const onboard_ds::ZelviColorScheme& c) { return c.brand_soft; }, body);
  disc_->setObjectName(QStringLiteral("onboarding_disc"));
  column->addWidget(disc_, 0, Qt::AlignHCenter);
  column->addSpacing(scale.px(22));
  column->addWidget(styled_label(oq(texts.title), {26, 600, std::nullopt, 1.25, colors.text_primary}, scale,
                                 Qt::AlignHCenter, true, body));
  column->addSpacing(scale.px(8));
  auto subtitle = onboard_ds::ZelviText::row_subtitle(colors);
  subtitle.line_height = 1.6;
  column->addWidget(styled_label(oq(texts.subtitle), subtitle, scale, Qt::AlignHCenter, true, body));
  column->addSpacing(scale.px(22));
  auto* card =
      new Panel([](const onboard_ds::ZelviColorScheme& c) { return c.surface; }, std::nullopt, 12, scale, body);
  card->setObjectName(QStringLiteral("onboarding_card"));
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(scale.margins(16, 16, 16, 16));
  rows->setSpacing(0);
  for (const auto* text : {&texts.check_1, &texts.check_2, &texts.check_3})
    rows->addWidget(make_check_row(oq(*text), scale, card));
  column->addWidget(card);
  column->addSpacing(scale.px(22));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(scale.px(12));
  primary_ = new onboard_ds::ZelviButton(
      button_options(oq(texts.primary), std::move(primary), onboard_ds::ZelviButtonVariant::primary,
                     onboard_ds::ZelviButtonSize::lg, true),
      scale, body);
  primary_->setObjectName(QStringLiteral("onboarding_primary"));
  skip_ = new onboard_ds::ZelviButton(
      button_options(oq(context_.table->onboard_skip()), std::move(skip), onboard_ds::ZelviButtonVariant::secondary,
                     onboard_ds::ZelviButtonSize::lg, true),
      scale, body);
  skip_->setObjectName(QStringLiteral("onboarding_skip"));
  // The shares are stretch factors: the default of 1 and 1 gives both buttons the same claim on
  // the row.
  buttons->addWidget(primary_, texts.primary_share);
  buttons->addWidget(skip_, texts.skip_share);
  column->addLayout(buttons);
  column->addStretch(1);
}

// Changes one field in a copy of each button's options and hands the copy back, so label, variant
// and click handler survive. The primary button shows the progress while the skip button is merely
// disabled.
void OnboardingPage::set_busy(bool busy) {
  auto primary = primary_->options();
  primary.loading = busy;
  primary_->set_options(std::move(primary));
  auto skip = skip_->options();
  skip.disabled = busy;
  skip_->set_options(std::move(skip));
}

void OnboardingPage::toast(const std::string& message) {
  // A context without a toast host is allowed; the message is then dropped.
  if (context_.toasts != nullptr) context_.toasts->show(QString::fromStdString(message));
}

void OnboardingPage::toast_error(const std::string& message) {
  if (context_.toasts != nullptr) context_.toasts->error(QString::fromStdString(message));
}

EnableBiometricPage::EnableBiometricPage(const AuthPageContext& context, QWidget* parent)
    : OnboardingPage(context, parent) {
  setObjectName(QStringLiteral("biometric_page"));
  // Made before build(), because the subtitle and the button label need method_name().
  controller_ =
      std::make_unique<BiometricOnboarding>(*context_.scope, *context_.table, static_cast<OnboardingView&>(*this));
  const auto& t = *context_.table;
  const auto name = controller_->method_name();
  // The values follow the field order of Texts: title, subtitle, three checks, primary label.
  Texts texts{std::string(t.onboard_bio_title()),   t.onboard_bio_subtitle(name),
              std::string(t.onboard_bio_check_1()), std::string(t.onboard_bio_check_2()),
              std::string(t.onboard_bio_check_3()), t.onboard_bio_enable(name)};
  build(
      onboard_ds::ZelviIcons::fingerprint, texts, [this] { controller_->enable(); }, [this] { controller_->finish(); });
}

// The controller holds a reference to this page as its view, so it goes while the page is still
// whole.
EnableBiometricPage::~EnableBiometricPage() { controller_.reset(); }

void EnableBiometricPage::refresh() { set_busy(controller_->busy()); }

EnableAutofillPage::EnableAutofillPage(const AuthPageContext& context, QWidget* parent)
    : OnboardingPage(context, parent) {
  setObjectName(QStringLiteral("autofill_page"));
  controller_ =
      std::make_unique<AutofillOnboarding>(*context_.scope, *context_.table, static_cast<OnboardingView&>(*this));
  const auto& t = *context_.table;
  const bool chinese = t.locale_name() == "zh";
  // The buttons share their row by the lengths of their labels.
  Texts texts{std::string(t.onboard_autofill_title()),   std::string(t.onboard_autofill_subtitle()),
              std::string(t.onboard_autofill_check_1()), std::string(t.onboard_autofill_check_2()),
              std::string(t.onboard_autofill_check_3()), std::string(t.onboard_autofill_open())};
  // For Chinese the primary button claims 7 of 11 parts, about 64 percent; otherwise 13 of 25, or
  // 52 percent.
  texts.primary_share = chinese ? 7 : 13;
  texts.skip_share = chinese ? 4 : 12;
  build(
      onboard_ds::ZelviIcons::password, texts, [this] { controller_->open_settings(); },
      [this] { controller_->finish(); });
  // With the page as receiver the connection ends with it. The test of controller_ covers the
  // stretch of destruction in which the controller is already reset but the connection still
  // stands.
  if (qApp != nullptr)
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive && controller_) controller_->check_enabled();
    });
}

EnableAutofillPage::~EnableAutofillPage() { controller_.reset(); }

void EnableAutofillPage::refresh() { set_busy(controller_->busy()); }

}  // namespace vault_ui::auth
