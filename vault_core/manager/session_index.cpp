#include "vault_core/manager/session_index.hpp"

#include <sodium.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "base/cores.hpp"
#include "crypto_core/content_digest.hpp"
#include "vault_core/manager/search_text.hpp"

namespace vault_core::manager {

namespace {

bool is_secret_field(CustomFieldType type) {
  return type == CustomFieldType::Password || type == CustomFieldType::Otp || type == CustomFieldType::Concealed;
}

TextList lowered_list(const TextList& texts) {
  TextList out;
  out.reserve(texts.size());
  for (const auto& text : texts) out.push_back(lower_case(text.view()));
  return out;
}

// What deep search looks in: the body's search texts and the custom fields
// except the values of secret ones.
JoinedTexts content_texts(const ItemPayload& payload) {
  TextList texts;
  payload.body.search_texts(texts);
  for (const auto& field : payload.custom_fields) {
    texts.push_back(field.label);
    if (!is_secret_field(field.field_type)) texts.push_back(field.value);
  }
  return JoinedTexts(lowered_list(texts));
}

LoginAddresses addresses_of(const ItemPayload& payload) {
  LoginAddresses addresses;
  const auto* login = payload.body.get_if<LoginBody>();
  if (login == nullptr) return addresses;
  addresses.login_body = true;
  addresses.urls = login->urls;
  for (const auto& field : payload.custom_fields)
    if (field.field_type == CustomFieldType::Url) addresses.url_fields.push_back(field.value);
  return addresses;
}

OptionalText account_name_of(const ItemPayload& payload) {
  if (const auto* login = payload.body.get_if<LoginBody>()) return login->username;
  if (const auto* mail = payload.body.get_if<EmailAccountBody>()) return mail->address;
  return std::nullopt;
}

}  // namespace

InotifyWatch::InotifyWatch(InotifyWatch&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)) {}

InotifyWatch& InotifyWatch::operator=(InotifyWatch&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

InotifyWatch::~InotifyWatch() { close(); }

void InotifyWatch::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void InotifyWatch::open(const Path& folder) {
  close();
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  constexpr std::uint32_t events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(fd_, folder.c_str(), events) < 0) {
    close();
    return;
  }
  folder_ = folder;
}

void FolderWatch::watch(const Path& folder) {
  if (inotify_.watches(folder)) {
    (void)changed_since_last_look();
    return;
  }
  inotify_.open(folder);
}

bool FolderWatch::changed_since_last_look() {
  if (inotify_.fd() < 0) return true;
  bool changed = false;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_.fd(), buffer, sizeof buffer);
    if (n > 0) {
      changed = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return changed;
    // Anything else (the queue overflowed into an error, the watch died):
    // nothing more can be promised.
    inotify_.close();
    return true;
  }
}

void ManifestWatch::watch(const Path& folder) {
  if (!inotify_.watches(folder)) inotify_.open(folder);
}

namespace {

bool names_manifest_pair(std::string_view name) {
  return name == manifest_file_name || name == manifest_sig_file_name || name == manifest_log_file_name;
}

// An atomic replacement renames a temporary over the file and then closes
// its descriptor: the two events a handle's own write leaves on the name,
// besides the link that keeps the previous file aside meanwhile. An append
// to the change log writes the file in place.
bool own_write_event(std::string_view name, std::uint32_t mask) {
  const std::uint32_t own = IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | (name == manifest_log_file_name ? IN_MODIFY : 0);
  return (mask & ~own) == 0;
}

}  // namespace

bool ManifestWatch::touched_since_last_look(bool own_write) {
  if (inotify_.fd() < 0) return true;
  bool touched = false;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_.fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return touched;
    if (n <= 0) {
      inotify_.close();
      return true;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      // A lost queue, or the folder itself gone or moved: nothing more can be promised.
      if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        inotify_.close();
        return true;
      }
      const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
      if (names_manifest_pair(name) && !(own_write && own_write_event(name, event->mask))) touched = true;
    }
  }
}

KeyTag key_tag(const VaultKeys& keys) {
  KeyTag tag{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, tag.size());
  for (const auto* key : {&keys.kek, &keys.vmk, &keys.ikek})
    crypto_generichash_update(&state, key->data(), key->size());
  crypto_generichash_update(&state, keys.vault_id.data(), keys.vault_id.size());
  crypto_generichash_final(&state, tag.data(), tag.size());
  sodium_memzero(&state, sizeof state);
  return tag;
}

std::optional<ManifestStamp> current_manifest_stamp(const Path& root) {
  auto manifest = base::file_identity(manifest_path(root));
  if (!manifest) return std::nullopt;
  return ManifestStamp{*manifest, base::file_identity(manifest_sig_path(root)),
                       base::file_identity(manifest_log_path(root))};
}

bool stamp_settled(const ManifestStamp& stamp, std::int64_t seen_at_ns) {
  return base::identity_settled(stamp.manifest, seen_at_ns) &&
         (!stamp.signature || base::identity_settled(*stamp.signature, seen_at_ns)) &&
         (!stamp.log || base::identity_settled(*stamp.log, seen_at_ns));
}

ContentDigest log_digest(std::span<const std::uint8_t> log) {
  if (log.empty()) return ContentDigest{};
  return crypto_core::sha256(log);
}

// The manifest's length goes after its bytes, so that a digest can follow a
// text whose length is known only at its end; the digest lives in memory only.
struct ManifestDigester::State {
  crypto_core::ContentDigester digester;
  std::uint64_t length = 0;
};

ManifestDigester::ManifestDigester() : state_(std::make_unique<State>()) {}

ManifestDigester::~ManifestDigester() = default;

void ManifestDigester::update(std::span<const std::uint8_t> piece) noexcept {
  state_->digester.update(piece);
  state_->length += piece.size();
}

ContentDigest ManifestDigester::finish(const std::optional<crypto_core::Ed25519Signature>& signature) noexcept {
  const std::uint64_t length = state_->length;
  state_->digester.update(std::span(reinterpret_cast<const std::uint8_t*>(&length), sizeof length));
  const std::uint8_t has_signature = signature ? 1 : 0;
  state_->digester.update(std::span(&has_signature, 1));
  if (signature) state_->digester.update(*signature);
  return state_->digester.finish();
}

ContentDigest manifest_digest(std::span<const std::uint8_t> manifest,
                              const std::optional<crypto_core::Ed25519Signature>& signature) {
  ManifestDigester digester;
  digester.update(manifest);
  return digester.finish(signature);
}

std::optional<ItemStamp> current_item_stamp(const Path& root, const ItemMetadata& entry) {
  ItemStamp stamp;
  stamp.version = entry.version;
  stamp.updated_at = entry.updated_at;
  if (auto live = base::file_identity(item_path(root, entry.id))) {
    stamp.item = *live;
    stamp.signature = base::file_identity(item_sig_path(root, entry.id));
    return stamp;
  }
  auto trashed = base::file_identity(trash_item_path(root, entry.id));
  if (!trashed) return std::nullopt;
  stamp.in_trash = true;
  stamp.item = *trashed;
  stamp.signature = base::file_identity(trash_sig_path(root, entry.id));
  return stamp;
}

const std::vector<std::uint32_t>& SessionIndex::newest_first() {
  if (newest_first_generation == generation && newest_first_positions.size() == manifest.items.size())
    return newest_first_positions;
  newest_first_positions.resize(manifest.items.size());
  for (std::uint32_t at = 0; at < newest_first_positions.size(); ++at) newest_first_positions[at] = at;
  std::stable_sort(newest_first_positions.begin(), newest_first_positions.end(), [&](std::uint32_t a, std::uint32_t b) {
    return manifest.items[a].updated_at > manifest.items[b].updated_at;
  });
  newest_first_generation = generation;
  return newest_first_positions;
}

std::optional<std::uint32_t> SessionIndex::position_of(const base::Uuid& id) {
  const auto& items_listed = manifest.items;
  if (by_id_generation != generation || by_id_positions.size() != items_listed.size()) {
    by_id_positions.resize(items_listed.size());
    for (std::uint32_t at = 0; at < by_id_positions.size(); ++at) by_id_positions[at] = at;
    // Equal ids (a damaged manifest) in manifest order: the first is the one found.
    std::sort(by_id_positions.begin(), by_id_positions.end(), [&](std::uint32_t a, std::uint32_t b) {
      return items_listed[a].id < items_listed[b].id || (items_listed[a].id == items_listed[b].id && a < b);
    });
    by_id_generation = generation;
  }
  auto found =
      std::lower_bound(by_id_positions.begin(), by_id_positions.end(), id,
                       [&](std::uint32_t at, const base::Uuid& wanted) { return items_listed[at].id < wanted; });
  if (found == by_id_positions.end() || items_listed[*found].id != id) return std::nullopt;
  return *found;
}

std::vector<std::uint32_t> SessionIndex::titled_exactly(std::string_view lowered_title) {
  const auto& items_listed = manifest.items;
  auto title_at = [&](std::uint32_t at) { return lowered_of(items_listed[at]).title(); };
  if (by_title_generation != generation || by_title_positions.size() != items_listed.size()) {
    // Every slot brought up to date first: the views taken after it stay
    // valid while the table is sorted.
    for (const auto& entry : items_listed) (void)lowered_of(entry);
    std::vector<std::pair<std::string_view, std::uint32_t>> titled;
    titled.reserve(items_listed.size());
    for (std::uint32_t at = 0; at < items_listed.size(); ++at)
      titled.emplace_back(lowered.find(items_listed[at].id)->second.title(), at);
    std::sort(titled.begin(), titled.end());
    by_title_positions.clear();
    by_title_positions.reserve(titled.size());
    for (const auto& [title, at] : titled) by_title_positions.push_back(at);
    by_title_generation = generation;
  }
  auto first = std::lower_bound(by_title_positions.begin(), by_title_positions.end(), lowered_title,
                                [&](std::uint32_t at, std::string_view wanted) { return title_at(at) < wanted; });
  auto last = std::upper_bound(first, by_title_positions.end(), lowered_title,
                               [&](std::string_view wanted, std::uint32_t at) { return wanted < title_at(at); });
  return {first, last};
}

const std::vector<std::uint32_t>& SessionIndex::positions_of_kind(ItemKind kind) {
  if (kind_generation != generation || kind_entries != manifest.items.size()) {
    kind_positions.clear();
    for (const std::uint32_t at : newest_first()) kind_positions[manifest.items[at].item_type].push_back(at);
    kind_generation = generation;
    kind_entries = manifest.items.size();
  }
  static const std::vector<std::uint32_t> none;
  auto found = kind_positions.find(kind);
  return found == kind_positions.end() ? none : found->second;
}

void SessionIndex::follow_change_of(const base::Uuid& id, std::size_t entries_before) {
  const auto& items_listed = manifest.items;
  if (by_id_positions.size() != entries_before) return;
  if (items_listed.size() == entries_before) {
    by_id_generation = generation;
    return;
  }
  if (items_listed.size() != entries_before + 1 || items_listed.back().id != id) return;
  auto place =
      std::upper_bound(by_id_positions.begin(), by_id_positions.end(), id,
                       [&](const base::Uuid& wanted, std::uint32_t at) { return wanted < items_listed[at].id; });
  by_id_positions.insert(place, static_cast<std::uint32_t>(entries_before));
  by_id_generation = generation;
}

namespace {

// FNV-1a, 64 bits: a pass over a listing digests every entry, so it must be
// cheap; texts that collide would only leave search on the older texts'
// lowered forms until their entry changes again.
class ListingDigest {
 public:
  void add(std::string_view text) noexcept {
    add_length(text.size());
    for (const char c : text) mix(static_cast<std::uint8_t>(c));
  }
  void add_length(std::size_t length) noexcept {
    for (int shift = 0; shift < 64; shift += 8) mix(static_cast<std::uint8_t>(length >> shift));
  }
  std::uint64_t value() const noexcept { return value_; }

 private:
  void mix(std::uint8_t byte) noexcept { value_ = (value_ ^ byte) * 0x100000001b3ull; }
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::uint64_t listing_digest(const ItemMetadata& entry) noexcept {
  ListingDigest digest;
  digest.add(entry.title.view());
  digest.add_length(entry.subtitle ? 1 : 0);
  if (entry.subtitle) digest.add(entry.subtitle->view());
  digest.add_length(entry.tags.size());
  for (const auto& tag : entry.tags) digest.add(tag.view());
  return digest.value();
}

const LoweredEntry& SessionIndex::lowered_of(const ItemMetadata& entry) {
  auto [it, added] = lowered.try_emplace(entry.id);
  LoweredEntry& slot = it->second;
  const std::uint64_t made_from = listing_digest(entry);
  if (!added && slot.made_from == made_from) return slot;
  slot.made_from = made_from;
  // One buffer for them all, sized for texts that lower to as many bytes (every ASCII one does).
  std::size_t bytes = entry.title.size() + 1 + (entry.subtitle ? entry.subtitle->size() + 1 : 0);
  for (const auto& entry_tag : entry.tags) bytes += entry_tag.size() + 1;
  JoinedTexts texts;
  texts.reserve(bytes);
  texts.append_lowered(entry.title.view());
  if (entry.subtitle) texts.append_lowered(entry.subtitle->view());
  for (const auto& entry_tag : entry.tags) texts.append_lowered(entry_tag.view());
  slot.texts = std::move(texts);
  return slot;
}

// What one look at an item's files found: no stamp when it has no file; the
// texts read afresh unless the files were as the cached texts knew them.
struct ItemLook {
  std::optional<ItemStamp> stamp;
  bool reread = false;
  ItemTexts fresh;
};

namespace {

// The files are looked at before they are read: a change in between shows
// as another stamp next time, so texts never outlive their file. Touches
// nothing but the files, so looks at many items may run at once.
ItemLook look_at_item(const VaultManager& vault, const VaultKeys& keys, const ItemMetadata& entry,
                      const ItemTexts* known, std::uint64_t epoch) {
  ItemLook look;
  const std::int64_t seen_at = base::file_clock_now_ns();
  look.stamp = current_item_stamp(vault.root(), entry);
  if (!look.stamp) return look;
  if (known != nullptr && known->settled && known->stamp == *look.stamp) return look;
  look.reread = true;
  const bool settled = base::identity_settled(look.stamp->item, seen_at) &&
                       (!look.stamp->signature || base::identity_settled(*look.stamp->signature, seen_at));
  if (auto payload = vault.get_item(keys, entry.id)) {
    look.fresh = texts_read_from(*payload, *look.stamp, settled, epoch);
  } else {
    look.fresh.stamp = *look.stamp;
    look.fresh.checked_epoch = epoch;
    look.fresh.settled = settled;
  }
  return look;
}

}  // namespace

ItemTexts texts_read_from(const ItemPayload& payload, const ItemStamp& files, bool settled, std::uint64_t epoch) {
  ItemTexts texts;
  texts.stamp = files;
  texts.checked_epoch = epoch;
  texts.settled = settled;
  texts.readable = true;
  texts.search_texts = content_texts(payload);
  texts.addresses = addresses_of(payload);
  texts.account_name = account_name_of(payload);
  return texts;
}

bool SessionIndex::take_texts(const ItemMetadata& entry, ItemTexts&& read) {
  // A look of an earlier epoch may have missed a change since; an unsettled
  // one may miss the next.
  if (!read.settled || read.checked_epoch != files_epoch || read.stamp.version != entry.version ||
      read.stamp.updated_at != entry.updated_at || current_texts(entry) != nullptr)
    return false;
  auto [it, added] = items.try_emplace(entry.id);
  ItemTexts& slot = it->second;
  // As after a read of its own: the host index follows only a change of what it files.
  if (added || read.readable != slot.readable || !(read.addresses == slot.addresses)) hosts.valid = false;
  slot = std::move(read);
  ++texts_taken;
  return true;
}

ItemTexts* SessionIndex::current_texts(const ItemMetadata& entry) {
  // No event in the item folders since the stamp was last compared: the
  // files are as they were then.
  auto known = items.find(entry.id);
  if (known == items.end()) return nullptr;
  const ItemTexts& slot = known->second;
  if (slot.settled && slot.checked_epoch == files_epoch && slot.stamp.version == entry.version &&
      slot.stamp.updated_at == entry.updated_at)
    return &known->second;
  return nullptr;
}

ItemTexts* SessionIndex::apply_look(const ItemMetadata& entry, ItemLook&& look) {
  ++stamps_taken;
  if (!look.stamp) {
    if (items.erase(entry.id) > 0) hosts.valid = false;
    return nullptr;
  }
  auto [it, added] = items.try_emplace(entry.id);
  ItemTexts& slot = it->second;
  if (!look.reread) {
    slot.checked_epoch = files_epoch;
    return &slot;
  }
  ++texts_read;
  // The host index only has to be rebuilt when what it files changed.
  if (added || look.fresh.readable != slot.readable || !(look.fresh.addresses == slot.addresses)) hosts.valid = false;
  slot = std::move(look.fresh);
  return &slot;
}

ItemTexts* SessionIndex::texts_of(const VaultManager& vault, const VaultKeys& keys, const ItemMetadata& entry) {
  if (ItemTexts* current = current_texts(entry)) return current;
  auto known = items.find(entry.id);
  return apply_look(entry,
                    look_at_item(vault, keys, entry, known != items.end() ? &known->second : nullptr, files_epoch));
}

void SessionIndex::prefetch_texts(const VaultManager& vault, const VaultKeys& keys,
                                  const std::vector<const ItemMetadata*>& entries) {
  // Below this, one thread reads them as they are asked for.
  constexpr std::size_t items_per_thread = 64;
  std::vector<const ItemMetadata*> stale;
  std::vector<const ItemTexts*> known;
  for (const ItemMetadata* entry : entries) {
    if (current_texts(*entry) != nullptr) continue;
    stale.push_back(entry);
    auto it = items.find(entry->id);
    known.push_back(it != items.end() ? &it->second : nullptr);
  }
  const std::size_t threads = std::min({base::usable_cores(), std::size_t{8}, stale.size() / items_per_thread});
  if (threads < 2) return;
  std::vector<ItemLook> looks(stale.size());
  auto look_at_range = [&](std::size_t first) {
    for (std::size_t i = first; i < stale.size(); i += threads)
      looks[i] = look_at_item(vault, keys, *stale[i], known[i], files_epoch);
  };
  try {
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(look_at_range, t);
    look_at_range(0);
  } catch (const std::system_error&) {
    return;  // no threads to be had: texts_of reads each one when asked
  }
  for (std::size_t i = 0; i < stale.size(); ++i) (void)apply_look(*stale[i], std::move(looks[i]));
}

void SessionIndex::look_at_folders(const Path& root) {
  if (!watching) {
    // Watching starts before any file is looked at in the new epoch.
    items_watch.watch(items_dir(root));
    trash_watch.watch(trash_dir(root));
    watching = true;
    ++files_epoch;
    return;
  }
  const bool items_changed = items_watch.changed_since_last_look();
  const bool trash_changed = trash_watch.changed_since_last_look();
  if (items_changed || trash_changed) ++files_epoch;
}

bool KeptFolderWatches::quiet_since(const Path& at) {
  if (at != root || !items.watches(items_dir(at)) || !trash.watches(trash_dir(at))) return false;
  // Both looked at: each drains what it saw.
  const bool items_changed = items.changed_since_last_look();
  const bool trash_changed = trash.changed_since_last_look();
  return !items_changed && !trash_changed;
}

KeptFolderWatches SessionIndex::take_folder_watches(const Path& root) noexcept {
  KeptFolderWatches kept{root, std::move(items_watch), std::move(trash_watch)};
  items_watch = FolderWatch{};
  trash_watch = FolderWatch{};
  watching = false;
  ++files_epoch;  // nothing compared before stands without the watches
  return kept;
}

void SessionIndex::adopt_folder_watches(ManifestPreread& read_ahead) noexcept {
  if (watching) return;
  items_watch = std::move(read_ahead.items_watch);
  trash_watch = std::move(read_ahead.trash_watch);
}

void SessionIndex::prune() {
  if (items.empty() && lowered.empty()) return;  // a first load: nothing held yet
  std::vector<base::Uuid> listed;
  listed.reserve(manifest.items.size());
  for (const auto& entry : manifest.items) listed.push_back(entry.id);
  std::sort(listed.begin(), listed.end());
  auto unlisted = [&](const auto& slot) { return !std::binary_search(listed.begin(), listed.end(), slot.first); };
  std::erase_if(items, unlisted);
  std::erase_if(lowered, unlisted);
}

}  // namespace vault_core::manager
