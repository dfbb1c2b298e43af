#include "design_system/text/cut_text.hpp"

#include <algorithm>

#include <QByteArray>
#include <QVariant>
#include <QWidget>

namespace design_system {

QString elide_text(QWidget& owner, const char* part, const QFontMetricsF& metrics, const QString& text, double width) {
  const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width));
  const QByteArray name = QByteArray("ds_cut_") + part;
  // Only a change is written: a property set from a paint must not start
  // another paint, and most texts are never cut.
  const bool cut = shown != text;
  if (cut)
    owner.setProperty(name.constData(), text);
  else if (owner.property(name.constData()).isValid())
    owner.setProperty(name.constData(), QVariant());
  return shown;
}

void mark_elides_by_design(QWidget& widget) { widget.setProperty("ds_elides_by_design", true); }

bool elides_by_design(const QWidget& widget) { return widget.property("ds_elides_by_design").toBool(); }

}  // namespace design_system
