/*
 * Lays out the kit page once and afterwards only updates it from the controller's state. The
 * constructor creates the controller with the page as its view, builds the widgets and then starts
 * the controller, in that order. Clicks go to the controller; refresh reads the key state, the
 * fingerprint and the flags back from it and writes them into the labels and buttons. The other
 * view methods let the controller ask for a confirmation or show a toast.
 */
#include "vault_ui/auth/emergency_kit_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app_core/models/local_calendar.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/emergency_kit_html.hpp"
#include "vault_ui/auth/onboarding_widgets.hpp"

namespace vault_ui::auth {

namespace kit_ds = design_system;

namespace {

// Passes the length along, since a string_view need not end in a zero.
QString kq(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Emphasis means semi-bold with widened letter spacing, which keeps the characters of a key or
// fingerprint apart. The placeholder flag changes the colour only.
kit_ds::TextStyle value_style(const kit_ds::ZelviColorScheme& colors, bool emphasis, bool placeholder) {
  kit_ds::TextStyle style{13, emphasis ? 600 : 400, std::nullopt, 1.35,
                          placeholder ? colors.text_tertiary : colors.text_primary};
  if (emphasis) style.letter_spacing = 2;
  return style;
}

// Changes only the font and the text colour. The palette is copied from the label first, so its
// other colours stay as they were.
void set_style(QLabel& label, const kit_ds::TextStyle& style, const kit_ds::Scale& scale) {
  label.setFont(style.font(scale));
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, kit_ds::to_qcolor(style.color));
  label.setPalette(palette);
}

}  // namespace

EmergencyKitPage::EmergencyKitPage(const AuthPageContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("kit_page"));
  // Tells the controller whether this kit takes the place of an older key; any other extra value
  // gives false.
  const bool replaces = context_.extra == kit_replaces_old_key_extra;
  controller_ = std::make_unique<EmergencyKitController>(*context_.scope, *context_.timers, *context_.table,
                                                         static_cast<KitView&>(*this), replaces);
  // Must come before start(), so that a refresh caused by starting finds the widgets in place.
  build();
  controller_->start();
}

// Ends the controller here, ahead of the child widgets, which the QWidget base deletes later. The
// controller was given this page as its view and must not outlive it.
EmergencyKitPage::~EmergencyKitPage() { controller_.reset(); }

void EmergencyKitPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();  // the date is today's at every showing
}

// Adds one label and value pair to the card and returns the value's label, so the caller can keep
// it for refresh. For `trailing`, a null pointer and a pointer to null both mean no extra widget.
// card_ must exist already, as it becomes the row's parent.
QLabel* EmergencyKitPage::add_row(QVBoxLayout& rows, const QString& label, const QString& value, bool emphasis,
                                  bool placeholder, QWidget** trailing) {
  const auto& scale = context_.scale;
  const auto& colors = kit_ds::zelvi(this);
  auto* row = new QWidget(card_);
  row->setObjectName(QStringLiteral("kit_row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, scale.px(7), 0, scale.px(7));
  layout->setSpacing(0);
  auto* name = styled_label(label, kit_ds::ZelviFieldMetrics::label_style(colors), scale, Qt::AlignLeft | Qt::AlignTop,
                            true, row);
  name->setObjectName(QStringLiteral("kit_label"));
  // The same fixed width in every row, so the values start in one column.
  name->setFixedWidth(scale.px(kit_label_width));
  layout->addWidget(name, 0, Qt::AlignTop);
  auto* shown =
      styled_label(value, value_style(colors, emphasis, placeholder), scale, Qt::AlignLeft | Qt::AlignTop, true, row);
  // The value can be read but not selected with the mouse or keyboard.
  shown->setTextInteractionFlags(Qt::NoTextInteraction);
  layout->addWidget(shown, 1);
  // The widget may arrive without a parent; from here the row owns it and deletes it.
  if (trailing != nullptr && *trailing != nullptr) {
    (*trailing)->setParent(row);
    layout->addWidget(*trailing, 0, Qt::AlignTop);
  }
  rows.addWidget(row);
  return shown;
}

void EmergencyKitPage::build() {
  const auto& t = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = kit_ds::zelvi(this);
  auto* column = centred_column(*this, scale.px(kit_column_width), column_);
  column_->setObjectName(QStringLiteral("kit_column"));
  column->addWidget(styled_label(kq(t.kit_title()), {26, 600, std::nullopt, 1.25, colors.text_primary}, scale,
                                 Qt::AlignHCenter, true, column_));
  column->addSpacing(scale.px(8));
  auto subtitle_style = kit_ds::ZelviText::row_subtitle(colors);
  subtitle_style.line_height = 1.6;
  column->addWidget(styled_label(kq(t.kit_subtitle()), subtitle_style, scale, Qt::AlignHCenter, true, column_));
  column->addSpacing(scale.px(22));

  card_ = new Panel([](const kit_ds::ZelviColorScheme& c) { return c.surface; },
                    [](const kit_ds::ZelviColorScheme& c) { return c.divider; }, kit_card_radius, scale, column_);
  card_->setObjectName(QStringLiteral("kit_card"));
  auto* rows = new QVBoxLayout(card_);
  rows->setContentsMargins(scale.margins(kit_card_inset, kit_card_inset, kit_card_inset, kit_card_inset));
  rows->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(scale.px(10));
  header->addWidget(new OrbalenLogo(26, scale, card_));
  header->addWidget(
      styled_label(kq(t.kit_card_title()), kit_ds::ZelviText::card_title(colors), scale, Qt::AlignLeft, false, card_),
      1);
  rows->addLayout(header);
  rows->addSpacing(scale.px(10));
  // add_row takes a QWidget**, and the address of retry_, a ZelviTextLink*, does not convert to
  // that, so this variable carries the pointer across.
  QWidget* retry_holder = nullptr;
  // Created without a parent; add_row places it in the key's row. The click handler looks up
  // controller_ only when it runs.
  retry_ = new kit_ds::ZelviTextLink(
      kq(t.kit_key_retry()), [this] { controller_->retry_key(); }, std::nullopt, colors.brand, scale);
  retry_->setObjectName(QStringLiteral("kit_key_retry"));
  retry_holder = retry_;
  key_ = add_row(*rows, kq(t.kit_row_key()), QStringLiteral("…"), true, false, &retry_holder);
  key_->setObjectName(QStringLiteral("kit_key"));
  fingerprint_ = add_row(*rows, kq(t.kit_row_fingerprint()), QStringLiteral("…"), true, false);
  fingerprint_->setObjectName(QStringLiteral("kit_fingerprint"));
  date_ = add_row(*rows, kq(t.kit_row_created()), QString(), false, false);
  date_->setObjectName(QStringLiteral("kit_date"));
  // The labels of these two rows are not kept, because refresh never changes them.
  add_row(*rows, kq(t.kit_row_master()), kq(t.kit_row_handwrite()), false, true);
  add_row(*rows, kq(t.kit_row_backup()), kq(t.kit_row_handwrite()), false, true);
  rows->addSpacing(scale.px(8));
  rows->addWidget(
      styled_label(kq(t.kit_caption()), kit_ds::ZelviText::caption(colors), scale, Qt::AlignLeft, true, card_));
  column->addWidget(card_);
  column->addSpacing(scale.px(22));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(scale.px(12));
  download_ = new kit_ds::ZelviButton(button_options(
                                          kq(t.kit_download()), [this] { controller_->download(); },
                                          kit_ds::ZelviButtonVariant::primary, kit_ds::ZelviButtonSize::lg, true),
                                      scale, column_);
  download_->setObjectName(QStringLiteral("kit_download"));
  // Starts out as "skip"; refresh changes the label once the kit has been saved.
  finish_ = new kit_ds::ZelviButton(button_options(
                                        kq(t.kit_skip()), [this] { controller_->finish(); },
                                        kit_ds::ZelviButtonVariant::secondary, kit_ds::ZelviButtonSize::lg, true),
                                    scale, column_);
  finish_->setObjectName(QStringLiteral("kit_finish"));
  // Equal stretch factors share the width evenly between the two buttons.
  buttons->addWidget(download_, 1);
  buttons->addWidget(finish_, 1);
  column->addLayout(buttons);
  column->addStretch(1);
}

// Sets everything that can change from the controller's present state, without relying on what was
// shown before, so it may be called at any time and repeatedly.
void EmergencyKitPage::refresh() {
  // Before build() there is nothing to update. The check also comes ahead of any use of
  // controller_, which is still null while the controller is being constructed.
  if (key_ == nullptr) return;
  const auto& t = *context_.table;
  const auto& colors = kit_ds::zelvi(this);
  const auto& scale = context_.scale;
  // Each case sets both text and style, since the previous state may have left another look: after
  // Failed, a Ready key must lose the danger colour again.
  switch (controller_->key_state()) {
    case KitKeyState::Drawing:
      key_->setText(QStringLiteral("…"));
      set_style(*key_, value_style(colors, true, false), scale);
      break;
    case KitKeyState::Ready:
      key_->setText(kq(controller_->key()));
      set_style(*key_, value_style(colors, true, false), scale);
      break;
    case KitKeyState::Failed:
      key_->setText(kq(t.kit_key_failed()));
      set_style(*key_, value_style(colors, false, false).with_color(colors.danger), scale);
      break;
    // A message stands where the key would be, in the placeholder colour so it is not taken for a
    // key.
    case KitKeyState::OnDownload:
      key_->setText(kq(t.kit_key_on_download()));
      set_style(*key_, value_style(colors, false, true), scale);
      break;
  }
  // Hidden while the controller is busy, so a second attempt can't be started on top of a running
  // one.
  retry_->setVisible(controller_->key_state() == KitKeyState::Failed && !controller_->busy());
  fingerprint_->setText(QString::fromStdString(controller_->fingerprint()));
  const auto today = app_core::models::local_calendar::date_of(context_.timers->clock().unix_ms());
  date_->setText(QString::fromStdString(kit_date_text(today)));
  // The options are copied, changed and handed back, which keeps the label and the click handler
  // given in build().
  auto download = download_->options();
  // While busy the button shows as loading and not as disabled: with can_download() false and
  // busy() true, this gives false.
  download.disabled = !controller_->can_download() && !controller_->busy();
  download.loading = controller_->busy();
  download_->set_options(std::move(download));
  auto finish = finish_->options();
  finish.label = kq(controller_->saved() ? t.kit_continue() : t.kit_skip());
  finish.disabled = controller_->busy();
  finish_->set_options(std::move(finish));
}

// Only asks the question. The answer goes back through the future, and the page itself does not
// act on it.
kit_ds::ConfirmFuture EmergencyKitPage::confirm_replace() {
  const auto& t = *context_.table;
  kit_ds::ConfirmOptions options;
  options.title = kq(t.kit_replace_title());
  options.message = kq(t.kit_replace_message());
  options.confirm_label = kq(t.kit_replace_ok());
  options.cancel_label = kq(t.kit_replace_cancel());
  options.icon = kit_ds::ZelviIcons::shield_alert;
  return kit_ds::ConfirmDialog::show(*this, std::move(options), context_.scale);
}

// Without a toast host in the context the message is dropped silently.
void EmergencyKitPage::toast_success(const std::string& message) {
  if (context_.toasts != nullptr) context_.toasts->show(QString::fromStdString(message));
}

void EmergencyKitPage::toast_error(const std::string& message) {
  if (context_.toasts != nullptr) context_.toasts->error(QString::fromStdString(message));
}

}  // namespace vault_ui::auth
