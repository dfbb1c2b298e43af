/*
 * Asks the user, in a modal dialog, which vault items a requesting program may open, and supplies
 * the tiles, frames and checkbox for it. The answers live in the dialog's picks_ and show_secret_,
 * not in the widgets: a tap changes one of them and calls rebuild(), which empties the layouts and
 * builds the content again from that state. A button goes through press(), sometimes with a
 * confirmation in between, to answer(), which stores the decision and closes the dialog. Closing
 * completes the future of show_ai_open_request_dialog(), and handle_ai_open_request() passes a
 * decision on to the send function.
 */
#include "vault_ui/ai/ai_open_request_dialog.hpp"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design_system/icons/tile_icons.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace vault_ui::ai {
namespace {

namespace ds = design_system;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Outside text never turns into markup.
QLabel* plain_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                    int max_lines = 0) {
  auto* label = new QLabel(q(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(style.font(scale));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(style.color));
  label->setPalette(palette);
  // The font has to be set before this, since the cap is measured from it: at a line spacing of 18
  // px, max_lines 3 allows 54 px and further text is cut off. Zero means no cap.
  if (max_lines > 0) label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * max_lines);
  return label;
}

const ds::ZelviColorScheme& colors_for(const QWidget* widget) { return ds::zelvi(widget); }

// Fills the frame through a stylesheet whose selector is the frame's own object name, so the
// background does not spread to the child widgets. Callers set their name first; renaming the
// frame afterwards would leave the selector matching nothing. HexArgb keeps the alpha of
// translucent colours.
void tint(QFrame& frame, ds::Argb color, double radius = 10) {
  frame.setObjectName(frame.objectName().isEmpty() ? "ai_tinted" : frame.objectName());
  frame.setStyleSheet(QString("#%1 { background: %2; border-radius: %3px; }")
                          .arg(frame.objectName(), ds::to_qcolor(color).name(QColor::HexArgb))
                          .arg(radius));
}

}  // namespace

// Returns a plain label when no warning range is given, otherwise a rich one with that range
// coloured. The range counts bytes of the UTF-8 text, so it must lie inside the text and not split
// a character; substr throws if the start is past the end.
QLabel* make_client_title(const ClientTitle& title, const ds::Scale& scale, QWidget* parent) {
  const auto& colors = colors_for(parent);
  const auto style = ds::ZelviText::card_title(colors);
  auto* label = new QLabel(parent);
  label->setObjectName("ai_client_title");
  label->setWordWrap(true);
  label->setFont(style.font(scale));
  if (!title.warning_at) {
    label->setTextFormat(Qt::PlainText);
    label->setText(q(title.text));
    return label;
  }
  // Only our own colour markup is rich; the name and the rest are escaped.
  const auto head = q(title.text.substr(0, *title.warning_at)).toHtmlEscaped();
  // With the text "Allow Foo to open?", warning_at 6 and warning_length 3, the head is "Allow ",
  // the name "Foo" and the tail " to open?". Each piece is escaped before the span is added, so a
  // name containing tags shows up as literal characters.
  const auto name = q(title.text.substr(*title.warning_at, title.warning_length)).toHtmlEscaped();
  const auto tail = q(title.text.substr(*title.warning_at + title.warning_length)).toHtmlEscaped();
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setText(head + "<span style=\"color:" + ds::to_qcolor(colors.warning).name() + "\">" + name + "</span>" +
                 tail);
  return label;
}

// Lays out icon, text column and optional check mark in one row. The tile takes no taps itself and
// its mark is fixed at construction; a changed choice shows up because the dialog builds new
// tiles.
AiCandidateTile::AiCandidateTile(const AiOpenCandidateView& candidate, bool checked,
                                 const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale, QWidget* parent)
    : QFrame(parent) {
  setObjectName("ai_candidate_tile");
  const auto& colors = colors_for(parent);
  tint(*this, colors.fill, scale.exact(10));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(10, 8, 10, 8));
  row->setSpacing(scale.px(10));
  row->addWidget(new ds::CategoryIcon(q(std::string(ai_kind_info(candidate.kind).icon_key)), 28, 8, scale), 0,
                 Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(scale.px(2));
  auto* title = plain_label(candidate.title, ds::ZelviText::row_title(colors), scale, this, 1);
  // Undoes the wrapping that plain_label turns on: a long title stays on its single line and is
  // clipped there, while the second line below may wrap up to three lines.
  title->setWordWrap(false);
  title->setObjectName("ai_candidate_title");
  column->addWidget(title);
  const auto second = candidate_second_line(candidate, texts);
  if (!second.empty()) {
    auto* sub = plain_label(second, ds::ZelviText::row_subtitle(colors), scale, this, 3);
    sub->setObjectName("ai_candidate_second");
    column->addWidget(sub);
  }
  row->addLayout(column, 1);
  if (checked) {
    auto* mark = new ds::ZelviIcon(ds::ZelviIcons::check, 16, ds::to_qcolor(colors.brand), scale);
    mark->setObjectName("ai_candidate_check");
    row->addWidget(mark, 0, Qt::AlignVCenter);
  }
}

AiReasonBlock::AiReasonBlock(const std::string& reason, const app_core::l10n::AppLocalizations& texts,
                             const ds::Scale& scale, QWidget* parent)
    : QFrame(parent) {
  setObjectName("ai_reason_block");
  const auto& colors = colors_for(parent);
  tint(*this, colors.brand_soft, scale.exact(10));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(scale.margins(10, 8, 10, 8));
  column->addWidget(plain_label(ai_reason_heading(texts), ds::ZelviText::section(colors), scale, this));
  auto* text = plain_label(reason, ds::ZelviText::row_title(colors), scale, this);
  text->setObjectName("ai_reason_text");
  column->addWidget(text);
}

// Shows a given value and reports the wish to change it; value_ itself is not updated here. The
// owner is expected to store the reported value and build a new checkbox from it, as the open
// dialog does. on_changed must be callable, since it is invoked without a test.
AiShowSecretCheckbox::AiShowSecretCheckbox(bool value, std::function<void(bool)> on_changed,
                                           const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale,
                                           QWidget* parent)
    : QFrame(parent), value_(value), on_changed_(std::move(on_changed)) {
  setObjectName("ai_show_secret");
  const auto& colors = colors_for(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(0, 4, 0, 4));
  // The box's own argument is ignored in favour of !value_, so a click on the box and one on the
  // text beside it report the same thing: with value_ false, both report true.
  auto* box = new ds::ZelviCheckbox(
      value, [this](bool) { on_changed_(!value_); }, std::nullopt, ds::ZelviCheckboxSize::md, scale, this);
  box->setObjectName("ai_show_secret_box");
  row->addWidget(box, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->addWidget(plain_label(ai_show_secret_line(texts), ds::ZelviText::row_title(colors), scale, this));
  column->addWidget(plain_label(ai_show_secret_hint(texts), ds::ZelviText::row_subtitle(colors), scale, this));
  row->addLayout(column, 1);
}

// Taking the press is what brings the release here.
void AiShowSecretCheckbox::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The widget that took the press also receives the release, even when the pointer has left it.
// Testing the position lets the user cancel by dragging away before letting go.
void AiShowSecretCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) on_changed_(!value_);
}

// Wraps the child, taking it over as its own, and makes the whole area one tap target. Like the
// checkbox it does not change its own state: selected_ is fixed at construction and on_tap has to
// bring about the new look.
Pickable::Pickable(bool selected, std::function<void()> on_tap, QWidget* child, const ds::Scale& scale, QWidget* parent)
    : QFrame(parent), selected_(selected), on_tap_(std::move(on_tap)), scale_(scale) {
  setObjectName(selected ? "ai_pickable_selected" : "ai_pickable");
  setAccessibleName(child->accessibleName());
  auto* layout = new QVBoxLayout(this);
  // Leaves one pixel on each side for the border, which is painted on the frame itself and would
  // otherwise be covered by the child.
  layout->setContentsMargins(scale.margins(1, 1, 1, 1));
  child->setParent(this);
  // Without this, widgets inside the child could take the press, and the release would then not
  // reach this frame.
  child->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(child);
  setCursor(Qt::PointingHandCursor);
}

void Pickable::mousePressEvent(QMouseEvent* event) { event->accept(); }

void Pickable::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
}

void Pickable::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const auto& colors = colors_for(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ds::to_qcolor(selected_ ? colors.brand : colors.border), 1));
  const double radius = scale_.exact(10);
  // A one-pixel pen is centred on its path, so the half-pixel inset puts the line on whole pixels:
  // at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers the first and last
  // pixel columns.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Splits the dialog into a scrolling body and a button column below it. Since the buttons sit
// outside the scroll area, they stay in view however long the request is. Subclasses fill both
// through body() and buttons().
AiRequestDialogBase::AiRequestDialogBase(QWidget* parent, bool dismissible, const ds::Scale& scale)
    : QDialog(parent), dismissible_(dismissible), scale_(scale) {
  setModal(true);
  setMinimumWidth(scale_.px(320));
  setMaximumWidth(scale_.px(480));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(scale_.margins(20, 20, 20, 16));
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("ai_dialog_scroll");
  // Lets the body follow the width of the viewport, so that the wrapping labels break at the
  // dialog's width.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget(scroll);
  body_ = new QVBoxLayout(holder);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(scale_.px(10));
  scroll->setWidget(holder);
  outer->addWidget(scroll, 1);
  buttons_ = new QVBoxLayout();
  buttons_->setSpacing(scale_.px(8));
  outer->addLayout(buttons_);
  if (parent && dismissible_) parent->window()->installEventFilter(this);
}

// QDialog sends both Escape and the window's close button through reject(), so ignoring it here
// blocks both. accept() is not affected, which leaves answering as the way out of a dialog that is
// not dismissible.
void AiRequestDialogBase::reject() {
  if (dismissible_) QDialog::reject();
}

bool AiRequestDialogBase::eventFilter(QObject* watched, QEvent* event) {
  if (dismissible_ && event->type() == QEvent::MouseButtonPress && watched != this) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (!geometry().contains(press->globalPosition().toPoint())) QDialog::reject();
  }
  return QDialog::eventFilter(watched, event);
}

// picks_ is built from the member view_, because the parameter has been moved from by then; this
// relies on view_ being declared before picks_. texts is kept by reference and must outlive the
// dialog.
AiOpenRequestDialog::AiOpenRequestDialog(AiOpenRequestView view, const app_core::l10n::AppLocalizations& texts,
                                         bool dismissible, const ds::Scale& scale, QWidget* parent)
    : AiRequestDialogBase(parent, dismissible, scale), view_(std::move(view)), texts_(texts), picks_(view_) {
  setObjectName("ai_open_request_dialog");
  rebuild();
}

// Adds one need: heading, reason if it is to be shown, one selectable row per candidate, and a
// closing row for choosing none. The index is the position in view_.needs, not among the needs on
// screen: if need 1 of 0 to 2 is hidden, the last one still records its pick under 2.
void AiOpenRequestDialog::add_need(std::size_t index) {
  const auto& need = view_.needs[index];
  const auto& colors = colors_for(this);
  auto* heading = plain_label(ai_looking_for(need.query, texts_), ds::ZelviText::nav_title(colors), scale(), content_);
  heading->setObjectName("ai_need_heading");
  body()->addWidget(heading);
  if (reason_shown(need.reason)) body()->addWidget(new AiReasonBlock(*need.reason, texts_, scale(), content_));
  for (const auto& candidate : need.candidates) {
    const bool selected = picks_.pick(index) == candidate.item_id;
    auto* tile = new AiCandidateTile(candidate, selected, texts_, scale(), content_);
    body()->addWidget(new Pickable(
        selected,
        [this, index, id = candidate.item_id] {
          picks_.choose(index, id);
          rebuild();
        },
        tile, scale(), content_));
  }
  // No pick is a state of its own, shown by marking the last row; tapping that row clears an
  // earlier pick for this need only.
  const bool none = !picks_.pick(index).has_value();
  auto* none_row = new QFrame(content_);
  auto* none_layout = new QHBoxLayout(none_row);
  none_layout->setContentsMargins(scale().margins(12, 10, 12, 10));
  none_layout->addWidget(plain_label(ai_none_of_these(texts_), ds::ZelviText::row_title(colors), scale(), none_row), 1);
  if (none) none_layout->addWidget(new ds::ZelviIcon(ds::ZelviIcons::check, 16, ds::to_qcolor(colors.brand), scale()));
  auto* pickable = new Pickable(
      none,
      [this, index] {
        picks_.clear(index);
        rebuild();
      },
      none_row, scale(), content_);
  // Candidate rows use the same object names, so this property is what tells the row apart.
  pickable->setProperty("none_of_these", true);
  body()->addWidget(pickable);
}

// Safe to call repeatedly only because both layouts are emptied first; otherwise the rows and
// buttons would pile up. A new piece of user input must be kept in a member, or it is lost at the
// next tap.
void AiOpenRequestDialog::rebuild() {
  ds::clear_layout(*body());
  ds::clear_layout(*buttons());
  content_ = body()->parentWidget();
  const auto& colors = colors_for(this);
  body()->addWidget(
      make_client_title(client_title(view_.verified, view_.client, TitleMessage::Open, texts_), scale(), content_));
  for (std::size_t i = 0; i < view_.needs.size(); ++i)
    if (need_shown(view_.needs[i])) add_need(i);
  if (view_.link_to)
    body()->addWidget(
        plain_label(ai_also_add_to(*view_.link_to, texts_), ds::ZelviText::row_subtitle(colors), scale(), content_));
  if (!view_.verified) {
    auto* card = new ds::HintCard(
        {ds::ZelviIcons::alert, ds::HintTone::warning, std::nullopt, q(ai_unverified_warning(texts_)), false}, scale(),
        content_);
    card->setObjectName("ai_unverified_warning");
    body()->addWidget(card);
  }
  body()->addWidget(new AiShowSecretCheckbox(
      show_secret_,
      [this](bool value) {
        show_secret_ = value;
        rebuild();
      },
      texts_, scale(), content_));
  if (const auto explanation = ai_open_explanation(view_, texts_)) {
    auto* label = plain_label(*explanation, ds::ZelviText::row_subtitle(colors), scale(), content_);
    label->setObjectName("ai_explanation");
    body()->addWidget(label);
  }
  // Takes up the spare height, so short content stays at the top instead of being spread out.
  body()->addStretch(1);
  for (const auto& button : ai_open_buttons(view_.verified, texts_)) {
    ds::ZelviButtonOptions options;
    options.label = q(button.label);
    options.variant =
        button.kind == ButtonKind::Primary ? ds::ZelviButtonVariant::primary : ds::ZelviButtonVariant::ghost;
    options.expand = true;
    // The button is captured by copy, because the loop's reference does not last until the click.
    options.on_pressed = [this, button] { press(button); };
    auto* widget = new ds::ZelviButton(options, scale(), this);
    widget->setObjectName(QString("ai_open_") + QString::fromLatin1(decision_word(button.choice)));
    buttons()->addWidget(widget);
  }
}

void AiOpenRequestDialog::answer(AiOpenChoice choice) {
  // The decision must be stored before accept(): closing emits finished, and the handler connected
  // in show_ai_open_request_dialog() reads decision() at that moment.
  decision_ = picks_.decision(choice, show_secret_);
  accept();
}

// For an unidentified program the broadest grant is confirmed first; a
// declined confirmation leaves the dialog open.
void AiOpenRequestDialog::press(const AiOpenButton& button) {
  if (!button.confirm_first) {
    answer(button.choice);
    return;
  }
  ds::ConfirmOptions options;
  options.title = q(button.label);
  options.message = q(ai_unverified_warning(texts_));
  options.confirm_label = q(ai_allow_label(texts_));
  options.danger_confirm = true;
  // The confirmation answers later, when this dialog may already be gone; the guarded pointer then
  // turns null and the answer is dropped.
  QPointer<AiOpenRequestDialog> guard(this);
  ds::ConfirmDialog::show(*this, options, scale()).then(nullptr, [guard, choice = button.choice](auto confirmed) {
    // Only an explicit yes counts. A failed confirmation, one closed without a result and a "no"
    // all end here without an answer.
    if (guard && confirmed && confirmed->value_or(false)) guard->answer(choice);
  });
}

// Returns at once, since open() does not block; the future completes when the dialog finishes. Its
// value is the stored decision, or an empty optional if none was made. The dialog deletes itself
// on closing, so callers must not hold on to it.
DecisionFuture<AiOpenDecision> show_ai_open_request_dialog(QWidget& context, const AiOpenRequestView& view,
                                                           const app_core::l10n::AppLocalizations& texts,
                                                           const ds::Scale& scale, bool dismissible) {
  app_core::async::Promise<std::optional<AiOpenDecision>, std::monostate> promise;
  auto* dialog = new AiOpenRequestDialog(view, texts, dismissible, scale, context.window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [promise, dialog](int) mutable { promise.complete(dialog->decision()); });
  dialog->open();
  return promise.future();
}

// Passes dismissible as false, so Escape does not close the request unanswered. The returned
// future holds the decision only once send has succeeded; a failed send gives an empty optional,
// just like no decision.
DecisionFuture<AiOpenDecision> handle_ai_open_request(
    QWidget& context, const AiOpenRequestView& view, const app_core::l10n::AppLocalizations& texts,
    const ds::Scale& scale, std::function<app_core::services::Task<void>(const AiOpenDecision&)> send,
    std::function<void(const std::string&)> toast) {
  // Tracks whether the calling widget still exists: if it is destroyed while the send is running,
  // a failure shows no toast. texts is handed on as a pointer and has to stay alive until the send
  // is done.
  QPointer<QWidget> mounted(&context);
  AiRequestHandlers<AiOpenDecision> handlers{std::move(send), std::move(toast), [mounted] { return !mounted.isNull(); },
                                             &texts};
  return handle_ai_request(show_ai_open_request_dialog(context, view, texts, scale, false), std::move(handlers));
}

}  // namespace vault_ui::ai
