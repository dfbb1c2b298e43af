// The frame of the top-level narrow pages: a large title that scrolls away
// with the content, and over the top a band with the small title that
// fades in once the large one has gone. The page can always be dragged by
// touch, even when shorter than its viewport, and springs back.
#pragma once

#include <QMargins>
#include <QScrollArea>
#include <QString>

#include "design_system/scale.hpp"

class QLabel;

namespace vault_ui::frames {

inline constexpr double large_title_band_height = 72;
inline constexpr double large_title_band_solid = 44;

// The band's opacity at a scroll offset: (offset - 32) / 32, held to 0..1.
double large_title_band_opacity(double offset) noexcept;

class LargeTitleBand;

class MobileLargeTitlePage : public QScrollArea {
  Q_OBJECT

 public:
  // `body_padding` in logical pixels (left, top, right, bottom).
  MobileLargeTitlePage(QString title, QWidget* body, QMarginsF body_padding,
                       const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  ~MobileLargeTitlePage() override;

  double band_opacity() const noexcept { return band_opacity_; }
  QWidget& band() const;
  QLabel& title_label() const noexcept { return *title_; }
  void set_trailing(QWidget* trailing);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void follow_scroll();
  void elide_title();

  QString text_;
  design_system::Scale scale_;
  QLabel* title_;
  LargeTitleBand* band_;
  double band_opacity_ = 0;
};

}  // namespace vault_ui::frames
