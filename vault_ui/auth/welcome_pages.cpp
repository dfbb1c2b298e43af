/*
 * Builds the welcome page and the restore page as centred columns of logo, title, text and stacked
 * buttons, laid out once in the constructors. The buttons push a location through the navigator
 * read from the scope, and the welcome page does nothing more. The restore page also owns a
 * controller and serves as its view: refresh() copies the controller's state into the pill, the
 * buttons and the erase link. The erase link starts the controller's erase, whose confirmation and
 * toasts go through the page's overrides.
 */
#include "vault_ui/auth/welcome_pages.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/onboarding_widgets.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::auth {

namespace welcome_ds = design_system;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString wq(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The navigator is read on each press and not kept; when the scope yields none, the press does
// nothing.
void push_to(app_core::state::Scope& scope, std::string_view location) {
  if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->push(location);
}

// The fully rounded pill on the secondary surface with a separator border.
class Pill final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = welcome_ds::zelvi(this);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
    // widget. A 100 by 30 pill gives a 99 by 29 box with a corner radius of 14.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(welcome_ds::to_qcolor(colors.divider), 1.0));
    painter.setBrush(welcome_ds::to_qcolor(colors.fill));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }
};

// A wrapped text at most `max_width` wide, centred by stretches so that its
// height follows the width it really gets.
QLayout* centred_text(QLabel* text, int max_width) {
  text->setMaximumWidth(max_width);
  // Made without a parent: the caller must pass the row to addLayout(), which takes it over.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // With 100 against 1 and 1 the text takes nearly all the width until it meets its cap. In a 540
  // px row its share would be about 529, so a cap of 380 holds it there and leaves 80 px on each
  // side.
  row->addWidget(text, 100);
  row->addStretch(1);
  return row;
}

// Stacks the buttons from top to bottom in list order. They were created without naming a parent,
// so the box adopts them here and deletes them with itself.
QWidget* stacked_buttons(QWidget* parent, const welcome_ds::Scale& scale, int gap,
                         std::initializer_list<welcome_ds::ZelviButton*> buttons) {
  auto* box = new QWidget(parent);
  box->setFixedWidth(scale.px(welcome_button_column_width));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(gap));
  for (auto* button : buttons) {
    button->setParent(box);
    column->addWidget(button);
  }
  return box;
}

}  // namespace

// The timers are dereferenced in the initializer list, and the table and scope in the body, so the
// context must carry all three.
WelcomePage::WelcomePage(const AuthPageContext& context, QWidget* parent)
    : QWidget(parent), context_(context), reveals_(*context.timers, std::chrono::milliseconds(360)) {
  setObjectName(QStringLiteral("welcome_page"));
  new welcome_ds::AnimationScope(*this, *context_.timers);
  const auto& table = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = welcome_ds::zelvi(this);
  QWidget* body = nullptr;
  // body starts out null and is the parent of the widgets below, so this call, which sets it, has
  // to come first.
  auto* column = centred_column(*this, scale.px(540), body);
  using std::chrono::milliseconds;
  auto* logo = new OrbalenLogo(72, scale, body);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  // The logo, title, text and buttons are added at 0, 80, 160 and 240 ms, the order in which they
  // stand in the column.
  reveals_.add(*logo, milliseconds(0));
  column->addSpacing(scale.px(20));
  auto* title = styled_label(wq(table.welcome_title()), {26, 600, std::nullopt, 1.25, colors.text_primary}, scale,
                             Qt::AlignHCenter, true, body);
  column->addWidget(title);
  reveals_.add(*title, milliseconds(80));
  column->addSpacing(scale.px(10));
  auto* text = styled_label(wq(table.welcome_body()), welcome_ds::ZelviText::row_subtitle(colors), scale,
                            Qt::AlignHCenter, true, body);
  column->addLayout(centred_text(text, scale.px(380)));
  reveals_.add(*text, milliseconds(160));
  column->addSpacing(scale.px(28));
  // The button callbacks keep a reference to the scope object itself, not to this local name, so
  // the scope has to outlive the buttons.
  auto& scope = *context_.scope;
  create_ =
      new welcome_ds::ZelviButton(button_options(
                                      wq(table.welcome_create()), [&scope] { push_to(scope, "/welcome/create"); },
                                      welcome_ds::ZelviButtonVariant::primary, welcome_ds::ZelviButtonSize::md, true),
                                  scale);
  create_->setObjectName(QStringLiteral("welcome_create"));
  join_ =
      new welcome_ds::ZelviButton(button_options(
                                      wq(table.welcome_join()), [&scope] { push_to(scope, "/welcome/bootstrap"); },
                                      welcome_ds::ZelviButtonVariant::secondary, welcome_ds::ZelviButtonSize::md, true),
                                  scale);
  join_->setObjectName(QStringLiteral("welcome_join"));
  buttons_ = stacked_buttons(body, scale, 12, {create_, join_});
  buttons_->setObjectName(QStringLiteral("welcome_buttons"));
  column->addWidget(buttons_, 0, Qt::AlignHCenter);
  reveals_.add(*buttons_, milliseconds(240));
}

RestoreAccountPage::RestoreAccountPage(const AuthPageContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("restore_page"));
  // RestoreView is a private base, so the conversion has to be written here, inside the class;
  // make_unique could not make it. At this point the widget pointers are still null and refresh()
  // must not run yet.
  controller_ = std::make_unique<RestoreController>(*context_.scope, *context_.table, static_cast<RestoreView&>(*this));
  const auto& table = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = welcome_ds::zelvi(this);
  QWidget* body = nullptr;
  auto* column = centred_column(*this, scale.px(540), body);
  column->addWidget(new OrbalenLogo(64, scale, body), 0, Qt::AlignHCenter);
  column->addSpacing(scale.px(20));
  column->addWidget(styled_label(wq(table.restore_title()), {26, 600, std::nullopt, 1.25, colors.text_primary}, scale,
                                 Qt::AlignHCenter, true, body));
  column->addSpacing(scale.px(10));
  auto* text = styled_label(wq(table.restore_body()), welcome_ds::ZelviText::row_subtitle(colors), scale,
                            Qt::AlignHCenter, true, body);
  column->addLayout(centred_text(text, scale.px(400)));

  pill_ = new Pill(body);
  pill_->setObjectName(QStringLiteral("restore_fingerprint"));
  auto* pill_layout = new QHBoxLayout(pill_);
  pill_layout->setContentsMargins(scale.margins(16, 5, 16, 5));
  pill_text_ = styled_label(QString(), welcome_ds::ZelviText::caption(colors), scale, Qt::AlignCenter, false, pill_);
  pill_layout->addWidget(pill_text_);
  column->addSpacing(scale.px(12));
  column->addWidget(pill_, 0, Qt::AlignHCenter);
  // Hidden until refresh() finds a fingerprint. The spacings of 12 and 28 around the pill stay in
  // the column, so text and buttons keep a gap of at least 40 logical pixels without it.
  pill_->hide();
  column->addSpacing(scale.px(28));

  auto& scope = *context_.scope;
  restore_ =
      new welcome_ds::ZelviButton(button_options(
                                      wq(table.restore_from_sync()), [&scope] { push_to(scope, "/welcome/bootstrap"); },
                                      welcome_ds::ZelviButtonVariant::primary, welcome_ds::ZelviButtonSize::md, true),
                                  scale);
  restore_->setObjectName(QStringLiteral("restore_from_sync"));
  create_ =
      new welcome_ds::ZelviButton(button_options(
                                      wq(table.restore_create()), [&scope] { push_to(scope, "/welcome/create"); },
                                      welcome_ds::ZelviButtonVariant::secondary, welcome_ds::ZelviButtonSize::md, true),
                                  scale);
  create_->setObjectName(QStringLiteral("restore_create"));
  auto* buttons = stacked_buttons(body, scale, 10, {restore_, create_});
  column->addWidget(buttons, 0, Qt::AlignHCenter);
  column->addSpacing(scale.px(18));
  auto* erase = new welcome_ds::ZelviTextLink(
      wq(table.restore_erase()),
      [this] {
        // A press during a running erase is dropped here, whether or not refresh() has disabled
        // the link yet.
        if (!controller_->busy()) controller_->erase();
      },
      std::nullopt, colors.danger, scale, body);
  erase->setObjectName(QStringLiteral("restore_erase"));
  erase->setAlignment(Qt::AlignHCenter);
  erase_ = erase;
  column->addWidget(erase);
  // Kept last because refresh() dereferences the pill, its text, both buttons and the erase link,
  // and all of them must exist before the controller reports anything.
  controller_->load_fingerprint();
}

// Ends the controller while the page's members and child widgets still exist, so a call it makes
// to its view while closing down meets a whole page.
RestoreAccountPage::~RestoreAccountPage() { controller_.reset(); }

// isHidden() reports only the pill's own hidden flag, so the text can be read even before the page
// itself is on screen; isVisible() would be false then.
QString RestoreAccountPage::fingerprint_text() const { return pill_->isHidden() ? QString() : pill_text_->text(); }

void RestoreAccountPage::refresh() {
  const auto& fingerprint = controller_->fingerprint();
  pill_->setVisible(fingerprint.has_value());
  // Without a fingerprint the old text stays in the label, which is why fingerprint_text() goes by
  // the pill and not by the label.
  if (fingerprint) pill_text_->setText(QString::fromStdString(context_.table->restore_fingerprint(*fingerprint)));
  const bool busy = controller_->busy();
  for (auto* button : {restore_, create_}) {
    // options() is copied, changed in one field and set back whole, so label, callback and variant
    // stay as the constructor chose them.
    auto options = button->options();
    options.disabled = busy;
    button->set_options(std::move(options));
  }
  erase_->setEnabled(!busy);
}

welcome_ds::ConfirmFuture RestoreAccountPage::confirm_erase() {
  return confirm_erase_local(*this, *context_.table, context_.scale);
}

void RestoreAccountPage::toast(const std::string& message) {
  // Unlike the scope and the table, the toast host may be null; the message is then dropped.
  if (context_.toasts != nullptr) context_.toasts->show(QString::fromStdString(message));
}

void RestoreAccountPage::toast_error(const std::string& message) {
  if (context_.toasts != nullptr) context_.toasts->error(QString::fromStdString(message));
}

}  // namespace vault_ui::auth
