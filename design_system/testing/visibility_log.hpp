// Records the widgets that become visible or hidden on their own, under a
// parent that stays shown, while it lives. Each of these shows makes Qt ask
// the window system where the pointer is (a round trip to an X server when
// the pointer is in the window); a widget shown by its parent's own show
// is not asked about, and is not recorded.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>

class QWidget;

namespace design_system::testing {

class VisibilityLog final : public QObject {
 public:
  struct Change {
    const QWidget* widget;
    bool shown;
    std::string name;  // the widget's class and object name, for messages
  };

  // Only the widgets under `under` are recorded, all with none given.
  explicit VisibilityLog(const QWidget* under = nullptr);
  ~VisibilityLog() override;

  const std::vector<Change>& changes() const noexcept { return changes_; }
  int shows() const;
  // The widgets whose visibility changed more than once, one line each: a
  // hide and a show of the same widget, or two shows of one.
  std::vector<std::string> changed_twice() const;
  std::string describe() const;
  void clear() { changes_.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void settle(QWidget* widget);
  void unsettle(const QWidget* widget);

  // The widgets whose own show event has come.
  std::unordered_set<const QWidget*> settled_;
  const QWidget* under_;
  std::vector<Change> changes_;
};

}  // namespace design_system::testing
