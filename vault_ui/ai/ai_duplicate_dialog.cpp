/*
 * Asks the user what to do with an item an AI client wants to add when a similar one already
 * exists, and passes the answer on. A button press turns the request, the choice and the checkbox
 * state into a decision and closes the dialog; the finished signal then completes a promise with
 * it, and the request handler takes over from that future. The checkbox state is kept outside the
 * widgets because each toggle rebuilds them all.
 */
#include "vault_ui/ai/ai_duplicate_dialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace vault_ui::ai {
namespace {

namespace ds = design_system;

// The object name lets each text be found from outside without relying on its wording.
QLabel* dup_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                  const char* name) {
  auto* label = ds::plain_label(QString::fromStdString(text), style, scale, parent);
  label->setObjectName(name);
  return label;
}

// Makes one chip for each code in which the two items agree, in the order given. The caller skips
// the row when there are no codes.
QWidget* chips(const std::vector<std::string>& codes, const app_core::l10n::AppLocalizations& texts,
               const ds::Scale& scale, QWidget* parent) {
  const auto& colors = ds::zelvi(parent);
  auto* row = new QWidget(parent);
  row->setObjectName("ai_dup_chips");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(scale.px(6));
  for (const auto& code : codes) {
    auto* chip = dup_label(ai_dup_same_label(texts, code), ds::ZelviText::caption(colors).with_color(colors.brand),
                           scale, row, "ai_dup_chip");
    chip->setWordWrap(false);
    chip->setContentsMargins(scale.margins(8, 2, 8, 2));
    // The colour is written with its alpha part, which Qt style sheets accept as #AARRGGBB, so a
    // translucent brand tint stays translucent.
    chip->setStyleSheet(QString("background: %1; border-radius: %2px;")
                            .arg(ds::to_qcolor(colors.brand_soft).name(QColor::HexArgb))
                            .arg(scale.exact(6)));
    layout->addWidget(chip);
  }
  // Takes up the spare width, so the chips keep their natural size at the start of the row.
  layout->addStretch(1);
  return row;
}

}  // namespace

// The base class is constructed first, so the body and button layouts that rebuild() fills already
// exist.
AiDuplicateDialog::AiDuplicateDialog(AiDuplicateRequestView view, const app_core::l10n::AppLocalizations& texts,
                                     bool dismissible, const ds::Scale& scale, QWidget* parent)
    : AiRequestDialogBase(parent, dismissible, scale), view_(std::move(view)), texts_(texts) {
  setObjectName("ai_duplicate_dialog");
  rebuild();
}

// Clears both layouts before filling them, since it runs again on every checkbox change and would
// otherwise add a second set of texts and buttons.
void AiDuplicateDialog::rebuild() {
  for (auto* layout : {body(), buttons()}) {
    ds::clear_layout(*layout);
  }
  auto* content = body()->parentWidget();
  const auto& colors = ds::zelvi(this);
  body()->addWidget(
      make_client_title(client_title(view_.verified, view_.client, TitleMessage::Duplicate, texts_), scale(), content));
  body()->addWidget(dup_label(ai_dup_quoted_title(view_.new_title, texts_), ds::ZelviText::card_title(colors), scale(),
                              content, "ai_dup_new_title"));
  if (view_.stashed)
    body()->addWidget(dup_label(ai_dup_stashed_note(texts_), ds::ZelviText::row_subtitle(colors), scale(), content,
                                "ai_dup_stashed"));
  body()->addWidget(
      dup_label(ai_dup_heading(texts_), ds::ZelviText::section(colors), scale(), content, "ai_dup_heading"));
  body()->addWidget(new AiCandidateTile(view_.existing, false, texts_, scale(), content));
  if (!view_.same.empty()) body()->addWidget(chips(view_.same, texts_, scale(), content));
  // The warning appears only for a client that is not verified; the title above is also worded
  // from the same flag.
  if (!view_.verified) {
    auto* card = new ds::HintCard({ds::ZelviIcons::alert, ds::HintTone::warning, std::nullopt,
                                   QString::fromStdString(ai_unverified_warning(texts_)), false},
                                  scale(), content);
    card->setObjectName("ai_unverified_warning");
    body()->addWidget(card);
  }
  if (ai_dup_shows_checkbox(view_)) {
    body()->addWidget(new AiShowSecretCheckbox(
        show_secret_,
        [this](bool value) {
          // Stored before the rebuild, because the new checkbox takes its initial state from this
          // member; the other way round the tick would vanish.
          show_secret_ = value;
          rebuild();
        },
        texts_, scale(), content));
  }
  body()->addWidget(dup_label(ai_dup_explanation(view_, texts_), ds::ZelviText::row_subtitle(colors), scale(), content,
                              "ai_explanation"));
  body()->addStretch(1);
  for (const auto& button : ai_duplicate_buttons(texts_)) {
    ds::ZelviButtonOptions options;
    options.label = QString::fromStdString(button.label);
    options.variant =
        button.kind == ButtonKind::Primary ? ds::ZelviButtonVariant::primary : ds::ZelviButtonVariant::ghost;
    options.expand = true;
    // The choice is copied into the callback, as the loop's button belongs to a temporary list
    // that is gone after the loop. The checkbox state is read at the press, so the last toggle
    // counts. The decision must be set before accept(), which emits finished, where the promise
    // reads it.
    options.on_pressed = [this, choice = button.choice] {
      decision_ = ai_dup_decision(view_, choice, show_secret_);
      accept();
    };
    auto* widget = new ds::ZelviButton(options, scale(), this);
    widget->setObjectName(QString("ai_dup_") + QString::fromLatin1(decision_word(button.choice)));
    buttons()->addWidget(widget);
  }
}

// Returns at once with a future that is still pending, as open() does not block. The dialog
// belongs to the context's window and deletes itself after closing; Qt defers that deletion to the
// event loop, so reading the decision in the finished handler is still valid. That signal comes
// for a rejected dialog too, so the future also completes when no button was pressed.
DecisionFuture<AiDuplicateDecision> show_ai_duplicate_dialog(QWidget& context, const AiDuplicateRequestView& view,
                                                             const app_core::l10n::AppLocalizations& texts,
                                                             const ds::Scale& scale, bool dismissible) {
  app_core::async::Promise<std::optional<AiDuplicateDecision>, std::monostate> promise;
  auto* dialog = new AiDuplicateDialog(view, texts, dismissible, scale, context.window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [promise, dialog](int) mutable { promise.complete(dialog->decision()); });
  dialog->open();
  return promise.future();
}

// Opens the dialog as not dismissible, so the request is meant to end with one of its buttons. The
// QPointer tells the handler whether the context widget still exists when the answer arrives. The
// texts are passed on as a pointer and must therefore outlive the request.
DecisionFuture<AiDuplicateDecision> handle_ai_duplicate_request(
    QWidget& context, const AiDuplicateRequestView& view, const app_core::l10n::AppLocalizations& texts,
    const ds::Scale& scale, std::function<app_core::services::Task<void>(const AiDuplicateDecision&)> send,
    std::function<void(const std::string&)> toast) {
  QPointer<QWidget> mounted(&context);
  AiRequestHandlers<AiDuplicateDecision> handlers{std::move(send), std::move(toast),
                                                  [mounted] { return !mounted.isNull(); }, &texts};
  return handle_ai_request(show_ai_duplicate_dialog(context, view, texts, scale, false), std::move(handlers));
}

}  // namespace vault_ui::ai
