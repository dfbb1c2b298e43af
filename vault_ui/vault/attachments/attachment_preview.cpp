/*
 * Fetches one attachment, chooses a body by its kind and shows it in a centred card over the
 * window. The constructor builds the card and calls load, which puts up a spinner and passes the
 * bytes to show_bytes; a PDF goes on through show_pdf and pdf_ready once its document reports
 * Ready. Bodies and messages alike go in through replace_body, which records body_kind_; the keys,
 * message() and the page bar depend on that value. The pager counts pages from one, Qt's navigator
 * from zero. An open PDF reads straight from bytes_, so view, document and buffer have to go
 * before the bytes.
 */
#include "vault_ui/vault/attachments/attachment_preview.hpp"

#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zoomable_image_view.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/vault/attachments/attachment_decode.hpp"
#include "vault_ui/vault/project_widgets.hpp"

namespace vault_ui::vault::attachments {

namespace {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;

constexpr std::chrono::milliseconds grow_duration{100};
// The card starts at 92 percent of its final size and grows about its centre.
constexpr double grow_from = 0.92;

// The length is passed along because a string_view need not end in a zero byte.
QString preview_qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The card: its fill and rounded edge; the content lies inside.
class PreviewCard final : public QWidget {
 public:
  PreviewCard(ds::Argb fill, double radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(fill_));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }
  // Presses on the card never reach the layer below, which would close it.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  ds::Argb fill_;
  double radius_;
};

// A bar with a hairline at its top or bottom edge.
class EdgedBar final : public QWidget {
 public:
  EdgedBar(bool line_at_bottom, QWidget* parent) : QWidget(parent), bottom_(line_at_bottom) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(ds::to_qcolor(ds::zelvi(this).divider), 0.5));
    // The pen is 0.5 wide and centred on y, so an inset of 0.25 keeps the whole stroke inside the
    // bar: at height 52 it covers 51.5 to 52.
    const double y = bottom_ ? height() - 0.25 : 0.25;
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
  }

 private:
  bool bottom_;
};

// One line cut with an ellipsis to the room it has.
class ElidedLabel final : public QLabel {
 public:
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    // File names come from outside, so markup in a name is shown as typed instead of being
    // rendered.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(0);
    // Ignored lets the layout make the label narrower than its text; otherwise a long name would
    // claim its full width and never be cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // The cut starts from full_ each time, since text() may already have lost letters that a wider
    // label has room for again.
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

// The loading ring (stroke 2).
class Spinner final : public QWidget {
 public:
  Spinner(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ds::to_qcolor(ds::zelvi(this).brand), scale_.exact(2), Qt::SolidLine, Qt::RoundCap));
    const double side = scale_.exact(24);
    // Qt counts arcs in sixteenths of a degree, with zero at three o'clock and negative spans
    // running clockwise. This one starts at twelve and covers three quarters, ending at nine.
    painter.drawArc(QRectF((width() - side) / 2, (height() - side) / 2, side, side), 90 * 16, -270 * 16);
  }

 private:
  ds::Scale scale_;
};

ds::ZelviIconButton* icon_button(ds::ZelviIcons icon, const QString& tooltip, std::function<void()> pressed,
                                 const ds::Scale& scale, QWidget* parent, const char* name) {
  auto* button =
      new ds::ZelviIconButton({.icon = icon, .on_pressed = std::move(pressed), .tooltip = tooltip}, scale, parent);
  button->setObjectName(QString::fromLatin1(name));
  // A click must not take the keyboard focus to the button, since Left and Right are handled in
  // the dialog's own keyPressEvent.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// kind_ is worked out from the member meta_, not the parameter, which has been moved from by then;
// meta_ must stay declared before kind_. hold_ is taken on the view's scope here and released in
// close_preview.
AttachmentPreviewDialog::AttachmentPreviewDialog(const PreviewContext& context, std::string item_id,
                                                 models::AttachmentMeta meta, std::function<void()> save)
    : Overlay(*context.host, ds::to_qcolor(ds::with_opacity(ds::zelvi(context.host).ink, 0.4))),
      context_(context),
      item_id_(std::move(item_id)),
      meta_(std::move(meta)),
      save_(std::move(save)),
      kind_(attachment_preview_kind(meta_)),
      hold_(context.view.scope) {
  setObjectName(QStringLiteral("attachment_preview"));
  const auto& scale = context_.scale;
  const auto theme = ds::ZelviTheme::of(ds::brightness_of(context_.host));
  panel_ = new PreviewCard(theme.dialog.background, scale.exact(theme.dialog.radius), this);
  panel_->setObjectName(QStringLiteral("attachment_preview_card"));
  column_ = new QVBoxLayout(panel_);
  // Room below for the card's rounded corners.
  column_->setContentsMargins(0, 0, 0, scale.px(theme.dialog.radius) / 2);
  column_->setSpacing(0);
  // The title bar takes index 0 of the column; replace_body relies on this when it inserts the
  // body at index 1.
  column_->addWidget(title_bar());
  on_dismiss([this] { close_preview(); });
  // Without timers for the host there is no entrance, and grow_ keeps its initial 1.0, so the card
  // has its full size from the first layout.
  if (auto* timers = ds::AnimationScope::timers_for(context_.host)) {
    entrance_.emplace(*timers, grow_duration, ds::Curve::EaseOutCubic, [this](double t) {
      // With t at 0 the factor is 0.92, at 0.5 it is 0.96 and at 1 it is 1.0, where place stops
      // shrinking the card.
      grow_ = grow_from + (1.0 - grow_from) * t;
      place();
    });
    entrance_->start();
  }
  // Comes last because load may put a message into the column at once, which needs panel_, column_
  // and the title bar in place.
  load();
}

// Also covers a dialog destroyed without close_preview, for example together with its parent:
// on_closed_ still runs, so whoever waits for the preview to end is told. After close_preview
// closed_ is already true and the callback does not run twice.
AttachmentPreviewDialog::~AttachmentPreviewDialog() {
  // The view and the document go before the bytes they read.
  delete pdf_view_.data();
  document_.reset();
  buffer_.reset();
  if (!closed_ && on_closed_) {
    closed_ = true;
    std::move(on_closed_)();
  }
}

QWidget* AttachmentPreviewDialog::title_bar() {
  const auto& table = *context_.view.table;
  const auto& scale = context_.scale;
  auto* bar = new EdgedBar(true, panel_);
  bar->setObjectName(QStringLiteral("attachment_preview_title_bar"));
  bar->setFixedHeight(scale.px(preview_title_bar_height));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(scale.px(12), 0, scale.px(12), 0);
  row->setSpacing(scale.px(8));
  row->addWidget(icon_button(
      ds::ZelviIcons::close, preview_qtext(table.attachments_preview_close()), [this] { close_preview(); }, scale, bar,
      "attachment_preview_close"));
  auto* name = new ElidedLabel(preview_qtext(meta_.name), bar);
  name->setObjectName(QStringLiteral("attachment_preview_name"));
  const auto style = ds::ZelviText::nav_title(ds::zelvi(context_.host));
  name->setFont(style.font(scale));
  QPalette palette = name->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(style.color));
  name->setPalette(palette);
  row->addWidget(name, 1);
  row->addWidget(icon_button(
      ds::ZelviIcons::export_icon, preview_qtext(table.attachments_preview_download()),
      [this] {
        // An empty save_ makes the button do nothing. The bytes held for the preview are not
        // handed over.
        if (save_) save_();
      },
      scale, bar, "attachment_preview_download"));
  return bar;
}

std::optional<std::string> AttachmentPreviewDialog::message() const {
  // message_ keeps its last text when another body replaces the message, so the body kind decides
  // whether it counts.
  if (body_kind_ != PreviewBody::message) return std::nullopt;
  return message_;
}

// Each way out leaves a body in the card: a message when the kind has no preview, the service is
// unavailable or the read fails, otherwise the spinner until the bytes arrive.
void AttachmentPreviewDialog::load() {
  const auto& table = *context_.view.table;
  // Checked before the read, so a file that cannot be previewed is not fetched at all.
  if (!kind_) return show_message(no_preview_message(table));
  replace_body(new Spinner(context_.scale, panel_), PreviewBody::loading);
  auto vault = context_.view.scope->read(svc::vault_service_provider);
  if (!vault) return show_message(vault.error().message);
  (*vault)
      ->read_attachment(item_id_, meta_.id)
      .then(this, [this](std::expected<base::SecretBytes, svc::ServiceError> bytes) {
        const auto& texts = *context_.view.table;
        if (bytes) return show_bytes(*std::move(bytes));
        // Tested ahead of the general error text, so that a file which has not reached this device
        // gets its own message.
        if (is_not_synced_error(bytes.error())) return show_message(not_synced_message(texts));
        show_message(utils::friendly_error(utils::failure_of(bytes.error()), {.table = &texts}));
      });
}

void AttachmentPreviewDialog::show_bytes(base::SecretBytes bytes) {
  const auto& table = *context_.view.table;
  // Stored in the member before the span is taken: a span over the parameter would dangle after
  // this call, while an open PDF goes on reading.
  bytes_ = std::move(bytes);
  const std::span<const std::uint8_t> view(bytes_.data(), bytes_.size());
  // kind_ has a value here, because load returns before reading when it is empty.
  switch (*kind_) {
    case AttachmentPreviewKind::image: {
      auto image = decode_preview_image(table, view);
      if (!image) return show_message(image.error());
      auto* picture = new ds::ZoomableImageView(*std::move(image), panel_);
      picture->setObjectName(QStringLiteral("attachment_preview_image"));
      return replace_body(picture, PreviewBody::image);
    }
    case AttachmentPreviewKind::text: {
      auto* text = new QPlainTextEdit(panel_);
      text->setObjectName(QStringLiteral("attachment_preview_text"));
      text->setReadOnly(true);
      // Set after setReadOnly, which installs flags of its own; this order keeps selection by
      // keyboard as well as by mouse.
      text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      text->setFrameShape(QFrame::NoFrame);
      text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      const auto& colors = ds::zelvi(context_.host);
      text->setFont(ds::TextStyle{13, 400, 0.5, 1.4, colors.text_primary, true}.font(context_.scale));
      QPalette palette = text->palette();
      // The transparent base and the unfilled viewport below let the card's own colour show behind
      // the text.
      palette.setColor(QPalette::Base, Qt::transparent);
      palette.setColor(QPalette::Text, ds::to_qcolor(colors.text_primary));
      text->setPalette(palette);
      text->viewport()->setAutoFillBackground(false);
      // The margin belongs to the document rather than the widget, so it scrolls along with the
      // text.
      text->document()->setDocumentMargin(context_.scale.px(16));
      text->setPlainText(decode_preview_text(view));
      return replace_body(text, PreviewBody::text);
    }
    case AttachmentPreviewKind::pdf: return show_pdf();
  }
}

// Builds a chain in which each part points at the one before: bytes_, raw_, buffer_, document_.
// While the document is open, bytes_ must not be reassigned or cleared, and raw_ must stay where
// it is.
void AttachmentPreviewDialog::show_pdf() {
  // The document reads the bytes where they lie; nothing is copied.
  raw_ = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes_.data()), static_cast<qsizetype>(bytes_.size()));
  buffer_ = std::make_unique<QBuffer>(&raw_);
  buffer_->setObjectName(preview_qtext("attachment:" + meta_.id));
  buffer_->open(QIODevice::ReadOnly);
  document_ = std::make_unique<QPdfDocument>();
  // Connected before load, so that a status reported during that call is not missed. An error only
  // swaps the body; the document stays alive, as it is still sending this signal.
  QObject::connect(document_.get(), &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
    if (status == QPdfDocument::Status::Ready) pdf_ready();
    if (status == QPdfDocument::Status::Error) show_message(unreadable_preview_message(*context_.view.table));
  });
  document_->load(buffer_.get());
}

void AttachmentPreviewDialog::pdf_ready() {
  // One view per dialog: a repeated Ready leaves the existing view and its page alone.
  if (pdf_view_) return;
  const auto& colors = ds::zelvi(context_.host);
  auto* view = new QPdfView(panel_);
  view->setObjectName(QStringLiteral("attachment_preview_pdf"));
  view->setFrameShape(QFrame::NoFrame);
  // Left and Right turn pages through the preview, not the scroll bars.
  view->setFocusPolicy(Qt::NoFocus);
  // The page backdrop, a shade off the card so that white pages show their edges.
  QPalette palette = view->palette();
  palette.setColor(QPalette::Dark, ds::to_qcolor(colors.background));
  palette.setColor(QPalette::Window, ds::to_qcolor(colors.background));
  view->setPalette(palette);
  const int margin = context_.scale.px(12);
  view->setDocumentMargins(QMargins(margin, margin, margin, margin));
  view->setPageSpacing(margin);
  view->setPageMode(QPdfView::PageMode::MultiPage);
  view->setZoomMode(QPdfView::ZoomMode::FitInView);
  view->setDocument(document_.get());
  pdf_view_ = view;
  // The pager gets its count and current page before replace_body, whose refresh of the page bar
  // reads both.
  pager_.set_page_count(document_->pageCount());
  // The navigator's page 0 is page 1 to the pager, hence the added one here and in the handler
  // below.
  pager_.page_shown(view->pageNavigator()->currentPage() + 1);
  QObject::connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this](int page) {
    pager_.page_shown(page + 1);
    refresh_page_bar();
  });
  replace_body(view, PreviewBody::pdf);
  refresh_page_bar();
}

// Takes a page counted from one and does nothing before the PDF view exists or when the pager
// gives no target. A target of 3 becomes jump(2). The label is not touched here; it follows
// through currentPageChanged, as it does when the user scrolls.
void AttachmentPreviewDialog::go_to_page(int page) {
  if (!pdf_view_) return;
  if (const auto target = pager_.go_to(page)) pdf_view_->pageNavigator()->jump(*target - 1, QPointF(), 0);
}

void AttachmentPreviewDialog::show_message(const std::string& text) {
  message_ = text;
  auto* holder = new QWidget(panel_);
  auto* column = new QVBoxLayout(holder);
  const int margin = context_.scale.px(32);
  column->setContentsMargins(margin, margin, margin, margin);
  // Equal stretches above and below keep the text in the middle of the card.
  column->addStretch(1);
  auto* label = styled_label(preview_qtext(text), ds::ZelviText::row_subtitle(ds::zelvi(context_.host)), context_.scale,
                             holder, true);
  label->setObjectName(QStringLiteral("attachment_preview_message"));
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  column->addStretch(1);
  replace_body(holder, PreviewBody::message);
}

// Swaps the widget between the title bar and the page bar. The old body is deleted here, so
// callers must not keep a pointer to it; pdf_view_ is a QPointer and clears itself.
void AttachmentPreviewDialog::replace_body(QWidget* body, PreviewBody kind) {
  if (body_ != nullptr && body_ != body) {
    column_->removeWidget(body_);
    // The PDF view is deleted before the document, never by a later turn.
    if (body_ == pdf_view_.data()) {
      delete body_;
    } else {
      // Hidden at once because deleteLater acts only when control is back in the event loop; until
      // then the old body would still be drawn in the card.
      body_->hide();
      body_->deleteLater();
    }
  }
  body_ = body;
  body_kind_ = kind;
  // Index 1 is right with or without a page bar: taking out the old body moves the bar up to 1,
  // and this insert pushes it back to 2. The stretch gives the body all spare height.
  column_->insertWidget(1, body_, 1);
  // A child created after its parent is visible stays hidden until it is shown.
  body_->show();
  refresh_page_bar();
}

// Builds the bar on first need and afterwards only hides, shows or updates it. It is wanted only
// while a PDF is the body and the pager asks for it.
void AttachmentPreviewDialog::refresh_page_bar() {
  const bool wanted = body_kind_ == PreviewBody::pdf && pager_.shows_bar();
  if (!wanted) {
    if (page_bar_ != nullptr) page_bar_->hide();
    return;
  }
  const auto& table = *context_.view.table;
  const auto& scale = context_.scale;
  if (page_bar_ == nullptr) {
    page_bar_ = new EdgedBar(false, panel_);
    page_bar_->setObjectName(QStringLiteral("attachment_preview_page_bar"));
    auto* row = new QHBoxLayout(page_bar_);
    row->setContentsMargins(scale.px(12), scale.px(8), scale.px(12), scale.px(8));
    row->setSpacing(scale.px(4));
    row->addStretch(1);
    previous_ = icon_button(
        ds::ZelviIcons::chevron_left, preview_qtext(table.attachments_preview_previous_page()),
        [this] {
          if (const auto target = pager_.previous()) go_to_page(*target);
        },
        scale, page_bar_, "attachment_preview_previous");
    row->addWidget(previous_);
    page_label_ = styled_label(QString(), ds::ZelviText::row_subtitle(ds::zelvi(context_.host)), scale, page_bar_);
    page_label_->setObjectName(QStringLiteral("attachment_preview_page"));
    page_label_->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the arrows still while the page text changes length.
    page_label_->setFixedWidth(scale.px(88));
    row->addWidget(page_label_);
    next_ = icon_button(
        ds::ZelviIcons::chevron_right, preview_qtext(table.attachments_preview_next_page()),
        [this] {
          if (const auto target = pager_.next()) go_to_page(*target);
        },
        scale, page_bar_, "attachment_preview_next");
    row->addWidget(next_);
    row->addStretch(1);
    column_->addWidget(page_bar_);
  }
  page_label_->setText(preview_qtext(pager_.page_text()));
  previous_->setEnabled(pager_.can_go_back());
  next_->setEnabled(pager_.can_go_forward());
  page_bar_->show();
}

void AttachmentPreviewDialog::close_preview() {
  if (closed_) return;
  // Set before anything else, so that a second call, or the destructor later on, does not run the
  // callback again.
  closed_ = true;
  hold_.release();
  hide();
  // Deletion waits for the event loop because this can run inside a click handler of the dialog's
  // own close button.
  deleteLater();
  if (auto closed = std::move(on_closed_)) closed();
}

void AttachmentPreviewDialog::keyPressEvent(QKeyEvent* event) {
  if (body_kind_ == PreviewBody::pdf && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    const auto target = event->key() == Qt::Key_Left ? pager_.previous() : pager_.next();
    if (target) go_to_page(*target);
    // Accepted even without a target, as on the last page, so the key does not travel on to the
    // overlay.
    event->accept();
    return;
  }
  Overlay::keyPressEvent(event);
}

void AttachmentPreviewDialog::resizeEvent(QResizeEvent* event) {
  Overlay::resizeEvent(event);
  place();
}

// At scale 1 a 1200 by 800 window gives a 1000 by 736 card at (100, 32); a 600 wide window gives
// 536. A window narrower than both margins gives 0 instead of a negative size.
void AttachmentPreviewDialog::place() {
  const auto& scale = context_.scale;
  const int margin = scale.px(preview_margin);
  const int width = std::max(0, std::min(scale.px(preview_max_width), this->width() - 2 * margin));
  const int height = std::max(0, this->height() - 2 * margin);
  QRectF card((this->width() - width) / 2.0, margin, width, height);
  if (grow_ < 1.0) {
    // setSize keeps the top left corner, so the centre is noted first and restored. In the 1200 by
    // 800 window a factor of 0.92 makes the width 920 and moves the left edge from 100 to 140.
    const QPointF centre = card.center();
    card.setSize(card.size() * grow_);
    card.moveCenter(centre);
  }
  panel_->setGeometry(card.toRect());
}

svc::Task<void> show_attachment_preview(const PreviewContext& context, const std::string& item_id,
                                        const models::AttachmentMeta& meta, std::function<void()> save) {
  app_core::async::Promise<void, svc::ServiceError> closed;
  auto* dialog = new AttachmentPreviewDialog(context, item_id, meta, std::move(save));
  // The callback holds its own copy of the promise, which therefore outlives this function, and is
  // set before the dialog opens.
  dialog->on_closed([closed]() mutable { closed.complete({}); });
  dialog->open();
  return closed.future();
}

}  // namespace vault_ui::vault::attachments
