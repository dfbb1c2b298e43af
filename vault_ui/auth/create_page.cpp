/*
 * Builds the page where a master password is chosen and turns what the user types into calls on a
 * controller that holds the rules. Text changes go straight to the controller, while Enter in the
 * later fields and the button go through submit(). The controller answers through the private
 * CreateView side: refresh() copies its score, error and busy state into the widgets,
 * confirm_create() asks the user and clear_fields() empties the inputs. The widgets keep no copy
 * of that state, so a new piece of it has to be shown from refresh(). The constructor and
 * destructor also switch the window's tall mode on and off.
 */
#include "vault_ui/auth/create_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::auth {

namespace create_ds = design_system;

namespace {

inline constexpr int create_column_width = 420;

// The length is passed along, so the view need not end in a null character. The bytes are read as
// UTF-8.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An icon of the design system's set, drawn in one colour.
class IconDot final : public QWidget {
 public:
  IconDot(create_ds::ZelviIcons icon, create_ds::Argb color, QSize size, QWidget* parent)
      : QWidget(parent), icon_(icon), color_(color) {
    setFixedSize(size);
  }
  // Unlike set_round(), this asks for a repaint, because refresh() changes the colour while the
  // dot is on screen.
  void set_color(create_ds::Argb color) {
    color_ = color;
    update();
  }
  // Schedules no repaint, so call it before the first paint, as build() does right after making
  // the meter's dot.
  void set_round(bool round) { round_ = round; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A round dot fills the whole widget with the colour and ignores icon_; the check icon handed
    // over for the meter's dot is not drawn.
    if (round_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(create_ds::to_qcolor(color_));
      painter.drawEllipse(QRectF(rect()));
      return;
    }
    create_ds::paint_icon(painter, icon_, QRectF(rect()), create_ds::to_qcolor(color_));
  }

 private:
  create_ds::ZelviIcons icon_;
  create_ds::Argb color_;
  bool round_ = false;
};

}  // namespace

// The order matters: refresh() reads both the controller and the widgets, so the controller and
// build() must come before it. The controller gets no Qt parent, which leaves the unique_ptr as
// its only owner.
CreateMasterPasswordPage::CreateMasterPasswordPage(const AuthPageContext& context, QWidget* parent)
    : QWidget(parent), context_(context), reveals_(*context.timers, std::chrono::milliseconds(320)) {
  setObjectName(QStringLiteral("create_page"));
  new create_ds::AnimationScope(*this, *context_.timers);
  controller_ = std::make_unique<CreateController>(*context_.scope, *context_.timers, *context_.table,
                                                   static_cast<CreateView&>(*this));
  build();
  refresh();
  // Without a hub there is no window mode to change. The destructor makes the same test, so
  // entering and leaving stay paired.
  if (context_.hub != nullptr) AuthWindowMode::enter_tall(*context_.hub);
}

// The fields are emptied first, while the controller that their change handlers call still exists.
// The controller goes next, because it holds a reference to this page as its view.
CreateMasterPasswordPage::~CreateMasterPasswordPage() {
  clear_fields();
  controller_.reset();
  // The state noted at the last hide wins over the present one; the present one counts only if the
  // page was never hidden. value_or() evaluates its argument either way, so the scope must still
  // be alive here.
  const bool unlocked = unlocked_when_left_.value_or(context_.scope->read(app_core::services::is_unlocked_provider));
  // The window stays large when the user went on into the vault.
  if (context_.hub != nullptr) AuthWindowMode::leave_tall(*context_.hub, unlocked);
}

// Remembers whether the vault was unlocked when the page went out of sight, as the page may be
// destroyed later. If the user enters the vault and it locks before the destructor runs, the
// stored value is still true. A later hide overwrites an earlier one.
void CreateMasterPasswordPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  unlocked_when_left_ = context_.scope->read(app_core::services::is_unlocked_provider);
}

// Creates the widgets from top to bottom and connects their handlers, but leaves the meter and the
// error text blank; the refresh() that follows in the constructor fills them and decides whether
// they show. Must run once only, since it installs the page's layout.
void CreateMasterPasswordPage::build() {
  const auto& table = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = create_ds::zelvi(this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("create_column"));
  body->setMaximumWidth(scale.px(create_column_width));
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The weights 1, 100 and 1 give the column nearly all the width until its maximum stops it, and
  // the stretches then share the rest. With a maximum of 420 in a page 1020 wide, 300 is left on
  // each side.
  outer->addWidget(body, 100);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  using std::chrono::milliseconds;

  auto* logo = new OrbalenLogo(56, scale, body);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  // The times handed to reveals_ rise down the page, from 0 for the logo to 420 for the footer. A
  // row added between two others keeps that order with a time between theirs.
  reveals_.add(*logo, milliseconds(0));
  column->addSpacing(scale.px(14));
  auto* title = styled_label(qs(table.create_title()), {26, 600, std::nullopt, 1.25, colors.text_primary}, scale,
                             Qt::AlignHCenter, true, body);
  column->addWidget(title);
  reveals_.add(*title, milliseconds(60));
  column->addSpacing(scale.px(6));
  auto* intro_text = styled_label(qs(table.create_body()), create_ds::ZelviText::row_subtitle(colors), scale,
                                  Qt::AlignHCenter, true, body);
  column->addWidget(intro_text);
  reveals_.add(*intro_text, milliseconds(120));
  column->addSpacing(scale.px(18));

  // Takes the input as a reference to the member pointer, because the eye is made before the input
  // it belongs to. The pointer is still null at this moment and is read only on a press. Both
  // references must name members, since the handler outlives this function.
  auto make_eye = [&](bool& shown, create_ds::ZelviInput*& input) {
    create_ds::ZelviIconButtonOptions eye_options;
    eye_options.icon = create_ds::ZelviIcons::eye;
    eye_options.tooltip = qs(table.create_show_password());
    eye_options.size = 32;
    auto* eye = new create_ds::ZelviIconButton(std::move(eye_options), scale);
    auto options = eye->options();
    // The handler needs the button's own pointer, so it can be added only after construction,
    // through a copy of the options that is set back.
    options.on_pressed = [this, eye, &shown, &input] { toggle_shown(*input, shown, *eye); };
    eye->set_options(std::move(options));
    return eye;
  };
  eye_password_ = make_eye(password_shown_, password_);
  create_ds::ZelviInputOptions first;
  first.placeholder = qs(table.unlock_password_placeholder());
  first.icon = create_ds::ZelviIcons::lock;
  first.monospace = true;
  first.large = true;
  first.obscure = true;
  first.trailing = eye_password_;
  first.on_changed = [this](const QString& text) { controller_->password_changed(text); };
  // Enter here moves on to the confirmation instead of submitting. confirmation_ does not exist
  // yet, but the handler reads it through the page when it runs.
  first.on_submitted = [this](const QString&) {
    if (auto* editor = confirmation_->editor()) editor->setFocus(Qt::TabFocusReason);
  };
  password_ = new create_ds::ZelviInput(std::move(first), scale, body);
  password_->setObjectName(QStringLiteral("create_password"));
  column->addWidget(password_);
  reveals_.add(*password_, milliseconds(180));

  meter_ = new QWidget(body);
  meter_->setObjectName(QStringLiteral("create_meter"));
  auto* meter_row = new QHBoxLayout(meter_);
  meter_row->setContentsMargins(0, scale.px(6), 0, scale.px(2));
  meter_row->setSpacing(scale.px(6));
  auto* dot = new IconDot(create_ds::ZelviIcons::check, colors.danger, scale.size(8, 8), meter_);
  dot->set_round(true);
  // Kept as a plain QWidget because IconDot is local to this file and the header cannot name it;
  // refresh() casts it back.
  meter_dot_ = dot;
  meter_text_ = styled_label(QString(), create_ds::ZelviText::caption(colors), scale, Qt::AlignLeft, false, meter_);
  meter_row->addWidget(meter_dot_, 0, Qt::AlignVCenter);
  meter_row->addWidget(meter_text_, 1);
  column->addWidget(meter_);
  reveals_.add(*meter_, milliseconds(220));
  column->addSpacing(scale.px(10));

  eye_confirmation_ = make_eye(confirmation_shown_, confirmation_);
  create_ds::ZelviInputOptions second;
  second.placeholder = qs(table.create_confirm_placeholder());
  second.icon = create_ds::ZelviIcons::lock;
  second.monospace = true;
  second.large = true;
  second.obscure = true;
  second.trailing = eye_confirmation_;
  second.on_changed = [this](const QString&) { controller_->other_field_changed(); };
  second.on_submitted = [this](const QString&) { submit(); };
  confirmation_ = new create_ds::ZelviInput(std::move(second), scale, body);
  confirmation_->setObjectName(QStringLiteral("create_confirmation"));
  column->addWidget(confirmation_);
  reveals_.add(*confirmation_, milliseconds(260));
  column->addSpacing(scale.px(10));

  create_ds::ZelviInputOptions third;
  third.placeholder = qs(table.create_hint_placeholder());
  third.icon = create_ds::ZelviIcons::info;
  third.on_changed = [this](const QString&) { controller_->other_field_changed(); };
  third.on_submitted = [this](const QString&) { submit(); };
  hint_ = new create_ds::ZelviInput(std::move(third), scale, body);
  hint_->setObjectName(QStringLiteral("create_hint"));
  column->addWidget(hint_);
  reveals_.add(*hint_, milliseconds(300));
  column->addSpacing(scale.px(6));
  auto* caption = styled_label(qs(table.create_hint_caption()), create_ds::ZelviText::caption(colors), scale,
                               Qt::AlignLeft, true, body);
  column->addWidget(caption);
  reveals_.add(*caption, milliseconds(320));

  // This row is not handed to reveals_. Its visibility follows the controller's error alone, set
  // in refresh().
  error_row_ = new QWidget(body);
  error_row_->setObjectName(QStringLiteral("create_error_row"));
  auto* error_layout = new QHBoxLayout(error_row_);
  error_layout->setContentsMargins(0, scale.px(10), 0, 0);
  error_layout->setSpacing(scale.px(6));
  error_layout->addWidget(new IconDot(create_ds::ZelviIcons::alert, colors.danger, scale.size(14, 14), error_row_), 0,
                          Qt::AlignTop);
  error_ = styled_label(QString(), create_ds::ZelviText::row_subtitle(colors).with_color(colors.danger), scale,
                        Qt::AlignLeft, true, error_row_);
  error_->setObjectName(QStringLiteral("create_error"));
  error_layout->addWidget(error_, 1);
  column->addWidget(error_row_);
  column->addSpacing(scale.px(16));

  auto create_options = button_options(
      qs(table.create_button()), [this] { submit(); }, create_ds::ZelviButtonVariant::primary,
      create_ds::ZelviButtonSize::lg, true);
  create_options.trailing_icon = create_ds::ZelviIcons::arrow;
  button_ = new create_ds::ZelviButton(std::move(create_options), scale, body);
  button_->setObjectName(QStringLiteral("create_button"));
  column->addWidget(button_);
  reveals_.add(*button_, milliseconds(360));
  column->addSpacing(scale.px(10));

  auto* footer = new QWidget(body);
  auto* footer_row = new QHBoxLayout(footer);
  footer_row->setContentsMargins(0, 0, 0, 0);
  footer_row->setSpacing(scale.px(6));
  footer_row->addWidget(new IconDot(create_ds::ZelviIcons::alert, colors.warning, scale.size(12, 12), footer), 0,
                        Qt::AlignTop);
  footer_row->addWidget(styled_label(qs(table.create_footer()), create_ds::ZelviText::caption(colors), scale,
                                     Qt::AlignLeft, true, footer),
                        1);
  column->addWidget(footer);
  reveals_.add(*footer, milliseconds(420));
}

// Flips one field between readable and hidden text. `shown` is the page's own flag for that field,
// so the two fields switch independently. Changing a copy of the eye's options keeps its press
// handler.
void CreateMasterPasswordPage::toggle_shown(create_ds::ZelviInput& input, bool& shown,
                                            create_ds::ZelviIconButton& eye) {
  shown = !shown;
  // An editor that is not a QLineEdit gives null here, and its echo mode is then left alone.
  if (auto* line = qobject_cast<QLineEdit*>(input.editor()))
    line->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  auto options = eye.options();
  options.icon = shown ? create_ds::ZelviIcons::eye_off : create_ds::ZelviIcons::eye;
  options.tooltip = qs(shown ? context_.table->create_hide_password() : context_.table->create_show_password());
  eye.set_options(std::move(options));
}

// The common way in for the button and for Enter in the confirmation and hint fields. The busy
// check keeps a second Enter from starting another creation while one is running.
void CreateMasterPasswordPage::submit() {
  if (controller_->busy()) return;
  controller_->next(password_->text(), confirmation_->text(), hint_->text());
}

QString CreateMasterPasswordPage::meter_label() const { return meter_text_->text(); }

// isHidden() tells whether the row itself was hidden, not whether it is on screen, so an error is
// reported even while the page is not showing.
QString CreateMasterPasswordPage::error_text() const { return error_row_->isHidden() ? QString() : error_->text(); }

// Safe to repeat at any time after build(), as it derives everything from the controller and the
// password field and changes neither.
void CreateMasterPasswordPage::refresh() {
  const auto& table = *context_.table;
  const bool empty = password_->text().isEmpty();
  const int score = controller_->score();
  meter_->setVisible(!empty);
  meter_text_->setText(QString::fromStdString(strength_label(table, empty, score)));
  // The score is -1 while none is known. The label gets it unchanged and shows the evaluating
  // text, but the hint and the colour need a band, so -1 becomes 0 for them; a score of 3 stays 3
  // in all three.
  meter_->setToolTip(qs(l10n::strength_hint(table, std::max(score, 0))));
  static_cast<IconDot*>(meter_dot_)->set_color(create_ds::strength_color(std::max(score, 0), create_ds::zelvi(this)));
  const auto& error = controller_->error();
  error_row_->setVisible(error.has_value());
  error_->setText(error ? QString::fromStdString(*error) : QString());
  // Only `loading` changes; starting from the current options keeps the label, the icon and the
  // press handler.
  auto options = button_->options();
  options.loading = controller_->busy();
  button_->set_options(std::move(options));
}

// Only shows the question and hands back the future; acting on the answer is left to the
// controller.
create_ds::ConfirmFuture CreateMasterPasswordPage::confirm_create() {
  const auto& table = *context_.table;
  create_ds::ConfirmOptions options;
  options.title = qs(table.create_confirm_title());
  options.message = qs(table.create_confirm_message());
  options.confirm_label = qs(table.create_confirm_ok());
  options.cancel_label = qs(table.auth_back());
  options.icon = create_ds::ZelviIcons::shield;
  options.tone = create_ds::HintToneSeed::info;
  return create_ds::ConfirmDialog::show(*this, std::move(options), context_.scale);
}

// Empties the hint as well as both passwords. The null check covers a call before build() has made
// the inputs. The eyes keep their state, so a field that was readable stays so.
void CreateMasterPasswordPage::clear_fields() {
  for (auto* input : {password_, confirmation_, hint_})
    if (input != nullptr) input->set_text(QString());
}

}  // namespace vault_ui::auth
