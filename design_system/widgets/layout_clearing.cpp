#include "design_system/widgets/layout_clearing.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace design_system {

void clear_layout(QLayout& layout) {
  while (QLayoutItem* item = layout.takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) clear_layout(*inner);
    delete item;
  }
}

namespace {

void show_widgets_of(QLayout& layout) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    // As the layout's own deferred show: all but the explicitly hidden.
    QWidget* widget = item->widget();
    if (widget && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))) widget->show();
    if (QLayout* inner = item->layout()) show_widgets_of(*inner);
  }
}

}  // namespace

void show_rebuilt(QLayout& layout) {
  QWidget* owner = layout.parentWidget();
  if (owner == nullptr || !owner->isVisible()) return;
  show_widgets_of(layout);
  // Hidden widgets get no place, so the places are given after the show.
  layout.activate();
}

void replace_scrolled(QScrollArea& area, QWidget& fresh) {
  const int scrolled = area.verticalScrollBar()->value();
  if (QWidget* old = area.widget()) {
    old->hide();
    area.takeWidget();
    old->deleteLater();
  }
  area.setWidget(&fresh);
  area.verticalScrollBar()->setValue(scrolled);
}

void place_scroll_bars(QAbstractScrollArea& area) {
  // A layout request is what makes the area lay out its bars and viewport.
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(&area, &request);
}

}  // namespace design_system
