/*
 * Remembers which item files needed no work at the last upkeep run, so that the next run can pass
 * over them. A survey lists the files and takes their identities; a plan compares these with the
 * stamp read from disk, carries over what was recorded for equal ones, and takes in what the steps
 * learn through read_as, verified and forget. The run object makes that plan at first use and
 * shares it between steps; finish then writes a new stamp if something changed. The stamp is a
 * flat block: magic, document identity, count, entries of equal length, then a MAC over it all. A
 * stamp that cannot be used reads as an empty one, which costs a full check and no error.
 */
#include "vault_core/manager/upkeep_stamp.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/cores.hpp"
#include "crypto_core/content_digest.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core::manager {

namespace {

// 4: SHA-256 digests of the checks that passed and an HMAC-SHA256; a stamp
// of the BLAKE2b ones before is read as none.
constexpr std::string_view stamp_magic = "orbalen-upkeep-stamp-4";
constexpr std::size_t mac_size = std::tuple_size_v<crypto_core::Sha256Digest>;
constexpr std::size_t identity_size = 40;
// Presence byte, version, two times, then two optional times of 1 + 8 bytes each: 39 in all. It
// must follow put_fields, since the parser's bound on the entry count is worked out from it.
constexpr std::size_t fields_size = 1 + 4 + 8 + 8 + 2 * 9;
constexpr std::size_t digest_size = 1 + std::tuple_size_v<VerifiedDigest>;

// The MAC key: the vault's keys and id through a keyed BLAKE2b with its own
// label, so the stamp's key is useful for nothing else.
base::SecretKey32 stamp_key(const VaultKeys& keys) {
  base::SecretKey32 key;
  crypto_generichash_state state;
  crypto_generichash_init(&state, keys.vmk.data(), keys.vmk.size(), key.size());
  // The label is the file's magic, so a new magic changes the MAC key along with the format.
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(stamp_magic.data()), stamp_magic.size());
  crypto_generichash_update(&state, keys.ikek.data(), keys.ikek.size());
  crypto_generichash_update(&state, keys.vault_id.data(), keys.vault_id.size());
  crypto_generichash_final(&state, key.data(), key.size());
  // The hash state was set up from the vault's master secrets and would otherwise stay on the
  // stack.
  sodium_memzero(&state, sizeof state);
  return key;
}

crypto_core::Sha256Digest mac_of(std::span<const std::uint8_t> body, const VaultKeys& keys) {
  const base::SecretKey32 key = stamp_key(keys);
  return crypto_core::hmac_sha256(std::span<const std::uint8_t>(key.data(), key.size()), body);
}

// Copies the value's raw bytes in the machine's own byte order, so T must be trivially copyable
// and without padding, and Reader::get must read the same type.
template <class T>
void put(Bytes& out, T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

// An absent identity still takes its full 1 + 40 bytes, with a default value after the 0 flag.
// That keeps the entries equal in length and lets the reader take the same steps either way.
void put_identity(Bytes& out, const std::optional<base::FileIdentity>& identity) {
  out.push_back(identity ? 1 : 0);
  const base::FileIdentity id = identity.value_or(base::FileIdentity{});
  put(out, id.device);
  put(out, id.inode);
  put(out, id.size);
  put(out, id.mtime_ns);
  put(out, id.ctime_ns);
}

template <class T>
void put_optional(Bytes& out, const std::optional<T>& value) {
  out.push_back(value ? 1 : 0);
  put(out, value.value_or(T{}));
}

void put_fields(Bytes& out, const std::optional<ClearFields>& fields) {
  out.push_back(fields ? 1 : 0);
  const ClearFields f = fields.value_or(ClearFields{});
  put(out, f.version);
  put(out, f.created_at);
  put(out, f.updated_at);
  put_optional(out, f.archived_at);
  put_optional(out, f.deleted_at);
}

// A cursor over the stamp's body. The getters mirror the put functions field by field, so a change
// to one side needs the same change on the other.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  bool get(T& value) {
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + sizeof(T) would need
    // its own overflow check.
    if (bytes_.size() - at_ < sizeof(T)) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  bool get_identity(std::optional<base::FileIdentity>& identity) {
    std::uint8_t present = 0;
    base::FileIdentity id;
    // The fields are read even when the flag is 0, because the writer put them there; stopping at
    // the flag would leave the cursor inside the entry. On failure the caller's value stays as it
    // was.
    if (!get(present) || present > 1 || !get(id.device) || !get(id.inode) || !get(id.size) || !get(id.mtime_ns) ||
        !get(id.ctime_ns))
      return false;
    identity = present ? std::optional(id) : std::nullopt;
    return true;
  }
  template <class T>
  bool get_optional(std::optional<T>& value) {
    std::uint8_t present = 0;
    T raw{};
    if (!get(present) || present > 1 || !get(raw)) return false;
    value = present ? std::optional(raw) : std::nullopt;
    return true;
  }
  bool get_fields(std::optional<ClearFields>& fields) {
    std::uint8_t present = 0;
    ClearFields f;
    if (!get(present) || present > 1 || !get(f.version) || !get(f.created_at) || !get(f.updated_at) ||
        !get_optional(f.archived_at) || !get_optional(f.deleted_at))
      return false;
    fields = present ? std::optional(f) : std::nullopt;
    return true;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Takes the body without its MAC, which the caller has already checked. It gives a whole stamp or
// none: one bad flag, a short entry, bytes left over or a repeated key refuses it all.
std::optional<UpkeepStamp> parse(std::span<const std::uint8_t> body) {
  if (body.size() < stamp_magic.size() || std::memcmp(body.data(), stamp_magic.data(), stamp_magic.size()) != 0)
    return std::nullopt;
  Reader in(body.subspan(stamp_magic.size()));
  UpkeepStamp stamp;
  std::uint64_t count = 0;
  if (!in.get_identity(stamp.document) || !in.get(count)) return std::nullopt;
  // 16 + 1 + 82 + 39 + 33 = 171 bytes, the length of an entry as the writer lays it out.
  constexpr std::size_t smallest_entry = 16 + 1 + 2 * (identity_size + 1) + fields_size + digest_size;
  std::vector<StampedFiles::Entry> entries;
  // The count is held to what the body could contain, so a wrong one cannot ask for a huge block.
  // With two entries the body is 22 + 41 + 8 + 342 = 413 bytes, and 413 / 171 gives 2.
  entries.reserve(std::min<std::uint64_t>(count, body.size() / smallest_entry));
  for (std::uint64_t i = 0; i < count; ++i) {
    base::Uuid id;
    std::uint8_t in_trash = 0;
    std::optional<base::FileIdentity> data;
    StampedFile file;
    // The data identity is written as an optional like the signature's, but an entry without one
    // is refused: it would name no file state to compare with.
    if (!in.get(id.bytes) || !in.get(in_trash) || in_trash > 1 || !in.get_identity(data) || !data ||
        !in.get_identity(file.signature) || !in.get_fields(file.clear) || !in.get_optional(file.verified))
      return std::nullopt;
    file.data = *data;
    entries.emplace_back(StampKey{id, in_trash == 1}, file);
  }
  if (!in.done()) return std::nullopt;
  stamp.files = StampedFiles(std::move(entries));
  if (stamp.files.has_repeats()) return std::nullopt;
  return stamp;
}

}  // namespace

StampedFiles::StampedFiles(std::vector<Entry> entries) : entries_(std::move(entries)) {
  // Order is by key alone: the id first, then live before trash. find and has_repeats both depend
  // on it.
  const auto by_key = [](const Entry& a, const Entry& b) { return a.first < b.first; };
  // Written in key order: a stamp read back is sorted already.
  if (!std::is_sorted(entries_.begin(), entries_.end(), by_key)) std::sort(entries_.begin(), entries_.end(), by_key);
}

const StampedFile* StampedFiles::find(const StampKey& key) const noexcept {
  // The search stops at the first entry not less than the key, which may be a larger one or the
  // end, hence both tests below. The pointer given back lasts as long as this object's entries.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& entry, const StampKey& wanted) { return entry.first < wanted; });
  return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

bool StampedFiles::has_repeats() const noexcept {
  // Comparing neighbours is enough because the constructor sorted the entries, so equal keys lie
  // side by side.
  return std::adjacent_find(entries_.begin(), entries_.end(),
                            [](const Entry& a, const Entry& b) { return a.first == b.first; }) != entries_.end();
}

UpkeepStamp read_upkeep_stamp(const Path& root, const VaultKeys& keys) {
  auto bytes = read_file(root / upkeep_stamp_file_name);
  // A file shorter than the MAC is turned away first, as the size subtraction below would wrap.
  if (!bytes || bytes->size() < mac_size) return {};
  const std::span<const std::uint8_t> all(*bytes);
  const auto body = all.first(all.size() - mac_size);
  const auto mac = mac_of(body, keys);
  // The MAC is compared in constant time and before parsing, so the parser sees just bytes that
  // were sealed with these keys.
  if (sodium_memcmp(mac.data(), all.last(mac_size).data(), mac_size) != 0) return {};
  return parse(body).value_or(UpkeepStamp{});
}

VaultResult<void> write_upkeep_stamp(const Path& root, const VaultKeys& keys, const UpkeepStamp& stamp) {
  Bytes out(stamp_magic.begin(), stamp_magic.end());
  out.reserve(out.size() + stamp.files.size() * (18 + 2 * (identity_size + 1) + fields_size + digest_size) + 64);
  put_identity(out, stamp.document);
  // Written as 64 bits whatever the width of size_t, since the parser reads a std::uint64_t here.
  put(out, static_cast<std::uint64_t>(stamp.files.size()));
  for (const auto& [key, file] : stamp.files) {
    out.insert(out.end(), key.first.bytes.begin(), key.first.bytes.end());
    out.push_back(key.second ? 1 : 0);
    put_identity(out, file.data);
    put_identity(out, file.signature);
    put_fields(out, file.clear);
    put_optional(out, file.verified);
  }
  // Must come after the last field: the MAC covers everything in the buffer so far, the magic
  // included.
  const auto mac = mac_of(out, keys);
  out.insert(out.end(), mac.begin(), mac.end());
  return write_file_atomic(root / upkeep_stamp_file_name, out);
}

namespace {

// Looks at every file on up to `most_threads` threads: two looks per file, all independent.
template <class Look>
void look_at_each(std::size_t count, std::size_t most_threads, const Look& look_at) {
  constexpr std::size_t files_per_thread = 512;
  const std::size_t hardware = base::usable_cores();
  // One thread for each started 512 files, within the cores and the caller's limit, and at least
  // one even if that limit is 0. 1200 files give 1200 / 512 + 1 = 3 threads, if there are as many
  // cores.
  const std::size_t threads =
      std::max<std::size_t>(1, std::min({hardware, most_threads, count / files_per_thread + 1}));
  auto look_at_range = [&](std::size_t first) {
    // The files are dealt out in strides: with 3 threads, range 1 takes files 1, 4, 7 and so on.
    // No index falls to two threads, so look_at may write to its own slot without a lock.
    for (std::size_t i = first; i < count; i += threads) look_at(i);
  };
  // Declared after the lambda the threads use, so it is destroyed first: the jthreads are joined
  // on return while look_at_range and its captures still exist.
  std::vector<std::jthread> workers;
  // Range 0 belongs to the calling thread, so workers start at 1. When a thread cannot be started,
  // the counter still names its range, and the loop after the catch begins there.
  std::size_t started = 1;
  try {
    for (; started < threads; ++started) workers.emplace_back(look_at_range, started);
  } catch (const std::system_error&) {
    // No more threads to be had: this one takes the ranges left over.
  }
  for (std::size_t t = started; t < threads; ++t) look_at_range(t);
  look_at_range(0);
}

}  // namespace

VaultResult<ItemFileSurvey> survey_item_files(const Path& root, std::size_t most_threads, const std::stop_token& stop) {
  auto live = list_item_file_ids(items_dir(root));
  if (!live) return std::unexpected(live.error());
  auto trashed = list_item_file_ids(trash_dir(root));
  if (!trashed) return std::unexpected(trashed.error());
  ItemFileSurvey survey;
  survey.files.reserve(live->items.size() + trashed->items.size());
  // Live files go in before trashed ones, since live_files marks the border by count alone: with 3
  // live and 2 trashed, indices 0 to 2 are live.
  for (const auto& id : live->items) survey.files.emplace_back(id, false);
  for (const auto& id : trashed->items) survey.files.emplace_back(id, true);
  survey.live_files = live->items.size();
  for (const auto& id : live->lone_signatures) survey.lone_signatures.emplace_back(id, false);
  for (const auto& id : trashed->lone_signatures) survey.lone_signatures.emplace_back(id, true);
  // Sized before the threads start, so that each look fills an existing slot and the vector never
  // moves under them.
  survey.looks.resize(survey.files.size());
  // Taken before the first look, so a file written while the survey runs is measured against a
  // moment before that write.
  const std::int64_t seen_at = base::file_clock_now_ns();
  survey.document = base::file_identity(vault_doc_path(root));
  look_at_each(survey.files.size(), most_threads, [&](std::size_t i) {
    if (stop.stop_requested()) return;
    const auto& [id, in_trash] = survey.files[i];
    auto data = base::file_identity(in_trash ? trash_item_path(root, id) : item_path(root, id));
    // The file may have gone since it was listed; its slot stays empty and the plan will not
    // record it. A missing signature is different: the look is kept, with none noted for it.
    if (!data) return;
    StampedFile file{*data, base::file_identity(in_trash ? trash_sig_path(root, id) : item_sig_path(root, id)),
                     std::nullopt, std::nullopt};
    // A file changed within the last clock tick might change again unseen.
    const bool settled = base::identity_settled(file.data, seen_at) &&
                         (!file.signature || base::identity_settled(*file.signature, seen_at));
    if (settled) survey.looks[i] = file;
  });
  return survey;
}

// The members are set up in the order the header declares them, and unchanged_ takes its size from
// files_, so files_ must stay declared ahead of it.
UpkeepPlan::UpkeepPlan(const Path& root, const VaultKeys& keys, ItemFileSurvey survey)
    : files_(std::move(survey.files)),
      live_files_(survey.live_files),
      lone_signatures_(std::move(survey.lone_signatures)),
      seen_(std::move(survey.looks)),
      unchanged_(files_.size(), 0),
      previous_(read_upkeep_stamp(root, keys)),
      document_(survey.document),
      only_(std::move(survey.only)) {
  std::size_t carried = 0;
  // Another document may hold another verifying key: nothing carries over.
  if (document_ && previous_.document == document_) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!seen_[i]) continue;
      const StampedFile* stamped = previous_.files.find(files_[i]);
      // Both identities must match. A signature that appeared, vanished or was rewritten makes the
      // file count as changed, even if its data did not.
      if (stamped == nullptr || stamped->data != seen_[i]->data || stamped->signature != seen_[i]->signature) continue;
      unchanged_[i] = 1;
      // The survey leaves these two empty; without copying them, the new stamp would lose what
      // earlier runs learned about files this run skips.
      seen_[i]->clear = stamped->clear;
      seen_[i]->verified = stamped->verified;
      ++carried;
    }
  }
  const auto recorded = static_cast<std::size_t>(
      std::count_if(seen_.begin(), seen_.end(), [](const auto& file) { return file.has_value(); }));
  // Two counts are needed. With 5 stamped files and one altered, 4 carried against 5 recorded
  // shows it; with one deleted, 4 match 4 and just the stamp's own 5 gives it away.
  changed_ = previous_.document != document_ || carried != recorded || carried != previous_.files.size();
}

ClearFields ClearFields::of(const ItemRecord& record) {
  // Filled by position, so this must keep the order of the struct's fields; swapping the two times
  // would still compile.
  return ClearFields{record.version, record.created_at, record.updated_at, record.archived_at, record.deleted_at};
}

std::optional<ClearFields> UpkeepPlan::recorded_fields(std::size_t i) const {
  // forget empties the look but leaves the unchanged mark, so both are tested: a file forgotten
  // during this run has no fields to offer.
  if (!unchanged_[i] || !seen_[i]) return std::nullopt;
  return seen_[i]->clear;
}

void UpkeepPlan::read_as(std::size_t i, const ClearFields& fields) {
  // A file without a look is passed over, because there is no identity to tie the fields to.
  if (seen_[i] && seen_[i]->clear != fields) {
    seen_[i]->clear = fields;
    changed_ = true;
  }
}

void UpkeepPlan::save(const Path& root, const VaultKeys& keys) const {
  // At 100,000 files the stamp is large: not built again to learn that it is the same.
  // A plan of some items only would leave a stamp without the others.
  if (abandoned_ || !changed_ || only_) return;
  std::vector<StampedFiles::Entry> entries;
  entries.reserve(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (seen_[i]) entries.emplace_back(files_[i], *seen_[i]);
  // The constructor sorts the entries by key, whereas files_ has live ones first; the comparison
  // with the previous stamp needs both in one order.
  const UpkeepStamp next{document_, StampedFiles(std::move(entries))};
  // changed_ can be set and the result still be equal, as when a new file was seen and then
  // forgotten.
  if (next == previous_) return;
  (void)write_upkeep_stamp(root, keys, next);
}

VaultResult<UpkeepPlan*> UpkeepRun::plan(const Path& root, const VaultKeys& keys) {
  // The pointer leads into this run object, so it holds only while the run lives and is not moved.
  if (plan_) return &*plan_;
  auto survey = ahead_ ? std::move(*ahead_) : survey_item_files(root, 8, stop_);
  // A survey taken ahead is used once, even when it failed: its error is returned here, and a
  // later call surveys the folder afresh.
  ahead_.reset();
  if (!survey) return std::unexpected(survey.error());
  plan_.emplace(root, keys, std::move(*survey));
  return &*plan_;
}

VaultResult<UpkeepPlan*> UpkeepRun::plan(const VaultManager& vault, const VaultKeys& keys) {
  // Noted before the call, which sets plan_; afterwards a first use could not be told from a later
  // one.
  const bool first = !plan_;
  auto made = plan(vault.root(), keys);
  if (made && first) vault.remember_verified((*made)->stamped_digests());
  return made;
}

std::vector<VerifiedDigest> UpkeepPlan::stamped_digests() const {
  std::vector<VerifiedDigest> digests;
  digests.reserve(previous_.files.size());
  // Taken from the stamp as read, without regard to identities, unlike verified_digests, which
  // goes by the files seen in this run.
  for (const auto& [key, file] : previous_.files)
    if (file.verified) digests.push_back(*file.verified);
  return digests;
}

std::vector<VerifiedDigest> UpkeepPlan::verified_digests() const {
  std::vector<VerifiedDigest> digests;
  digests.reserve(seen_.size());
  for (const auto& file : seen_)
    if (file && file->verified) digests.push_back(*file->verified);
  return digests;
}

void UpkeepRun::take_back_repairs() noexcept {
  (void)repairs_.undo();
  if (plan_) plan_->abandon();
}

void UpkeepRun::finish(const VaultManager& vault, const VaultKeys& keys) {
  // Comes before the test for a plan, so the repairs stand even when none was made.
  repairs_.keep();
  if (!plan_) return;
  // A step may have ended part way: its files not looked at are not in order.
  if (stop_requested()) plan_->abandon();
  plan_->save(vault.root(), keys);
  // Done for an abandoned plan too: a check that passed stays true for its bytes, whether or not
  // the stamp was saved.
  vault.remember_verified(plan_->verified_digests());
}

}  // namespace vault_core::manager
