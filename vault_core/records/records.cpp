#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/arena_threads.hpp"
#include "base/cores.hpp"
#include "base/free_memory.hpp"
#include "base/json/codec.hpp"
#include "base/present_pages.hpp"
#include "base/split_work.hpp"

#include "vault_core/records/item_record.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/records/written_entry.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {
inline namespace records {

namespace json = base::json;

std::expected<ItemRecord, json::JsonError> ItemRecord::deserialize(std::string_view text) {
  return json::read<ItemRecord>(text);
}
std::expected<ItemRecord, json::JsonError> ItemRecord::deserialize(std::span<const std::uint8_t> bytes) {
  return deserialize(as_text(bytes));
}
std::string ItemRecord::serialize() const { return record_to_pretty(*this); }
std::string ItemRecord::serialize_compact() const { return record_to_compact(*this); }

std::expected<VaultDoc, json::JsonError> VaultDoc::deserialize(std::string_view text) {
  return json::read<VaultDoc>(text);
}
std::string VaultDoc::serialize() const { return record_to_pretty(*this); }

std::expected<std::optional<crypto_core::VerifyingKey>, json::JsonError> VaultDoc::deserialize_signing_pubkey(
    json::Source& s) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == json::ValueKind::null) {
    if (auto r = s.read_null(); !r) return std::unexpected(std::move(r.error()));
    return std::optional<crypto_core::VerifyingKey>{};
  }
  std::vector<std::uint8_t> bytes;
  if (auto r = json::read_from(s, bytes); !r) return std::unexpected(std::move(r.error()));
  if (bytes.size() != 32)
    return std::unexpected(s.error(json::ErrorKind::invalid_length, "verifying key must be 32 bytes"));
  auto key = crypto_core::parse_verifying_key(std::span<const std::uint8_t, 32>(bytes.data(), 32));
  if (!key) return std::unexpected(s.error(json::ErrorKind::invalid_value, "invalid ed25519 verifying key"));
  return std::optional<crypto_core::VerifyingKey>(*key);
}

VaultResult<void> VaultDoc::write(const VaultDoc& doc, const std::filesystem::path& folder) {
  return write_file_atomic(folder / vault_doc_file_name, doc.serialize());
}

}  // namespace records
}  // namespace vault_core

namespace vault_core {

VaultResult<VaultDoc> load_vault_doc(const std::filesystem::path& folder) {
  auto bytes = read_file(vault_doc_path(folder));
  if (!bytes) return std::unexpected(bytes.error());
  auto doc = VaultDoc::deserialize(as_text(*bytes));
  if (!doc)
    return std::unexpected(VaultError::serialization(doc.error()).about(vault_file_subject(folder, "vault.json")));
  return std::move(*doc);
}

}  // namespace vault_core

namespace vault_core {
inline namespace records {

std::expected<ItemMetadata, json::JsonError> ItemMetadata::deserialize(std::string_view text) {
  return json::read<ItemMetadata>(text);
}

namespace {

// Below this a manifest's entries are read on the calling thread alone.
constexpr std::size_t threads_from_bytes = 256 * 1024;
// No more threads than the program keeps malloc arenas for them: each entry
// is many small blocks, and threads sharing an arena wait on its lock.
std::size_t most_threads() noexcept { return base::desktop_allocating_threads(); }
// The most each reading thread's heap is grown by ahead of a read.
constexpr std::size_t most_heap_readied = std::size_t{32} << 20;
// An entry read on its own is two levels below the top of the whole text,
// and meets the limit it would meet there.
constexpr std::size_t entry_depth = json::default_max_depth - 2;
// Where a manifest's writer begins every entry but the first. In JSON text
// these bytes can only open an object whose first key is "id": a quotation
// mark inside a string is escaped, and one that closed a string could not
// be followed by a letter. A start found in an object that is not an entry
// is where no run ends, and the whole text is then read as before.
constexpr std::string_view next_entry_mark = R"(,{"id":")";

// Fewer bytes than an entry as this program writes it takes (every key, the
// shortest kind's name, empty texts, one-digit numbers: 345) and its comma:
// a text so written holds no more entries than its bytes over this.
constexpr std::size_t least_written_entry_bytes = 346;

// Fewer bytes than any entry the reader accepts takes (an id, a kind, a
// title, a version and a time, with their keys: 98 at the least), so that
// entries counted by their marks are never more than a text could hold.
constexpr std::size_t shortest_entry_bytes = 64;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The offset of the items array's '[', found as the general reader reads
// the members before it.
std::optional<std::size_t> items_open(std::string_view text) {
  json::TextSource source(text);
  if (!source.begin_object()) return std::nullopt;
  base::SecretString key;
  for (;;) {
    auto more = source.next_key(key);
    if (!more || !*more) return std::nullopt;
    if (key.view() == "items") {
      auto kind = source.peek();
      if (!kind || *kind != json::ValueKind::array) return std::nullopt;
      return source.offset();
    }
    if (!source.skip()) return std::nullopt;
  }
}

// Where each thread starts reading entries: the first entry, and the next
// entry's start after each even share of the rest of the text.
std::vector<std::size_t> entry_starts(std::string_view text, std::size_t first, std::size_t threads) {
  std::vector<std::size_t> starts{first};
  const std::size_t span = text.size() - first;
  for (std::size_t share = 1; share < threads; ++share) {
    const std::size_t mark = text.find(next_entry_mark, first + span * share / threads);
    if (mark == std::string_view::npos) break;
    if (mark + 1 > starts.back()) starts.push_back(mark + 1);
  }
  return starts;
}

// The entries of the run of text [from, to) that begins with an entry, as
// the writer writes them: its first, and one for each mark after it (a mark
// whose comma lies in the run). Counted first, the entries are read straight
// into their places in the one list, which otherwise would be put together
// from each run's own, taking as long again as reading them.
std::size_t marked_entries(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t count = 1;
  for (std::size_t at = from + 1; at <= to && at < text.size();) {
    const void* found = std::memchr(text.data() + at, '{', std::min(to + 1, text.size()) - at);
    if (found == nullptr) break;
    const auto brace = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (text.substr(brace - 1).starts_with(next_entry_mark)) ++count;
    at = brace + 1;
  }
  return count;
}

// Reads the entries from `from` into `slots`, each as written when it is and
// by the general reader when not, up to the entry that ends just before
// `until` (the next run's start) or, with none, to the array's end, whose
// ']' it gives. None when it meets anything else, passes `until`, or reads
// more or fewer entries than there are slots.
std::optional<std::size_t> read_run(std::string_view text, std::size_t from, std::optional<std::size_t> until,
                                    std::span<ItemMetadata> slots) {
  json::TextSource general(std::string_view{}, entry_depth);
  std::size_t at = from;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    ItemMetadata& entry = slots[slot];
    auto end = read_written_entry(text, at, entry);
    if (!end) {
      entry = ItemMetadata{};
      general.restart(text.substr(at));
      if (!json::Codec<ItemMetadata>::read(general, entry)) return std::nullopt;
      end = at + general.offset();
    }
    at = *end;
    while (at < text.size() && is_json_space(text[at])) ++at;
    const bool filled = slot + 1 == slots.size();
    if (at < text.size() && text[at] == ']' && !until) return filled ? std::optional(at) : std::nullopt;
    if (at >= text.size() || text[at] != ',') return std::nullopt;
    ++at;
    while (at < text.size() && is_json_space(text[at])) ++at;
    if (until && at >= *until) return filled && at == *until ? std::optional(at) : std::nullopt;
  }
  return std::nullopt;
}

// `count` default entries, their pages made present on `threads` threads
// first: made on one thread alone, the list's pages (25 MB at 100,000
// entries) were first touched one fault at a time.
List<ItemMetadata> default_entries(std::size_t count, std::size_t threads) {
  List<ItemMetadata> items;
  items.reserve(count);
  base::make_pages_present(items.data(), count * sizeof(ItemMetadata), threads);
  items.resize(count);
  return items;
}

// A list of `count` default entries: the room's, with the pages it holds
// beyond them let go, where it has as many; else one made now.
List<ItemMetadata> entry_slots(std::size_t count, List<ItemMetadata> room, std::size_t threads) {
  if (room.size() < count) return default_entries(count, threads);
  room.resize(count);
  base::let_pages_go(room.data() + count, (room.capacity() - count) * sizeof(ItemMetadata));
  return room;
}

// The same manifest the general reader gives, or none when the text is not
// plainly shaped or any entry fails: the whole text is then read, and
// reports the fault as always.
std::optional<ManifestPayload> read_by_entries(std::string_view text, List<ItemMetadata> room) {
  auto open = items_open(text);
  if (!open) return std::nullopt;
  const std::size_t first = *open + 1;
  std::size_t at = first;
  while (at < text.size() && is_json_space(text[at])) ++at;
  if (at >= text.size() || text[at] == ']') return std::nullopt;  // no entries: little to gain
  const std::size_t threads = text.size() < threads_from_bytes ? 1 : std::min(most_threads(), base::usable_cores());
  const auto starts = entry_starts(text, at, threads > 1 ? threads * base::shares_per_allocating_thread : 1);
  const std::size_t runs = starts.size();
  const auto run_end = [&](std::size_t run) { return run + 1 < runs ? starts[run + 1] - 1 : text.size(); };

  std::vector<std::size_t> counts(runs);
  base::split_allocating_shares(runs, runs, threads, [&](std::size_t run, base::WorkRange) {
    counts[run] = marked_entries(text, starts[run], run_end(run));
  });
  for (std::size_t run = 0; run < runs; ++run)
    if (counts[run] > (run_end(run) - starts[run]) / shortest_entry_bytes + 1) return std::nullopt;
  std::vector<std::size_t> offsets(runs + 1, 0);
  for (std::size_t run = 0; run < runs; ++run) offsets[run + 1] = offsets[run] + counts[run];
  List<ItemMetadata> items = entry_slots(offsets.back(), std::move(room), threads);
  std::vector<std::optional<std::size_t>> ends(runs);
  base::split_allocating_shares(runs, runs, threads, [&](std::size_t run, base::WorkRange) {
    const std::span<ItemMetadata> slots(items.data() + offsets[run], counts[run]);
    ends[run] = read_run(text, starts[run], run + 1 < runs ? std::optional(starts[run + 1]) : std::nullopt, slots);
  });
  if (std::any_of(ends.begin(), ends.end(), [](const auto& end) { return !end; })) return std::nullopt;

  const std::size_t close = *ends.back();
  base::SecretString frame;
  frame.reserve(text.size() - (close - *open) + 1);
  frame.append(text.substr(0, first));
  frame.append(text.substr(close));
  auto payload = json::read<ManifestPayload>(frame.view());
  if (!payload || !payload->items.empty()) return std::nullopt;
  payload->items = std::move(items);
  return std::move(*payload);
}

}  // namespace

std::expected<ManifestPayload, json::JsonError> ManifestPayload::deserialize(std::string_view text) {
  return deserialize(as_bytes(text), {});
}
std::expected<ManifestPayload, json::JsonError> ManifestPayload::deserialize(std::span<const std::uint8_t> bytes) {
  return deserialize(as_text(bytes));
}
std::expected<ManifestPayload, json::JsonError> ManifestPayload::deserialize(std::span<const std::uint8_t> bytes,
                                                                             List<ItemMetadata> room) {
  const std::string_view text = as_text(bytes);
  if (auto read = read_by_entries(text, std::move(room))) return std::move(*read);
  return json::read<ManifestPayload>(text);
}
void ManifestPayload::ready_to_read(std::size_t text_bytes) {
  if (text_bytes < threads_from_bytes) return;
  // Each thread reads a share of the text, whose entries' own texts take
  // less room than that.
  base::ready_arena_threads(std::min(text_bytes / most_threads(), most_heap_readied));
}
List<ItemMetadata> ManifestPayload::entries_room(std::size_t text_bytes) {
  if (text_bytes < threads_from_bytes) return {};
  // On the one thread that makes it, beside the key derivation's own.
  return default_entries(text_bytes / least_written_entry_bytes + 1, 1);
}
base::SecretString ManifestPayload::serialize() const { return json::to_text(*this); }
void ManifestPayload::serialize_into(base::SecretString& out) const {
  out.clear();
  json::write_compact(*this, out);
}

void ManifestTextCache::clear() noexcept {
  // Wiped and their room let go: a cleared cache holds nothing.
  text = base::SecretString();
  spare = base::SecretString();
  spans = decltype(spans)();
  entries = decltype(entries)();
}

const base::SecretString& ManifestPayload::serialize_cached(ManifestTextCache& cache) const {
  ManifestTextMaker maker(*this, cache);
  (void)maker.up_to(maker.size());
  return maker.finish();
}

ItemMetadata* ManifestPayload::find(const base::Uuid& id) noexcept {
  for (auto& entry : items)
    if (entry.id == id) return &entry;
  return nullptr;
}
const ItemMetadata* ManifestPayload::find(const base::Uuid& id) const noexcept {
  for (const auto& entry : items)
    if (entry.id == id) return &entry;
  return nullptr;
}

}  // namespace records
}  // namespace vault_core
