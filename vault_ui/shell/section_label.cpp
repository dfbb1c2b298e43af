/*
 * Builds two small widgets around a plain-text label and keeps the label's colour in step with the
 * theme. Each constructor sets font and layout once, then calls apply_colour(), which
 * changeEvent() calls again whenever the parent or the palette changes.
 */
#include "vault_ui/shell/section_label.hpp"

#include <QEvent>
#include <QVBoxLayout>

#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace vault_ui::shell {

namespace ds = design_system;

namespace {

constexpr double section_label_opacity = 0.78;

// Starts from the label's own palette and replaces only the text colour, so its other colours
// stay.
void colour_label(QLabel& label, ds::Argb colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(colour));
  label.setPalette(palette);
}

// Without the plain format QLabel guesses, and a name such as "<b>Work</b>" would show as bold
// text instead of as typed.
QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

SectionLabel::SectionLabel(const QString& text, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), label_(plain_label(text.toUpper(), this)) {
  setObjectName(QStringLiteral("section_label"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(scale.margins(14, 12, 14, 4));
  layout->setSpacing(0);
  const ds::TextStyle style{10, 600, 0.9, std::nullopt, 0};
  label_->setFont(style.font(scale));
  layout->addWidget(label_);
  apply_colour();
}

void SectionLabel::apply_colour() {
  colour_label(*label_, ds::with_opacity(ds::ZelviText::section(ds::zelvi(this)).color, section_label_opacity));
}

// The colour is looked up through the widget, so one made without a parent has to ask again once
// placed. Colouring changes the label's palette, not this widget's, and so does not set off this
// handler again.
void SectionLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) apply_colour();
}

LabeledInput::LabeledInput(const QString& label, ds::ZelviInput* input, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), label_(plain_label(label, this)), input_(input) {
  setObjectName(QStringLiteral("labeled_input"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setFont(ds::ZelviText::section(ds::zelvi(this)).font(scale));
  column->addWidget(label_, 0, Qt::AlignLeft);
  column->addSpacing(scale.px(6));
  // The input must not be null; from here on this widget owns it.
  input_->setParent(this);
  column->addWidget(input_);
  apply_colour();
}

void LabeledInput::apply_colour() { colour_label(*label_, ds::ZelviText::section(ds::zelvi(this)).color); }

void LabeledInput::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) apply_colour();
}

}  // namespace vault_ui::shell
