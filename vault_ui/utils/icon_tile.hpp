// A square tile with rounded corners, a background colour and one icon
// centred on it: the leading tile of the report's rows and cards and of
// the remote-approval log's rows.
#pragma once

#include <QColor>
#include <QWidget>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"

namespace vault_ui::utils {

class IconTile : public QWidget {
 public:
  IconTile(design_system::ZelviIcons icon, double side, double icon_size, double radius, QColor foreground,
           QColor background, const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  design_system::ZelviIcons icon() const noexcept { return icon_; }
  QColor foreground() const { return foreground_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::ZelviIcons icon_;
  double icon_size_;
  double radius_;
  QColor foreground_;
  QColor background_;
  design_system::Scale scale_;
};

// `color` at `alpha` (0..1): the light wash behind a tile's icon.
QColor washed(QColor color, double alpha);

}  // namespace vault_ui::utils
