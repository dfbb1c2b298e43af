#include "apps/orbalen/main/attention_watch.hpp"

#include <unistd.h>

#include <cstdint>

#include <QSocketNotifier>

namespace apps::orbalen {

AttentionWatch::AttentionWatch(int descriptor, std::function<void()> raised, QObject* parent)
    : QObject(parent), descriptor_(descriptor), raised_(std::move(raised)) {
  if (descriptor_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { on_readable(); });
}

AttentionWatch::~AttentionWatch() = default;

void AttentionWatch::on_readable() {
  // Cleared before the callback: a raise while it runs wakes us again.
  std::uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(descriptor_, &count, sizeof count);
  if (raised_) raised_();
}

}  // namespace apps::orbalen
