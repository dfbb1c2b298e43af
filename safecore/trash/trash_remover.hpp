// Empties data directories' trash on a worker of its own, so the call that
// filled it need not wait. Destroying the remover stops the worker between
// two removals and joins it: nothing of it outlives its owner.
#pragma once

#include <filesystem>
#include <memory>

namespace safecore::trash {

class TrashRemover {
 public:
  TrashRemover();
  ~TrashRemover();
  TrashRemover(const TrashRemover&) = delete;
  TrashRemover& operator=(const TrashRemover&) = delete;

  // Queues an emptying of the data directory's trash; the worker starts at
  // the first request.
  void empty_soon(const std::filesystem::path& data_dir);
  // Blocks until every queued emptying has run.
  void wait_until_idle();
  // Stops the worker between two removals, joins it and queues nothing more:
  // the program is ending. What was left stays in the trash for next time.
  void stop();

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace safecore::trash
