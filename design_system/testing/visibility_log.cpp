/*
 * Listens to show and hide events through a filter on the application and records those that a
 * widget did not get from its parent. The set of settled widgets, kept for the whole application
 * even when recording is limited to one subtree, tells whether a parent was already shown when its
 * child's event came.
 */
#include "design_system/testing/visibility_log.hpp"

#include <map>

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace design_system::testing {

namespace {

std::string name_of(const QWidget& widget) {
  std::string name = widget.metaObject()->className();
  if (!widget.objectName().isEmpty()) name += " " + widget.objectName().toStdString();
  return name;
}

}  // namespace

VisibilityLog::VisibilityLog(const QWidget* under) : under_(under) {
  // Widgets already visible had their show event before the filter existed. Without this seeding,
  // a child shown later under one of them would pass for part of its parent's show.
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->isVisible()) settle(widget);
  qApp->installEventFilter(this);
}

VisibilityLog::~VisibilityLog() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

int VisibilityLog::shows() const {
  int count = 0;
  for (const Change& change : changes_) count += change.shown ? 1 : 0;
  return count;
}

// Grouped by widget address, so the lines do not follow the order of events; within a line the
// changes do, as in "QLabel title: hidden shown".
std::vector<std::string> VisibilityLog::changed_twice() const {
  std::map<const QWidget*, std::vector<const Change*>> by_widget;
  for (const Change& change : changes_) by_widget[change.widget].push_back(&change);
  std::vector<std::string> twice;
  for (const auto& [widget, seen] : by_widget) {
    if (seen.size() < 2) continue;
    std::string line = seen.front()->name + ":";
    for (const Change* change : seen) line += change->shown ? " shown" : " hidden";
    twice.push_back(line);
  }
  return twice;
}

std::string VisibilityLog::describe() const {
  std::string text;
  for (const Change& change : changes_) text += (change.shown ? "shown " : "hidden ") + change.name + "\n";
  return text;
}

bool VisibilityLog::eventFilter(QObject* watched, QEvent* event) {
  const bool show = event->type() == QEvent::Show;
  if ((!show && event->type() != QEvent::Hide) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // A show event comes after those of the children shown with it, so a
  // parent whose own has not come yet is being shown; a parent hiding its
  // children is no longer visible when their hide events come.
  const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
  const bool on_its_own = parent != nullptr && (show ? settled_.contains(parent) : parent->isVisible());
  // isAncestorOf() is false for the widget itself, so changes of `under` are not recorded.
  const bool watched_here = under_ == nullptr || under_->isAncestorOf(widget);
  if (on_its_own && watched_here) changes_.push_back({widget, show, name_of(*widget)});
  // Updated only after the test above, and for unrecorded widgets too, since they may be parents
  // of later ones.
  if (show)
    settle(widget);
  else
    unsettle(widget);
  return false;
}

void VisibilityLog::settle(QWidget* widget) {
  if (!settled_.insert(widget).second) return;
  // A destroyed widget's address can be reused, and a new widget there must not count as settled.
  connect(widget, &QObject::destroyed, this, [this, widget] { settled_.erase(widget); });
}

void VisibilityLog::unsettle(const QWidget* widget) { settled_.erase(widget); }

}  // namespace design_system::testing
