#include "design_system/widgets/zelvi_tap_target.hpp"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "design_system/widgets/accessibility.hpp"

namespace design_system {

ZelviTapTarget::ZelviTapTarget(ZelviTapTargetOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (options_.child != nullptr) layout->addWidget(options_.child);
  describe_accessible(*this, AccessibleSpec(AccessibleRole::button, options_.label.value_or(QString()))
                                 .with_enabled(accessible_enabled())
                                 .leaf());
}

bool ZelviTapTarget::accessible_enabled() const noexcept {
  return static_cast<bool>(options_.on_tap) || !options_.handles_tap;
}

// Presses the child leaves unhandled (its transparent parts, labels and
// pictures) reach the target.
void ZelviTapTarget::mousePressEvent(QMouseEvent* event) {
  if (!options_.handles_tap || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  event->accept();
}

void ZelviTapTarget::mouseReleaseEvent(QMouseEvent* event) {
  if (!options_.handles_tap) {
    event->ignore();
    return;
  }
  const bool tapped = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (tapped && options_.on_tap) options_.on_tap();
}

}  // namespace design_system
