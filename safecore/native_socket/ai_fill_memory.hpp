// What AI fills remember until the vault locks: the (client, item) pairs a
// verified client may fill without being asked again, and the logins whose
// websites an AI client changed, which every later fill confirmation names.
// Never stored on disk; its own lock, held only for one lookup or change.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/uuid.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::native_socket {

class AiFillMemory {
 public:
  bool fill_allowed(std::string_view client, std::string_view item_id);
  void allow_fill(std::string_view client, std::string_view item_id);

  // Also withdraws every remembered fill of the item: the user agreed to
  // fill it into the websites it had then.
  void note_website_change(const base::Uuid& item_id, std::int64_t at_ms);
  bool websites_changed_by_ai(const base::Uuid& item_id);

  void clear();

 private:
  lock::Mutex mutex_;
  std::set<std::pair<std::string, std::string>, std::less<>> allowed_ GUARDED_BY(mutex_);
  std::map<base::Uuid, std::int64_t> website_changes_ GUARDED_BY(mutex_);
};

}  // namespace safecore::native_socket
