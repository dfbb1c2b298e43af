/*
 * Builds the widgets of the unlock page and the recovery dialog, and hands what the user does in
 * them to a controller that holds the rules. Control runs in a loop: a click or keystroke calls
 * the controller, the controller calls back through its view interface, and refresh() copies the
 * controller's state into the widgets. The widgets must therefore exist before a controller call
 * can lead to a refresh. The hint bubble and the error outline sit in no layout, so resize and
 * move events keep them in place. The dialog reports its end through a promise whose future the
 * page returns to its controller.
 */
#include "vault_ui/auth/unlock_page.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"

namespace vault_ui::auth {

namespace page_ds = design_system;

namespace {

inline constexpr int unlock_column_width = 380;
// The smallest gap between the product name and the field. make_room_for_bubble() widens it while
// the hint shows and returns to it afterwards. Like the other sizes here it is unscaled and must
// pass through scale.px.
inline constexpr int name_field_gap = 22;
// Between the bubble's top and the product name above it.
inline constexpr int bubble_clearance = 4;

// The length is passed explicitly, so the view needs no terminating zero and may be part of a
// longer string.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The danger outline laid over the field while an error is set.
class ErrorOutline final : public QWidget {
 public:
  ErrorOutline(const page_ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    // The outline covers the whole field, so without this it would take the clicks meant for the
    // editor and the unlock button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = scale_.exact(1.5);
    painter.setPen(QPen(page_ds::to_qcolor(page_ds::zelvi(this).danger), stroke));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half of it would fall outside the widget and be clipped. A
    // stroke of 1.5 gives an inset of 0.75, which puts the outer edge exactly on the widget's
    // border.
    const double inset = stroke / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), scale_.exact(10), scale_.exact(10));
  }

 private:
  page_ds::Scale scale_;
};

// Two hairlines with "OR" between them.
QWidget* or_divider(const QString& text, const page_ds::Scale& scale, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("unlock_or_row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, scale.px(14), 0, scale.px(14));
  layout->setSpacing(scale.px(10));
  const auto& colors = page_ds::zelvi(parent);
  auto hairline = [&] {
    auto* line = new QFrame(row);
    line->setFixedHeight(1);
    // The frame has no shape of its own, so the line is visible only as a background filled with
    // the palette's Window colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, page_ds::to_qcolor(colors.divider));
    line->setPalette(palette);
    return line;
  };
  // Both hairlines have stretch 1 and the label none, so they share the leftover width equally and
  // the text stays centred.
  layout->addWidget(hairline(), 1);
  layout->addWidget(styled_label(text, page_ds::ZelviText::caption(colors), scale, Qt::AlignCenter, false, row));
  layout->addWidget(hairline(), 1);
  return row;
}

}  // namespace

// The size is fixed from sizeHint(), which reads scale_, so scale_ has to be initialised before
// this body runs.
TouchIdButton::TouchIdButton(const page_ds::Scale& scale, QWidget* parent) : QAbstractButton(parent), scale_(scale) {
  setObjectName(QStringLiteral("unlock_biometric"));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

// refresh() calls this each time, so an unchanged value returns early and costs no repaint. The
// flag changes only the icon's colour: the button stays clickable while inactive, and the
// controller decides what such a tap does.
void TouchIdButton::set_active(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

QSize TouchIdButton::sizeHint() const { return scale_.size(52, 52); }

void TouchIdButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = page_ds::zelvi(this);
  painter.setPen(QPen(page_ds::to_qcolor(colors.border), 1.0));
  painter.setBrush(page_ds::to_qcolor(underMouse() ? colors.hover : colors.surface));
  // Half a pixel on each side keeps the one-pixel border inside the widget.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  const double icon = scale_.exact(24);
  const QRectF box((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon);
  page_ds::paint_icon(painter, page_ds::ZelviIcons::fingerprint, box,
                      page_ds::to_qcolor(active_ ? colors.brand : colors.text_tertiary));
}

UnlockAction::UnlockAction(const QString& label, const page_ds::Scale& scale, QWidget* parent)
    : QAbstractButton(parent), scale_(scale) {
  setObjectName(QStringLiteral("unlock_action"));
  setAccessibleName(label);
  setToolTip(label);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

// Disabling the button stops clicks while an unlock runs. Return in the field does not pass
// through the button: it reaches the controller's unlock() through on_submitted.
void UnlockAction::set_busy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  setEnabled(!busy);
  update();
}

QSize UnlockAction::sizeHint() const { return scale_.size(32, 32); }

void UnlockAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = page_ds::zelvi(this);
  const double radius = scale_.exact(8);
  painter.setPen(Qt::NoPen);
  painter.setBrush(page_ds::to_qcolor(colors.brand));
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
  const QColor ink = page_ds::to_qcolor(colors.on_brand);
  if (busy_) {
    painter.setPen(QPen(ink, scale_.exact(2), Qt::SolidLine, Qt::RoundCap));
    const double side = scale_.exact(14);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // therefore starts at the top (90) and runs 270 degrees clockwise, ending at nine o'clock with
    // the upper left quarter open.
    painter.drawArc(QRectF((width() - side) / 2, (height() - side) / 2, side, side), 90 * 16, -270 * 16);
    return;
  }
  const double icon = scale_.exact(16);
  page_ds::paint_icon(painter, page_ds::ZelviIcons::lock,
                      QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon), ink);
}

// The order matters. The callbacks made in build() and the final refresh() use controller_, so it
// comes first; start() can lead the controller back into this view, so the widgets must stand
// before it. The controller gets no QObject parent because the unique_ptr owns it, and a parent
// would delete it a second time.
UnlockPage::UnlockPage(const AuthPageContext& context, QWidget* parent)
    : QWidget(parent), context_(context), reveals_(*context.timers, std::chrono::milliseconds(320)) {
  setObjectName(QStringLiteral("unlock_page"));
  motion_ = new page_ds::AnimationScope(*this, *context_.timers);
  controller_ = std::make_unique<UnlockController>(*context_.scope, *context_.timers, *context_.table,
                                                   static_cast<UnlockView&>(*this), nullptr);
  build();
  controller_->start();
  refresh();
}

UnlockPage::~UnlockPage() {
  // The password leaves the field with the page.
  if (password_ != nullptr) password_->set_text(QString());
  // The field's on_changed callback goes through controller_, so the controller has to outlive the
  // clearing above. The field itself is still there at this point, since child widgets are deleted
  // only in the QWidget destructor.
  controller_.reset();
}

// Lays out the column from top to bottom once. What shows conditionally is created here too, and
// refresh() then only switches its visibility; the notice card is the exception and is built on
// demand inside its slot.
void UnlockPage::build() {
  const auto& table = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = page_ds::zelvi(this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  column_ = new QWidget(this);
  column_->setObjectName(QStringLiteral("unlock_column"));
  column_->setMaximumWidth(scale.px(unlock_column_width));
  column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The column's stretch of 100 against 1 on each side gives it nearly all the width until its
  // maximum stops it. In a page 1000 wide at scale 1 it stops at 380, and the remaining 620 is
  // split into 310 on either side.
  outer->addWidget(column_, 100);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* logo = new OrbalenLogo(64, scale, column_);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  reveals_.add(*logo, std::chrono::milliseconds(0));
  column->addSpacing(scale.px(12));
  auto name_style = page_ds::TextStyle{17, 600, std::nullopt, 1.3, colors.text_primary};
  auto* name = styled_label(q(table.app_window_title()), name_style, scale, Qt::AlignHCenter, false, column_);
  name->setObjectName(QStringLiteral("unlock_product_name"));
  column->addWidget(name);
  reveals_.add(*name, std::chrono::milliseconds(30));
  // Kept as a member because its height changes with the bubble.
  bubble_room_ = new QSpacerItem(0, scale.px(name_field_gap), QSizePolicy::Minimum, QSizePolicy::Fixed);
  column->addSpacerItem(bubble_room_);

  field_group_ = new QWidget(column_);
  field_group_->setObjectName(QStringLiteral("unlock_field_group"));
  auto* group = new QHBoxLayout(field_group_);
  group->setContentsMargins(0, 0, 0, 0);
  // The holder is a separate layer inside the group so that the shake can change the holder's
  // margins while the group, which the bubble is positioned by, stays where it is.
  field_holder_ = new QWidget(field_group_);
  auto* holder = new QHBoxLayout(field_holder_);
  holder->setContentsMargins(0, 0, 0, 0);
  action_ = new UnlockAction(q(table.unlock_action()), scale);
  QObject::connect(action_, &QAbstractButton::clicked, this, [this] { controller_->unlock(); });
  page_ds::ZelviInputOptions options;
  options.placeholder = q(table.unlock_password_placeholder());
  options.icon = page_ds::ZelviIcons::lock;
  options.monospace = true;
  options.obscure = true;
  options.large = true;
  options.autocorrect = false;
  options.trailing = action_;
  options.on_changed = [this](const QString&) { controller_->password_edited(); };
  options.on_submitted = [this](const QString&) { controller_->unlock(); };
  password_ = new page_ds::ZelviInput(std::move(options), scale, field_holder_);
  password_->setObjectName(QStringLiteral("unlock_password"));
  holder->addWidget(password_);
  // The editor is watched for mouse presses and the input itself for resizes, which the error
  // outline has to follow.
  if (auto* editor = password_->editor()) editor->installEventFilter(this);
  password_->installEventFilter(this);
  error_outline_ = new ErrorOutline(scale, password_);
  error_outline_->hide();
  group->addWidget(field_holder_);
  column->addWidget(field_group_);
  // The bubble follows the field wherever the layout moves it.
  field_group_->installEventFilter(this);
  column_->installEventFilter(this);
  reveals_.add(*field_group_, std::chrono::milliseconds(160));

  // This box stays in the column for good, so a notice that comes and goes keeps its place between
  // the field and the error text.
  auto* notice_box = new QWidget(column_);
  notice_box->setObjectName(QStringLiteral("unlock_notice_slot"));
  notice_slot_ = new QVBoxLayout(notice_box);
  notice_slot_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(notice_box);
  reveals_.add(*notice_box, std::chrono::milliseconds(200));

  auto error_style = page_ds::ZelviText::row_subtitle(colors).with_color(colors.danger);
  error_ = styled_label(QString(), error_style, scale, Qt::AlignHCenter, true, column_);
  error_->setObjectName(QStringLiteral("unlock_error"));
  error_->setContentsMargins(0, scale.px(8), 0, 0);
  column->addWidget(error_);

  auto* link = new page_ds::ZelviTextLink(
      q(table.unlock_forgot_link()), [this] { controller_->show_recovery_dialog(); }, std::nullopt, std::nullopt, scale,
      column_);
  link->setObjectName(QStringLiteral("unlock_recovery_link"));
  link->setAlignment(Qt::AlignHCenter);
  link->setWordWrap(true);
  link->setContentsMargins(0, scale.px(9), 0, 0);
  recovery_link_ = link;
  column->addWidget(link);

  due_text_ = styled_label(q(table.unlock_master_due()), page_ds::ZelviText::row_subtitle(colors), scale,
                           Qt::AlignHCenter, true, column_);
  due_text_->setObjectName(QStringLiteral("unlock_due_text"));
  due_text_->setContentsMargins(0, scale.px(16), 0, 0);
  column->addWidget(due_text_);
  or_row_ = or_divider(q(table.unlock_or()), scale, column_);
  column->addWidget(or_row_);
  touch_id_ = new TouchIdButton(scale, column_);
  QObject::connect(touch_id_, &QAbstractButton::clicked, this, [this] { controller_->tap_biometric_button(); });
  column->addWidget(touch_id_, 0, Qt::AlignHCenter);

  // The bubble is a child of the page and not of the column, so it can overlap the column's
  // contents without pushing them about. It is created last, and place_bubble() does nothing until
  // it exists.
  bubble_ = new HintBubble(q(table.unlock_hint_title()), scale, this);
  bubble_->hide();
}

// A widget can be shown many times, but the check-in and the automatic prompt belong to the first
// showing only. The zero timer lets the show event finish before they start, and with the page as
// its context it is dropped if the page is destroyed first.
void UnlockPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (first_frame_done_) return;
  first_frame_done_ = true;
  QTimer::singleShot(0, this, [this] { controller_->after_first_frame(); });
}

void UnlockPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_bubble();
}

// Only watches: no branch consumes the event, so the field and the layouts still handle it as
// usual.
bool UnlockPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == password_ && error_outline_ != nullptr)
    error_outline_->setGeometry(password_->rect());
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      (watched == field_group_ || watched == column_))
    place_bubble();
  if (event->type() == QEvent::MouseButtonPress && password_ != nullptr && watched == password_->editor())
    controller_->password_edited();
  return QWidget::eventFilter(watched, event);
}

QString UnlockPage::password_text() const { return password_->text(); }

void UnlockPage::clear_password() { password_->set_text(QString()); }

// What the field holds stays selected, so the next try replaces a refused
// one rather than being appended to it.
void UnlockPage::focus_password() {
  if (auto* editor = password_->editor()) {
    editor->setFocus(Qt::OtherFocusReason);
    // Selecting works only on a QLineEdit; an editor of another kind just gets the focus.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
  }
}

void UnlockPage::shake() {
  // Replacing the optional drops a shake that is still running, so a second failure starts again
  // from t = 0. The curve is linear because shake_offset() already shapes the swing, and the
  // closing callback puts the margins back to zero whatever the last step left.
  shake_.emplace(
      *context_.timers, shake_duration, page_ds::Curve::Linear, [this](double t) { apply_shake(shake_offset(t)); },
      [this] { apply_shake(0); });
  shake_->start();
}

void UnlockPage::apply_shake(double offset) {
  shake_now_ = offset;
  const int shift = static_cast<int>(std::lround(context_.scale.exact(offset)));
  // Margins cannot be used as a signed offset here, so the sign picks the side. A shift of 9 gives
  // a left margin of 9 and a right one of 0; a shift of -4 gives 0 and 4. The field is thus
  // squeezed from one side and the other edge stays put.
  field_holder_->layout()->setContentsMargins(std::max(0, shift), 0, std::max(0, -shift), 0);
}

// Widens the gap above the field so that the bubble does not cover the product name. Suppose a
// group 48 high, a scaled offset of 40 and a bubble 60 high: the bubble's lower edge lies 8 below
// the group's top, so 60 - 8 + 4 = 56 is needed and replaces the usual 22.
void UnlockPage::make_room_for_bubble() {
  const auto& scale = context_.scale;
  int room = scale.px(name_field_gap);
  // isHidden() reports the bubble's own setting. isVisible() would be false for as long as the
  // page itself is not shown, and the room would be missing at the first layout.
  if (!bubble_->isHidden()) {
    // The bubble's lower edge sits inside the field group, this far above its bottom.
    const int inside_group = field_group_->sizeHint().height() - scale.px(hint_bubble_offset);
    room = std::max(room, bubble_->sizeHint().height() - inside_group + scale.px(bubble_clearance));
  }
  // This ends a loop: a new height moves the field group, the event filter answers with
  // place_bubble(), and that comes back here with the same room.
  if (bubble_room_->sizeHint().height() == room) return;
  bubble_room_->changeSize(0, room, QSizePolicy::Minimum, QSizePolicy::Fixed);
  // A layout does not notice a change to a spacer item by itself; it has to be invalidated before
  // the new height takes effect.
  column_->layout()->invalidate();
}

// Centres the bubble over the field group. The null test is needed because resize and filter
// events can arrive while build() is still running. If the room has just changed, the group has
// yet to move; its move event then calls this again with the final position.
void UnlockPage::place_bubble() {
  if (bubble_ == nullptr || field_group_ == nullptr || bubble_room_ == nullptr) return;
  make_room_for_bubble();
  bubble_->adjustSize();
  const QSize size = bubble_->sizeHint();
  const QPoint group_bottom = field_group_->mapTo(this, QPoint(field_group_->width() / 2, field_group_->height()));
  const int bottom = group_bottom.y() - context_.scale.px(hint_bubble_offset);
  bubble_->setGeometry(group_bottom.x() - size.width() / 2, bottom - size.height(), size.width(), size.height());
  bubble_->raise();
}

// Copies the controller's whole state into the widgets rather than applying single changes, so it
// can be called after any change and repeating it does no harm.
void UnlockPage::refresh() {
  const auto& c = *controller_;
  action_->set_busy(c.busy());
  error_->setVisible(c.error().has_value());
  error_->setText(c.error() ? QString::fromStdString(*c.error()) : QString());
  error_outline_->setGeometry(password_->rect());
  error_outline_->setVisible(c.error().has_value());
  error_outline_->raise();
  recovery_link_->setVisible(c.shows_recovery_link());
  // bubble_shown() is true only when a hint is present, which makes the dereference valid. The
  // text is set before the bubble is shown and measured.
  if (c.bubble_shown()) bubble_->set_hint(QString::fromStdString(*c.hint()));
  bubble_->setVisible(c.bubble_shown());
  const auto notice = c.notice();
  // The card is rebuilt only when its content differs from what is on display, so an ordinary
  // refresh leaves it alone.
  if (notice != notice_shown_) {
    notice_shown_ = notice;
    if (notice_ != nullptr) notice_->deleteLater();
    // The holder is deleted later by the event loop. The pointer is cleared now, or a change from
    // a card to none would leave it dangling for the next change to delete again.
    notice_ = nullptr;
    if (notice) {
      page_ds::HintCardOptions options;
      options.icon = notice->icon;
      options.tone = notice->tone;
      options.title = QString::fromStdString(notice->title);
      options.body = QString::fromStdString(notice->message);
      // The holder carries the top margin, so the gap exists only together with a card. It starts
      // without a parent and gets one when the slot's layout takes it in.
      auto* holder = new QWidget;
      holder->setObjectName(QStringLiteral("unlock_notice"));
      auto* layout = new QVBoxLayout(holder);
      layout->setContentsMargins(0, context_.scale.px(14), 0, 0);
      layout->addWidget(new page_ds::HintCard(std::move(options), context_.scale, holder));
      notice_slot_->addWidget(holder);
      notice_ = holder;
    }
  }
  const auto area = c.biometric_area();
  due_text_->setVisible(area == BiometricArea::due_text);
  or_row_->setVisible(area == BiometricArea::button);
  touch_id_->setVisible(area == BiometricArea::button);
  touch_id_->set_active(c.biometric_button_active());
  touch_id_->setAccessibleName(QString::fromStdString(c.biometric_name()));
  touch_id_->setToolTip(QString::fromStdString(c.biometric_name()));
  // Comes last because the lines above can change both the heights in the column and the bubble's
  // own size.
  place_bubble();
}

void UnlockPage::toast(const std::string& message, page_ds::ToastTone tone, page_ds::ZelviIcons icon) {
  // Toasts are optional in the context; without a presenter the message is dropped.
  if (context_.toasts == nullptr) return;
  page_ds::ToastOptions options;
  options.tone = tone;
  options.icon = icon;
  context_.toasts->show(QString::fromStdString(message), std::move(options));
}

RecoveryFuture UnlockPage::open_recovery_dialog() {
  auto* dialog = new RecoveryResetDialog(*this, context_);
  dialog->open();
  // The dialog's constructor gives the key field this object name, and the result is used without
  // a null test, so the two names must change together.
  if (auto* editor = dialog->findChild<page_ds::ZelviInput*>(QStringLiteral("recovery_key"))->editor())
    editor->setFocus(Qt::OtherFocusReason);
  return dialog->result();
}

// Shared wording for the erase confirmation; the caller chooses the widget it opens over and acts
// on the returned future.
page_ds::ConfirmFuture confirm_erase_local(QWidget& context, const app_core::l10n::AppLocalizations& table,
                                           const page_ds::Scale& scale) {
  page_ds::ConfirmOptions options;
  options.title = q(table.erase_local_title());
  options.message = q(table.erase_local_message());
  options.confirm_label = q(table.erase_local_confirm());
  options.cancel_label = q(table.recovery_cancel());
  options.danger_confirm = true;
  options.tone = page_ds::HintToneSeed::danger;
  return page_ds::ConfirmDialog::show(context, std::move(options), scale);
}

RecoveryResetDialog::RecoveryResetDialog(QWidget& host, const AuthPageContext& context)
    : page_ds::Overlay(host, QColor(0, 0, 0, 100)), context_(context) {
  setObjectName(QStringLiteral("recovery_dialog"));
  controller_ =
      std::make_unique<RecoveryResetController>(*context_.scope, *context_.table, static_cast<RecoveryView&>(*this));
  const auto& table = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = page_ds::zelvi(&host);
  // Dismissing, cancelling and the controller's own outcomes all end in close_with(), which lets
  // just the first one through.
  on_dismiss([this] { close_with(RecoveryOutcome::closed); });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(scale.margins(24, 24, 24, 24));
  outer->addStretch(1);
  auto* panel = new page_ds::ZelviCard(scale, false, 16, this);
  panel->setObjectName(QStringLiteral("recovery_panel"));
  // 400 for the contents plus the 24 of padding on each side set below.
  panel->setMaximumWidth(scale.px(400 + 48));
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(panel, 100);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);

  // The cast is unchecked: it holds only as long as the card's own layout is a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(panel->layout());
  column->setContentsMargins(scale.margins(24, 24, 24, 24));
  column->setSpacing(scale.px(10));
  column->addWidget(styled_label(q(table.recovery_title()), page_ds::ZelviText::card_title(colors), scale,
                                 Qt::AlignLeft, true, panel));
  column->addWidget(styled_label(q(table.recovery_body()), page_ds::ZelviText::row_subtitle(colors), scale,
                                 Qt::AlignLeft, true, panel));
  page_ds::ZelviInputOptions key;
  key.placeholder = q(table.recovery_key_placeholder());
  key.monospace = true;
  key.capitalization = page_ds::TextCapitalization::characters;
  key.autocorrect = false;
  key_ = new page_ds::ZelviInput(std::move(key), scale, panel);
  key_->setObjectName(QStringLiteral("recovery_key"));
  column->addWidget(key_);
  page_ds::ZelviInputOptions next;
  next.placeholder = q(table.recovery_new_placeholder());
  next.obscure = true;
  next.on_changed = [](const QString&) {};
  new_password_ = new page_ds::ZelviInput(std::move(next), scale, panel);
  new_password_->setObjectName(QStringLiteral("recovery_new"));
  column->addWidget(new_password_);
  page_ds::ZelviInputOptions confirm;
  confirm.placeholder = q(table.recovery_confirm_placeholder());
  confirm.obscure = true;
  confirm.on_changed = [](const QString&) {};
  confirm.on_submitted = [this](const QString&) { submit(); };
  confirmation_ = new page_ds::ZelviInput(std::move(confirm), scale, panel);
  confirmation_->setObjectName(QStringLiteral("recovery_confirm"));
  column->addWidget(confirmation_);
  error_ = styled_label(QString(), page_ds::ZelviText::row_subtitle(colors).with_color(colors.danger), scale,
                        Qt::AlignLeft, true, panel);
  error_->setObjectName(QStringLiteral("recovery_error"));
  error_->hide();
  column->addWidget(error_);
  auto link_style = page_ds::ZelviText::caption(colors);
  auto* erase = new page_ds::ZelviTextLink(
      q(table.recovery_erase_link()),
      [this] {
        // refresh() does not disable this link during a reset, so the busy test has to be made at
        // the click.
        if (!controller_->busy()) controller_->erase_local();
      },
      link_style, colors.danger, scale, panel);
  erase->setObjectName(QStringLiteral("recovery_erase"));
  erase->setAlignment(Qt::AlignHCenter);
  column->addWidget(erase);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_button_ = new page_ds::ZelviButton(button_options(
                                                q(table.recovery_cancel()),
                                                [this] {
                                                  if (!controller_->busy()) close_with(RecoveryOutcome::closed);
                                                },
                                                page_ds::ZelviButtonVariant::secondary),
                                            scale, panel);
  cancel_button_->setObjectName(QStringLiteral("recovery_cancel"));
  submit_button_ =
      new page_ds::ZelviButton(button_options(q(table.recovery_submit()), [this] { submit(); }), scale, panel);
  submit_button_->setObjectName(QStringLiteral("recovery_submit"));
  buttons->addWidget(cancel_button_);
  buttons->addWidget(submit_button_);
  column->addLayout(buttons);
}

// Also covers a dialog destroyed with its host without close_with() having run, whose waiter would
// otherwise never hear back. After close_with() this is a second completion, so the code relies on
// the first outcome standing.
RecoveryResetDialog::~RecoveryResetDialog() {
  // Closing in any way ends the wait; the fields' texts go with the dialog.
  promise_.complete(RecoveryOutcome::closed);
  for (auto* input : {key_, new_password_, confirmation_})
    if (input != nullptr) input->set_text(QString());
}

// Hands over the raw texts; nothing is checked in the dialog, and a refusal comes back through the
// controller's error and refresh().
void RecoveryResetDialog::submit() { controller_->submit(key_->text(), new_password_->text(), confirmation_->text()); }

// closed_ is set before the promise completes, so a call that comes back here from the completion
// returns at once. Deletion is deferred because this can run inside a click handler of one of the
// dialog's own buttons.
void RecoveryResetDialog::close_with(RecoveryOutcome outcome) {
  if (closed_) return;
  closed_ = true;
  promise_.complete(outcome);
  hide();
  deleteLater();
}

void RecoveryResetDialog::refresh() {
  const bool busy = controller_->busy();
  error_->setVisible(controller_->error().has_value());
  error_->setText(controller_->error() ? QString::fromStdString(*controller_->error()) : QString());
  // The current options are copied, changed in one flag and set again, so the label and the click
  // callback survive. Building fresh options here would lose them.
  auto submit_options = submit_button_->options();
  submit_options.loading = busy;
  submit_button_->set_options(std::move(submit_options));
  auto cancel_options = cancel_button_->options();
  cancel_options.disabled = busy;
  cancel_button_->set_options(std::move(cancel_options));
}

// Opens over this dialog and not over the page, so the dialog remains behind the question and is
// still there if the user declines.
page_ds::ConfirmFuture RecoveryResetDialog::confirm_erase() {
  return confirm_erase_local(*this, *context_.table, context_.scale);
}

}  // namespace vault_ui::auth
