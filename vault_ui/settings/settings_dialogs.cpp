/*
 * Builds the modal dialogs of the settings screens on one shared frame: a dimmed overlay with a
 * centred card, a scrolling body and a fixed button row. A show function creates the frame, fills
 * its content and actions, opens it and returns a future that completes when the frame closes. The
 * password and about dialogs are hidden child widgets of the card that hold the logic, while their
 * visible controls sit in the frame's layouts. Callbacks reach them through guarded pointers,
 * since the frame deletes itself later from the event loop. Closing runs through finish(), or
 * through the destructor when the host goes first.
 */
#include "vault_ui/settings/settings_dialogs.hpp"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/app_version.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/settings_model.hpp"
#include "vault_ui/update/update_sheet.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// The background of a dialog. Only the rounded shape is painted, so the dimmed overlay shows
// through at the corners; the fill is fixed when the card is made.
class DialogCard final : public QWidget {
 public:
  DialogCard(ds::Argb fill, double radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(path, ds::to_qcolor(fill_));
  }

 private:
  ds::Argb fill_;
  double radius_;
};

QLabel* dialog_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                     Qt::Alignment align = Qt::AlignLeft) {
  auto* label = auth::styled_label(QString::fromStdString(text), style, scale, align, true, parent);
  // Dialog text cannot be selected; the command boxes below build their own label because theirs
  // must be.
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

ds::ZelviButton* dialog_button(const std::string& label, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                               ds::ZelviButtonSize size, const ds::Scale& scale, QWidget* parent, bool expand = false) {
  ds::ZelviButtonOptions options;
  options.label = QString::fromStdString(label);
  options.on_pressed = std::move(pressed);
  options.variant = variant;
  options.size = size;
  options.expand = expand;
  return new ds::ZelviButton(std::move(options), scale, parent);
}

// The step number in white on a small accent circle.
class StepDot final : public QWidget {
 public:
  StepDot(QString number, const ds::Scale& scale, QWidget* parent) : QWidget(parent), number_(std::move(number)) {
    setFixedSize(scale.size(18, 18));
    scale_ = scale;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The accent is looked up at every paint rather than stored, unlike the card's fill.
    painter.setBrush(ds::to_qcolor(ds::zelvi(this).brand));
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Qt::white);
    painter.setFont(ds::TextStyle{10, 600, std::nullopt, std::nullopt, 0xFFFFFFFF}.font(scale_));
    painter.drawText(rect(), Qt::AlignCenter, number_);
  }

 private:
  QString number_;
  ds::Scale scale_;
};

QWidget* cli_step_line(const CliStep& step, const ds::Scale& scale, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(scale.px(8));
  // Aligned to the top, so the dot stays beside the first line when the step's text runs over
  // several.
  row->addWidget(new StepDot(QString::fromStdString(step.number), scale, line), 0, Qt::AlignTop);
  row->addWidget(dialog_label(step.text, ds::ZelviText::row_subtitle(ds::zelvi(parent)), scale, line), 1);
  return line;
}

// A box of selectable monospace text with a copy button at its right.
QWidget* cli_code_box(const std::string& text, const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale,
                      std::function<void()> copied, QWidget* parent) {
  const auto& colors = ds::zelvi(parent);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("cli_box"));
  // A plain QWidget paints no background of its own; the palette colour below shows only with this
  // on.
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(colors.fill));
  box->setPalette(palette);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(scale.px(10), scale.px(8), scale.px(6), scale.px(8));
  auto* code = new QLabel(QString::fromStdString(text), box);
  code->setObjectName(QStringLiteral("cli_box_text"));
  // Without this QLabel would guess the format, and a command holding something like <name> could
  // be taken for markup and lose characters.
  code->setTextFormat(Qt::PlainText);
  code->setWordWrap(true);
  code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  code->setFont(ds::TextStyle{12, 400, std::nullopt, 1.4, colors.text_primary, true}.font(scale));
  row->addWidget(code, 1);
  ds::ZelviIconButtonOptions copy;
  copy.icon = ds::ZelviIcons::copy;
  copy.tooltip = QString::fromStdString(std::string(texts.settings_cli_copy()));
  copy.on_pressed = std::move(copied);
  auto* button = new ds::ZelviIconButton(std::move(copy), scale, box);
  button->setObjectName(QStringLiteral("cli_box_copy"));
  row->addWidget(button, 0, Qt::AlignTop);
  return box;
}

}  // namespace

// Lays out the card as two parts: a scroll area that takes the spare height and, below it, a
// bottom block that keeps its natural height. `hold_` is taken for the scope here and released in
// finish().
DialogFrame::DialogFrame(QWidget& host, int max_width, const ds::Scale& scale, app_core::state::Scope* scope)
    : Overlay(host, ds::to_qcolor(ds::with_opacity(ds::zelvi(&host).ink, 0.4))),
      max_width_(max_width),
      scale_(scale),
      hold_(scope) {
  const auto theme = ds::ZelviTheme::of(ds::brightness_of(&host));
  panel_ = new DialogCard(theme.dialog.background, scale.exact(theme.dialog.radius), this);
  panel_->setObjectName(QStringLiteral("dialog_card"));
  auto* column = new QVBoxLayout(panel_);
  // The 20 above, the 18 below and the spacing of 12 are counted again in place(); change them
  // together. The sides are zero, so the scroll bar sits at the card's edge and the inner layouts
  // bring their own side margins.
  column->setContentsMargins(0, scale.px(20), 0, scale.px(18));
  column->setSpacing(scale.px(12));
  // Made without a parent: the scroll area takes ownership in setWidget() below.
  body_ = new QWidget;
  content_ = new QVBoxLayout(body_);
  content_->setContentsMargins(scale.px(24), 0, scale.px(24), 0);
  content_->setSpacing(scale.px(12));
  scroll_ = new QScrollArea(panel_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(body_);
  scroll_->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget(), which switches the widget's background filling on; left on, it
  // would paint over the card's own colour.
  body_->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  // Lines beside the buttons, outside the scrolling: what a press answers
  // (an error) is seen however long the content is. Empty, it takes no room.
  bottom_ = new QVBoxLayout;
  bottom_->setSpacing(scale.px(12));
  footer_ = new QVBoxLayout;
  footer_->setContentsMargins(scale.px(24), 0, scale.px(24), 0);
  footer_->setSpacing(scale.px(8));
  bottom_->addLayout(footer_);
  actions_ = new QHBoxLayout;
  actions_->setContentsMargins(scale.px(24), 0, scale.px(24), 0);
  actions_->setSpacing(scale.px(8));
  // The stretch comes first, so buttons added later gather at the right end of the row.
  actions_->addStretch(1);
  bottom_->addLayout(actions_);
  column->addLayout(bottom_);
  // A dismissal by the overlay goes through request_close(), so a dialog that is busy can refuse
  // it.
  on_dismiss([this] { request_close(); });
  // The card follows its content (an error line appearing, a result line).
  body_->installEventFilter(this);
  panel_->installEventFilter(this);
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
  // Placing waits for the next turn of the event loop, when the layouts have taken in the change.
  // Requests that arrive while place() is at work are ignored, so its own setGeometry() does not
  // schedule another round. With `this` as context the timer is dropped if the frame is deleted
  // first.
  if ((watched == body_ || watched == panel_) && event->type() == QEvent::LayoutRequest && !placing_)
    QTimer::singleShot(0, this, [this] { place(); });
  return Overlay::eventFilter(watched, event);
}

// Covers a frame destroyed without finish(), for example together with its host: the callback
// still runs, so a waiting future is completed. The card and its children are alive at this point,
// because Qt deletes child widgets only later, in the base destructor; guarded pointers to them
// still work in the callback.
DialogFrame::~DialogFrame() {
  if (!finished_ && on_closed_) {
    finished_ = true;
    auto closed = std::move(on_closed_);
    closed();
  }
}

// The polite way out, used by Escape and by the overlay's dismissal. finish() does not ask
// `may_close_`, so code that calls it directly must have decided already.
void DialogFrame::request_close() {
  if (may_close_ && !may_close_()) return;
  finish();
}

void DialogFrame::set_max_width(int max_width) {
  max_width_ = max_width;
  place();
}

// Closes once; later calls return at the first line. The flag is set before the callback runs, so
// a callback that closes again, or the destructor afterwards, cannot report the closing twice.
void DialogFrame::finish() {
  if (finished_) return;
  finished_ = true;
  hold_.release();
  hide();
  // Not deleted on the spot, since finish() is often called from the press handler of a button
  // inside this very frame.
  deleteLater();
  // Runs last, when the hold is released and the frame hidden, so the callback may open something
  // else.
  if (auto closed = std::move(on_closed_)) closed();
}

// Both paths accept the event, so a key press that gets as far as the frame does not travel on to
// the widgets behind it.
void DialogFrame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    request_close();
    event->accept();
    return;
  }
  // Enter submits nothing: this dialog has no default button.
  event->accept();
}

void DialogFrame::mousePressEvent(QMouseEvent* event) {
  // Swallows the press before Overlay sees it, which leaves the buttons and Escape as the ways
  // out.
  if (!dismiss_outside_) {
    event->accept();
    return;
  }
  Overlay::mousePressEvent(event);
}

void DialogFrame::showEvent(QShowEvent* event) {
  Overlay::showEvent(event);
  // The keyboard comes with the dialog (Escape, Tab to its controls) unless
  // one of its own controls already holds it.
  QWidget* focused = QApplication::focusWidget();
  if (focused != this && !isAncestorOf(focused)) setFocus(Qt::PopupFocusReason);
}

void DialogFrame::resizeEvent(QResizeEvent* event) {
  Overlay::resizeEvent(event);
  place();
}

// Sizes the card to its content within the host's limits and centres it. It runs on a resize, on a
// new maximum width and after layout changes.
void DialogFrame::place() {
  if (placing_) return;
  placing_ = true;
  const int inset = scale_.px(24);
  // At scale 1 with a maximum of 420, a host 800 wide gives min(420, 752) = 420. A host 300 wide
  // gives min(420, 252) = 252, which the lower bound lifts to 280, so the side gap shrinks to 10.
  const int width = std::max(scale_.px(280), std::min(scale_.px(max_width_), this->width() - 2 * inset));
  // The height outside the scroll area: the column's margins and spacing plus the bottom block,
  // measured at the card's width when its height depends on it.
  const int chrome = scale_.px(20 + 18 + 12) + (bottom_->hasHeightForWidth() ? bottom_->totalHeightForWidth(width)
                                                                             : bottom_->sizeHint().height());
  // Wrapped text grows taller as the card gets narrower, so the content is measured at the chosen
  // width and not by its size hint.
  const int wanted = content_->hasHeightForWidth() ? content_->totalHeightForWidth(width) : body_->sizeHint().height();
  // At scale 1 with 100 of chrome and 700 of content, a host 600 high allows min(800, 552) = 552.
  // The body then scrolls in the remaining 452 and the buttons stay in view. A host lower than
  // both insets gives zero, not a negative height.
  const int height = std::min(chrome + wanted, std::max(0, this->height() - 2 * inset));
  panel_->setGeometry((this->width() - width) / 2, std::max(0, (this->height() - height) / 2), width, height);
  placing_ = false;
}

// ---------------------------------------------------------------- command line

core::Task<void> show_cli_setup(const DialogContext& context, const std::optional<std::string>& cli_path,
                                std::function<void(const QString&)> copy) {
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto text = cli_dialog_text(texts, cli_path);
  auto promise = std::make_shared<app_core::async::Promise<void, core::ServiceError>>();
  auto* frame = new DialogFrame(*context.host, cli_dialog_max_width, scale, context.scope);
  frame->setObjectName(QStringLiteral("cli_dialog"));
  // Completing in the closing callback ends the task however the dialog goes: by the button, by
  // Escape or with its host.
  frame->on_closed([promise] { promise->complete({}); });
  // The content layout is installed on the scrolled body, so its parent widget is that body and
  // the proper parent for the rows.
  auto* body = frame->content().parentWidget();
  const auto& colors = ds::zelvi(context.host);
  auto* title_row = new QWidget(body);
  auto* title_layout = new QHBoxLayout(title_row);
  title_layout->setContentsMargins(0, 0, 0, 0);
  title_layout->setSpacing(scale.px(8));
  title_layout->addWidget(new ds::IconView(ds::ZelviIcons::text, 18, colors.brand, scale, title_row));
  title_layout->addWidget(dialog_label(text.title, ds::ZelviText::card_title(colors), scale, title_row), 1);
  frame->content().addWidget(title_row);
  frame->content().addWidget(dialog_label(text.intro, ds::ZelviText::row_subtitle(colors), scale, body));
  // Copied out of the context because the press handlers below run after this function has
  // returned. `texts` is captured by reference there, so the localization table has to outlive the
  // dialog.
  auto* toasts = context.toasts;
  for (const auto& step : text.steps) {
    frame->content().addWidget(cli_step_line(step, scale, body));
    // Every step keeps its own copy of the text, so the button copies the whole command whatever
    // is selected in the box.
    const QString boxed = QString::fromStdString(step.box);
    frame->content().addWidget(cli_code_box(
        step.box, texts, scale,
        [copy, boxed, toasts, &texts] {
          copy(boxed);
          if (toasts != nullptr) toasts->show(std::string(texts.settings_cli_copied()));
        },
        body));
  }
  auto* note = dialog_label(text.note, ds::ZelviText::caption(colors).with_color(colors.brand), scale, body);
  note->setObjectName(QStringLiteral("cli_note"));
  note->setAutoFillBackground(true);
  QPalette tint = note->palette();
  tint.setColor(QPalette::Window, ds::to_qcolor(colors.brand_soft));
  note->setPalette(tint);
  note->setContentsMargins(scale.px(10), scale.px(8), scale.px(10), scale.px(8));
  frame->content().addWidget(note);
  // The button's handler can outlive the frame's usefulness, so it checks the pointer before
  // closing.
  QPointer<DialogFrame> guard(frame);
  frame->actions().addWidget(dialog_button(
      text.done,
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, ds::ZelviButtonSize::sm, scale, frame));
  frame->open();
  return promise->future();
}

// ---------------------------------------------------------------- master password

MasterPasswordDialog::MasterPasswordDialog(DialogFrame& frame, const DialogContext& context,
                                           std::function<void(std::optional<auth::UnlockNotice>)> done)
    : QWidget(&frame.panel()), frame_(frame), context_(context), done_(std::move(done)) {
  setObjectName(QStringLiteral("master_password_dialog"));
  // Never shown itself: as a child of the card it only ties the logic and its state to the
  // dialog's lifetime.
  hide();
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  QPointer<MasterPasswordDialog> guard(this);
  QPointer<DialogFrame> frame_guard(&frame);
  MasterPasswordChange::Hooks hooks;
  hooks.changed = [guard] {
    if (guard) guard->refresh();
  };
  hooks.shown = [guard] { return !guard.isNull(); };
  hooks.close_with = [guard, frame_guard](const auth::UnlockNotice& notice) {
    // False tells the caller that the notice was not delivered, because the dialog is gone or
    // already hidden.
    if (!guard || !frame_guard || !frame_guard->isVisible()) return false;
    // Marked before finish(), whose closing callback would otherwise answer with nullopt first.
    // The caller's real answer follows once the frame is closed.
    guard->answered_ = true;
    auto answer = guard->done_;
    guard->wipe_fields();
    frame_guard->finish();
    answer(notice);
    return true;
  };
  change_ = std::make_unique<MasterPasswordChange>(*context.scope, texts, std::move(hooks));
  // A stray press beside the card must not throw away what has been typed.
  frame.set_dismiss_outside(false);
  // Escape is put to the running change, which can refuse while it is at work.
  frame.set_may_close([guard] { return guard && guard->change_->may_close(); });
  // Any closing that did not come with a notice, such as Cancel, Escape or a destroyed frame,
  // answers nullopt here. `answered_` keeps the two routes to one answer between them.
  frame.on_closed([guard] {
    if (guard && !guard->answered_) {
      guard->answered_ = true;
      guard->wipe_fields();
      guard->done_(std::nullopt);
    }
  });

  const auto& colors = ds::zelvi(context.host);
  auto* body = frame.content().parentWidget();
  frame.content().addWidget(dialog_label(std::string(texts.settings_change_master_password()),
                                         ds::ZelviText::card_title(colors), scale, body));
  frame.content().addWidget(
      dialog_label(std::string(texts.password_dialog_subtitle()), ds::ZelviText::row_subtitle(colors), scale, body));
  // Makes one password field and adds it to the body in call order. The labelled wrapper goes into
  // the layout, while the inner input is returned, since that is what gets read, disabled and
  // wiped.
  auto field = [&](std::string_view label, bool focus, const char* name) {
    ds::ZelviInputOptions options;
    options.obscure = true;
    options.monospace = true;
    options.autofocus = focus;
    options.on_changed = [guard](const QString&) {
      // An error speaks of the values last submitted, so the first edit in any of the three fields
      // removes it.
      if (guard) guard->change_->clear_error();
    };
    auto* input = new ds::ZelviInput(std::move(options), scale);
    input->setObjectName(QString::fromLatin1(name));
    auto* wrapped = new ds::ZelviField(ds::ZelviFieldOptions{QString::fromStdString(std::string(label)), input, {}, {}},
                                       scale, body);
    frame.content().addWidget(wrapped);
    return input;
  };
  current_ = field(texts.password_dialog_current(), true, "current_password");
  next_ = field(texts.password_dialog_new(), false, "new_password");
  confirm_ = field(texts.password_dialog_confirm(), false, "confirm_password");

  rotate_row_ = new QWidget(body);
  rotate_row_->setObjectName(QStringLiteral("rotate_row"));
  auto* rotate_layout = new QHBoxLayout(rotate_row_);
  rotate_layout->setContentsMargins(0, 0, 0, 0);
  rotate_layout->setSpacing(scale.px(10));
  // Starts unticked and reports only changes, so the change object hears nothing about key
  // rotation until the box is used.
  auto* box = new ds::ZelviCheckbox(
      false,
      [guard](bool value) {
        if (guard) guard->change_->set_rotate_keys(value);
      },
      std::nullopt, ds::ZelviCheckboxSize::md, scale, rotate_row_);
  box->setObjectName(QStringLiteral("rotate_box"));
  rotate_layout->addWidget(box, 0, Qt::AlignTop);
  auto* rotate_texts = new QVBoxLayout;
  rotate_texts->setSpacing(scale.px(2));
  rotate_texts->addWidget(dialog_label(std::string(texts.password_dialog_rotate_keys()),
                                       ds::ZelviText::row_title(colors), scale, rotate_row_));
  rotate_texts->addWidget(dialog_label(std::string(texts.password_dialog_rotate_keys_text()),
                                       ds::ZelviText::caption(colors), scale, rotate_row_));
  rotate_layout->addLayout(rotate_texts, 1);
  frame.content().addWidget(rotate_row_);

  auto* error = dialog_label("", ds::ZelviText::row_subtitle(colors).with_color(colors.danger), scale, body);
  error->setObjectName(QStringLiteral("password_error"));
  // A hidden widget takes no room in the layout, so the line costs no space until refresh() shows
  // it.
  error->hide();
  error_ = error;
  frame.content().addWidget(error);
  auto* working =
      dialog_label(std::string(texts.password_dialog_rotating()), ds::ZelviText::caption(colors), scale, body);
  working->hide();
  working_note_ = working;
  frame.content().addWidget(working);

  cancel_ = dialog_button(
      std::string(texts.password_dialog_cancel()),
      [guard] {
        if (guard) guard->cancel();
      },
      ds::ZelviButtonVariant::ghost, ds::ZelviButtonSize::md, scale, &frame);
  cancel_->setObjectName(QStringLiteral("password_cancel"));
  submit_ = dialog_button(
      std::string(texts.password_dialog_change()),
      [guard] {
        // The texts are read at the moment of the press and handed over as typed; no checking is
        // done in this widget.
        if (guard) guard->change_->submit(guard->current_->text(), guard->next_->text(), guard->confirm_->text());
      },
      ds::ZelviButtonVariant::primary, ds::ZelviButtonSize::md, scale, &frame);
  submit_->setObjectName(QStringLiteral("password_submit"));
  frame.actions().addWidget(cancel_);
  frame.actions().addWidget(submit_);
  // Has to stay last: refresh() uses the fields, the rotate row, both notes and both buttons
  // without testing for null.
  refresh();
}

MasterPasswordDialog::~MasterPasswordDialog() = default;

void MasterPasswordDialog::cancel() {
  // The check is repeated here because finish() would close the frame without asking.
  if (!change_->may_close()) return;
  frame_.finish();
}

// The typed passwords leave no copy behind in the fields once the dialog closes.
void MasterPasswordDialog::wipe_fields() {
  for (auto* input : {current_, next_, confirm_}) {
    if (input == nullptr) continue;
    input->set_text(QString(input->text().size(), QChar(u'\0')));
    input->set_text(QString());
  }
}

// Brings the controls in line with the state of the change. It runs once at construction and then
// whenever the change reports something new.
void MasterPasswordDialog::refresh() {
  const bool busy = change_->busy();
  for (auto* input : {current_, next_, confirm_}) {
    if (auto* editor = input->editor()) editor->setEnabled(!busy);
  }
  rotate_row_->setEnabled(!busy);
  // Options are read, altered and set back, so the label, the handler and the look of the button
  // stay as they were made.
  auto submit = submit_->options();
  submit.loading = busy;
  submit.disabled = busy;
  submit_->set_options(submit);
  auto cancel = cancel_->options();
  cancel.disabled = busy;
  cancel_->set_options(cancel);
  // The cast holds because the constructor stores the QLabel made by dialog_label() in this
  // member.
  auto* error = static_cast<QLabel*>(error_);
  error->setText(QString::fromStdString(change_->error().value_or("")));
  error->setVisible(change_->error().has_value());
  // The note speaks of rotating keys, so it stays hidden during a change that leaves them alone.
  working_note_->setVisible(change_->working() && change_->rotate_keys());
}

// The future gives the notice after a successful close_with, or nullopt when the dialog closes in
// another way. Here the dialog answers the promise itself, where the other show functions use the
// frame's closing callback.
app_core::async::Future<std::optional<auth::UnlockNotice>, core::ServiceError> show_change_master_password(
    const DialogContext& context) {
  using Answer = std::optional<auth::UnlockNotice>;
  auto promise = std::make_shared<app_core::async::Promise<Answer, core::ServiceError>>();
  auto* frame = new DialogFrame(*context.host, password_dialog_max_width, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("password_dialog"));
  // Not leaked: the constructor makes the dialog a child of the frame's card.
  new MasterPasswordDialog(*frame, context, [promise](Answer answer) { promise->complete(std::move(answer)); });
  frame->open();
  // Comes after open(), because the frame takes the keyboard for itself when it is shown and none
  // of its controls has it.
  if (auto* first = frame->findChild<ds::ZelviInput*>(QStringLiteral("current_password")))
    if (auto* editor = first->editor()) editor->setFocus(Qt::OtherFocusReason);
  return promise->future();
}

// ---------------------------------------------------------------- about

AboutDialog::AboutDialog(DialogFrame& frame, const DialogContext& context, std::string version, AboutParts parts)
    : QWidget(&frame.panel()),
      frame_(frame),
      context_(context),
      version_(std::move(version)),
      parts_(std::move(parts)) {
  setObjectName(QStringLiteral("about_dialog"));
  // Hidden like the password dialog: it carries the state while the visible parts live in the
  // frame's body.
  hide();
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(context.host);
  QPointer<AboutDialog> guard(this);
  AboutController::Hooks hooks;
  hooks.changed = [guard] {
    if (guard) guard->refresh();
  };
  hooks.shown = [guard] { return !guard.isNull(); };
  hooks.toast = [toasts = context.toasts](const std::string& message) {
    if (toasts != nullptr) toasts->show(message);
  };
  hooks.copy = parts_.copy;
  controller_ = std::make_unique<AboutController>(*context.scope, texts, parts_.launcher, std::move(hooks));
  auto* body = frame.content().parentWidget();
  auto& column = frame.content();
  column.addWidget(new auth::OrbalenLogo(64, scale, body), 0, Qt::AlignHCenter);
  column.addWidget(dialog_label(std::string(texts.about_app_name()),
                                ds::TextStyle{22, 600, std::nullopt, 1.2, colors.text_primary}, scale, body,
                                Qt::AlignHCenter));
  // The version line is a link that does the same as the update button: it opens a known update or
  // starts a check.
  auto* version_line = new ds::ZelviTextLink(
      QString::fromStdString(texts.about_version(version_)),
      [guard] {
        if (guard) guard->press_update();
      },
      ds::ZelviText::row_subtitle(colors), colors.text_tertiary, scale, body);
  version_line->setObjectName(QStringLiteral("about_version"));
  column.addWidget(version_line, 0, Qt::AlignHCenter);
  // An empty slot at this place in the column; refresh() can replace its contents without touching
  // the rows around it.
  update_slot_ = new QVBoxLayout;
  update_slot_->setSpacing(scale.px(6));
  column.addLayout(update_slot_);
  column.addWidget(dialog_label(std::string(texts.about_tagline()),
                                ds::TextStyle{12, 400, std::nullopt, 1.5, colors.text_secondary}, scale, body,
                                Qt::AlignHCenter));
  // Adds one centred link per call, in call order. It is used only during construction, so
  // capturing the local layout and colours by reference is fine.
  auto link = [&](const std::string& text, std::function<void()> tap, const char* name, double size = 13) {
    auto* label =
        new ds::ZelviTextLink(QString::fromStdString(text), std::move(tap),
                              ds::TextStyle{size, 500, std::nullopt, 1.45, colors.brand}, std::nullopt, scale, body);
    label->setObjectName(QString::fromLatin1(name));
    column.addWidget(label, 0, Qt::AlignHCenter);
  };
  link(
      product_site_host(),
      [guard] {
        if (guard) guard->controller_->open_web(std::string(product_site_url()));
      },
      "about_site");
  link(
      std::string(texts.about_open_source()),
      [guard] {
        if (guard) guard->controller_->open_web(std::string(core_repository_url()));
      },
      "about_repository");
  link(
      std::string(texts.about_recommend()),
      [guard] {
        if (guard && guard->parts_.open_poster) guard->parts_.open_poster();
      },
      "about_poster");
  link(
      std::string(texts.about_send_feedback()),
      [guard] {
        if (!guard) return;
        // The handler is copied out first and called after the closing, so the feedback page does
        // not open beneath this dialog. The poster link above leaves the dialog open instead.
        auto open = guard->parts_.open_feedback;
        guard->frame_.finish();
        if (open) open();
      },
      "about_feedback");
  link(
      std::string(support_email()),
      [guard] {
        if (guard) guard->controller_->contact_support();
      },
      "about_support", 12);
  column.addWidget(
      dialog_label(std::string(texts.about_footer()), ds::ZelviText::caption(colors), scale, body, Qt::AlignHCenter));
  auto* close = dialog_button(
      std::string(texts.about_close()),
      [guard] {
        if (guard) guard->frame_.finish();
      },
      ds::ZelviButtonVariant::ghost, ds::ZelviButtonSize::md, scale, &frame);
  close->setObjectName(QStringLiteral("about_close"));
  frame.actions().addWidget(close);
  // Both arguments are ignored because refresh() reads the providers anew; the guard stops a late
  // notice from reaching a deleted dialog.
  auto rebuild = [guard](const auto&, const auto&) {
    if (guard) guard->refresh();
  };
  // An update can become known while the dialog is open, and the button then changes from checking
  // to updating.
  subscriptions_.push_back(context.scope->listen(app_config_value_provider, rebuild));
  subscriptions_.push_back(context.scope->listen(core::app_version_provider, rebuild));
  refresh();
}

AboutDialog::~AboutDialog() = default;

// One press has two meanings. With no pending version it starts a check and the dialog stays; with
// one it closes the dialog and hands the release to the caller.
void AboutDialog::press_update() {
  const auto pending = pending_update_version(*context_.scope);
  if (!pending) {
    controller_->check();
    return;
  }
  const auto latest = context_.scope->read(app_config_value_provider).latest;
  // Copied to a local so that the call after finish() does not depend on this dialog's members.
  auto open = parts_.open_update;
  // The update dialog opens from the caller's context once this one has closed.
  frame_.finish();
  if (latest && open) open(*latest);
}

// Rebuilds the update slot: one button and, once a check has left something to say, a line under
// it.
void AboutDialog::refresh() {
  const auto& texts = *context_.texts;
  const auto& scale = context_.scale;
  const auto& colors = ds::zelvi(context_.host);
  ds::clear_layout(*update_slot_);
  QPointer<AboutDialog> guard(this);
  auto* body = frame_.content().parentWidget();
  // Looked up again on each rebuild. A pending version gives a primary button naming it; otherwise
  // the button is secondary and offers a check.
  const auto pending = pending_update_version(*context_.scope);
  auto* button = dialog_button(
      pending ? texts.about_update_to(*pending) : std::string(texts.about_check_updates()),
      [guard] {
        if (guard) guard->press_update();
      },
      pending ? ds::ZelviButtonVariant::primary : ds::ZelviButtonVariant::secondary, ds::ZelviButtonSize::md, scale,
      body);
  button->setObjectName(QStringLiteral("about_update"));
  update_slot_->addWidget(button, 0, Qt::AlignHCenter);
  if (const auto& message = controller_->check_message()) {
    auto* line = dialog_label(*message, ds::ZelviText::caption(colors), scale, body, Qt::AlignHCenter);
    line->setObjectName(QStringLiteral("about_check_message"));
    update_slot_->addWidget(line);
  }
}

// The task ends when the dialog closes and carries no result; what the user chose goes through the
// callbacks in `parts`.
core::Task<void> show_about(const DialogContext& context, std::string version, AboutParts parts) {
  auto promise = std::make_shared<app_core::async::Promise<void, core::ServiceError>>();
  auto* frame = new DialogFrame(*context.host, about_dialog_max_width, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("about_frame"));
  frame->on_closed([promise] { promise->complete({}); });
  new AboutDialog(*frame, context, std::move(version), std::move(parts));
  frame->open();
  return promise->future();
}

// Returns whether the dialog was opened. It fills in the update and feedback handlers itself,
// while the launcher, the copy function and the poster handler come from the caller.
bool open_about_dialog(const DialogContext& context, AboutOpening opening) {
  if (context.scope == nullptr || context.host == nullptr) return false;
  auto* scope = context.scope;
  // The dialog shows the version as fixed text, so it is not opened until one is known.
  const auto version = known_app_version(*scope);
  if (!version) return false;
  AboutParts about;
  about.launcher = std::move(opening.launcher);
  about.copy = std::move(opening.copy);
  // The guarded root can be a longer-lived widget than the host; without one the host serves.
  QPointer<QWidget> root = opening.root ? opening.root : QPointer<QWidget>(context.host);
  auto runner = std::move(opening.update_runner);
  about.open_update = [root, runner, scope](const core::LatestRelease& release) {
    // The about dialog has closed by now: the update dialog opens from the root.
    QTimer::singleShot(0, root, [root, runner, scope, release] {
      if (!root) return;
      // The language is read when the sheet opens, not when the about dialog was built.
      const auto& table = l10n::localizations_for(scope->read(core::locale_provider));
      update::show_update_sheet(*root, release, runner, table, [scope](const std::string& skipped) {
        if (auto preferences = scope->read(core::preferences_service_provider))
          (*preferences)->set_skipped_update_version(skipped);
      });
    });
  };
  about.open_poster = std::move(opening.open_poster);
  // Goes through PushOnce, so a feedback page already on top is not pushed a second time.
  about.open_feedback = [scope] {
    if (auto navigator = scope->read(router::navigator_provider); navigator && *navigator)
      router::PushOnce::push_if_not_on_top(**navigator, "/settings/feedback");
  };
  (void)show_about(context, *version, std::move(about));
  return true;
}

}  // namespace vault_ui::settings
