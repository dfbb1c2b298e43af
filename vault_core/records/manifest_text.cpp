#include <sodium.h>

#include <algorithm>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/json/codec.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace vault_core {
inline namespace records {

namespace json = base::json;

namespace {

// Each field as its bytes, texts and lists length-prefixed and absent
// optionals apart from present ones, so no two entries give the same bytes.
class EntryBytes {
 public:
  void add(std::string_view text) {
    add(static_cast<std::uint64_t>(text.size()));
    bytes_.append(text);
  }
  template <class Int>
  requires std::is_integral_v<Int> || std::is_enum_v<Int>
  void add(Int value) { bytes_.append(std::string_view(reinterpret_cast<const char*>(&value), sizeof value)); }
  void add(const base::SecretString& text) { add(text.view()); }
  template <class T>
  void add(const std::optional<T>& value) {
    add(value.has_value());
    if (value) add(*value);
  }
  void add(const TextList& texts) {
    add(static_cast<std::uint64_t>(texts.size()));
    for (const auto& text : texts) add(text);
  }
  void add(const base::Uuid& id) {
    bytes_.append(std::string_view(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size()));
  }
  const base::SecretString& bytes() const noexcept { return bytes_; }

 private:
  base::SecretString bytes_;
};

}  // namespace

EntryDigest entry_digest(const ItemMetadata& entry) {
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(json::Record<ItemMetadata>::fields)>> == 18,
                "the digest covers every field of an entry");
  EntryBytes out;
  out.add(entry.id);
  out.add(entry.item_type);
  out.add(entry.title);
  out.add(entry.subtitle);
  out.add(entry.favorite);
  out.add(entry.watchtower_ignored);
  out.add(entry.ai_readable);
  out.add(entry.ai_use_only);
  out.add(entry.tags);
  out.add(entry.version);
  out.add(entry.created_at);
  out.add(entry.updated_at);
  out.add(entry.last_used_at);
  out.add(entry.archived_at);
  out.add(entry.deleted_at);
  out.add(entry.reminder_due_at);
  out.add(entry.reminder_lead_days);
  out.add(entry.host);
  EntryDigest digest{};
  const auto& bytes = out.bytes();
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  return digest;
}

ManifestTextMaker::ManifestTextMaker(const ManifestPayload& manifest, ManifestTextCache& cache)
    : cache_(cache), manifest_(manifest) {
  // The frame is this manifest without entries; they go between its brackets.
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(json::Record<ManifestPayload>::fields)>> == 5,
                "the frame below copies every field but the entries");
  ManifestPayload frame_of;
  frame_of.schema_version = manifest.schema_version;
  frame_of.vault_id = manifest.vault_id;
  frame_of.vault_kind = manifest.vault_kind;
  frame_of.updated_at = manifest.updated_at;
  json::write_compact(frame_of, frame_);
  constexpr std::string_view empty_items = "\"items\":[]";
  const std::size_t at = frame_.view().find(empty_items);
  if (at == std::string_view::npos || frame_.view().find(empty_items, at + 1) != std::string_view::npos) {
    // No single place for the entries: the whole text is made here, once.
    cache_.clear();
    manifest.serialize_into(cache_.spare);
    size_ = cache_.spare.size();
    return;
  }
  plan(manifest, at + empty_items.size() - 1);  // just behind '['
  // The spare text was wiped when it was last let go; only room is needed.
  if (!cache_.spare.empty()) cache_.spare.clear();
  cache_.spare.reserve(size_);
}

// Settles where each byte comes from: runs of unchanged entries are one
// stretch of the old text (their commas lie between them there), runs of
// changed entries are written into the new text as it is made. A changed
// entry is written once here only to learn its length, so that the new text
// needs no room beyond its own.
void ManifestTextMaker::plan(const ManifestPayload& manifest, std::size_t items_open) {
  const auto& items = manifest.items;
  const auto& entries = cache_.entries;
  add(From::frame, 0, items_open);
  spans_.reserve(items.size());
  digests_.reserve(items.size());
  base::SecretString measured;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t comma = i > 0 ? 1 : 0;
    std::size_t length = 0;
    digests_.push_back(entry_digest(items[i]));
    if (i < entries.size() && entries[i] == digests_.back()) {
      // An entry at i > 0 was also behind a comma in the old text.
      length = cache_.spans[i].second;
      add(From::old_text, cache_.spans[i].first - comma, length + comma);
    } else {
      measured.clear();
      json::write_compact(items[i], measured);
      length = measured.size();
      add_changed(i, length + comma);
    }
    spans_.emplace_back(size_ - length, length);
  }
  add(From::frame, items_open, frame_.size() - items_open);
}

void ManifestTextMaker::add(From from, std::size_t offset, std::size_t length) {
  size_ += length;
  if (!stretches_.empty()) {
    Stretch& last = stretches_.back();
    if (last.from == from && last.offset + last.length == offset) {
      last.length += length;
      return;
    }
  }
  stretches_.push_back({from, offset, length});
}

void ManifestTextMaker::add_changed(std::size_t entry, std::size_t chars) {
  size_ += chars;
  if (!stretches_.empty()) {
    Stretch& last = stretches_.back();
    if (last.from == From::changed && last.offset + last.length == entry) {
      ++last.length;
      return;
    }
  }
  stretches_.push_back({From::changed, entry, 1});
}

const char* ManifestTextMaker::source(From from) const noexcept {
  return from == From::frame ? frame_.data() : cache_.text.data();
}

std::span<const std::uint8_t> ManifestTextMaker::up_to(std::size_t end) noexcept {
  base::SecretString& out = cache_.spare;
  end = std::min(end, size_);
  while (out.size() < end && next_stretch_ < stretches_.size()) {
    const Stretch& stretch = stretches_[next_stretch_];
    std::size_t take = 1;
    if (stretch.from == From::changed) {
      // A whole entry at a time, within the room reserved for the whole text: nothing is allocated.
      const std::size_t entry = stretch.offset + taken_of_next_;
      if (entry > 0) out.push_back(',');
      json::write_compact(manifest_.items[entry], out);
    } else {
      take = std::min(stretch.length - taken_of_next_, end - out.size());
      out.append(std::string_view(source(stretch.from) + stretch.offset + taken_of_next_, take));
    }
    taken_of_next_ += take;
    if (taken_of_next_ == stretch.length) {
      ++next_stretch_;
      taken_of_next_ = 0;
    }
  }
  // The old text is let go (and wiped) as soon as nothing more is copied from it.
  if (out.size() == size_ && !cache_.text.empty()) cache_.text.clear();
  return out.as_bytes().first(end);
}

const base::SecretString& ManifestTextMaker::finish() noexcept {
  (void)up_to(size_);
  std::swap(cache_.text, cache_.spare);
  // The old text's room goes back: kept for the next write it would hold
  // the whole manifest's size a second time between writes.
  cache_.spare = base::SecretString();
  cache_.spans = std::move(spans_);
  cache_.entries = std::move(digests_);
  finished_ = true;
  return cache_.text;
}

ManifestTextMaker::~ManifestTextMaker() {
  if (finished_) return;
  if (cache_.spare.size() == size_) {
    (void)finish();
  } else {
    cache_.clear();
  }
}

}  // namespace records
}  // namespace vault_core
