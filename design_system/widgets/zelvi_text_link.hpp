// An inline tappable text, a label above any control (with a help or
// error line), and the title row above a field group. Texts are plain.
#pragma once

#include <functional>
#include <optional>

#include <QLabel>
#include <QWidget>

#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace design_system {

// The link's style: the given style or 12/400/1.45, weight 600 when the
// style sets none, in `color` or brand, opaque when enabled and at 0.4 when not.
TextStyle text_link_style(const ZelviColorScheme& colors, bool enabled, std::optional<TextStyle> style,
                          std::optional<Argb> color) noexcept;

class ZelviTextLink : public QLabel {
  Q_OBJECT

 public:
  ZelviTextLink(const QString& text, std::function<void()> on_tap, std::optional<TextStyle> style = std::nullopt,
                std::optional<Argb> color = std::nullopt, const Scale& scale = Scale(), QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_tap_;
};

struct ZelviFieldOptions {
  QString label;
  QWidget* child = nullptr;
  std::optional<QString> help;
  std::optional<QString> error;  // shown instead of the help
};

class ZelviField : public QWidget {
 public:
  explicit ZelviField(ZelviFieldOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  QLabel* footer() const noexcept { return footer_; }

 private:
  QLabel* footer_ = nullptr;
};

class ZelviFieldSectionHeader : public QWidget {
 public:
  ZelviFieldSectionHeader(const QString& title, QWidget* action = nullptr, const Scale& scale = Scale(),
                          QWidget* parent = nullptr);
};

}  // namespace design_system
