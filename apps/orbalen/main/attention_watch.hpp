// Wakes the main window's event loop when the core raises its attention
// descriptor: the coordinator then asks what waits, instead of asking on a
// timer while nothing does.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace apps::orbalen {

class AttentionWatch final : public QObject {
 public:
  // Watches `descriptor` (not owned; it lives as long as the core) and runs
  // `raised` on this thread each time it becomes readable, after clearing it.
  AttentionWatch(int descriptor, std::function<void()> raised, QObject* parent = nullptr);
  ~AttentionWatch() override;

  // False for a descriptor of -1: nothing will ever be reported.
  bool watching() const noexcept { return notifier_ != nullptr; }

 private:
  void on_readable();

  int descriptor_;
  std::function<void()> raised_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace apps::orbalen
