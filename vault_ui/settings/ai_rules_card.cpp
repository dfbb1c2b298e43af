/*
 * Lays out the card with the AI setup prompt: an optional hint, a read-only scrolling box and a
 * copy button. The box is filled once in the constructor, while copying builds the prompt again,
 * so the copied text follows the state at the time of the click. The texts pointer must be set,
 * since the constructor dereferences it.
 */
#include "vault_ui/settings/ai_rules_card.hpp"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "design_system/fonts.hpp"
#include "design_system/widgets/inner_scroll.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/settings/ai_rules.hpp"

namespace vault_ui::settings {
namespace {

// In unscaled units; it goes through scale.px before use.
constexpr double box_max_height = 260;

}  // namespace

std::string ai_rules_copied_toast(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.ai_banner_copied());
}

AiRulesCard::AiRulesCard(AiRulesCardParts parts, bool compact, QWidget* parent)
    : ZelviCard(parts.scale, compact, 12, parent), parts_(std::move(parts)) {
  setObjectName("ai_rules_card");
  // Taken from the member, because the parameter has been moved from by now.
  const auto& scale = parts_.scale;
  // The card's own column, with its padding.
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->setSpacing(scale.px(12));
  if (!compact) {
    auto* lead = new QLabel(QString::fromStdString(std::string(parts_.texts->ai_setup_paste_hint())), this);
    lead->setObjectName("ai_rules_intro");
    // Plain text keeps Qt from reading markup into a translated message.
    lead->setTextFormat(Qt::PlainText);
    lead->setWordWrap(true);
    column->addWidget(lead);
  }
  box_ = new QPlainTextEdit(this);
  box_->setObjectName("ai_rules_box");
  box_->setReadOnly(true);
  box_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Long commands wrap to the box width, so no sideways scrolling is needed.
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QFont mono = design_system::mono_font();
  mono.setPixelSize(scale.px(12));
  box_->setFont(mono);
  box_->setMaximumHeight(scale.px(box_max_height));
  // The prompt is longer than the box: the reader scrolls it there.
  design_system::mark_scrolls_inside_by_design(*box_);
  box_->setPlainText(QString::fromStdString(build_prompt()));
  column->addWidget(box_);
  design_system::ZelviButtonOptions copy;
  copy.label = QString::fromStdString(std::string(parts_.texts->ai_banner_copy()));
  // Capturing this is fine for lifetime, as the button is a child of the card and is destroyed
  // with it.
  copy.on_pressed = [this] { copy_prompt(); };
  copy.variant = design_system::ZelviButtonVariant::secondary;
  copy.size = design_system::ZelviButtonSize::sm;
  copy.icon = design_system::ZelviIcons::copy;
  auto* button = new design_system::ZelviButton(std::move(copy), scale, this);
  button->setObjectName("ai_rules_copy");
  auto* row = new QHBoxLayout();
  row->addWidget(button);
  row->addStretch(1);
  column->addLayout(row);
}

std::string AiRulesCard::build_prompt() const {
  return parts_.prompt ? parts_.prompt() : ai_install_text(*parts_.texts);
}

QString AiRulesCard::shown_prompt() const { return box_->toPlainText(); }

void AiRulesCard::copy_prompt() {
  if (parts_.clipboard) parts_.clipboard->set_text(QString::fromStdString(build_prompt()));
  // A card that is hidden shows no toast.
  if (parts_.toasts && isVisible()) parts_.toasts->show(ai_rules_copied_toast(*parts_.texts));
}

}  // namespace vault_ui::settings
