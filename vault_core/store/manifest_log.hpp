// The manifest's change log ("manifest.log"): what single item changes did
// to the manifest since it was last written whole, so that a change costs
// one small appended record instead of sealing and signing every entry.
//
// Form. A header, "OBLNLOG1" and the 64-byte signature of the "manifest.enc"
// it extends (its base), then records, each: the length of its body (32-bit
// little-endian), the body (the change sealed like an item under
// log_seal_id, so bound to the vault, its parts in binary), and an Ed25519
// signature by the vault's key over a label, the chain value before it and
// the length and body. The chain starts from a hash of the base and takes in
// each whole record, so a record only verifies at its own place after its
// own predecessors in a log of its own manifest: a record replayed, moved,
// copied from another log or vault, or a log put beside another manifest,
// never applies.
//
// Reading. A log whose base is not the manifest's signature is stale (a
// whole write came after it, or the pair was taken back to what it
// extends): nothing of it applies. Records apply in order while they
// verify. The last record failing is what a stop in the middle of its
// append leaves: it and nothing else is dropped, and the next append writes
// over it. A failing record that has records after it is tampering: the
// manifest is refused as SignatureInvalid, as a wrong manifest signature is.
// Cutting records off the end is what a stop before them leaves too; the
// item files, signed and newer than their entries, bring those entries up
// to date at the next unlock (reconcile), as after any stop between an
// item's file and the manifest.
//
// Writing. A change appends one record and flushes it (one fdatasync),
// after the item's own files are durable. The first record after a whole
// write starts a new log, replacing any stale one atomically. A whole
// manifest write (folding the log in) leaves the old log stale; the handle
// folds once the log passes its bounds, so reading it stays a small part
// of an unlock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/file_identity.hpp"
#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

inline constexpr std::string_view manifest_log_file_name = "manifest.log";
Path manifest_log_path(const Path& folder);

// The log's records are sealed like an item with this id (no item's: item
// ids are version 7 UUIDs, the manifest's the nil one).
inline constexpr crypto_core::RawId log_seal_id{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe};

// What one item change did to the manifest's entries.
struct ManifestChange {
  std::int64_t updated_at = 0;        // the manifest's updated_at after it
  List<ItemMetadata> put{};           // replaces the first entry with its id, else appended
  std::vector<base::Uuid> dropped{};  // every entry with the id removed
};

// Applies changes in order, in one pass over the entries.
void apply_changes(ManifestPayload& manifest, std::span<const ManifestChange> changes);

using ChainValue = std::array<std::uint8_t, 32>;

// Where a log of a manifest ends: what the next append continues from.
struct ManifestLogEnd {
  crypto_core::Ed25519Signature base{};
  bool exists = false;            // false: the next append starts the log
  std::uint64_t valid_bytes = 0;  // header and the records that verified
  std::uint32_t records = 0;
  ChainValue chain{};
  std::optional<base::FileIdentity> file{};  // the log as last read or written
};

// The end of a log that does not exist yet for this base.
ManifestLogEnd fresh_log_end(const crypto_core::Ed25519Signature& base);

struct ManifestLogRead {
  std::vector<ManifestChange> changes;  // empty for a stale or missing log
  ManifestLogEnd end;
};

// Reads the log beside the manifest whose signature is `base`, checking each
// record with `key` and opening it with `keys`.
VaultResult<ManifestLogRead> read_manifest_log(const Path& folder, const crypto_core::Ed25519Signature& base,
                                               const crypto_core::VerifyingKey& key,
                                               const crypto_core::VaultKeys& keys);

// Appends one change after `end` (starting the log when it does not extend
// this base yet), durably; gives the new end. On failure the log is as it was.
VaultResult<ManifestLogEnd> append_manifest_log(const Path& folder, const ManifestLogEnd& end,
                                                const ManifestChange& change, const ManifestPayload& manifest,
                                                const crypto_core::VaultKeys& keys,
                                                const crypto_core::SigningKey& signing_key);

}  // namespace vault_core
