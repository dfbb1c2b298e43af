/*
 * Builds plain-text labels whose fonts, colours and spacing come from the given styles, the scale
 * and the parent's colour scheme. The constructors settle the look and the layout, and nothing
 * here recomputes them later. A link counts as enabled when it was given a tap callback, and that
 * one fact decides its opacity, its cursor, its accessible state and whether a release does
 * anything.
 */
#include "design_system/widgets/zelvi_text_link.hpp"

#include "design_system/widgets/accessibility.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "design_system/tokens/color_math.hpp"

namespace design_system {

namespace {

// Sets plain text explicitly, since QLabel otherwise guesses the format and would render a text
// that looks like markup.
QLabel* styled_label(const QString& text, const TextStyle& style, const Scale& scale, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(style.font(scale));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, to_qcolor(style.color));
  label->setPalette(palette);
  return label;
}

}  // namespace

TextStyle text_link_style(const ZelviColorScheme& colors, bool enabled, std::optional<TextStyle> style,
                          std::optional<Argb> color) noexcept {
  TextStyle out = style.value_or(TextStyle{12, 600, 0.0, 1.45, colors.brand});
  // Replaces whatever colour the given style carries, so a caller who wants another colour has to
  // pass `color`.
  out.color = with_opacity(color.value_or(colors.brand), enabled ? 1.0 : 0.4);
  return out;
}

ZelviTextLink::ZelviTextLink(const QString& text, std::function<void()> on_tap, std::optional<TextStyle> style,
                             std::optional<Argb> color, const Scale& scale, QWidget* parent)
    : QLabel(text, parent), on_tap_(std::move(on_tap)) {
  setTextFormat(Qt::PlainText);
  const bool enabled = static_cast<bool>(on_tap_);
  const TextStyle look = text_link_style(zelvi(parent), enabled, style, color);
  setFont(look.font(scale));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, to_qcolor(look.color));
  setPalette(palette);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  describe_accessible(*this, AccessibleSpec(AccessibleRole::button, text).with_enabled(enabled));
}

// Acts on release and only inside the label, so sliding off before letting go drops the tap.
void ZelviTextLink::mouseReleaseEvent(QMouseEvent* event) {
  if (on_tap_ && rect().contains(event->position().toPoint())) on_tap_();
}

ZelviField::ZelviField(ZelviFieldOptions options, const Scale& scale, QWidget* parent) : QWidget(parent) {
  const ZelviColorScheme& c = zelvi(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(6));
  column->addWidget(styled_label(options.label, {12, 400, std::nullopt, std::nullopt, c.text_secondary}, scale, this));
  if (options.child != nullptr) column->addWidget(options.child);
  // An error that is set wins even when its text is empty; with neither set, footer_ stays null
  // and no line is added.
  const std::optional<QString> footer = options.error ? options.error : options.help;
  if (footer) {
    footer_ = styled_label(*footer, {12, 400, std::nullopt, std::nullopt, options.error ? c.danger : c.text_secondary},
                           scale, this);
    footer_->setWordWrap(true);
    column->addWidget(footer_);
  }
}

ZelviFieldSectionHeader::ZelviFieldSectionHeader(const QString& title, QWidget* action, const Scale& scale,
                                                 QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(16, 0, action != nullptr ? 4 : 16, 6));
  row->addWidget(styled_label(title, ZelviText::section(zelvi(parent)), scale, this), 1);
  if (action != nullptr) {
    row->addWidget(action);
    // The 6 is the bottom margin set above, which leaves 28 for the title and the action.
    setFixedHeight(scale.px(28 + 6));
  }
}

}  // namespace design_system
