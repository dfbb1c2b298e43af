// Text a widget paints in less room than it needs: the shown form, cut
// with an ellipsis, and a note of the cut on the widget (a "ds_cut_<part>"
// property holding the whole text while it is cut), which the layout check
// of the screenshot tests reads. A cut is a fault there unless the widget
// elides by design and shows the whole text in its tooltip.
#pragma once

#include <QFontMetricsF>
#include <QString>

class QWidget;

namespace design_system {

// `part` names which of the widget's texts this is ("label", "title").
QString elide_text(QWidget& owner, const char* part, const QFontMetricsF& metrics, const QString& text, double width);

// The widget cuts its texts on purpose (a list row, a long file path).
void mark_elides_by_design(QWidget& widget);
bool elides_by_design(const QWidget& widget);

}  // namespace design_system
