/*
 * Builds the sidebar header that shows the current vault and its sync badge, and the menu and
 * dialogs opened from it. Three provider subscriptions lead to refresh(), which recomputes the
 * label and replaces the badge when its content differs. A click on the header starts the menu
 * flow, which talks back through WidgetSwitcherView; a click on the badge is caught by an event
 * filter and opens the sync settings. The menu and dialogs answer through promises, with an empty
 * optional for no choice. The view holds the header weakly, since a running flow can outlive it.
 */
#include "vault_ui/shell/vault_switcher.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include "design_system/text/cut_text.hpp"

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/sync_health.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "design_system/animation.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/section_label.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
namespace ds = design_system;
using core::Task;

namespace {

class DialogPanel final : public QWidget {
 public:
  DialogPanel(QWidget* parent, ds::Argb colour, double radius, ds::Argb outline)
      : QWidget(parent), colour_(colour), radius_(radius), outline_(outline) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ds::fill_rounded(painter, rect(), radius_, colour_);
    ds::outline_rounded(painter, rect(), radius_, outline_);
  }

 private:
  ds::Argb colour_;
  double radius_;
  ds::Argb outline_;
};

// Maps the service's sync state to the badge's own enum. The switch has no default, so a compiler
// can warn when a state is added; the return after it shows a value outside the listed ones as
// local only.
ds::SyncState badge_state(core::SyncState state) {
  switch (state) {
    case core::SyncState::Synced: return ds::SyncState::synced;
    case core::SyncState::Syncing: return ds::SyncState::syncing;
    case core::SyncState::Offline: return ds::SyncState::offline;
    case core::SyncState::Error: return ds::SyncState::error;
    case core::SyncState::Attention: return ds::SyncState::attention;
    case core::SyncState::LocalOnly: return ds::SyncState::local_only;
  }
  return ds::SyncState::local_only;
}

// The switcher's dialogs and toasts on the real widgets.
class WidgetSwitcherView final : public VaultSwitcherView {
 public:
  // Flows share this view, so it can outlast the header; each method that opens a dialog on the
  // header checks for that first. The scope and the presenter are not owned and must outlive the
  // flows still running.
  WidgetSwitcherView(VaultSwitcher& header, app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                     const ds::Scale& scale)
      : header_(&header), scope_(scope), toasts_(toasts), scale_(scale) {}

  bool mounted() const override { return !header_.isNull(); }
  Task<std::optional<std::size_t>> show_menu(std::vector<VaultMenuEntry> entries) override {
    if (header_.isNull()) return Task<std::optional<std::size_t>>::ready(std::nullopt);
    return show_vault_menu(*header_, entries, scale_);
  }
  Task<std::optional<std::string>> ask_new_name() override {
    return ask(VaultNameDialog::Purpose::create, std::string());
  }
  Task<std::optional<std::string>> ask_rename(const std::string& initial) override {
    return ask(VaultNameDialog::Purpose::rename, initial);
  }
  // The delete flow reads three answers: true for the confirm button, false for the secondary one,
  // empty for neither. With items in the vault, true moves them and false deletes them too.
  Task<std::optional<bool>> confirm_delete(VaultDeleteQuestion question) override {
    if (header_.isNull()) return Task<std::optional<bool>>::ready(std::nullopt);
    ds::ConfirmOptions options;
    options.title = QString::fromStdString(question.title);
    options.message = QString::fromStdString(question.message);
    options.confirm_label = QString::fromStdString(question.confirm_label);
    options.cancel_label = QString::fromStdString(question.cancel_label);
    options.danger_confirm = question.danger_confirm;
    if (question.secondary_label) {
      options.secondary_label = QString::fromStdString(*question.secondary_label);
      options.secondary_danger = true;
    }
    options.icon = ds::ZelviIcons::trash;
    options.tone = ds::HintToneSeed::danger;
    app_core::async::Promise<std::optional<bool>, core::ServiceError> answer;
    // The callback holds a copy of the promise, and completing it settles the future returned
    // below. A failed dialog becomes the empty answer, so it counts as no choice.
    ds::ConfirmDialog::show(*header_, std::move(options), scale_)
        .then(nullptr, [answer](std::expected<ds::ConfirmAnswer, std::monostate> chosen) mutable {
          answer.complete(chosen ? *chosen : std::nullopt);
        });
    return answer.future();
  }
  Task<bool> verify(const std::string& reason) override { return auth::require_biometric_confirm(scope_, reason); }
  void toast(const std::string& message) override {
    if (toasts_ != nullptr) toasts_->show(message);
  }
  void error(const std::string& message) override {
    if (toasts_ != nullptr) toasts_->show_error(message);
  }

 private:
  Task<std::optional<std::string>> ask(VaultNameDialog::Purpose purpose, const std::string& initial) {
    if (header_.isNull()) return Task<std::optional<std::string>>::ready(std::nullopt);
    return show_vault_name_dialog(*header_, purpose, initial, l10n::localizations_in(scope_), scale_);
  }

  QPointer<VaultSwitcher> header_;
  app_core::state::Scope& scope_;
  utils::ToastPresenter* toasts_;
  ds::Scale scale_;
};

}  // namespace

// Lays out the widgets only; show_vault_name_dialog opens the dialog and has the panel placed.
// Enter, both buttons and a dismissal lead to submit() or cancel(), and from there to finish().
VaultNameDialog::VaultNameDialog(QWidget& context, Purpose purpose, const std::string& initial,
                                 const app_core::l10n::AppLocalizations& table, const ds::Scale& scale, Done done)
    : Overlay(context, ds::to_qcolor(ds::with_opacity(ds::zelvi(&context).ink, 0.4))),
      purpose_(purpose),
      done_(std::move(done)) {
  const bool creating = purpose == Purpose::create;
  setObjectName(creating ? QStringLiteral("create_vault_dialog") : QStringLiteral("rename_vault_dialog"));
  const ds::ZelviTheme theme = ds::ZelviTheme::of(ds::brightness_of(&context));
  panel_ = new DialogPanel(this, theme.dialog.background, scale.exact(theme.dialog.radius), theme.dialog.outline);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(scale.margins(24, 24, 24, 24));
  column->setSpacing(scale.px(14));
  auto* title = new QLabel(QString::fromUtf8(creating ? table.vault_create_title() : table.vault_rename_title()));
  title->setTextFormat(Qt::PlainText);
  title->setFont(theme.text.title_medium.font(scale));
  column->addWidget(title);

  content_ = new QWidget(panel_);
  content_->setObjectName(QStringLiteral("dialog_content"));
  // The fixed width decides the panel's width through the layout: at a scale of one, creating
  // gives 360 plus two margins of 24, so 408.
  content_->setFixedWidth(scale.px(creating ? create_dialog_width : rename_dialog_width));
  auto* body = new QVBoxLayout(content_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(scale.px(12));
  if (creating) {
    auto* text = new QLabel(QString::fromUtf8(table.vault_create_body()));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(theme.text.body_medium.font(scale));
    body->addWidget(text);
  }
  ds::ZelviInputOptions input;
  input.initial_text = QString::fromStdString(initial);
  if (creating) input.placeholder = QString::fromUtf8(table.vault_name_placeholder());
  input.autofocus = true;
  input.on_submitted = [this](const QString&) { submit(); };
  // An input without a listener is read-only: this one is typed into, and
  // a typed name clears the error line.
  input.on_changed = [this](const QString&) {
    // error_ is created after the input, so it is still null if the input reports a change while
    // being built.
    if (error_ != nullptr) error_->hide();
  };
  input_ = new ds::ZelviInput(std::move(input), scale);
  input_->setObjectName(QStringLiteral("vault_name_input"));
  body->addWidget(new LabeledInput(QString::fromUtf8(table.vault_field_name()), input_, scale));
  error_ = new QLabel(QString::fromUtf8(table.vault_name_required()));
  error_->setObjectName(QStringLiteral("vault_name_error"));
  error_->setTextFormat(Qt::PlainText);
  error_->setFont(theme.text.body_small.font(scale));
  QPalette palette = error_->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(theme.colors.danger));
  error_->setPalette(palette);
  error_->hide();
  body->addWidget(error_);
  column->addWidget(content_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(scale.px(8));
  buttons->addStretch();
  ds::ZelviButtonOptions cancel_options;
  cancel_options.label = QString::fromUtf8(table.vault_dialog_cancel());
  cancel_options.variant = ds::ZelviButtonVariant::ghost;
  cancel_options.on_pressed = [this] { cancel(); };
  auto* cancel_button = new ds::ZelviButton(std::move(cancel_options), scale, panel_);
  cancel_button->setObjectName(QStringLiteral("cancel_button"));
  ds::ZelviButtonOptions confirm;
  confirm.label = QString::fromUtf8(creating ? table.vault_create_button() : table.vault_rename_save());
  confirm.on_pressed = [this] { submit(); };
  auto* confirm_button = new ds::ZelviButton(std::move(confirm), scale, panel_);
  confirm_button->setObjectName(QStringLiteral("confirm_button"));
  buttons->addWidget(cancel_button);
  buttons->addWidget(confirm_button);
  column->addLayout(buttons);
  // A dismissal has to answer too, or the task waiting for the name would never complete.
  on_dismiss([this] { cancel(); });
}

// Centres the panel at its natural size. The top is held at zero when the panel is the taller one:
// a height of 300 and a panel of 340 give -20, which becomes 0, so the title stays in view.
void VaultNameDialog::resizeEvent(QResizeEvent* event) {
  Overlay::resizeEvent(event);
  panel_->adjustSize();
  panel_->move((width() - panel_->width()) / 2, std::max(0, (height() - panel_->height()) / 2));
}

// Blanks around the name are removed before the test, so a name of blanks counts as empty and the
// callback gets trimmed text.
void VaultNameDialog::submit() {
  const QString name = input_->text().trimmed();
  if (!name.isEmpty()) return finish(name.toStdString());
  // Renaming to nothing does nothing; creating says why.
  if (purpose_ == Purpose::create) {
    error_->show();
    panel_->adjustSize();
  }
}

void VaultNameDialog::cancel() { finish(std::nullopt); }

// Answers at most once. done_ is emptied before the call, so a second submit, or a dismissal set
// off by close(), returns at the first line and cannot complete the promise again.
void VaultNameDialog::finish(std::optional<std::string> name) {
  if (!done_) return;
  auto done = std::move(done_);
  done_ = nullptr;
  done(std::move(name));
  close();
}

Task<std::optional<std::string>> show_vault_name_dialog(QWidget& context, VaultNameDialog::Purpose purpose,
                                                        const std::string& initial,
                                                        const app_core::l10n::AppLocalizations& table,
                                                        const ds::Scale& scale) {
  app_core::async::Promise<std::optional<std::string>, core::ServiceError> answer;
  auto* dialog = new VaultNameDialog(context, purpose, initial, table, scale,
                                     [answer](std::optional<std::string> name) mutable { answer.complete(name); });
  dialog->open();
  // The panel gets its size and place in resizeEvent. An event with equal old and new sizes is
  // sent by hand, so this has happened before the field takes focus, whether or not open() resized
  // the dialog.
  QResizeEvent place(dialog->size(), dialog->size());
  QCoreApplication::sendEvent(dialog, &place);
  dialog->input()->setFocus(Qt::PopupFocusReason);
  return answer.future();
}

Task<std::optional<std::size_t>> show_vault_menu(QWidget& anchor, const std::vector<VaultMenuEntry>& entries,
                                                 const ds::Scale& scale) {
  std::vector<ds::ZelviMenuItem> items;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool first_action = entries[i].action.kind == VaultActionKind::create;
    // The index serves as the item's id and is parsed back below: the third entry has id 2 and
    // completes the task with 2.
    items.push_back({QString::number(i), QString::fromStdString(entries[i].label), entries[i].icon, first_action});
  }
  ds::ZelviMenuOptions options;
  options.min_width = vault_menu_min_width;
  app_core::async::Promise<std::optional<std::size_t>, core::ServiceError> chosen;
  ds::show_zelvi_menu(anchor, std::move(items), options, scale)
      .then(nullptr, [chosen](ds::MenuResult::Result picked) mutable {
        if (!picked || !*picked) return chosen.complete(std::optional<std::size_t>());
        chosen.complete(std::optional<std::size_t>(static_cast<std::size_t>((*picked)->toULongLong())));
      });
  return chosen.future();
}

// The row's order is fixed: logo first, text column in the middle, chevron last. needed_width()
// finds the logo and the chevron by these places, so an item added at either end changes its
// result.
VaultSwitcher::VaultSwitcher(app_core::state::Scope& scope, utils::ToastPresenter* toasts, const ds::Scale& scale,
                             QWidget* parent)
    : QWidget(parent), scope_(scope), scale_(scale) {
  setObjectName(QStringLiteral("vault_switcher"));
  setCursor(Qt::PointingHandCursor);
  view_ = std::make_shared<WidgetSwitcherView>(*this, scope_, toasts, scale_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale_.margins(12, 12, 12, 10));
  row->setSpacing(scale_.px(8));
  row->addWidget(new auth::OrbalenLogo(30, scale_, this));
  auto* column = new QVBoxLayout;
  column->setSpacing(scale_.px(2));
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("vault_label"));
  // The name is the user's text. Left to guess the format, QLabel could render a name with HTML
  // tags as markup.
  label_->setTextFormat(Qt::PlainText);
  QFont font = scale_.font(QFont(), 13);
  font.setWeight(QFont::DemiBold);
  label_->setFont(font);
  // The Ignored policy keeps the name's length out of the layout, so a long name cannot widen the
  // sidebar.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->setMinimumWidth(0);
  ds::mark_elides_by_design(*label_);
  column->addWidget(label_);
  badge_holder_ = new QWidget(this);
  auto* holder = new QHBoxLayout(badge_holder_);
  holder->setContentsMargins(0, 0, 0, 0);
  column->addWidget(badge_holder_);
  row->addLayout(column, 1);
  auto* chevron = new QLabel(this);
  chevron->setFixedSize(scale_.size(14, 14));
  chevron->setObjectName(QStringLiteral("vault_chevron"));
  // Sized in device pixels but painted in logical units: at a scale of one and a pixel ratio of 2,
  // the 14 by 14 glyph gets 28 by 28 pixels.
  QPixmap glyph(chevron->size() * devicePixelRatioF());
  glyph.setDevicePixelRatio(devicePixelRatioF());
  glyph.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the label; painting on it must be
    // finished by then.
    QPainter painter(&glyph);
    ds::paint_icon(painter, ds::ZelviIcons::chevron_down, QRectF(QPointF(0, 0), QSizeF(chevron->size())),
                   ds::to_qcolor(ds::zelvi(parent).sidebar_icon));
  }
  chevron->setPixmap(glyph);
  row->addWidget(chevron);
  // The callback captures this, so the subscriptions are kept in a member and go when the header
  // goes.
  const auto again = [this](auto&&...) { refresh(); };
  subscriptions_.push_back(scope_.listen(core::vault_info_provider, again));
  subscriptions_.push_back(scope_.listen(core::sync_status_provider, again));
  subscriptions_.push_back(scope_.listen(core::locale_provider, again));
  refresh();
}

void VaultSwitcher::refresh() {
  const auto& table = l10n::localizations_in(scope_);
  const auto info = scope_.read(core::vault_info_provider);
  // While the vault's facts are on their way the name shown last stays (none
  // on the first unlock): a stand-in name would read as another vault.
  if (info.data())
    label_full_ =
        QString::fromStdString(l10n::vault_display_label(table, info.data()->name.value_or(""), info.data()->vault_id));
  else if (!info.is_loading())
    label_full_ = QString::fromUtf8(table.vault_switcher_fallback());
  show_label();
  const auto status = scope_.read(core::sync_status_provider);
  const core::SyncStatus* current = status.data();
  const core::SyncState state = core::sync_state_of(current);
  std::optional<QString> ago;
  // Only the synced state carries an age. It is measured from the clock at this moment, so the
  // text moves on with a refresh.
  if (state == core::SyncState::Synced) {
    const auto since = core::since_last_success(current, QDateTime::currentDateTime());
    if (auto text =
            l10n::sync_ago_label(table, since ? std::optional<std::chrono::microseconds>(*since) : std::nullopt))
      ago = QString::fromStdString(*text);
  }
  // badge_content_ is empty before the first badge, and an empty optional equals no content, so
  // the first refresh makes one.
  const BadgeContent content{badge_state(state), QString::fromUtf8(l10n::sync_badge_label(table, state, current)), ago};
  // The facts it shows settle one by one after an unlock, most saying the
  // same: a badge made anew shows on its own, a round trip to the X server.
  if (content != badge_content_) make_badge(content);
  // Called at the end of each refresh, even when the badge stayed, so the listener must accept
  // repeated calls with an unchanged width.
  if (width_listener_) width_listener_();
}

void VaultSwitcher::make_badge(const BadgeContent& content) {
  if (badge_ != nullptr) {
    // deleteLater() leaves the old badge alive until the event loop runs again, so a handler still
    // working on it is not cut off. Hiding it first frees its place in the layout for the new one.
    badge_->hide();
    badge_->deleteLater();
  }
  badge_content_ = content;
  badge_ = new ds::SyncStatusBadge(content.state, content.label, content.detail, scale_, badge_holder_);
  badge_->setObjectName(QStringLiteral("sync_badge"));
  badge_->setCursor(Qt::PointingHandCursor);
  badge_->installEventFilter(this);
  badge_holder_->layout()->addWidget(badge_);
}

// Adds the margins, both gaps, the logo, the chevron and the badge. At a scale of one, everything
// but the logo and the badge comes to 12 + 12 + 2 x 8 + 14 = 54. The cast relies on the
// QHBoxLayout set in the constructor.
int VaultSwitcher::needed_width() const {
  // The row: the logo, the name over the status, the chevron.
  auto* row = static_cast<QHBoxLayout*>(layout());
  const auto margins = row->contentsMargins();
  const int beside =
      row->itemAt(0)->sizeHint().width() + row->itemAt(row->count() - 1)->sizeHint().width() + 2 * row->spacing();
  const int badge = badge_ != nullptr ? badge_->sizeHint().width() : 0;
  return margins.left() + margins.right() + beside + badge;
}

void VaultSwitcher::show_label() {
  // The cut starts from label_full_, never from the text shown, so a wider sidebar brings the
  // whole name back.
  const int room = std::max(0, label_->width());
  // A vault's name is the user's own and may be any length: it is cut at
  // the sidebar's edge, whole in the tooltip.
  label_->setText(ds::elide_text(*label_, "label", QFontMetricsF(label_->font()), label_full_, room));
  label_->setToolTip(label_full_);
}

void VaultSwitcher::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  show_label();
}

// The flow takes its own share of the view, so a later set_view() affects the next menu, not one
// already open.
Task<void> VaultSwitcher::open_menu() { return show_switcher_menu(SwitcherFlow{&scope_, view_}); }

// Acts on release inside the header, so pressing here and letting go elsewhere opens nothing.
// Nobody waits for the task; the flow shows its own failures.
void VaultSwitcher::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  open_menu();
}

// Returning true ends the release here; passed on to the header, it would open the vault menu as
// well. That also holds without a navigator, when the click does nothing.
bool VaultSwitcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == badge_ && event->type() == QEvent::MouseButtonRelease) {
    if (auto navigator = scope_.read(router::navigator_provider))
      router::PushOnce::push_if_not_on_top(**navigator, "/settings/sync");
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vault_ui::shell
