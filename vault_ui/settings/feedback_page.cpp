/*
 * Shows the feedback form as a page and keeps its widgets in step with a FeedbackForm, which holds
 * the category, texts, screenshots and sending state. The constructor wires the picker and toasts
 * into the form, then build() creates the fixed widgets once. From then on input flows one way: a
 * chip, field or button calls into the form, and the form's on_changed leads to refresh(), which
 * draws the chips and thumbnails anew and updates the details field and the Send button. Chips and
 * thumbnails therefore keep no lasting state of their own.
 */
#include "vault_ui/settings/feedback_page.hpp"
#include "vault_ui/utils/save_file.hpp"

#include <QAbstractButton>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"

namespace vault_ui::settings {

namespace feedback_page {

using app_core::services::FeedbackCategory;

// The round 20 px remove button with a small cross, over a thumbnail's corner.
class RemoveDot final : public QAbstractButton {
 public:
  // The dot paints only a cross and has no text, so the label is given both to accessibility and
  // to the tooltip.
  RemoveDot(const QString& label, std::function<void()> on_pressed, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [on_pressed = std::move(on_pressed)] { on_pressed(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 230), 1));
    painter.setBrush(QColor(0, 0, 0, 150));
    // A 1 px pen is centred on the outline, so half of it would fall outside the widget and be cut
    // off. At 20 px the ellipse runs from 0.5 to 19.5 and its stroke fills 0 to 20 exactly.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QPen cross(Qt::white, 1.6);
    cross.setCapStyle(Qt::RoundCap);
    painter.setPen(cross);
    // The centre is taken in floating point: a 20 px dot gives 10.0, while the integer
    // QRect::center() would give 9 and leave the cross off centre.
    const QPointF c = QRectF(rect()).center();
    painter.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
    painter.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
  }
};

// A 72 × 72 preview cropped to fill, corners of 10, and a round remove
// button over its top-right corner.
class Thumb final : public QWidget {
 public:
  Thumb(const app_core::services::FeedbackImage& image, QString delete_label, std::function<void()> on_remove,
        const design_system::Scale& scale, QWidget* parent)
      : QWidget(parent), scale_(scale) {
    // The 78 square is the 72 picture plus 6 above and to the right of it, room for the remove
    // button to overhang. At scale 1 the picture covers x 0 to 72 and y 6 to 78, and the button x
    // 58 to 78 and y 0 to 20. Changing one of these numbers means changing the others and the box
    // in paintEvent().
    setFixedSize(scale_.size(78, 78));
    // The bytes are decoded once here, not on each paint. Data that cannot be decoded leaves a
    // null image, which paintEvent() shows as the plain grey tile, still with its remove button.
    picture_ = QImage::fromData(image.bytes.data(), static_cast<int>(image.bytes.size()));
    auto* remove = new RemoveDot(delete_label, std::move(on_remove), this);
    remove->setObjectName("feedback-thumb-remove");
    remove->setGeometry(scale_.px(58), 0, scale_.px(20), scale_.px(20));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, scale_.exact(6), scale_.exact(72), scale_.exact(72));
    QPainterPath clip;
    clip.addRoundedRect(box, scale_.exact(10), scale_.exact(10));
    // The clip has to be set before the fill and the image, since it is what rounds the corners of
    // both. The grey fill also shows through transparent parts of a picture.
    painter.setClipPath(clip);
    painter.fillRect(box, QColor(0x8e, 0x8e, 0x93, 60));
    if (picture_.isNull()) return;
    // Scales so that the shorter side fills the box and the longer one overflows evenly. A 1600 ×
    // 900 picture at scale 1 becomes 128 × 72 and is drawn from x = 36 - 64 = -28, so the clip
    // cuts 28 from each side.
    const QSize fill = picture_.size().scaled(scale_.size(72, 72), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center().x() - fill.width() / 2.0, box.center().y() - fill.height() / 2.0,
                             fill.width(), fill.height()),
                      picture_);
  }

 private:
  design_system::Scale scale_;
  QImage picture_;
};

// A category chip: a pill with a border and 12 px semi-bold text, in the
// selected colours when chosen; a checkable button to accessibility.
class Chip final : public QAbstractButton {
 public:
  Chip(const QString& label, bool selected, std::function<void()> on_pressed, const design_system::Scale& scale,
       QWidget* parent = nullptr)
      : QAbstractButton(parent), scale_(scale) {
    setText(label);
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(scale_.px(12));
    font.setWeight(QFont::DemiBold);
    setFont(font);
    // A checkable button toggles before it emits clicked, so a press on the chip already chosen
    // would switch it off; setting it checked again prevents that. The callback comes last because
    // a refresh of the page replaces the chips, and nothing here may touch this one afterwards.
    connect(this, &QAbstractButton::clicked, this, [this, on_pressed = std::move(on_pressed)] {
      setChecked(true);
      on_pressed();
    });
  }
  // Leaves 12 on each side of the text. At scale 1 a label 50 px wide gives a chip of 74 × 28.
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + scale_.px(24), scale_.px(28));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colours are looked up on each paint and not stored, so a repaint after a change of
    // brightness uses the right set.
    const auto& colors = design_system::zelvi_colors(design_system::brightness_of(this));
    const bool on = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(design_system::to_qcolor(on ? colors.brand : colors.border), 1));
    painter.setBrush(design_system::to_qcolor(on ? colors.brand_soft : colors.surface));
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes the ends full half circles, whatever the scale: 13.5 for a
    // chip 28 high, after the half-pixel inset.
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(design_system::to_qcolor(on ? colors.brand : colors.text_secondary));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  design_system::Scale scale_;
};

// Plain text is forced because a QLabel otherwise guesses the format and would render a text that
// looks like markup.
QLabel* section_label(const QString& text, const design_system::Scale& scale, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(scale.px(12));
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

// The length is passed on explicitly, as a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace feedback_page

// The returned picker may be called after the parent has gone, so it holds the parent through a
// QPointer; the dialog then opens without a parent instead of using a dangling one.
FeedbackImagePicker pick_with_file_dialog(QWidget& parent, app_core::services::AutoLockService* auto_lock) {
  QPointer<QWidget> guard(&parent);
  return [guard, auto_lock]() -> app_core::services::Task<std::vector<ScreenshotCandidate>> {
    app_core::async::Promise<std::vector<ScreenshotCandidate>, app_core::services::ServiceError> chosen;
    // getOpenFileNames() blocks in its own event loop until the dialog closes, so the promise is
    // completed before this lambda returns. Cancelling completes it with an empty list, not with
    // an error.
    auto run = [guard, chosen]() mutable {
      std::vector<ScreenshotCandidate> candidates;
      const QStringList files = QFileDialog::getOpenFileNames(guard, QString(), utils::file_dialog_start(),
                                                              "images (*.png *.jpg *.jpeg *.webp)");
      for (const QString& file : files) candidates.push_back(screenshot_from_file(file.toStdString()));
      chosen.complete(std::move(candidates));
    };
    // The order matters: the task has to be pending and under the auto-lock hold before run()
    // opens the blocking dialog. With run() first, the hold would begin only after the dialog had
    // closed.
    auto task = chosen.future();
    if (auto_lock != nullptr) task = auto_lock->hold_while(std::move(task));
    run();
    return task;
  };
}

// The texts are kept by reference, so the object behind parts.texts must outlive the page.
FeedbackPage::FeedbackPage(FeedbackFormParts parts, std::optional<std::string> diagnostics,
                           app_core::time::TimerScheduler& timers, app_core::services::AutoLockService* auto_lock,
                           const design_system::Scale& scale, QWidget* parent)
    : QWidget(parent), texts_(*parts.texts), scale_(scale) {
  setObjectName("feedback-page");
  if (!parts.pick) parts.pick = pick_with_file_dialog(*this, auto_lock);
  auto show_toast = parts.toast;
  // Wraps the caller's toast handler, so a toast appears on the page and is then passed on. This
  // has to happen before parts is moved into the form. The lambda reads toasts_ only when called,
  // and toasts_ is created after the form.
  parts.toast = [this, show_toast](const FeedbackToast& toast) {
    if (toast.kind == FeedbackToastKind::error)
      toasts_->error(feedback_page::qs(toast.text));
    else
      toasts_->show(feedback_page::qs(toast.text));
    show_toast(toast);
  };
  form_ = std::make_unique<FeedbackForm>(std::move(parts), std::move(diagnostics));
  // refresh() uses widgets that exist only after build(), so the form must not report a change
  // before the constructor has finished.
  form_->on_changed = [this] { refresh(); };
  toasts_ = std::make_unique<design_system::ToastManager>(*this, timers, scale_);
  build();
}

// The form is closed in the destructor's body, while toasts_ and the other members its callbacks
// reach are still alive.
FeedbackPage::~FeedbackPage() { form_->close(); }

// Qt sends this event each time the page is shown, so prefill() is called again on every return to
// it, not just the first time.
void FeedbackPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  form_->prefill();
}

void FeedbackPage::mousePressEvent(QMouseEvent* event) {
  // A press on empty page space takes the keyboard focus away.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  QWidget::mousePressEvent(event);
}

// Runs once, at the end of the constructor, and needs form_ for its starting values. The widgets
// kept in raw pointers belong to their Qt parents. The chip and thumbnail rows are left empty here
// and filled by the closing refresh().
void FeedbackPage::build() {
  using feedback_page::qs;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* title = new QLabel(qs(texts_.feedback_title()), this);
  title->setObjectName("feedback-title");
  QFont title_font = title->font();
  title_font.setPixelSize(scale_.px(17));
  title_font.setWeight(QFont::DemiBold);
  title->setFont(title_font);
  title->setAlignment(Qt::AlignCenter);
  title->setContentsMargins(0, scale_.px(12), 0, scale_.px(12));
  outer->addWidget(title);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  body->setAutoFillBackground(false);
  auto* body_column = new QVBoxLayout(body);
  body_column->setContentsMargins(scale_.margins(24, 24, 24, 24));
  auto* card = new design_system::ZelviCard(scale_, false, 12, body);
  card->setObjectName("feedback-card");
  card->setMaximumWidth(scale_.px(feedback_card_max_width));
  // The Maximum policy stops the card from growing beyond its natural height; the stretch added
  // below it takes the spare space of a tall window.
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  // Centred: the card takes up to its maximum width, the sides share the rest.
  auto* centring = new QHBoxLayout();
  // With stretches of 1, 1000 and 1 a narrow row goes almost wholly to the card. In a row 860 wide
  // the card stops at 560 and each side gets 150.
  centring->addStretch(1);
  centring->addWidget(card, 1000);
  centring->addStretch(1);
  body_column->addLayout(centring);
  body_column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // The card's own column, with its inner insets.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->setSpacing(scale_.px(8));
  column->addWidget(feedback_page::section_label(qs(texts_.feedback_type()), scale_, card));
  chips_ = new QHBoxLayout();
  chips_->setSpacing(scale_.px(8));
  column->addLayout(chips_);
  column->addSpacing(scale_.px(8));
  column->addWidget(feedback_page::section_label(qs(texts_.feedback_details()), scale_, card));
  design_system::ZelviInputOptions details;
  details.placeholder = qs(texts_.feedback_details_hint());
  details.min_lines = 5;
  details.max_lines = 10;
  details.capitalization = design_system::TextCapitalization::sentences;
  details.initial_text = qs(form_->details());
  details.on_changed = [this](const QString& text) { form_->set_details(text.toStdString()); };
  details_ = new design_system::ZelviInput(std::move(details), scale_, card);
  details_->setObjectName("feedback-details");
  column->addWidget(details_);
  column->addSpacing(scale_.px(8));
  column->addWidget(feedback_page::section_label(qs(texts_.feedback_screenshots()), scale_, card));
  thumbnails_ = new QHBoxLayout();
  thumbnails_->setSpacing(scale_.px(10));
  column->addLayout(thumbnails_);
  column->addSpacing(scale_.px(8));
  column->addWidget(feedback_page::section_label(qs(texts_.feedback_email()), scale_, card));
  design_system::ZelviInputOptions email;
  email.placeholder = qs(texts_.feedback_email_hint());
  email.keyboard_type = design_system::InputKind::email;
  email.autofill_hints = {"email"};
  email.capitalization = design_system::TextCapitalization::none;
  email.on_changed = [this](const QString& text) { form_->set_email(text.toStdString()); };
  email_ = new design_system::ZelviInput(std::move(email), scale_, card);
  email_->setObjectName("feedback-email");
  column->addWidget(email_);
  column->addSpacing(scale_.px(8));
  design_system::HintCardOptions hint;
  hint.icon = design_system::ZelviIcons::info;
  hint.tone = design_system::HintTone::neutral;
  hint.body = qs(texts_.feedback_privacy_note());
  column->addWidget(new design_system::HintCard(std::move(hint), scale_, card));
  column->addSpacing(scale_.px(8));
  design_system::ZelviButtonOptions send;
  send.label = qs(texts_.feedback_send());
  send.expand = true;
  send.on_pressed = [this] { form_->submit(); };
  send_ = new design_system::ZelviButton(std::move(send), scale_, card);
  send_->setObjectName("feedback-send");
  column->addWidget(send_);
  refresh();
}

// The chips do not exclude one another; the single selection comes from comparing each with the
// form's category. That is why the whole row is built again after a change.
void FeedbackPage::rebuild_chips() {
  using app_core::services::FeedbackCategory;
  design_system::clear_layout(*chips_);
  const std::pair<FeedbackCategory, std::string_view> chips[] = {
      {FeedbackCategory::Suggestion, texts_.feedback_category_suggestion()},
      {FeedbackCategory::Bug, texts_.feedback_category_bug()},
      {FeedbackCategory::Sync, texts_.feedback_category_sync()},
      {FeedbackCategory::Other, texts_.feedback_category_other()}};
  for (const auto& [category, label] : chips) {
    auto* chip = new feedback_page::Chip(
        feedback_page::qs(label), form_->category() == category, [this, category] { form_->set_category(category); },
        scale_);
    // The name carries the enum's number, so reordering FeedbackCategory changes the object names.
    chip->setObjectName(QString("feedback-chip-%1").arg(static_cast<int>(category)));
    chips_->addWidget(chip);
  }
  chips_->addStretch(1);
}

// Each remove callback holds a position in the form's list, which is right only until the list
// changes. After the first of three pictures is removed, the one at index 1 moves to 0, so the row
// has to be rebuilt before the next press.
void FeedbackPage::rebuild_thumbnails() {
  design_system::clear_layout(*thumbnails_);
  const auto& shots = form_->screenshots();
  for (std::size_t index = 0; index < shots.size(); ++index) {
    auto* thumb = new feedback_page::Thumb(
        shots[index], feedback_page::qs(texts_.feedback_delete_screenshot()),
        [this, index] { form_->remove_screenshot(index); }, scale_, nullptr);
    thumb->setObjectName("feedback-thumb");
    thumbnails_->addWidget(thumb);
  }
  // The add button exists only while the form accepts another picture; at the limit it is left
  // out, not disabled.
  if (form_->can_add_screenshot()) {
    design_system::ZelviButtonOptions add;
    add.label = feedback_page::qs(texts_.feedback_add_screenshot());
    add.variant = design_system::ZelviButtonVariant::secondary;
    add.size = design_system::ZelviButtonSize::sm;
    add.icon = design_system::ZelviIcons::plus;
    add.on_pressed = [this] { form_->add_images(); };
    auto* button = new design_system::ZelviButton(std::move(add), scale_);
    button->setObjectName("feedback-add-screenshot");
    thumbnails_->addWidget(button, 0, Qt::AlignVCenter);
  }
  thumbnails_->addStretch(1);
}

void FeedbackPage::refresh() {
  rebuild_chips();
  rebuild_thumbnails();
  // Typing has already put the same text in the form, so the field is left alone then and not
  // rewritten under the user's cursor. Only a change made by the form itself is written back.
  if (details_->text().toStdString() != form_->details()) details_->set_text(feedback_page::qs(form_->details()));
  // Starts from the button's current options and changes loading alone; a fresh set would drop the
  // label and the press handler.
  auto options = send_->options();
  options.loading = form_->sending();
  send_->set_options(std::move(options));
}

}  // namespace vault_ui::settings
