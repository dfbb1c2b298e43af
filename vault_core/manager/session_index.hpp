// What a vault handle keeps in memory between calls: the verified manifest
// with the identities of the files it came from, lower-cased listing texts,
// each item's search texts and login addresses, and a host index over those
// addresses. Everything is checked against the disk before it is used, and
// everything secret sits in wiping types, so dropping the handle wipes it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file_identity.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/manifest_log.hpp"

namespace vault_core::manager {

// A digest of the keys the manifest was opened with: a call with other keys
// never sees what they opened.
using KeyTag = std::array<std::uint8_t, 32>;
KeyTag key_tag(const VaultKeys& keys);

// The manifest, its signature and its change log as found on disk.
struct ManifestStamp {
  base::FileIdentity manifest;
  std::optional<base::FileIdentity> signature;  // none: no signature file
  std::optional<base::FileIdentity> log{};      // none: no change log
  friend bool operator==(const ManifestStamp&, const ManifestStamp&) = default;
};
// None when the manifest file cannot be queried.
std::optional<ManifestStamp> current_manifest_stamp(const Path& root);
bool stamp_settled(const ManifestStamp& stamp, std::int64_t seen_at_ns);

// A digest of the manifest's bytes and its signature's (none: no file), to
// tell whether a file whose identity cannot yet be trusted still holds them.
using ContentDigest = std::array<std::uint8_t, 32>;
ContentDigest manifest_digest(std::span<const std::uint8_t> manifest,
                              const std::optional<crypto_core::Ed25519Signature>& signature);
// The same digest made from the manifest's bytes in pieces, as a write
// that never holds them whole goes over them, then closed with its signature.
class ManifestDigester {
 public:
  ManifestDigester();
  ~ManifestDigester();
  ManifestDigester(const ManifestDigester&) = delete;
  ManifestDigester& operator=(const ManifestDigester&) = delete;
  void update(std::span<const std::uint8_t> piece) noexcept;
  ContentDigest finish(const std::optional<crypto_core::Ed25519Signature>& signature) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
// The same for the change log's bytes (all zero: no log).
ContentDigest log_digest(std::span<const std::uint8_t> log);

// The listing texts of one entry, lower-cased once, and a digest of the
// texts they came from (the entry holds those; a second copy here would
// only tell when they changed).
struct LoweredEntry {
  std::uint64_t made_from = 0;
  JoinedTexts texts;  // the title, the subtitle when there is one, then each tag
  std::string_view title() const noexcept { return texts.first(); }
};
// The digest an entry's listing texts are lowered from: its title, subtitle
// (absent apart from empty) and tags, each length-prefixed.
std::uint64_t listing_digest(const ItemMetadata& entry) noexcept;

// Which files an item's cached texts were read from, and its entry's version.
struct ItemStamp {
  bool in_trash = false;
  base::FileIdentity item;
  std::optional<base::FileIdentity> signature;
  std::uint32_t version = 0;
  std::int64_t updated_at = 0;
  friend bool operator==(const ItemStamp&, const ItemStamp&) = default;
};
// None when neither the item's live nor its trashed file exists.
std::optional<ItemStamp> current_item_stamp(const Path& root, const ItemMetadata& entry);

// One item's decrypted texts; `readable` false when its file did not open
// (such an item matches no search and no page, as on disk).
struct ItemTexts {
  ItemStamp stamp;
  bool settled = false;             // whether the stamp alone shows every later change
  std::uint64_t checked_epoch = 0;  // the files epoch in which the stamp was last compared
  bool readable = false;
  JoinedTexts search_texts;
  LoginAddresses addresses;
  OptionalText account_name;  // a login's user name, an e-mail account's address
  TextList host_keys;
  std::uint32_t host_keys_version = 0;  // of the rules that made host_keys; 0: none yet
};

// The texts the index reads from an item, made of its content as its files
// gave it to another reader of the whole vault (the security scan), which
// looked at them (`files`, `settled` as the index judges a look) before the
// read, in files epoch `epoch`: handed to the index, so that the warming
// does not read the item again.
ItemTexts texts_read_from(const ItemPayload& payload, const ItemStamp& files, bool settled, std::uint64_t epoch);

// An inotify descriptor watching one folder for every change of its entries;
// closed when dropped or when watching fails.
class InotifyWatch {
 public:
  InotifyWatch() = default;
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;
  InotifyWatch(InotifyWatch&& other) noexcept;
  InotifyWatch& operator=(InotifyWatch&& other) noexcept;
  ~InotifyWatch();
  bool watches(const Path& folder) const noexcept { return fd_ >= 0 && folder == folder_; }
  // Watches `folder` from now on, in place of any other; closed when it cannot.
  void open(const Path& folder);
  void close() noexcept;
  int fd() const noexcept { return fd_; }

 private:
  int fd_ = -1;
  Path folder_;
};

// Whether anything was changed in a folder since the last look: an inotify
// watch catches the in-place rewrites that leave the folder's own identity
// as it was. Without one (no watches left, a file system without events) it
// always answers yes.
class FolderWatch {
 public:
  // Starts watching (again, when the folder is another); events before this are dropped.
  void watch(const Path& folder);
  // Whether there were events since the last call (true without a watch).
  bool changed_since_last_look();
  bool watches(const Path& folder) const noexcept { return inotify_.watches(folder); }

 private:
  InotifyWatch inotify_;
};

// The item folders' watches as a lock leaves them, carried beside the
// sealed texts (they hold no secret): while neither saw an event, every
// item file is as the lock left it, and the texts whose stamps were
// compared since the last event before the lock need no look again.
struct KeptFolderWatches {
  Path root;
  FolderWatch items;
  FolderWatch trash;
  // Whether both still watch the vault at `at` and nothing happened in either since the lock.
  bool quiet_since(const Path& at);
};

// Whether anything but this handle's own writes touched "manifest.enc",
// "manifest.sig" or "manifest.log": an inotify watch on the vault folder, looked at by name.
// While it stays quiet, a manifest whose identity is too fresh to be
// trusted alone is still the one read or written. Without a watch (none
// left, a file system without events) every look answers "touched".
class ManifestWatch {
 public:
  // Starts watching the folder unless it already is; earlier events are dropped.
  void watch(const Path& folder);
  bool watching() const noexcept { return inotify_.fd() >= 0; }
  // Whether the pair was touched since the last look. With `own_write`, the
  // look follows this handle's replacement of both files: their renames and
  // the close of its descriptors are its own, any other change is not.
  bool touched_since_last_look(bool own_write = false);

 private:
  InotifyWatch inotify_;
};

// The manifest pair read, its signature checked against the public key its
// vault document names and its sealed record parsed, all without the
// vault's keys: while they are derived. The first load takes it in place of
// reading the pair only while the files are still the ones read and that
// key proves to be the vault's own.
struct ManifestPreread {
  crypto_core::EncryptedItemBlob sealed;
  ManifestStamp stamp;
  crypto_core::Ed25519Signature signature{};  // what the change log extends
  crypto_core::VerifyingKey checked_with;
  std::int64_t seen_at_ns = 0;  // the file clock before the read
  // The item folders, watched since before the pair was read. The index
  // takes them for its own: a first watch of a folder makes the kernel mark
  // each of its entries, which takes a while at tens of thousands of items
  // and is better paid while the keys are derived.
  FolderWatch items_watch;
  FolderWatch trash_watch;
  // Room for the plaintext and for the entries it holds, made while the
  // keys are derived (see make_read_room, xchacha_open and
  // ManifestPayload::entries_room); empty until then.
  base::SecretBytes plaintext_room;
  List<ItemMetadata> entries_room;
};

// What a read of the manifest opened and needs no more: its plaintext
// (wiped as it goes) and the sealed text it came from. The index's next use
// lets them go, not the read: their unmapping (80 MB at 100,000 items) took
// 13 ms, all of it before the first screen could be ranked.
struct SpentManifestRead {
  base::SecretBytes plaintext;
  crypto_core::EncryptedItemBlob sealed;
  std::string file_text;

  bool empty() const noexcept {
    return plaintext.capacity() == 0 && sealed.blob.ciphertext.capacity() == 0 &&
           file_text.capacity() == std::string().capacity();
  }
  // Swapped with fresh ones: a string assigned an empty one keeps its room.
  void let_go() noexcept {
    base::SecretBytes().swap(plaintext);
    std::vector<std::uint8_t>().swap(sealed.blob.ciphertext);
    std::string().swap(file_text);
  }
};

// Storage for the manifest's texts: the file's text (no secret) while a read
// opens it, what the last read left for the next use to let go, and the
// plaintext last written with digests of its entries, kept between the
// writes of a batch, from which the next write copies the entries that did
// not change.
struct ManifestBuffers {
  std::string file_text;
  SpentManifestRead spent;
  ManifestTextCache plain;
};

// Host keys to the positions of live, unarchived logins in the manifest.
struct HostIndex {
  bool valid = false;
  std::uint64_t generation = 0;
  std::uint64_t files_epoch = 0;
  std::uint32_t host_keys_version = 0;  // of the rules that filed the logins
  // Each key with a position it names, sorted by key, then position: one
  // element a key and login, where a tree held a node and a list for each.
  List<std::pair<Text, std::uint32_t>> by_key;
  std::vector<std::uint32_t> always;
};

struct ItemLook;

// What a lock keeps of a vault's index: its texts sealed under the vault's
// keys, and the folders' watches.
struct KeptIndex {
  crypto_core::SealedBlob sealed;
  KeptFolderWatches watches;
};

struct SessionIndex {
  bool loaded = false;  // whether manifest may be served without reading the disk
  KeyTag tag{};
  ManifestStamp stamp{};
  bool settled = false;  // false: the stamp is confirmed by the watch, else by the content digest
  bool has_digest = false;
  ContentDigest digest{};
  ContentDigest log_digest{};  // beside digest: of the change log
  // Where the change log of the manifest read or written ends; none when
  // the manifest has no signature to extend (a vault from before them).
  std::optional<ManifestLogEnd> log_end;
  // Watching since before the manifest was read or written, with nothing
  // but own writes seen since.
  ManifestWatch manifest_watch;
  bool watch_quiet = false;
  ManifestBuffers buffers;
  std::optional<ManifestPreread> preread;  // for the next load from disk
  ManifestPayload manifest{};
  std::uint64_t generation = 0;  // moves whenever manifest is replaced
  // Hashed: every search looks up each entry's texts by id.
  std::unordered_map<base::Uuid, LoweredEntry, base::UuidHash> lowered;
  std::unordered_map<base::Uuid, ItemTexts, base::UuidHash> items;
  HostIndex hosts;
  std::vector<std::uint32_t> newest_first_positions;
  std::optional<std::uint64_t> newest_first_generation;
  std::vector<std::uint32_t> by_id_positions;
  std::optional<std::uint64_t> by_id_generation;
  std::vector<std::uint32_t> by_title_positions;
  std::optional<std::uint64_t> by_title_generation;
  std::map<ItemKind, std::vector<std::uint32_t>> kind_positions;
  std::optional<std::uint64_t> kind_generation;
  std::size_t kind_entries = 0;
  // Moves whenever anything in "items" or "trash" may have changed: while it
  // stands, an item whose stamp was compared in it needs no look at its files.
  std::uint64_t files_epoch = 0;
  FolderWatch items_watch;
  FolderWatch trash_watch;
  bool watching = false;
  // How many times an item's file was read for its texts: a call that finds
  // them current adds nothing.
  std::uint64_t texts_read = 0;
  // How many times an item's files were looked at (their identities taken)
  // because nothing vouched for the texts held.
  std::uint64_t stamps_taken = 0;
  // How many texts another reader's read gave it (take_texts).
  std::uint64_t texts_taken = 0;
  // How many times the host index was built from the texts.
  std::uint64_t host_index_builds = 0;

  // Before each use: events in the item folders (or no watch at all) move the epoch.
  void look_at_folders(const Path& root);
  // The preread's watches of the item folders, while these are not watched yet.
  void adopt_folder_watches(ManifestPreread& read_ahead) noexcept;

  void forget_manifest() noexcept {
    loaded = false;
    ++generation;
  }
  // Also every text opened with the keys it had.
  void forget_everything() {
    forget_manifest();
    manifest = ManifestPayload{};
    buffers.spent.let_go();
    buffers.plain.clear();
    lowered.clear();
    items.clear();
    hosts.valid = false;
  }
  // The lower-cased listing texts of an entry, computed when it changed.
  const LoweredEntry& lowered_of(const ItemMetadata& entry);
  // Positions of manifest's entries newest first, ties in manifest order;
  // sorted once per generation, since every listing walks them in this order.
  const std::vector<std::uint32_t>& newest_first();
  // The manifest position of the item with this id; none when unlisted.
  // The table behind it is sorted once per generation, like newest_first.
  std::optional<std::uint32_t> position_of(const base::Uuid& id);
  // Positions of the manifest's entries whose lower-cased title is
  // `lowered`. The table behind it is sorted once per generation, so that a
  // title named in full is found without a pass over every entry.
  std::vector<std::uint32_t> titled_exactly(std::string_view lowered);
  // Positions of the manifest's entries of `kind`, newest first; kept per
  // generation, like newest_first.
  const std::vector<std::uint32_t>& positions_of_kind(ItemKind kind);
  // The item's texts, read again when its files or entry changed; none when
  // it has no file.
  ItemTexts* texts_of(const VaultManager& vault, const VaultKeys& keys, const ItemMetadata& entry);
  // Texts made by texts_read_from for `entry`, taken while the epoch of
  // their look stands, their stamp is of the entry as listed now and the
  // index holds no current texts of it; false when they are left.
  bool take_texts(const ItemMetadata& entry, ItemTexts&& read);
  // Brings the texts of many entries up to date at once, on several threads,
  // so that texts_of then finds them current.
  void prefetch_texts(const VaultManager& vault, const VaultKeys& keys,
                      const std::vector<const ItemMetadata*>& entries);
  // Whether the by-id table stands for the manifest as it is.
  bool by_id_current() const noexcept {
    return by_id_generation == generation && by_id_positions.size() == manifest.items.size();
  }
  // After a change of the entries of one item that left every other entry
  // where it was (its own replaced, or one appended for it), made to a
  // manifest whose by-id table was current: the table follows the change
  // instead of being sorted again.
  void follow_change_of(const base::Uuid& id, std::size_t entries_before);
  // Drops what belongs to items the manifest no longer lists.
  void prune();
  // The texts of every item read, in one wiping buffer: what a lock keeps,
  // sealed, so that the next session reads only the items whose files
  // changed since. adopt_kept_texts takes them back for the items the
  // manifest lists and the index holds nothing of. Each is compared with its
  // files (not read) before it is used, unless `watches` (the folders'
  // watches the lock carried) saw nothing since the lock and its stamp was
  // compared after the last event before it: then its entry's version alone
  // tells whether it changed. A buffer cut short adopts what came before the cut.
  base::SecretBytes kept_texts() const;
  void adopt_kept_texts(std::span<const std::uint8_t> kept, KeptFolderWatches* watches = nullptr,
                        const Path& root = {});
  // Whether the texts held for `entry` are current with no look at its files.
  bool has_current_texts(const ItemMetadata& entry) { return current_texts(entry) != nullptr; }
  // Whether the texts held for `entry` are current with no look at its
  // files, and were read from the files `files` names.
  bool vouches_for(const ItemMetadata& entry, const ItemStamp& files) {
    const ItemTexts* held = current_texts(entry);
    return held != nullptr && held->stamp == files;
  }
  // A look at the entry's files taken in files epoch `epoch` by another
  // reader: texts read from the files it names are current as after a look
  // of the index's own.
  void take_look(const ItemMetadata& entry, const ItemStamp& looked, std::uint64_t epoch);
  // The item folders' watches, for a lock to carry; this index watches no more.
  KeptFolderWatches take_folder_watches(const Path& root) noexcept;

 private:
  // The cached texts when nothing can have changed them; else none.
  ItemTexts* current_texts(const ItemMetadata& entry);
  ItemTexts* apply_look(const ItemMetadata& entry, ItemLook&& look);
};

}  // namespace vault_core::manager
