/*
 * Builds the update sheet and runs the install it offers. The sheet keeps its state in two
 * members, running_ and failure_, and rebuild() redraws the whole column from them, so a change of
 * state is followed by a rebuild instead of edits to single widgets. start() moves the sheet to
 * running, and the runner's answer either closes it or brings the buttons back with a warning
 * card. show_update_sheet() puts the sheet in a dialog, wires its close callback to that dialog
 * and turns the dialog's finished signal into the returned task.
 */
#include "vault_ui/update/update_sheet.hpp"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::update {
namespace update_sheet_detail {

namespace ds = design_system;

// The label belongs to `parent` through Qt's object tree, so callers only place it in a layout and
// never delete it.
QLabel* text_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                   const char* name) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setObjectName(name);
  // Release notes pass through here too; with Qt's default of guessing the format, text that looks
  // like HTML would be rendered as markup instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(style.font(scale));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(style.color));
  label->setPalette(palette);
  return label;
}

}  // namespace update_sheet_detail

// `generic` leaves the switch and shares the last return, which also catches a value outside the
// listed cases, so there is a text for whatever comes in.
std::string failure_text(const app_core::l10n::AppLocalizations& texts, UpdateFailure failure) {
  switch (failure) {
    case UpdateFailure::unsupported: return std::string(texts.update_failure_unsupported());
    case UpdateFailure::checksum_mismatch: return std::string(texts.update_failure_checksum());
    case UpdateFailure::network: return std::string(texts.update_failure_network());
    case UpdateFailure::no_space: return std::string(texts.update_failure_no_space());
    case UpdateFailure::generic: break;
  }
  return std::string(texts.update_failure_generic());
}

std::string update_explanation(const app_core::l10n::AppLocalizations& texts,
                               const app_core::services::LatestRelease& release) {
  if (auto size = release.size_label()) return texts.update_body_sized(*size);
  return std::string(texts.update_body());
}

// `texts` is kept as a reference and must outlive the sheet. column_ has to exist before rebuild()
// runs, since that clears and fills it.
UpdateSheet::UpdateSheet(app_core::services::LatestRelease release, std::shared_ptr<UpdateRunner> runner,
                         const app_core::l10n::AppLocalizations& texts, UpdateSheetCallbacks callbacks,
                         const design_system::Scale& scale, QWidget* parent)
    : QWidget(parent),
      release_(std::move(release)),
      runner_(std::move(runner)),
      texts_(texts),
      callbacks_(std::move(callbacks)),
      scale_(scale) {
  setObjectName("update_sheet");
  setMaximumWidth(scale_.px(update_sheet_max_width));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(scale_.px(24), scale_.px(22), scale_.px(24), scale_.px(20));
  column_->setSpacing(scale_.px(10));
  rebuild();
}

// Fills the column from the top: title, notes if there are any, explanation, failure card if there
// is one, then either the progress bar or the buttons.
void UpdateSheet::rebuild() {
  namespace ds = design_system;
  // The constructor and start() both come through here, so without clearing, each pass would add a
  // second copy of the texts below the first.
  ds::clear_layout(*column_);
  const ds::ZelviColorScheme& colors = ds::zelvi(parentWidget() ? parentWidget() : this);
  column_->addWidget(update_sheet_detail::text_label(texts_.update_title(release_.version),
                                                     ds::ZelviText::card_title(colors), scale_, this, "update_title"));
  const ds::TextStyle body{13, 400, -0.1, 1.5, colors.text_secondary};
  if (release_.notes) {
    column_->addWidget(update_sheet_detail::text_label(*release_.notes, body, scale_, this, "update_notes"));
  }
  column_->addWidget(
      update_sheet_detail::text_label(update_explanation(texts_, release_), body, scale_, this, "update_explanation"));
  // The card and the progress bar never show together: start() resets failure_ when it sets
  // running_, and running_ is cleared before a new failure is stored.
  if (failure_) {
    auto* card = new ds::HintCard(ds::HintCardOptions{ds::ZelviIcons::alert, ds::HintTone::warning, std::nullopt,
                                                      QString::fromStdString(failure_text(texts_, *failure_)), false},
                                  scale_, this);
    card->setObjectName("update_failure");
    column_->addWidget(card);
  }
  if (running_) {
    // The runner offers no progress: a bar without value.
    auto* bar = new QProgressBar(this);
    bar->setObjectName("update_progress");
    // Qt draws a moving busy indicator when minimum and maximum are both 0.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    column_->addWidget(bar);
    auto* label = update_sheet_detail::text_label(std::string(texts_.update_downloading()), body, scale_, this,
                                                  "update_progress_label");
    label->setAlignment(Qt::AlignHCenter);
    column_->addWidget(label);
    // Leaving here keeps the buttons out while a run is on, so the sheet offers no way to start a
    // second one or to dismiss the first.
    return;
  }
  auto* actions = new QVBoxLayout;
  actions->setSpacing(scale_.px(8));
  const auto add = [&](const std::string& text, ds::ZelviButtonVariant variant, std::optional<ds::ZelviIcons> icon,
                       std::function<void()> pressed, const char* name) {
    ds::ZelviButtonOptions options;
    options.label = QString::fromStdString(text);
    options.on_pressed = std::move(pressed);
    options.variant = variant;
    options.size = ds::ZelviButtonSize::md;
    options.icon = icon;
    options.expand = true;
    auto* button = new ds::ZelviButton(std::move(options), scale_, this);
    button->setObjectName(name);
    actions->addWidget(button);
  };
  add(
      std::string(texts_.update_download_install()), ds::ZelviButtonVariant::primary, ds::ZelviIcons::sync,
      [this] { start(); }, "update_install");
  // "Later" stores nothing, unlike the skip button below, which passes the version on before
  // closing.
  add(
      std::string(texts_.update_later()), ds::ZelviButtonVariant::ghost, std::nullopt, [this] { callbacks_.close(); },
      "update_later");
  add(
      std::string(texts_.update_skip_version()), ds::ZelviButtonVariant::ghost, std::nullopt,
      [this] {
        // Closing may lead to the sheet's deletion, and release_ belongs to the sheet, so the
        // version is handed over first.
        callbacks_.skip(release_.version);
        callbacks_.close();
      },
      "update_skip");
  column_->addLayout(actions);
}

void UpdateSheet::start() {
  running_ = true;
  failure_.reset();
  rebuild();
  // The runner may answer after the sheet is gone. The callback holds only a weak reference to
  // alive_, which dies with the sheet, and tests it before touching `this`.
  runner_->run(release_).then(nullptr, [this, alive = std::weak_ptr<bool>(alive_)](
                                           app_core::services::Task<std::optional<UpdateFailure>>::Result result) {
    if (alive.expired()) return;
    // Two layers are unpacked here. A task that itself failed becomes `generic`; otherwise the
    // value is taken, where an empty optional means success. A result holding `network` therefore
    // shows the network text, and a result holding nothing closes the sheet.
    const std::optional<UpdateFailure> failure = result ? *result : std::optional(UpdateFailure::generic);
    if (!failure) {
      callbacks_.close();
      return;
    }
    // Must be cleared before rebuild(), or the column would show the progress bar again and the
    // user could not retry.
    running_ = false;
    failure_ = failure;
    rebuild();
  });
}

app_core::services::Task<void> show_update_sheet(QWidget& context, app_core::services::LatestRelease release,
                                                 std::shared_ptr<UpdateRunner> runner,
                                                 const app_core::l10n::AppLocalizations& texts,
                                                 std::function<void(const std::string&)> skip) {
  // Shared because the finished handler outlives this call and completes the promise later.
  auto promise = std::make_shared<app_core::async::Promise<void, app_core::services::ServiceError>>();
  auto* dialog = new QDialog(context.window());
  dialog->setObjectName("update_dialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog deletes itself on close, and this pointer then turns null, so a late close callback
  // does nothing.
  QPointer<QDialog> guard(dialog);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  UpdateSheetCallbacks callbacks;
  callbacks.close = [guard] {
    if (guard) guard->close();
  };
  // Replaces the do-nothing default, so the caller must not pass an empty function: calling one
  // throws.
  callbacks.skip = std::move(skip);
  layout->addWidget(new UpdateSheet(std::move(release), std::move(runner), texts, std::move(callbacks),
                                    design_system::Scale(), dialog));
  dialog->setMaximumWidth(update_sheet_max_width);
  // Later, skip, a successful run and the Escape key all end in this signal, so the caller's task
  // completes however the user leaves.
  QObject::connect(dialog, &QDialog::finished, dialog, [promise] { promise->complete({}); });
  // open() shows the dialog window-modal and returns at once, unlike exec(), so the task is handed
  // back while the dialog is still up.
  dialog->open();
  return promise->future();
}

}  // namespace vault_ui::update
