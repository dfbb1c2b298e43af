// Makes any view tappable and presents it to assistive technology as one
// labelled button, its children hidden.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

namespace design_system {

struct ZelviTapTargetOptions {
  QWidget* child = nullptr;  // taken over by the target
  std::optional<QString> label;
  std::function<void()> on_tap;
  // False when the parent detects the taps itself: the target then only
  // labels the child, and reads as enabled.
  bool handles_tap = true;
};

class ZelviTapTarget : public QWidget {
  Q_OBJECT

 public:
  explicit ZelviTapTarget(ZelviTapTargetOptions options, QWidget* parent = nullptr);
  bool accessible_enabled() const noexcept;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ZelviTapTargetOptions options_;
  bool pressed_ = false;
};

}  // namespace design_system
