// Item files whose signature check passed on this handle, by item: the
// identities of the file and its signature file that were read, the key
// that checked them and the record they parsed to. A file whose identity
// is unchanged since then holds the same bytes (an atomic replacement gives
// a new inode, an in-place rewrite moves the change time), so it needs
// neither the curve arithmetic nor the parse again. Only identities whose
// last change was safely past when read are kept, since a change within
// the file clock's tick could leave them as they were.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "base/file_identity.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::manager {

// What the check of one item file saw.
struct ItemFileCheck {
  base::FileIdentity item;
  std::optional<base::FileIdentity> signature;            // none: no signature file
  std::optional<crypto_core::VerifyingKey> checked_with;  // none: a vault from before signatures
  std::optional<VerifiedDigest> digest;
};

struct KnownRecord {
  std::shared_ptr<const ItemRecord> record;
  std::optional<VerifiedDigest> digest;  // of the check that passed, as checked_signature gave it
};

class VerifiedRecords {
 public:
  // Whether anything is kept for the item: a first read needs no look at
  // the files' identities before it reads them.
  bool holds(const base::Uuid& id) const;
  // The record read from files of exactly these identities under this key
  // (the digest in `now` is not compared), if known.
  std::optional<KnownRecord> find(const base::Uuid& id, const Path& item_file, const ItemFileCheck& now) const;
  // Remembers a record read and checked; kept only when its identities were
  // settled at `seen_at_ns`, taken before the files were read.
  void remember(const base::Uuid& id, const Path& item_file, const ItemFileCheck& check,
                const std::shared_ptr<const ItemRecord>& record, std::int64_t seen_at_ns);

 private:
  // About 40,000 small items; past it nothing more is kept, so a vault far
  // larger than that still finds what it kept first.
  static constexpr std::size_t most_bytes = 32u << 20;
  struct Entry {
    std::string item_file;  // one of the item's places ("items" or "trash")
    ItemFileCheck check;
    std::shared_ptr<const ItemRecord> record;
    std::size_t bytes = 0;
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<base::Uuid, Entry, base::UuidHash> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace vault_core::manager
