#include "safecore/items/item_facts.hpp"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>

#include "base/file_identity.hpp"
#include "base/record_bytes.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "crypto_core/kept_seal.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/session/index_warmer.hpp"
#include "vault_core/manager/kept_files.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::items {

namespace {

using vault_core::ItemMetadata;
using vault_core::manager::ItemStamp;

// The first byte of every sealed file: another layout reads as nothing.
constexpr std::uint8_t facts_seal_layout = 1;
// Items decrypted under one hold of the sessions lock.
constexpr std::size_t facts_per_hold = 64;

std::string_view optional_view(const vault_core::OptionalText& text) {
  return text ? text->view() : std::string_view();
}

// The secret the security checks call the item's password, and the expiry
// as the kind holds it: what the window's facts are made of.
struct BodyParts {
  std::string_view secret{};
  std::string_view totp{};
  const vault_core::OptionalText* expires_on = nullptr;
  const vault_core::CreditCardBody* card = nullptr;
};

BodyParts parts_of(const vault_core::ItemBody& body) {
  BodyParts parts;
  if (const auto* login = body.get_if<vault_core::LoginBody>()) {
    parts.secret = optional_view(login->password);
    parts.totp = optional_view(login->totp);
  } else if (const auto* password = body.get_if<vault_core::PasswordBody>()) {
    parts.secret = password->password.view();
  } else if (const auto* wifi = body.get_if<vault_core::WifiBody>()) {
    parts.secret = optional_view(wifi->password);
  } else if (const auto* server = body.get_if<vault_core::ServerBody>()) {
    parts.secret = optional_view(server->password);
  } else if (const auto* database = body.get_if<vault_core::DatabaseBody>()) {
    parts.secret = optional_view(database->password);
  } else if (const auto* email = body.get_if<vault_core::EmailAccountBody>()) {
    parts.secret = optional_view(email->password);
  } else if (const auto* bank = body.get_if<vault_core::BankAccountBody>()) {
    parts.secret = optional_view(bank->online_password);
    parts.expires_on = &bank->expires_at;
  } else if (const auto* card = body.get_if<vault_core::CreditCardBody>()) {
    parts.card = card;
  } else if (const auto* license = body.get_if<vault_core::SoftwareLicenseBody>()) {
    parts.expires_on = &license->expires_at;
  } else if (const auto* passport = body.get_if<vault_core::PassportBody>()) {
    parts.expires_on = &passport->expires_at;
  } else if (const auto* driver = body.get_if<vault_core::DriverLicenseBody>()) {
    parts.expires_on = &driver->expires_at;
  } else if (const auto* token = body.get_if<vault_core::ApiTokenBody>()) {
    parts.expires_on = &token->expires_at;
  } else if (const auto* membership = body.get_if<vault_core::MembershipBody>()) {
    parts.expires_on = &membership->expires_at;
  }
  return parts;
}

struct CachedFacts {
  std::uint32_t version = 0;
  std::int64_t updated_at = 0;
  // The item's files as they were before the read, when that look shows
  // every later change; none: the facts stand only until the next lock.
  std::optional<ItemStamp> files{};
  // Whether the files were read or compared in this unlock: while it lasts
  // the process holds the vault's folder alone, so the version then shows
  // every change.
  bool seen_unlocked = false;
  ItemFacts facts{};
};

struct VaultFacts {
  std::unordered_map<base::Uuid, CachedFacts, base::UuidHash> items{};
  bool changed = false;  // since it was read from the kept file, if it was
};

// Each unlocked vault's facts, by vault id; a lock empties it and moves the epoch on.
struct FactsState {
  lock::Mutex mutex;
  std::map<std::string, VaultFacts, std::less<>> vaults GUARDED_BY(mutex);
  std::uint64_t epoch GUARDED_BY(mutex) = 0;
  std::atomic<std::uint64_t> reads{0};
};

FactsState& facts_state() {
  static FactsState* state = new FactsState();
  return *state;
}

// What stands for the reuse key in the kept file: facts made under another
// key (another account) are not taken back.
std::array<std::uint8_t, 16> facts_key_check(const base::SecretKey32* key) {
  std::array<std::uint8_t, 16> check{};
  if (key == nullptr) return check;
  constexpr std::string_view label = "kept window facts";
  const auto bytes = key->bytes();
  crypto_generichash(check.data(), check.size(), reinterpret_cast<const unsigned char*>(label.data()), label.size(),
                     bytes.data(), bytes.size());
  return check;
}

void write_facts(base::RecordWriter& write, const ItemFacts& facts) {
  write.number(facts.password_length);
  write.flag(facts.has_totp);
  write.flag(facts.reuse_digest.has_value());
  if (facts.reuse_digest) write.raw(*facts.reuse_digest);
  write.flag(facts.expires_on.has_value());
  if (facts.expires_on) write.text(facts.expires_on->view());
  write.optional(facts.card_expiry_month);
  write.optional(facts.card_expiry_year);
}

ItemFacts read_facts(base::RecordReader& read) {
  ItemFacts facts;
  facts.password_length = read.number<std::uint32_t>();
  facts.has_totp = read.flag();
  if (read.flag()) read.raw(facts.reuse_digest.emplace());
  if (read.flag()) facts.expires_on.emplace(read.text());
  facts.card_expiry_month = read.optional<std::uint8_t>();
  facts.card_expiry_year = read.optional<std::uint16_t>();
  return facts;
}

std::optional<crypto_core::SealedBlob> seal_facts(const VaultFacts& kept, const std::array<std::uint8_t, 16>& check,
                                                  const crypto_core::VaultKeys& keys) {
  base::SecretBytes bytes;
  base::RecordWriter write(bytes);
  write.number(facts_seal_layout);
  write.raw(check);
  for (const auto& [id, item] : kept.items) {
    // Only facts whose files can be compared after the unlock are worth keeping.
    if (!item.files) continue;
    write.raw(id.bytes);
    write.number(item.version);
    write.number(item.updated_at);
    vault_core::manager::write_item_files(write, *item.files);
    write_facts(write, item.facts);
  }
  auto sealed = crypto_core::seal_kept(keys, crypto_core::kept_facts_labels, bytes);
  if (!sealed) return std::nullopt;
  return std::move(*sealed);
}

// None under other keys, of another layout or account, or cut short.
std::optional<VaultFacts> open_facts(const crypto_core::SealedBlob& sealed, const std::array<std::uint8_t, 16>& check,
                                     const crypto_core::VaultKeys& keys) {
  auto opened = crypto_core::open_kept(keys, crypto_core::kept_facts_labels, sealed);
  if (!opened) return std::nullopt;
  base::RecordReader read(*opened);
  if (read.number<std::uint8_t>() != facts_seal_layout) return std::nullopt;
  std::array<std::uint8_t, 16> made_under{};
  read.raw(made_under);
  if (!read.ok() || made_under != check) return std::nullopt;
  VaultFacts kept;
  while (read.ok() && !read.at_end()) {
    base::Uuid id;
    read.raw(id.bytes);
    CachedFacts item;
    item.version = read.number<std::uint32_t>();
    item.updated_at = read.number<std::int64_t>();
    ItemStamp files;
    vault_core::manager::read_item_files(read, files);
    files.version = item.version;
    files.updated_at = item.updated_at;
    item.files = files;
    item.facts = read_facts(read);
    if (!read.ok()) return std::nullopt;
    kept.items.insert_or_assign(id, std::move(item));
  }
  if (!read.ok()) return std::nullopt;
  return kept;
}

// The vault's facts in this unlock: on the first call, what its kept file
// holds (nothing when it does not open).
void load_once(session::CoreState& state, const std::string& vault_id, const std::array<std::uint8_t, 16>& check) {
  auto& shared = facts_state();
  std::uint64_t epoch = 0;
  {
    lock::MutexLock hold(shared.mutex);
    if (shared.vaults.contains(vault_id)) return;
    epoch = shared.epoch;
  }
  std::filesystem::path root;
  (void)state.with_session(vault_id, [&](session::Session& session) -> vault_core::VaultResult<void> {
    root = session.manager.root();
    return {};
  });
  std::optional<VaultFacts> kept;
  if (!root.empty())
    if (auto sealed = vault_core::manager::read_kept_file(root, vault_core::manager::kept_facts_file_name))
      (void)state.with_session(vault_id, [&](session::Session& session) -> vault_core::VaultResult<void> {
        kept = open_facts(*sealed, check, session.keys);
        return {};
      });
  lock::MutexLock hold(shared.mutex);
  if (shared.epoch != epoch || shared.vaults.contains(vault_id)) return;
  shared.vaults.emplace(vault_id, kept ? std::move(*kept) : VaultFacts{});
}

// One asked id as the manifest lists it, with the facts kept for it if any.
struct Asked {
  base::Uuid id{};
  ItemMetadata entry{};
  std::optional<CachedFacts> cached{};
  bool stands = false;
  std::optional<ItemStamp> looked{};  // a look that found the files as the facts were read from
};

bool same_version(const CachedFacts& cached, const ItemMetadata& entry) {
  return cached.version == entry.version && cached.updated_at == entry.updated_at;
}

// Facts from before a lock stand while the item's files are those they were
// read from: as the vault's index vouches for them, else as a look finds them.
void compare_files(session::CoreState& state, const std::string& vault_id, const std::filesystem::path& root,
                   std::vector<Asked>& asked) {
  std::vector<Asked*> open;
  std::vector<const ItemMetadata*> entries;
  std::vector<const ItemStamp*> stamps;
  for (auto& one : asked) {
    if (!one.cached || one.stands || !one.cached->files || !same_version(*one.cached, one.entry)) continue;
    open.push_back(&one);
    entries.push_back(&one.entry);
    stamps.push_back(&*one.cached->files);
  }
  if (open.empty()) return;
  session::adopt_kept_index(state, vault_id);
  auto vouched = state.with_session(vault_id, [&](session::Session& session) {
    return session.manager.listing().index_vouches_for(session.keys, entries, stamps);
  });
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (vouched && i < vouched->size() && (*vouched)[i]) {
      open[i]->stands = true;
      continue;
    }
    auto now = vault_core::manager::current_item_stamp(root, open[i]->entry);
    if (now && *now == *open[i]->cached->files) {
      open[i]->stands = true;
      open[i]->looked = std::move(now);
    }
  }
}

// The dates wipe themselves; the digests are wiped here, with the facts' memory.
void wipe_digests(std::map<std::string, VaultFacts, std::less<>>& vaults) {
  for (auto& [vault_id, kept] : vaults)
    for (auto& [id, item] : kept.items)
      if (item.facts.reuse_digest) sodium_memzero(item.facts.reuse_digest->data(), item.facts.reuse_digest->size());
  vaults.clear();
}

api::vault::ItemFactsDto facts_dto(const base::Uuid& id, const ItemFacts& facts) {
  api::vault::ItemFactsDto dto;
  dto.id = id.to_string();
  dto.password_length = facts.password_length;
  dto.has_totp = facts.has_totp;
  if (facts.reuse_digest)
    dto.reuse_digest = std::vector<std::uint8_t>(facts.reuse_digest->begin(), facts.reuse_digest->end());
  if (facts.expires_on) dto.expires_on = std::string(facts.expires_on->view());
  dto.card_expiry_month = facts.card_expiry_month;
  dto.card_expiry_year = facts.card_expiry_year;
  return dto;
}

}  // namespace

ItemFacts facts_of(const vault_core::ItemPayload& payload, const base::SecretKey32* reuse_key) {
  const BodyParts parts = parts_of(payload.body);
  ItemFacts facts;
  facts.password_length = static_cast<std::uint32_t>(base::utf16_length(parts.secret));
  facts.has_totp = !base::trim_white_space(parts.totp).empty();
  if (reuse_key != nullptr) facts.reuse_digest = reuse_digest_of(parts.secret, *reuse_key);
  if (parts.expires_on != nullptr && *parts.expires_on) facts.expires_on = **parts.expires_on;
  if (parts.card != nullptr) {
    facts.card_expiry_month = parts.card->expiry_month;
    facts.card_expiry_year = parts.card->expiry_year;
  }
  return facts;
}

CoreResult<std::vector<api::vault::ItemFactsDto>> get_item_facts(session::CoreState& state,
                                                                 const std::vector<std::string>& item_ids,
                                                                 VaultArg vault_arg) {
  auto key = reuse_digest_key(state);
  if (!key) return std::unexpected(std::move(key.error()));
  const base::SecretKey32* reuse_key = *key ? &**key : nullptr;
  const auto check = facts_key_check(reuse_key);
  auto resolved = state.vault_id_or_active(vault_arg);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const std::string vault_id = std::move(*resolved);
  // The asked ids as the manifest lists them (a locked vault is refused here).
  std::vector<Asked> asked;
  std::filesystem::path root;
  {
    std::vector<base::Uuid> parsed;
    parsed.reserve(item_ids.size());
    for (const auto& text : item_ids)
      if (auto id = base::parse_uuid(text)) parsed.push_back(*id);
    auto found = state.with_session(vault_id, [&](session::Session& session) {
      root = session.manager.root();
      return session.manager.listing().find_entries(session.keys, parsed);
    });
    if (!found) return std::unexpected(std::move(found.error()));
    asked.reserve(parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i)
      if ((*found)[i]) asked.push_back({parsed[i], std::move(*(*found)[i])});
  }
  load_once(state, vault_id, check);
  auto& shared = facts_state();
  std::uint64_t epoch = 0;
  {
    lock::MutexLock hold(shared.mutex);
    epoch = shared.epoch;
    if (auto vault = shared.vaults.find(vault_id); vault != shared.vaults.end())
      for (auto& one : asked)
        if (auto cached = vault->second.items.find(one.id); cached != vault->second.items.end()) {
          one.cached = cached->second;
          one.stands = cached->second.seen_unlocked && same_version(cached->second, one.entry);
        }
  }
  compare_files(state, vault_id, root, asked);
  // The rest read a part at a time, each item's files looked at before it is read.
  std::vector<std::size_t> to_read;
  for (std::size_t i = 0; i < asked.size(); ++i)
    if (!asked[i].stands) to_read.push_back(i);
  std::vector<std::optional<CachedFacts>> read(asked.size());
  for (std::size_t from = 0; from < to_read.size(); from += facts_per_hold) {
    if (from > 0) state.let_waiting_calls_in();
    const auto part = std::span(to_read).subspan(from, std::min(facts_per_hold, to_read.size() - from));
    std::vector<base::Uuid> ids;
    std::vector<std::optional<ItemStamp>> looks;
    const std::int64_t seen_at = base::file_clock_now_ns();
    for (const std::size_t at : part) {
      ids.push_back(asked[at].id);
      auto look = vault_core::manager::current_item_stamp(root, asked[at].entry);
      if (look && base::identity_settled(look->item, seen_at) &&
          (!look->signature || base::identity_settled(*look->signature, seen_at)))
        looks.push_back(std::move(look));
      else
        looks.emplace_back();
    }
    auto payloads = state.with_session(vault_id, [&](session::Session& session) {
      return vault_core::VaultResult<std::vector<vault_core::VaultResult<vault_core::ItemPayload>>>(
          session.manager.get_items(session.keys, ids));
    });
    if (!payloads) return std::unexpected(std::move(payloads.error()));
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (!(*payloads)[i]) continue;  // one that does not open is left out, as get_items leaves it
      const Asked& one = asked[part[i]];
      read[part[i]] = CachedFacts{one.entry.version, one.entry.updated_at, std::move(looks[i]), true,
                                  facts_of(*(*payloads)[i], reuse_key)};
    }
    shared.reads += part.size();
  }
  std::vector<api::vault::ItemFactsDto> answer;
  answer.reserve(asked.size());
  lock::MutexLock hold(shared.mutex);
  // A lock since the start: what was read belongs to no unlock and is not kept.
  auto vault = shared.epoch == epoch ? shared.vaults.find(vault_id) : shared.vaults.end();
  for (std::size_t i = 0; i < asked.size(); ++i) {
    Asked& one = asked[i];
    if (one.stands) {
      answer.push_back(facts_dto(one.id, one.cached->facts));
      if (vault == shared.vaults.end()) continue;
      if (auto kept = vault->second.items.find(one.id);
          kept != vault->second.items.end() && !kept->second.seen_unlocked)
        kept->second.seen_unlocked = true;
      continue;
    }
    if (!read[i]) continue;
    answer.push_back(facts_dto(one.id, read[i]->facts));
    if (vault == shared.vaults.end()) continue;
    vault->second.items.insert_or_assign(one.id, std::move(*read[i]));
    vault->second.changed = true;
  }
  return answer;
}

void keep_item_facts_at_lock(session::CoreState& state) {
  auto& shared = facts_state();
  std::map<std::string, VaultFacts, std::less<>> vaults;
  {
    lock::MutexLock hold(shared.mutex);
    vaults = std::move(shared.vaults);
    shared.vaults.clear();
    ++shared.epoch;
  }
  // The key check needs the account, still unlocked at this step.
  auto key = reuse_digest_key(state);
  const base::SecretKey32* reuse_key = key && *key ? &**key : nullptr;
  if (reuse_key == nullptr) return wipe_digests(vaults);
  const auto check = facts_key_check(reuse_key);
  for (const auto& [vault_id, kept] : vaults) {
    if (!kept.changed || kept.items.empty()) continue;
    std::filesystem::path root;
    auto sealed = state.with_session(
        vault_id, [&](session::Session& session) -> vault_core::VaultResult<std::optional<crypto_core::SealedBlob>> {
          root = session.manager.root();
          return seal_facts(kept, check, session.keys);
        });
    // Written outside the sessions lock; a read-only folder keeps what it had.
    if (sealed && *sealed)
      (void)vault_core::manager::write_kept_file(root, vault_core::manager::kept_facts_file_name, **sealed);
  }
  wipe_digests(vaults);
}

std::uint64_t item_facts_reads() noexcept { return facts_state().reads.load(); }

}  // namespace safecore::items
