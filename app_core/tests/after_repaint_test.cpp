#include "app_core/async/after_repaint.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include "app_core/tests/gui_test_support.hpp"

namespace app_core::async {
namespace after_repaint_test {

// Stands in for a window: notes the repaint requests it is given.
class Window final : public QObject {
 public:
  explicit Window(std::vector<std::string>& seen) : seen_(seen) {}
  // Posted as Qt's widgets post theirs.
  void ask_repaint() { QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority); }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest) return QObject::event(event);
    seen_.push_back("repaint");
    return true;
  }

 private:
  std::vector<std::string>& seen_;
};

TEST(AfterRepaint, RunsAfterTheRepaintAskedForBeforeIt) {
  testing::ensure_application();
  std::vector<std::string> seen;
  Window window(seen);
  window.ask_repaint();
  run_after_repaint(window, [&] { seen.push_back("after"); });
  QMetaObject::invokeMethod(
      &window, [&] { seen.push_back("queued"); }, Qt::QueuedConnection);
  ASSERT_TRUE(testing::process_pending_events());
  // The queued call was posted last but at normal priority, so it overtakes the low-priority
  // repaint.
  EXPECT_EQ(seen, (std::vector<std::string>{"queued", "repaint", "after"}));
}

TEST(AfterRepaint, IsDroppedWithItsContext) {
  testing::ensure_application();
  int ran = 0;
  auto gone = std::make_unique<QObject>();
  run_after_repaint(*gone, [&] { ++ran; });
  gone.reset();
  QObject kept;
  run_after_repaint(kept, [&] { ++ran; });
  // A task may end its own context.
  auto ending = std::make_unique<QObject>();
  run_after_repaint(*ending, [&] {
    ++ran;
    ending.reset();
  });
  ASSERT_TRUE(testing::process_pending_events());
  // The first task went with its context; the other two ran once each.
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(ending, nullptr);
  EXPECT_TRUE(kept.children().isEmpty()) << "a task that ran leaves nothing behind";
}

}  // namespace after_repaint_test
}  // namespace app_core::async
