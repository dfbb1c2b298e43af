// Which callers this running core vouched for when it stored an inbox entry.
// Anyone who can read "pubkey.hex" can seal an entry, so a stored caller name
// or "verified" flag proves nothing by itself: it counts only with a tag made
// under a key that exists in this process's memory alone. Entries of an
// earlier run, or sealed by another program, are carried out unverified.
#pragma once

#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::ai_inbox {

class VouchKey {
 public:
  // A fresh random key; without random bytes, one that never vouches.
  VouchKey();
  VouchKey(const VouchKey&) = delete;
  VouchKey& operator=(const VouchKey&) = delete;

  // The tag for the verified client of the entry with this id (the tag binds
  // both, so a copy of the file under another name is not vouched for).
  std::string tag(std::string_view entry_id, std::string_view client) const;
  bool vouches(std::string_view entry_id, std::string_view client, std::string_view tag) const;

 private:
  base::SecretKey32 key_;
  bool usable_ = false;
};

}  // namespace safecore::ai_inbox
