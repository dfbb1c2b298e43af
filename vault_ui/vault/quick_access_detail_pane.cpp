/*
 * Shows one vault item as a page of clickable cards and passes clicks on to the panel's actions.
 * show_item stores the item and asks the DetailLoader for its detail; show_item and the loader's
 * callback both lead to rebuild, which drops the old page and has build_item_page make a new one
 * from shown_, revealed_ and the loader's state. Clicks come back through click_card,
 * click_field_card and press_open_and_fill, which look up the loaded detail again before they call
 * out. Since a page lasts until the next rebuild, its small widgets hold fixed values and the raw
 * pointers to them are reset there.
 */
#include "vault_ui/vault/quick_access_detail_pane.hpp"

#include <utility>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"
#include "vault_ui/vault/quick_access_model.hpp"

namespace vault_ui::vault::quick_access {

namespace ds = design_system;
namespace services = app_core::services;
namespace models = app_core::models;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString pane_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor pane_alpha(ds::Argb argb, double alpha) {
  QColor color = ds::to_qcolor(argb);
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// After this an absent value and an empty one look alike, so code that must tell them apart tests
// the optional itself, as the password case of click_card does.
std::string pane_value_of(const std::optional<std::string>& text) { return text.value_or(std::string()); }
std::string pane_value_of(const std::optional<base::SecretString>& text) {
  return text ? std::string(text->view()) : std::string();
}

// A card that shows a row, highlights on hover and acts on a click.
class QaClickableCard final : public QWidget {
 public:
  // The action may be empty; the release handler checks for that. Callers put the card's content
  // into the layout that row() returns.
  QaClickableCard(std::function<void()> action, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), action_(std::move(action)), radius_(scale.exact(detail_card_radius)) {
    // With WA_Hover Qt repaints the card when the pointer enters or leaves. paintEvent picks its
    // fill from underMouse(), so without the attribute the highlight would lag behind the pointer.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(scale.margins(12, 10, 10, 10));
    row->setSpacing(scale.px(8));
  }
  // The cast holds because the constructor installs a QHBoxLayout as the card's layout.
  QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = ds::zelvi(this);
    // Half a pixel in on each side keeps the 1 px outline within the widget instead of cutting it
    // in half at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ds::fill_rounded(painter, box, radius_, underMouse() ? c.hover : c.surface);
    ds::outline_rounded(painter, box, radius_, c.border, 1.0);
  }
  // QWidget ignores a press by default and would hand it to the parent. Accepting it makes this
  // card the one that receives the matching release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  // Acts on the release, and only if the pointer is still over the card, so a press can be called
  // off by dragging away before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
  }

 private:
  std::function<void()> action_;
  double radius_;
};

// The share of the code's period left, as a ring in the accent colour.
class QaCodeRing final : public QWidget {
 public:
  // The fraction is fixed for the ring's life. The ring moves on because a rebuild of the page
  // creates a new one with the current value.
  QaCodeRing(double fraction, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), fraction_(fraction), scale_(scale) {
    setObjectName(QStringLiteral("qa_code_ring"));
    setFixedSize(scale.size(code_ring_size, code_ring_size));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = ds::zelvi(this);
    // The pen is centred on the ellipse, so half the stroke, 1.25, falls outside it. The inset of
    // 2 leaves room for that within the widget.
    const double inset = scale_.exact(2), stroke = scale_.exact(2.5);
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(ds::to_qcolor(c.divider), stroke));
    painter.drawEllipse(box);
    QPen arc(ds::to_qcolor(c.brand), stroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The start
    // of 90 * 16 is therefore twelve o'clock and the negative span runs clockwise: a fraction of
    // 0.5 gives -2880, half a turn down the right side.
    painter.drawArc(box, 90 * 16, -static_cast<int>(fraction_ * 360 * 16));
  }

 private:
  double fraction_;
  ds::Scale scale_;
};

// The loading mark: an 18 × 18 ring, three quarters drawn.
class QaSmallSpinner final : public QWidget {
 public:
  QaSmallSpinner(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setObjectName(QStringLiteral("qa_detail_spinner"));
    setFixedSize(scale.size(18, 18));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ds::to_qcolor(ds::zelvi(this).brand), scale_.exact(2));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double inset = scale_.exact(1.5);
    // Starts at twelve o'clock and runs 270 degrees clockwise, which leaves the gap between nine
    // and twelve. The mark is drawn still; no timer turns it.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 90 * 16, -270 * 16);
  }

 private:
  ds::Scale scale_;
};

// "Two-factor code available" on an accent band fading from 18 % to 8 %.
class QaCodeBanner final : public QWidget {
 public:
  QaCodeBanner(const QString& text, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), radius_(scale.exact(8)) {
    setObjectName(QStringLiteral("qa_code_banner"));
    const auto& c = ds::zelvi(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(scale.margins(12, 8, 12, 8));
    row->setSpacing(scale.px(8));
    row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 14, ds::to_qcolor(c.brand), scale, this));
    row->addWidget(ds::plain_label(text, ds::ZelviText::row_title(c).with_color(c.brand), scale, this, false), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = ds::zelvi(this);
    // Both ends lie on the top edge, so the colour changes from left to right and is the same from
    // top to bottom.
    QLinearGradient band(rect().topLeft(), rect().topRight());
    band.setColorAt(0, pane_alpha(c.brand, 0.18));
    band.setColorAt(1, pane_alpha(c.brand, 0.08));
    painter.setPen(Qt::NoPen);
    painter.setBrush(band);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }

 private:
  double radius_;
};

// The item's leading tile at 36.
class QaLeadingTile final : public QWidget {
 public:
  // The image is copied because the pointer is lent by the icon source, whose entry can change
  // while this tile is still on the page. QImage shares its pixels, so the copy is cheap.
  QaLeadingTile(models::VaultItem item, const QImage* site_icon, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), item_(std::move(item)), scale_(scale) {
    setObjectName(QStringLiteral("qa_detail_icon"));
    setFixedSize(scale.size(36, 36));
    if (site_icon != nullptr) site_icon_ = *site_icon;
  }
  bool shows_site_icon() const { return site_icon_.has_value(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a site icon the null pointer makes the shared painter fall back to a letter tile or
    // the kind's glyph.
    paint_item_leading(painter, QRectF(rect()), item_, this, site_icon_ ? &*site_icon_ : nullptr, scale_);
  }

 private:
  models::VaultItem item_;
  ds::Scale scale_;
  std::optional<QImage> site_icon_;
};

// One line of a field's value: a multi-line value (a key) joined, secrets masked.
QString field_line(const ItemFieldView& view) {
  QString value = QString::fromUtf8(view.value.view().data(), static_cast<qsizetype>(view.value.view().size()));
  // A masked value returns here, before the joining below, so the mask is applied to the text
  // exactly as stored.
  if (view.mask != ds::SecureFieldMask::none) return ds::apply_mask(value, view.mask);
  value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // Runs of white space shrink to one blank and the ends are trimmed: "a", a line break and "  b"
  // become "a b". This shapes the display text; click_field_card copies the stored value.
  return value.simplified();
}

}  // namespace

// scope and texts are kept as references and must outlive the pane. The actions are moved in, and
// the pane checks a function for being empty before it calls it.
QaDetailPane::QaDetailPane(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                           const app_core::l10n::AppLocalizations& texts, QaDetailActions actions,
                           const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scope_(scope), texts_(texts), actions_(std::move(actions)), scale_(scale) {
  setObjectName(QStringLiteral("qa_detail_pane"));
  // The vault service is read at the time of the fetch and not kept, so the pane follows a service
  // that comes or goes later. With no service the task is ready at once with a null detail.
  auto fetch = [this](const std::string& id) {
    auto vault = scope_.read(services::vault_service_provider);
    return vault ? (*vault)->fetch_detail(id) : services::Task<models::VaultItemPtr>::ready(nullptr);
  };
  // If the code service can't be had, its error message is passed on as a failed task, so the
  // loader gets a failure in the same form as one from generate itself.
  auto generate = [this](const std::string& secret) {
    auto totp = scope_.read(services::totp_service_provider);
    if (!totp) return services::Task<services::TotpResult>::failed(services::ServiceError{totp.error().message});
    return (*totp)->generate(base::SecretString(secret));
  };
  // The last argument is the loader's way back: when it reports a change, such as a detail or a
  // code that has arrived, the page is drawn again from scratch.
  loader_ = std::make_unique<DetailLoader>(this, timers, std::move(fetch), std::move(generate), [this] { rebuild(); });

  const auto& c = ds::zelvi(parent != nullptr ? parent : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  // The page for no item. Equal stretches above and below keep the faint logo and its hint in the
  // middle at any height.
  empty_ = new QWidget(pages_);
  empty_->setObjectName(QStringLiteral("qa_detail_empty"));
  auto* empty_column = new QVBoxLayout(empty_);
  empty_column->addStretch(1);
  auto* logo = new auth::OrbalenLogo(empty_logo_size, scale_, empty_);
  auto* faded = new QGraphicsOpacityEffect(logo);
  faded->setOpacity(0.08);
  logo->setGraphicsEffect(faded);
  empty_column->addWidget(logo, 0, Qt::AlignHCenter);
  auto* hint = ds::plain_label(pane_text(texts_.qa_detail_empty_hint()), ds::ZelviText::caption(c), scale_, empty_);
  hint->setAlignment(Qt::AlignCenter);
  empty_column->addWidget(hint);
  empty_column->addStretch(1);
  pages_->addWidget(empty_);

  scroll_ = new QScrollArea(pages_);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The page follows the width of the viewport, and with the horizontal bar off there is no
  // sideways scrolling. The long one-line texts therefore have to be elided or allowed to shrink.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  pages_->addWidget(scroll_);
  rebuild();
}

QaDetailPane::~QaDetailPane() = default;

// Accepts null, which leads to the empty page. The loader is asked even when the item is
// unchanged, so a click on a row that is already highlighted can still skip the waiting time.
void QaDetailPane::show_item(models::VaultItemPtr item, bool at_once) {
  // Compared by id and version, and before shown_ is replaced below. Going from version 3 to 4 of
  // one item redraws the page; showing version 3 again does not.
  const bool same = item && shown_ && item->id == shown_->id && item->version == shown_->version;
  // Another item starts with its password masked. A new version of the same item keeps the choice,
  // so a sync or an edit doesn't hide a password being read.
  if (item && (!shown_ || item->id != shown_->id)) revealed_ = false;
  shown_ = std::move(item);
  if (shown_) {
    if (at_once)
      loader_->load_now(*shown_);
    else
      loader_->load(*shown_);
  }
  if (!same) rebuild();
}

models::VaultItemPtr QaDetailPane::loaded_detail() const { return shown_ ? loader_->detail_for(shown_->id) : nullptr; }

bool QaDetailPane::fill_mode() const { return scope_.read(qa_fill_origin_provider).has_value(); }

// Returns null for a kind that has no card on the current page. The pointer belongs to the page
// and goes with it at the next rebuild.
QWidget* QaDetailPane::card(DetailCard card) const {
  for (const auto& [kind, widget] : card_widgets_)
    if (kind == card) return widget;
  return nullptr;
}

QString QaDetailPane::card_label(DetailCard card) const {
  const auto detail = loaded_detail();
  switch (card) {
    case DetailCard::Website:
      return QString::fromStdString(
          website_label(detail ? detail->urls.size() : 0, texts_.language() == app_core::l10n::Language::Zh));
    case DetailCard::Username: return pane_text(texts_.qa_card_username());
    case DetailCard::Password: return pane_text(texts_.qa_card_password());
    case DetailCard::Code: return pane_text(texts_.qa_card_code());
    case DetailCard::Notes: return pane_text(texts_.qa_card_notes());
  }
  return {};
}

QString QaDetailPane::card_value(DetailCard card) const {
  const auto detail = loaded_detail();
  if (!detail) return {};
  switch (card) {
    // Shows the first address, the same one click_card copies; the count of addresses goes into
    // the label through website_label.
    case DetailCard::Website: return detail->urls.empty() ? QString() : QString::fromStdString(detail->urls.front());
    case DetailCard::Username: return QString::fromStdString(pane_value_of(detail->username));
    case DetailCard::Password: {
      const auto password = pane_value_of(detail->password);
      return QString::fromStdString(revealed_ ? password : masked_password(password));
    }
    case DetailCard::Code:
      return loader_->code() ? QString::fromStdString(spaced_code(loader_->code()->code.view())) : QString();
    case DetailCard::Notes: return QString::fromStdString(pane_value_of(detail->notes));
  }
  return {};
}

// Gives 0 while there is no code, which draws the ring without an arc.
double QaDetailPane::code_fraction() const {
  const auto& code = loader_->code();
  return code ? code_ring_fraction(code->remaining_seconds, code->period) : 0;
}

// Does nothing until the shown item's detail is loaded. In fill mode the username and password
// cards fill the tab, while the website, code and notes cards copy in both modes.
void QaDetailPane::click_card(DetailCard card) {
  const auto detail = loaded_detail();
  if (!detail || !shown_) return;
  const auto copy = [this](std::string_view label, base::SecretString value) {
    if (actions_.copy_value_and_close) actions_.copy_value_and_close(std::string(label), std::move(value), shown_->id);
  };
  switch (card) {
    case DetailCard::Website:
      if (!detail->urls.empty()) copy(texts_.qa_field_website(), base::SecretString(detail->urls.front()));
      return;
    case DetailCard::Username:
      // The fill action receives shown_, the item from the list, and not the loaded detail,
      // together with the name of the field.
      if (fill_mode() && actions_.fill_field) return actions_.fill_field(shown_, "username");
      copy(texts_.copy_field_username(), base::SecretString(pane_value_of(detail->username)));
      return;
    case DetailCard::Password:
      if (fill_mode() && actions_.fill_field) return actions_.fill_field(shown_, "password");
      // Tests the optional itself so that an item without a password leaves the clipboard alone.
      if (detail->password) copy(texts_.copy_field_password(), *detail->password);
      return;
    case DetailCard::Code:
      // The code goes to the clipboard without the blank it is shown with.
      if (loader_->code()) copy(texts_.copy_field_code(), loader_->code()->code);
      return;
    case DetailCard::Notes: copy(texts_.qa_field_notes(), base::SecretString(pane_value_of(detail->notes))); return;
  }
}

QString QaDetailPane::field_card_label(std::size_t at) const {
  // An index past the end gives an empty string here and null from field_card, so callers may ask
  // without checking the count. One index means the same field in field_views_ and field_widgets_.
  return at < field_views_.size() ? QString::fromStdString(field_views_[at].label) : QString();
}

QString QaDetailPane::field_card_value(std::size_t at) const {
  return at < field_views_.size() ? field_line(field_views_[at]) : QString();
}

QWidget* QaDetailPane::field_card(std::size_t at) const {
  return at < field_widgets_.size() ? field_widgets_[at] : nullptr;
}

void QaDetailPane::click_field_card(std::size_t at) {
  if (at >= field_views_.size() || !shown_ || !loaded_detail()) return;
  // The whole value, never the masked or joined line the card shows.
  const auto& view = field_views_[at];
  if (actions_.copy_value_and_close) actions_.copy_value_and_close(view.label, view.value, shown_->id);
}

// Reads field_views_[at] directly, so field_views_ must be filled first. The card is made without
// a parent; build_item_page gives it to the page.
QWidget* QaDetailPane::make_field_card(std::size_t at) {
  const auto& c = ds::zelvi(this);
  const auto& view = field_views_[at];
  // The index is captured instead of a reference to the view, because rebuild empties
  // field_views_. click_field_card checks the index again when the click comes.
  auto* card = new QaClickableCard([this, at] { click_field_card(at); }, scale_, nullptr);
  card->setObjectName(QStringLiteral("qa_field_card"));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(scale_.px(2));
  texts->addWidget(ds::plain_label(field_card_label(at), ds::ZelviText::caption(c), scale_, card, false));
  auto value_style = ds::ZelviText::row_title(c);
  value_style.monospace = view.monospace || view.mask != ds::SecureFieldMask::none;
  auto* value = ds::plain_label({}, value_style, scale_, card, false);
  value->setObjectName(QStringLiteral("qa_card_value"));
  value->setMinimumWidth(0);
  // With this policy the label's text no longer sets its width, so a long value can't push the
  // copy icon out of the card. The text goes in afterwards, because eliding needs the font metrics
  // of the finished label.
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  value->setText(value->fontMetrics().elidedText(field_card_value(at), Qt::ElideRight, scale_.px(340)));
  texts->addWidget(value);
  card->row()->addLayout(texts, 1);
  card->row()->addWidget(new ds::ZelviIcon(ds::ZelviIcons::copy, 14, std::nullopt, scale_, card));
  return card;
}

// Redraws the whole page, since the password text, the eye icon and its tooltip all depend on
// revealed_.
void QaDetailPane::toggle_reveal() {
  revealed_ = !revealed_;
  rebuild();
}

void QaDetailPane::press_open_and_fill() {
  // Only with the shown item's own detail, never the previous item's.
  if (const auto detail = loaded_detail(); detail && actions_.open_and_fill) actions_.open_and_fill(detail);
}

// Labels and values come from card_label and card_value, so what is drawn and what those methods
// report can't drift apart. Like make_field_card, it returns a card without a parent.
QWidget* QaDetailPane::make_card(DetailCard kind, const models::VaultItem& detail) {
  const auto& c = ds::zelvi(this);
  auto* card = new QaClickableCard([this, kind] { click_card(kind); }, scale_, nullptr);
  card->setObjectName(QStringLiteral("qa_detail_card"));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(scale_.px(2));
  texts->addWidget(ds::plain_label(card_label(kind), ds::ZelviText::caption(c), scale_, card, false));
  auto value_style = ds::ZelviText::row_title(c);
  if (kind == DetailCard::Password) value_style.monospace = true;
  if (kind == DetailCard::Code) {
    value_style.monospace = true;
    value_style.size = 18;
    value_style.letter_spacing = 2;
  }
  // Notes may run over several lines and are cut by height below; the other cards keep their value
  // on one line.
  const bool wraps = kind == DetailCard::Notes;
  auto* value = ds::plain_label(card_value(kind), value_style, scale_, card, wraps);
  value->setObjectName(QStringLiteral("qa_card_value"));
  if (wraps) {
    // At most three lines of notes.
    value->setMaximumHeight(value->fontMetrics().lineSpacing() * 3);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  if (kind == DetailCard::Code) {
    auto* line = new QHBoxLayout();
    line->setSpacing(scale_.px(8));
    line->addWidget(value);
    // ring_ is a borrowed pointer for code_ring(). The card owns the widget, and rebuild clears
    // the pointer before the page is dropped.
    ring_ = new QaCodeRing(code_fraction(), scale_, card);
    line->addWidget(ring_);
    line->addStretch(1);
    texts->addLayout(line);
  } else {
    texts->addWidget(value);
  }
  card->row()->addLayout(texts, 1);
  if (kind == DetailCard::Password) {
    // The button shows what a press will do, so a revealed password gets the crossed eye and the
    // hiding tooltip.
    const bool shown = revealed_;
    auto* eye =
        new ds::ZelviIconButton({.icon = shown ? ds::ZelviIcons::eye_off : ds::ZelviIcons::eye,
                                 .on_pressed = [this] { toggle_reveal(); },
                                 .tooltip = pane_text(shown ? texts_.qa_hide_password() : texts_.qa_show_password())},
                                scale_, card);
    eye->setObjectName(QStringLiteral("qa_reveal_button"));
    card->row()->addWidget(eye);
  }
  card->row()->addWidget(new ds::ZelviIcon(ds::ZelviIcons::copy, 14, std::nullopt, scale_, card));
  (void)detail;
  return card;
}

// Builds the header from the list's item, which is there at once, and the cards from the loaded
// detail, which may come later. Until then the page has the header and at most the spinner.
QWidget* QaDetailPane::build_item_page(const models::VaultItem& item) {
  const auto& c = ds::zelvi(this);
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("qa_detail_page"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(scale_.margins(16, 16, 16, 16));
  column->setSpacing(0);
  const auto detail = loaded_detail();
  // Depends on a stored code secret and not on a generated code, so the banner can appear before
  // the code card does.
  banner_shown_ = detail && detail->totp && !detail->totp->view().empty();
  if (banner_shown_) {
    column->addWidget(new QaCodeBanner(pane_text(texts_.qa_code_available()), scale_, page));
    column->addSpacing(scale_.px(12));
  }
  auto* header = new QHBoxLayout();
  header->setSpacing(scale_.px(10));
  header->addWidget(new QaLeadingTile(item, actions_.site_icon ? actions_.site_icon(item) : nullptr, scale_, page));
  auto* title = ds::plain_label({}, ds::ZelviText::card_title(c), scale_, page, false);
  title->setObjectName(QStringLiteral("qa_detail_title"));
  title->setMinimumWidth(0);
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->setText(title->fontMetrics().elidedText(QString::fromStdString(item.title), Qt::ElideRight, scale_.px(260)));
  title->setToolTip(QString::fromStdString(item.title));
  header->addWidget(title, 1);
  ds::ZelviButtonOptions open_options;
  open_options.label = pane_text(texts_.qa_open_and_fill());
  open_options.on_pressed = [this] { press_open_and_fill(); };
  open_options.size = ds::ZelviButtonSize::sm;
  auto* open = new ds::ZelviButton(std::move(open_options), scale_, page);
  open->setObjectName(QStringLiteral("qa_open_and_fill"));
  open_button_ = open;
  header->addWidget(open);
  column->addLayout(header);
  column->addSpacing(scale_.px(12));
  // The spinner needs both a running load and no detail, so a reload of an item that is already
  // loaded keeps its cards on screen.
  spinner_shown_ = loader_->loading() && !detail;
  if (spinner_shown_) {
    column->addSpacing(scale_.px(24));
    column->addWidget(new QaSmallSpinner(scale_, page), 0, Qt::AlignHCenter);
    column->addSpacing(scale_.px(24));
  } else if (detail) {
    cards_ = detail_cards(*detail, loader_->code().has_value());
    field_views_ = item_field_views(texts_, *detail);
    bool first = true;
    // Puts the gap before a card except for the first: three cards get two gaps of 8. It also
    // makes the page the card's owner, so deleting the page deletes the cards.
    const auto add = [&](QWidget* card) {
      if (!first) column->addSpacing(scale_.px(8));
      first = false;
      card->setParent(page);
      column->addWidget(card);
    };
    // Widgets are appended in the order of field_views_, which keeps field_widgets_[at] and
    // field_views_[at] on the same field.
    const auto add_fields = [&] {
      for (std::size_t at = 0; at < field_views_.size(); ++at) {
        auto* card = make_field_card(at);
        field_widgets_.push_back(card);
        add(card);
      }
    };
    // With username, password and code cards and two fields, the order becomes username, password,
    // field 0, field 1, code. The flag keeps a notes card after the code from adding the fields a
    // second time.
    bool fields_added = false;
    for (const auto kind : cards_) {
      // The kind's fields sit after the sign-in cards, before the code and notes.
      if (!fields_added && (kind == DetailCard::Code || kind == DetailCard::Notes)) {
        add_fields();
        fields_added = true;
      }
      auto* card = make_card(kind, *detail);
      card_widgets_.emplace_back(kind, card);
      add(card);
    }
    // Covers an item with neither a code nor a notes card, including one with no cards of these
    // kinds at all: its fields go last.
    if (!fields_added) add_fields();
  }
  column->addStretch(1);
  return page;
}

// The lists and borrowed pointers are cleared first because they refer to the page about to be
// dropped. build_item_page then fills them again, so after a return they match what is on screen.
void QaDetailPane::rebuild() {
  cards_.clear();
  card_widgets_.clear();
  field_views_.clear();
  field_widgets_.clear();
  ring_ = nullptr;
  open_button_ = nullptr;
  spinner_shown_ = false;
  banner_shown_ = false;
  if (!shown_) {
    pages_->setCurrentWidget(empty_);
    return;
  }
  // Saved here and put back after the swap, so that revealing the password or renewing the code
  // doesn't throw the reader back to the top.
  const int scrolled = scroll_->verticalScrollBar() != nullptr ? scroll_->verticalScrollBar()->value() : 0;
  // takeWidget hands the old page over to this method, which must then delete it. It is deleted
  // later and not now, because rebuild can run inside a click on a widget of that very page, such
  // as the eye button.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(build_item_page(*shown_));
  // QScrollArea::setWidget turns the background fill on, so it has to be turned off after that
  // call for the panel's colour to show through.
  scroll_->widget()->setAutoFillBackground(false);
  scroll_->verticalScrollBar()->setValue(scrolled);
  pages_->setCurrentWidget(scroll_);
}

}  // namespace vault_ui::vault::quick_access
