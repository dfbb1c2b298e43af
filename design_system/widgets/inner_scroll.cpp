#include "design_system/widgets/inner_scroll.hpp"

#include <QAbstractScrollArea>
#include <QVariant>

namespace design_system {

namespace {
constexpr const char* inner_scroll_property = "ds_scrolls_inside";
}

void mark_scrolls_inside_by_design(QAbstractScrollArea& area) { area.setProperty(inner_scroll_property, true); }

bool scrolls_inside_by_design(const QAbstractScrollArea& area) { return area.property(inner_scroll_property).toBool(); }

}  // namespace design_system
