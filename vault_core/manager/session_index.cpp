#include "vault_core/manager/session_index.hpp"

#include <sodium.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <set>
#include <utility>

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

std::optional<Text> lowered_optional(const OptionalText& text) {
  if (!text) return std::nullopt;
  return lower_case(text->view());
}

// What deep search looks in: the body's search texts and the custom fields
// except the values of secret ones.
TextList content_texts(const ItemPayload& payload) {
  TextList texts;
  payload.body.search_texts(texts);
  for (const auto& field : payload.custom_fields) {
    texts.push_back(field.label);
    if (!is_secret_field(field.field_type)) texts.push_back(field.value);
  }
  return lowered_list(texts);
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

}  // namespace

FolderWatch::FolderWatch(FolderWatch&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)) {}

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

FolderWatch::~FolderWatch() { close(); }

void FolderWatch::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void FolderWatch::watch(const Path& folder) {
  if (fd_ >= 0 && folder == folder_) {
    (void)changed_since_last_look();
    return;
  }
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

bool FolderWatch::changed_since_last_look() {
  if (fd_ < 0) return true;
  bool changed = false;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      changed = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return changed;
    // Anything else (the queue overflowed into an error, the watch died):
    // nothing more can be promised.
    close();
    return true;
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
  return ManifestStamp{*manifest, base::file_identity(manifest_sig_path(root))};
}

bool stamp_settled(const ManifestStamp& stamp, std::int64_t seen_at_ns) {
  return base::identity_settled(stamp.manifest, seen_at_ns) &&
         (!stamp.signature || base::identity_settled(*stamp.signature, seen_at_ns));
}

ContentDigest manifest_digest(std::span<const std::uint8_t> manifest,
                              const std::optional<crypto_core::Ed25519Signature>& signature) {
  ContentDigest digest{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  const std::uint64_t length = manifest.size();
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
  crypto_generichash_update(&state, manifest.data(), manifest.size());
  const unsigned char has_signature = signature ? 1 : 0;
  crypto_generichash_update(&state, &has_signature, 1);
  if (signature) crypto_generichash_update(&state, signature->data(), signature->size());
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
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

const LoweredEntry& SessionIndex::lowered_of(const ItemMetadata& entry) {
  auto [it, added] = lowered.try_emplace(entry.id);
  LoweredEntry& slot = it->second;
  if (!added && slot.title == entry.title && slot.subtitle == entry.subtitle && slot.tags == entry.tags) return slot;
  slot.title = entry.title;
  slot.subtitle = entry.subtitle;
  slot.tags = entry.tags;
  slot.lowered_title = lower_case(entry.title.view());
  slot.lowered_subtitle = lowered_optional(entry.subtitle);
  slot.lowered_tags = lowered_list(entry.tags);
  return slot;
}

ItemTexts* SessionIndex::texts_of(const VaultManager& vault, const VaultKeys& keys, const ItemMetadata& entry) {
  // No event in the item folders since the stamp was last compared: the
  // files are as they were then.
  if (auto known = items.find(entry.id); known != items.end()) {
    const ItemTexts& slot = known->second;
    if (slot.settled && slot.checked_epoch == files_epoch && slot.stamp.version == entry.version &&
        slot.stamp.updated_at == entry.updated_at)
      return &known->second;
  }
  // The files are looked at before they are read: a change in between shows
  // as another stamp next time, so texts never outlive their file.
  const std::int64_t seen_at = base::file_clock_now_ns();
  auto found = current_item_stamp(vault.root(), entry);
  if (!found) {
    if (items.erase(entry.id) > 0) hosts.valid = false;
    return nullptr;
  }
  auto [it, added] = items.try_emplace(entry.id);
  ItemTexts& slot = it->second;
  if (!added && slot.settled && slot.stamp == *found) {
    slot.checked_epoch = files_epoch;
    return &slot;
  }
  ItemTexts fresh;
  fresh.stamp = *found;
  fresh.checked_epoch = files_epoch;
  fresh.settled = base::identity_settled(found->item, seen_at) &&
                  (!found->signature || base::identity_settled(*found->signature, seen_at));
  if (auto payload = vault.get_item(keys, entry.id)) {
    fresh.readable = true;
    fresh.search_texts = content_texts(*payload);
    fresh.addresses = addresses_of(*payload);
  }
  // The host index only has to be rebuilt when what it files changed.
  if (added || fresh.readable != slot.readable || !(fresh.addresses == slot.addresses)) hosts.valid = false;
  slot = std::move(fresh);
  return &slot;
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

void SessionIndex::prune() {
  std::set<base::Uuid> listed;
  for (const auto& entry : manifest.items) listed.insert(entry.id);
  std::erase_if(items, [&](const auto& slot) { return !listed.contains(slot.first); });
  std::erase_if(lowered, [&](const auto& slot) { return !listed.contains(slot.first); });
}

}  // namespace vault_core::manager
