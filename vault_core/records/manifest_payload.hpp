// The vault's listing index: one entry per item, with what lists, filters,
// searches, reminders and host matching need without decrypting items.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/json/error.hpp"
#include "base/uuid.hpp"
#include "vault_core/types/item_kind.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace payloads {
struct ItemPayload;
}
inline namespace records {

struct ItemRecord;

enum class VaultKind : std::uint8_t { Individual, SharedOwned, SharedMember };

inline constexpr std::array<std::string_view, 3> vault_kind_names = {"individual", "shared_owned", "shared_member"};

struct ItemMetadata {
  base::Uuid id{};
  ItemKind item_type = ItemKind::Login;
  Text title{};
  OptionalText subtitle{};
  bool favorite = false;
  bool watchtower_ignored = false;
  bool ai_readable = false;
  bool ai_use_only = false;
  TextList tags{};
  std::uint32_t version = 1;
  std::int64_t created_at = 0;  // 0: not known (entries of older vaults)
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> last_used_at{};
  std::optional<std::int64_t> archived_at{};
  std::optional<std::int64_t> deleted_at{};
  std::optional<std::int64_t> reminder_due_at{};
  std::optional<std::uint32_t> reminder_lead_days{};
  OptionalText host{};

  bool is_trashed() const noexcept { return deleted_at.has_value(); }
  bool is_archived() const noexcept { return archived_at.has_value(); }

  static std::expected<ItemMetadata, base::json::JsonError> deserialize(std::string_view text);
  // The entry of an item, from its record and decrypted payload.
  static ItemMetadata from_record(const ItemRecord& record, const ItemPayload& payload);

  friend bool operator==(const ItemMetadata&, const ItemMetadata&) = default;
};

// A digest of every field of a manifest entry (BLAKE2b, 128 bits): equal
// digests are equal entries.
using EntryDigest = std::array<std::uint8_t, 16>;
EntryDigest entry_digest(const ItemMetadata& entry);

// The text a manifest was last serialised to, where each entry's text lies
// in it and a digest of each of those entries: the next serialisation
// through it writes only the entries that changed and copies the rest. The
// digests stand for the entries, which the manifest itself holds: a copy
// of them here would hold every entry twice. The text in wiping storage.
struct ManifestTextCache {
  base::SecretString text;
  base::SecretString spare;  // the text being made; emptied with its room let go once made
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset and length in text
  std::vector<EntryDigest> entries;

  void clear() noexcept;
};

struct ManifestPayload;

// Makes the text serialize_cached gives a stretch at a time, so that its
// start can be sealed and written while the rest is still being made. Which
// entries changed is settled when it is made, so the whole size is known at
// once and the rest only copies bytes and writes the changed entries into
// room already held. Dropped before finish(), it leaves a complete text in
// the cache and clears the cache otherwise. The manifest must stay as it is
// while the maker stands.
class ManifestTextMaker {
 public:
  ManifestTextMaker(const ManifestPayload& manifest, ManifestTextCache& cache);
  ~ManifestTextMaker();
  ManifestTextMaker(const ManifestTextMaker&) = delete;
  ManifestTextMaker& operator=(const ManifestTextMaker&) = delete;

  std::size_t size() const noexcept { return size_; }
  // The text's first `end` bytes (at most size()), made that far if not yet.
  // Valid until the next call.
  std::span<const std::uint8_t> up_to(std::size_t end) noexcept;
  // The whole text, now the cache's: valid until the cache is next used or cleared.
  const base::SecretString& finish() noexcept;

 private:
  // changed: `offset` is the first entry's position and `length` the count of entries.
  enum class From : std::uint8_t { frame, old_text, changed };
  struct Stretch {
    From from;
    std::size_t offset;
    std::size_t length;
  };
  void plan(const ManifestPayload& manifest, std::size_t items_open);
  void add(From from, std::size_t offset, std::size_t length);
  void add_changed(std::size_t entry, std::size_t chars);
  const char* source(From from) const noexcept;

  ManifestTextCache& cache_;
  const ManifestPayload& manifest_;
  base::SecretString frame_;
  std::vector<Stretch> stretches_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  std::vector<EntryDigest> digests_;
  std::size_t size_ = 0;
  std::size_t next_stretch_ = 0;
  std::size_t taken_of_next_ = 0;
  bool finished_ = false;
};

struct ManifestPayload {
  std::uint16_t schema_version = 4;
  base::Uuid vault_id{};
  VaultKind vault_kind = VaultKind::Individual;
  List<ItemMetadata> items{};
  std::int64_t updated_at = 0;

  static std::expected<ManifestPayload, base::json::JsonError> deserialize(std::string_view text);
  static std::expected<ManifestPayload, base::json::JsonError> deserialize(std::span<const std::uint8_t> bytes);
  // The same read, its entries made in `room`'s places where it holds as
  // many default entries as the text has.
  static std::expected<ManifestPayload, base::json::JsonError> deserialize(std::span<const std::uint8_t> bytes,
                                                                           List<ItemMetadata> room);
  // Readies the threads a text of `text_bytes` is read on, ahead of its read
  // (beside the key derivation it waits for).
  static void ready_to_read(std::size_t text_bytes);
  // Room for the entries a text of `text_bytes` as this program writes it
  // holds at most, made ahead of its read as `ready_to_read`; none where
  // the text is read on one thread.
  static List<ItemMetadata> entries_room(std::size_t text_bytes);
  // The compact form that is sealed into "manifest.enc".
  base::SecretString serialize() const;
  // The same text in place of what `out` held, reusing its storage.
  void serialize_into(base::SecretString& out) const;
  // The same text, made with the cache (which then holds it) and given as
  // the cache's text: valid until the cache is next used or cleared.
  const base::SecretString& serialize_cached(ManifestTextCache& cache) const;

  // The first entry with the id, if any.
  ItemMetadata* find(const base::Uuid& id) noexcept;
  const ItemMetadata* find(const base::Uuid& id) const noexcept;

  friend bool operator==(const ManifestPayload&, const ManifestPayload&) = default;
};

}  // namespace records
}  // namespace vault_core

template <>
struct base::json::Enum<vault_core::VaultKind> {
  static constexpr std::string_view name = "VaultKind";
  static constexpr auto members = vault_core::vault_kind_names;
  static constexpr bool accepts_empty_object = false;
};

template <>
struct base::json::Record<vault_core::ItemMetadata> {
  using T = vault_core::ItemMetadata;
  static constexpr std::string_view name = "ItemMetadata";
  static constexpr auto fields = std::make_tuple(
      required("id", &T::id), required("item_type", &T::item_type), required("title", &T::title),
      optional("subtitle", &T::subtitle), defaulted("favorite", &T::favorite),
      defaulted("watchtower_ignored", &T::watchtower_ignored), defaulted("ai_readable", &T::ai_readable),
      defaulted("ai_use_only", &T::ai_use_only), defaulted("tags", &T::tags), required("version", &T::version),
      defaulted("created_at", &T::created_at), required("updated_at", &T::updated_at),
      optional("last_used_at", &T::last_used_at), optional("archived_at", &T::archived_at),
      optional("deleted_at", &T::deleted_at), optional("reminder_due_at", &T::reminder_due_at),
      optional("reminder_lead_days", &T::reminder_lead_days), optional("host", &T::host));
};

template <>
struct base::json::Record<vault_core::ManifestPayload> {
  using T = vault_core::ManifestPayload;
  static constexpr std::string_view name = "ManifestPayload";
  static constexpr auto fields = std::make_tuple(
      required("schema_version", &T::schema_version), required("vault_id", &T::vault_id),
      defaulted("vault_kind", &T::vault_kind), required("items", &T::items), required("updated_at", &T::updated_at));
};
