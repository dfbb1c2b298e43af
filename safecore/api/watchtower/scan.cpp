#include "safecore/api/watchtower/scan.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/cores.hpp"
#include "base/file_identity.hpp"
#include "base/random.hpp"
#include "crypto_core/content_digest.hpp"
#include "safecore/api/watchtower/kept_scan.hpp"
#include "safecore/api/watchtower/secret_values.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "watchtower_core/checks/finding_message.hpp"
#include "watchtower_core/tfa_directory/tfa_directory.hpp"

namespace safecore::api::watchtower {

namespace {

namespace checks = watchtower_core::checks;
namespace breached = watchtower_core::checks::breached;
using checks::ScanItem;

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole decimal number; the year may carry "-" as well as "+".
std::optional<std::int64_t> date_part(std::string_view text, bool may_be_negative) noexcept {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (may_be_negative && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::string_view> optional_view(const std::optional<base::SecretString>& text) {
  if (!text) return std::nullopt;
  return text->view();
}

struct BodyFacts {
  std::optional<std::string_view> password;
  std::vector<std::string> urls;
  bool has_totp = false;
  std::optional<std::int64_t> expires_at;
};

std::optional<std::int64_t> card_expiry(const vault_core::CreditCardBody& card, std::int64_t local_shift) {
  if (!card.expiry_month || !card.expiry_year || *card.expiry_month < 1 || *card.expiry_month > 12) return std::nullopt;
  const std::int64_t year = *card.expiry_month == 12 ? *card.expiry_year + 1 : *card.expiry_year;
  const std::uint32_t month = *card.expiry_month == 12 ? 1 : *card.expiry_month + 1u;
  const auto next_month = days_from_civil(year, month, 1);
  return next_month ? std::optional(*next_month * day_ms - 1 + local_shift) : std::nullopt;
}

template <class Body>
std::optional<std::int64_t> text_expiry(const vault_core::ItemBody& body, std::int64_t local_shift) {
  const auto* typed = body.get_if<Body>();
  if (typed == nullptr || !typed->expires_at) return std::nullopt;
  const auto end_of_day = parse_date(typed->expires_at->view());
  return end_of_day ? std::optional(*end_of_day + local_shift) : std::nullopt;
}

std::optional<std::int64_t> dated_expiry(const vault_core::ItemBody& body, std::int64_t shift) {
  if (auto at = text_expiry<vault_core::ApiTokenBody>(body, shift)) return at;
  if (auto at = text_expiry<vault_core::SoftwareLicenseBody>(body, shift)) return at;
  if (auto at = text_expiry<vault_core::BankAccountBody>(body, shift)) return at;
  if (auto at = text_expiry<vault_core::PassportBody>(body, shift)) return at;
  if (auto at = text_expiry<vault_core::DriverLicenseBody>(body, shift)) return at;
  return text_expiry<vault_core::MembershipBody>(body, shift);
}

BodyFacts body_facts(const vault_core::ItemBody& body, std::int64_t local_shift) {
  BodyFacts facts;
  if (const auto* login = body.get_if<vault_core::LoginBody>()) {
    facts.password = optional_view(login->password);
    for (const auto& url : login->urls)
      if (url.match_mode != vault_core::UrlMatchMode::Never) facts.urls.emplace_back(url.url.view());
    facts.has_totp = login->totp && !login->totp->empty();
  } else if (const auto* password = body.get_if<vault_core::PasswordBody>()) {
    facts.password = password->password.view();
  } else if (const auto* wifi = body.get_if<vault_core::WifiBody>()) {
    facts.password = optional_view(wifi->password);
  } else if (const auto* database = body.get_if<vault_core::DatabaseBody>()) {
    facts.password = optional_view(database->password);
  } else if (const auto* server = body.get_if<vault_core::ServerBody>()) {
    facts.password = optional_view(server->password);
  } else if (const auto* card = body.get_if<vault_core::CreditCardBody>()) {
    facts.expires_at = card_expiry(*card, local_shift);
  } else {
    facts.expires_at = dated_expiry(body, local_shift);
  }
  return facts;
}

void apply_reminder(const vault_core::ItemPayload& payload, ScanItem& entry) {
  if (!payload.reminder || payload.reminder->kind != vault_core::ReminderKind::Expiry) return;
  const auto due = payload.reminder->due();
  if (!due) return;
  if (entry.expires_at && *due > *entry.expires_at) return;
  entry.expires_at = *due;
  entry.expiry_window_ms = static_cast<std::int64_t>(payload.reminder->effective_lead_days()) * day_ms;
}

ScanItem ordinary_entry(const vault_core::ItemMetadata& meta, const vault_core::ItemPayload& payload,
                        std::int64_t local_shift) {
  BodyFacts facts = body_facts(payload.body, local_shift);
  ScanItem entry;
  entry.kind = std::string(vault_core::item_kind_name(payload.body.kind()));
  entry.title = std::string(payload.title.view());
  if (facts.password) entry.password = base::SecretString(*facts.password);
  entry.urls = std::move(facts.urls);
  entry.has_totp = facts.has_totp;
  entry.site_supports_2fa = payload.body.get_if<vault_core::LoginBody>() != nullptr &&
                            std::ranges::any_of(entry.urls, watchtower_core::tfa_directory::lookup_host);
  // Of the addresses, only those the insecure-website check names are kept
  // with the entry, for the whole unlock.
  std::erase_if(entry.urls, [](const std::string& url) { return !checks::is_insecure_url(url); });
  entry.item_id = meta.id;
  entry.password_changed_at = payload.password_changed_at > 0 ? payload.password_changed_at : meta.updated_at;
  entry.expires_at = facts.expires_at;
  apply_reminder(payload, entry);
  return entry;
}

void project_entries(const vault_core::ItemMetadata& meta, const vault_core::ItemPayload& payload,
                     const vault_core::ProjectBody& project, std::vector<ScanItem>& out) {
  std::vector<std::string_view> taken;
  for (const auto& variable : project.variables) {
    if (!variable.secret) continue;
    for (const auto& value : variable.values) {
      const auto* literal = std::get_if<vault_core::LiteralSource>(&value.value);
      if (literal == nullptr || literal->value.empty() ||
          std::ranges::find(taken, literal->value.view()) != taken.end())
        continue;
      taken.push_back(literal->value.view());
      ScanItem entry;
      entry.kind = "project";
      entry.title = fmt::format("{} · {}", payload.title.view(), variable.key.view());
      if (value.stage) entry.title += fmt::format(" ({})", value.stage->view());
      entry.password = literal->value;
      entry.item_id = meta.id;
      entry.password_changed_at = meta.updated_at;
      out.push_back(std::move(entry));
    }
  }
}

// By entry, whether it is a project's copy of a password an item holds
// itself, which the checks leave out; empty when there is no project entry.
std::vector<bool> project_copies(const std::vector<ScanItem>& entries) {
  const auto is_project = [](const ScanItem& entry) { return entry.kind == "project"; };
  if (std::ranges::none_of(entries, is_project)) return {};
  // Every entry with a password has its trace, all under one key: equal
  // traces are equal passwords. Views into the entries, all taken before any entry moves.
  const auto trace_of = [](const ScanItem& entry) {
    return std::string_view(reinterpret_cast<const char*>(entry.password_trace->digest.data()),
                            entry.password_trace->digest.size());
  };
  std::unordered_set<std::string_view> item_passwords;
  for (const auto& entry : entries)
    if (!is_project(entry) && entry.password_trace) item_passwords.insert(trace_of(entry));
  std::vector<bool> copy(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    copy[i] = is_project(entries[i]) && entries[i].password_trace && item_passwords.contains(trace_of(entries[i]));
  return copy;
}

// The exposure finding of one item, when a hit of the last history scan
// names a value the item still holds.
std::optional<checks::Finding> exposure_of(const vault_core::ItemPayload& payload, const base::Uuid& id,
                                           const std::vector<AiChatHit>& hits) {
  std::set<watchtower_core::ai_chat::Sha1Digest> held;
  for (const auto& value : item_secret_values(payload)) held.insert(watchtower_core::ai_chat::secret_value_sha1(value));
  std::vector<std::string_view> clients;
  for (const auto& hit : hits)
    if (hit.item_id == id && held.contains(hit.value_sha1) && std::ranges::find(clients, hit.client) == clients.end())
      clients.push_back(hit.client);
  if (clients.empty()) return std::nullopt;
  std::string detail;
  for (const auto client : clients) detail += (detail.empty() ? "" : " · ") + std::string(client);
  return checks::Finding{.title = std::string(payload.title.view()),
                         .detail = std::move(detail),
                         .item_id = id,
                         .severity = checks::Severity::critical,
                         .kind = checks::FindingKind::exposed_in_ai_chat};
}

// Where an entry lent to the checks goes back to: its item's cached entries, at its place among them.
struct LentFrom {
  CachedScanItem* owner = nullptr;  // none: a copy, which goes
  std::size_t at = 0;
};

// What the checks run over. Without the passwords' texts (`lending`), the
// entries are the cache's own, moved out for the checks and given back
// after them (`lent`, by entry; the project copies the checks leave out
// wait in `set_aside`), so none is copied.
struct VaultReading {
  std::vector<ScanItem> entries;
  std::vector<checks::Finding> exposures;
  bool lending = false;
  std::vector<LentFrom> lent;
  std::vector<std::pair<ScanItem, LentFrom>> set_aside;
  std::size_t copied = 0;  // entries copied for the checks
};

bool has_password(const ScanItem& entry) noexcept { return entry.password && !entry.password->empty(); }

// What stands for a password once its text goes: its keyed digest and length.
checks::PasswordTrace trace_of(const base::SecretBytes& key, std::string_view password) {
  return checks::PasswordTrace{
      crypto_core::hmac_sha256(key, std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size())),
      checks::code_points(password)};
}

// Each entry with its password's trace beside the text.
std::vector<ScanItem> entries_of(const vault_core::ItemMetadata& meta, const vault_core::ItemPayload& payload,
                                 std::int64_t local_shift, const base::SecretBytes& trace_key) {
  std::vector<ScanItem> entries;
  if (const auto* project = payload.body.get_if<vault_core::ProjectBody>())
    project_entries(meta, payload, *project, entries);
  else
    entries.push_back(ordinary_entry(meta, payload, local_shift));
  for (auto& entry : entries)
    if (has_password(entry)) entry.password_trace = trace_of(trace_key, entry.password->view());
  return entries;
}

bool still_current(const CachedScanItem& cached, const vault_core::ItemMetadata& meta) noexcept {
  return cached.version == meta.version && cached.updated_at == meta.updated_at;
}

// What reading one item gave the scan: its entries, rated (none when its
// cached entries still hold), and the exposure a history hit names.
struct ReadItem {
  bool readable = false;
  std::optional<std::vector<ScanItem>> entries;
  std::optional<checks::Finding> exposure;
};

// The listed items a scan reads: those new or changed since the cached scan
// and those an exposure names, by position in the listing.
struct ScanReads {
  std::vector<std::size_t> positions;
  std::vector<base::Uuid> ids;
  std::vector<bool> reusable;  // by listing position: the cached entries still hold
  std::vector<bool> current;   // by listing position: the cached entries stand for the item as it is
  std::size_t changed = 0;     // listed items the cache holds nothing current of
  // Looks at the files that found them as the cached entries were read
  // from, by listing position: the index's kept texts of the same files stand too.
  std::vector<std::pair<std::size_t, vault_core::manager::ItemStamp>> looked;
};

// Whether entries kept across a lock stand for the item: the process held
// the vault's folder alone only while unlocked, so another program may have
// written it since. They stand while the item's files are those they were
// read from (the look then showed every later change), and with them its
// entry: as the vault's index holds them (`vouched`, with no look at the
// files), else as a look at them finds them; such a look is kept in
// `looked`, for the index to take as its own.
bool files_as_read(const CachedScanItem& cached, const vault_core::ItemMetadata& meta,
                   const std::filesystem::path& root, bool vouched,
                   std::optional<vault_core::manager::ItemStamp>& looked) {
  if (!cached.files) return false;
  if (vouched) return true;
  auto now = vault_core::manager::current_item_stamp(root, meta);
  if (!now || *now != *cached.files) return false;
  looked = std::move(now);
  return true;
}

// By listing position, whether the vault's index vouches for the files the
// kept entries were read from; all false when they were not kept across a
// lock (no look is needed) or the session is gone.
std::vector<bool> vouched_files(session::CoreState& state, const std::string& vault_id,
                                const std::vector<vault_core::ItemMetadata>& listed, const ScanCache& cache,
                                const std::vector<CachedScanItem*>& cached) {
  std::vector<bool> vouched(listed.size());
  if (!cache.from_before_a_lock) return vouched;
  std::vector<std::size_t> positions;
  std::vector<const vault_core::ItemMetadata*> entries;
  std::vector<const vault_core::manager::ItemStamp*> stamps;
  positions.reserve(listed.size());
  entries.reserve(listed.size());
  stamps.reserve(listed.size());
  for (std::size_t at = 0; at < listed.size(); ++at) {
    const CachedScanItem* found = cached[at];
    if (found == nullptr || !found->files || !still_current(*found, listed[at])) continue;
    positions.push_back(at);
    entries.push_back(&listed[at]);
    stamps.push_back(&*found->files);
  }
  if (positions.empty()) return vouched;
  // What the last lock kept of the index goes back first, so that it can answer.
  session::adopt_kept_index(state, vault_id);
  auto answer = state.with_session(vault_id, [&](session::Session& session) {
    return session.manager.listing().index_vouches_for(session.keys, entries, stamps);
  });
  if (!answer) return vouched;
  for (std::size_t i = 0; i < positions.size() && i < answer->size(); ++i) vouched[positions[i]] = (*answer)[i];
  return vouched;
}

// With `needs_texts` (the breach check looks passwords up), every item is
// read: the cache holds no password's text.
ScanReads reads_of(const std::vector<vault_core::ItemMetadata>& listed, const ScanCache& cache,
                   const std::vector<CachedScanItem*>& cached, const std::set<base::Uuid>& exposed_ids,
                   bool needs_texts, const std::filesystem::path& root, const std::vector<bool>& vouched) {
  ScanReads reads;
  reads.reusable.resize(listed.size());
  reads.current.resize(listed.size());
  for (std::size_t at = 0; at < listed.size(); ++at) {
    const auto& meta = listed[at];
    const CachedScanItem* found = cached[at];
    // The breach check's scan reads every item anyway: entries from before
    // a lock are not compared with their files for it.
    std::optional<vault_core::manager::ItemStamp> looked;
    reads.current[at] =
        found != nullptr && still_current(*found, meta) &&
        (!cache.from_before_a_lock || (!needs_texts && files_as_read(*found, meta, root, vouched[at], looked)));
    if (looked) reads.looked.emplace_back(at, std::move(*looked));
    reads.reusable[at] = !needs_texts && reads.current[at];
    if (!reads.current[at]) ++reads.changed;
    if (!reads.reusable[at] || exposed_ids.contains(meta.id)) {
      reads.positions.push_back(at);
      reads.ids.push_back(meta.id);
    }
  }
  return reads;
}

// Run on the reading threads: the signature checks and the decryption are
// most of a cold read's work, and each item is read on its own. Rating the
// passwords waits until the sessions are free again.
ReadItem scanned(const vault_core::ItemMetadata& meta, const vault_core::ItemPayload& payload, bool reusable,
                 bool exposed, const std::vector<AiChatHit>& hits, std::int64_t local_shift,
                 const base::SecretBytes& trace_key) {
  ReadItem item;
  item.readable = true;
  if (!reusable) item.entries = entries_of(meta, payload, local_shift, trace_key);
  if (exposed) item.exposure = exposure_of(payload, meta.id, hits);
  return item;
}

// What a scan read of the vault while holding its session.
struct VaultRead {
  std::filesystem::path root;
  // Each listed entry's id, version and times alone: the item's texts come
  // from the item itself, and copies of every title and tag would cost an
  // allocation each for nothing.
  std::vector<vault_core::ItemMetadata> listed;
  std::vector<CachedScanItem*> cached;  // by listing position: the cache's entry for the item, if any
  ScanReads reads;
  std::vector<ReadItem> read;                                        // by position in reads
  std::vector<std::optional<vault_core::manager::ItemStamp>> files;  // by position in reads: as before the read
};

// Items decrypted under one hold of the sessions lock: an unlock's first
// scan reads the whole vault, and a call waiting for the lock (the detail
// the user selected) waits for one part only.
constexpr std::size_t scan_items_per_hold = 256;

// The entry as the scan needs it: what tells the item and its version apart, none of its texts.
vault_core::ItemMetadata version_of(const vault_core::ItemMetadata& entry) {
  vault_core::ItemMetadata kept;
  kept.id = entry.id;
  kept.item_type = entry.item_type;
  kept.version = entry.version;
  kept.created_at = entry.created_at;
  kept.updated_at = entry.updated_at;
  kept.archived_at = entry.archived_at;
  kept.deleted_at = entry.deleted_at;
  return kept;
}

vault_core::VaultResult<VaultRead> list_vault(const session::Session& session) {
  VaultRead out;
  out.root = session.manager.root();
  auto visited =
      session.manager.listing().visit_item_list(session.keys, vault_core::manager::ItemListFilter{},
                                                [&](std::span<const vault_core::ItemMetadata* const> entries) {
                                                  out.listed.reserve(entries.size());
                                                  for (const vault_core::ItemMetadata* entry : entries)
                                                    out.listed.push_back(version_of(*entry));
                                                });
  if (!visited) return std::unexpected(std::move(visited.error()));
  return out;
}

// What a part read goes to the vault's index as well: the warming then
// reads none of it again.
void give_index_texts(const session::Session& session, const VaultRead& out, std::size_t from,
                      std::vector<std::optional<vault_core::manager::ItemTexts>>& texts) {
  std::vector<const vault_core::ItemMetadata*> entries;
  std::vector<vault_core::manager::ItemTexts> given;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i]) continue;
    entries.push_back(&out.listed[out.reads.positions[from + i]]);
    given.push_back(std::move(*texts[i]));
  }
  if (!entries.empty()) (void)session.manager.listing().take_texts_read(session.keys, entries, given);
}

// Decrypts the reads from `from` on (at most scan_items_per_hold), on several threads.
vault_core::VaultResult<void> read_part(const session::Session& session, const std::set<base::Uuid>& exposed_ids,
                                        const std::vector<AiChatHit>& hits, std::int64_t local_shift,
                                        const ScanCache& cache, VaultRead& out, std::size_t from) {
  const auto ids = std::span(out.reads.ids).subspan(from, std::min(scan_items_per_hold, out.reads.ids.size() - from));
  // The index's epoch before the looks: the texts of what is read here go
  // to the index, which keeps them while no event came since.
  const auto epoch = session.manager.listing().files_epoch(session.keys);
  // Each item's files are looked at before they are read: a change during
  // the read shows as another look after the next lock.
  const std::int64_t seen_at = base::file_clock_now_ns();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::size_t k = from + i;
    // Read again for its texts alone (the breach check): its cached entries
    // stay as they are, with the look they were read after.
    if (out.reads.current[out.reads.positions[k]]) continue;
    auto look = vault_core::manager::current_item_stamp(out.root, out.listed[out.reads.positions[k]]);
    if (look && base::identity_settled(look->item, seen_at) &&
        (!look->signature || base::identity_settled(*look->signature, seen_at)))
      out.files[k] = std::move(look);
  }
  // One slot an item, each written by the thread that read it.
  std::vector<std::optional<vault_core::manager::ItemTexts>> texts(ids.size());
  session.manager.read_items(session.keys, ids,
                             [&](std::size_t i, vault_core::VaultResult<vault_core::ItemPayload> payload) {
                               if (!payload) return;  // an item that does not open is left out, as if unlisted
                               const std::size_t k = from + i;
                               const std::size_t at = out.reads.positions[k];
                               const auto& meta = out.listed[at];
                               out.read[k] = scanned(meta, *payload, out.reads.reusable[at],
                                                     exposed_ids.contains(meta.id), hits, local_shift, cache.trace_key);
                               if (epoch && out.files[k])
                                 texts[i] = vault_core::manager::texts_read_from(*payload, *out.files[k], true, *epoch);
                             });
  give_index_texts(session, out, from, texts);
  return {};
}

// The vault listed, then which of its items to read (only those that are
// new or changed since the cached scan, every one when `needs_texts`, and
// the few an exposure names), then those read a part at a time, letting the
// calls that came during a part in before the next.
CoreResult<VaultRead> read_vault(session::CoreState& state, const std::string& vault_id,
                                 const std::vector<AiChatHit>& hits, std::int64_t local_shift, ScanCache& cache,
                                 bool needs_texts) {
  std::set<base::Uuid> exposed_ids;
  for (const auto& hit : hits) exposed_ids.insert(hit.item_id);
  auto got = state.with_session(vault_id, [&](session::Session& session) { return list_vault(session); });
  if (!got) return got;
  // Each item looked up in the cache once; the pointers stay valid while entries are added.
  got->cached.resize(got->listed.size());
  for (std::size_t at = 0; at < got->listed.size(); ++at)
    if (const auto found = cache.items.find(got->listed[at].id); found != cache.items.end())
      got->cached[at] = &found->second;
  // Outside the sessions lock: entries kept across a lock are compared with their files first.
  const auto vouched = needs_texts ? std::vector<bool>(got->listed.size())
                                   : vouched_files(state, vault_id, got->listed, cache, got->cached);
  // The index's epoch before the looks: what they found, it takes as its own looks.
  std::optional<std::uint64_t> epoch;
  if (cache.from_before_a_lock)
    if (auto now = state.with_session(
            vault_id, [](session::Session& session) { return session.manager.listing().files_epoch(session.keys); }))
      epoch = *now;
  got->reads = reads_of(got->listed, cache, got->cached, exposed_ids, needs_texts, got->root, vouched);
  if (epoch && !got->reads.looked.empty()) {
    std::vector<const vault_core::ItemMetadata*> entries;
    std::vector<const vault_core::manager::ItemStamp*> looks;
    entries.reserve(got->reads.looked.size());
    looks.reserve(got->reads.looked.size());
    for (const auto& [at, look] : got->reads.looked) {
      entries.push_back(&got->listed[at]);
      looks.push_back(&look);
    }
    (void)state.with_session(vault_id, [&](session::Session& session) {
      return session.manager.listing().take_looks(session.keys, entries, looks, *epoch);
    });
    got->reads.looked.clear();
  }
  // The warming stands aside while the items are read: they go to the index too.
  const auto warming_aside = state.index_warmer().stand_aside();
  got->read.resize(got->reads.ids.size());
  got->files.resize(got->reads.ids.size());
  for (std::size_t from = 0; from < got->reads.ids.size(); from += scan_items_per_hold) {
    state.let_waiting_calls_in();
    auto part = state.with_session(vault_id, [&](session::Session& session) {
      return read_part(session, exposed_ids, hits, local_shift, cache, *got, from);
    });
    if (!part) return std::unexpected(std::move(part.error()));
  }
  return got;
}

// Rates the passwords of the entries just read with no lock held: an
// unlock's first scan rates every item of the vault. The rating runs behind
// the user's work, on the few threads background work gets, which stand back
// for every other thread; a lock meanwhile (`locked`) ends it between two
// items, for nothing rated after it would be shown. False when it ended so.
// The entries to rate, each password once: an entry whose password an
// earlier one has too (equal traces, all under the scan's one key) takes
// that one's score; the estimator's score depends on the password alone.
struct RatingPlan {
  std::vector<ScanItem*> rated;                         // the first entry of each password
  std::vector<std::pair<ScanItem*, ScanItem*>> copies;  // (entry, the one whose score it takes)
};

RatingPlan rating_plan(std::vector<ReadItem>& read) {
  RatingPlan plan;
  const auto trace_key = [](const ScanItem& entry) {
    return std::string_view(reinterpret_cast<const char*>(entry.password_trace->digest.data()),
                            entry.password_trace->digest.size());
  };
  std::unordered_map<std::string_view, ScanItem*> first;
  for (auto& item : read) {
    if (!item.entries) continue;
    for (auto& entry : *item.entries) {
      if (!has_password(entry) || entry.strength) continue;
      if (!entry.password_trace) {
        plan.rated.push_back(&entry);
        continue;
      }
      const auto [at, added] = first.try_emplace(trace_key(entry), &entry);
      if (added)
        plan.rated.push_back(&entry);
      else
        plan.copies.emplace_back(&entry, at->second);
    }
  }
  return plan;
}

bool rate_entries(std::vector<ReadItem>& read, const checks::StrengthEstimator& estimate,
                  const std::function<bool()>& locked) {
  RatingPlan plan = rating_plan(read);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  auto work = [&] {
    for (std::size_t i = next++; i < plan.rated.size() && !stopped; i = next++) {
      if (locked()) {
        stopped = true;
        return;
      }
      plan.rated[i]->strength = estimate(*plan.rated[i]->password);
    }
  };
  constexpr std::size_t per_thread = 64;
  const std::size_t threads = std::min<std::size_t>(base::background_threads(), plan.rated.size() / per_thread + 1);
  std::vector<std::jthread> workers;
  try {
    for (std::size_t t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        base::stand_back_this_thread();
        work();
      });
  } catch (const std::system_error&) {
    // Fewer threads than asked; this one shares the rest.
  }
  if (workers.empty()) work();
  workers.clear();  // joined before the results are looked at
  if (stopped) return false;
  for (const auto& [entry, rated] : plan.copies) entry->strength = rated->strength;
  return true;
}

// The entries read whose item is as it was when its scores were kept get
// those scores, and are not rated again.
void apply_kept_ratings(VaultRead& got, const KeptRatings& ratings) {
  for (std::size_t k = 0; k < got.read.size(); ++k) {
    auto& entries = got.read[k].entries;
    if (!entries) continue;
    const std::size_t at = got.reads.positions[k];
    // Read again for its texts alone (the breach check's lookups): the
    // cache's entries of the item as it is hold its scores, also when no
    // scores were kept in this process (its first unlock took the cache from its file).
    if (const CachedScanItem* cached = got.cached[at];
        got.reads.current[at] && cached != nullptr && cached->entries.size() == entries->size()) {
      for (std::size_t j = 0; j < entries->size(); ++j) (*entries)[j].strength = cached->entries[j].strength;
      continue;
    }
    const auto& meta = got.listed[at];
    const auto kept = ratings.items.find(meta.id);
    if (kept == ratings.items.end() || kept->second.version != meta.version ||
        kept->second.updated_at != meta.updated_at || kept->second.strengths.size() != entries->size())
      continue;
    for (std::size_t j = 0; j < entries->size(); ++j) (*entries)[j].strength = kept->second.strengths[j];
  }
}

// The scores of every item read, for the next scan; items no longer listed go.
void keep_ratings_of(const VaultRead& got, KeptRatings& ratings) {
  for (std::size_t k = 0; k < got.read.size(); ++k) {
    const auto& entries = got.read[k].entries;
    if (!entries) continue;
    const auto& meta = got.listed[got.reads.positions[k]];
    KeptRating kept{meta.version, meta.updated_at, {}};
    for (const auto& entry : *entries) kept.strengths.push_back(entry.strength);
    ratings.items.insert_or_assign(meta.id, std::move(kept));
  }
  // Usually every kept score is of a listed item: then none goes, and no set of the listed ids is made.
  const auto kept_listed =
      std::ranges::count_if(got.listed, [&](const auto& meta) { return ratings.items.contains(meta.id); });
  if (static_cast<std::size_t>(kept_listed) == ratings.items.size()) return;
  std::unordered_set<base::Uuid, base::UuidHash> listed;
  for (const auto& meta : got.listed) listed.insert(meta.id);
  std::erase_if(ratings.items, [&](const auto& kept) { return !listed.contains(kept.first); });
}

// The cache's entries of one item lent to the checks: moved to the end of
// the reading, each leaving its place among the item's entries empty. An
// item listed twice (a damaged manifest) lends them once and gets copies
// the second time.
void lend(VaultReading& reading, CachedScanItem& owner, bool lent_before) {
  if (lent_before) {
    const std::size_t end = reading.entries.size();
    for (std::size_t k = 0; k < end; ++k)
      if (reading.lent[k].owner == &owner) {
        reading.entries.push_back(reading.entries[k]);
        reading.lent.push_back(LentFrom{});
        ++reading.copied;
      }
    return;
  }
  for (std::size_t at = 0; at < owner.entries.size(); ++at) {
    reading.entries.push_back(std::move(owner.entries[at]));
    reading.lent.push_back(LentFrom{&owner, at});
  }
}

// The checks leave out a project's copies of passwords that items hold
// themselves: lent ones wait aside to go back with the rest.
void leave_out_project_copies(VaultReading& reading) {
  const std::vector<bool> copies = project_copies(reading.entries);
  if (copies.empty()) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < reading.entries.size(); ++i) {
    if (copies[i]) {
      if (reading.lending && reading.lent[i].owner != nullptr)
        reading.set_aside.emplace_back(std::move(reading.entries[i]), reading.lent[i]);
      continue;
    }
    if (kept != i) {
      reading.entries[kept] = std::move(reading.entries[i]);
      if (reading.lending) reading.lent[kept] = reading.lent[i];
    }
    ++kept;
  }
  reading.entries.resize(kept);
  if (reading.lending) reading.lent.resize(kept);
}

// Every entry lent goes back to its place; the copies go.
void give_back(VaultReading& reading) {
  if (!reading.lending) return;
  for (std::size_t k = 0; k < reading.entries.size(); ++k)
    if (const LentFrom& from = reading.lent[k]; from.owner != nullptr)
      from.owner->entries[from.at] = std::move(reading.entries[k]);
  for (auto& [entry, from] : reading.set_aside) from.owner->entries[from.at] = std::move(entry);
  reading.entries.clear();
  reading.lent.clear();
  reading.set_aside.clear();
  reading.lending = false;
}

// The reading in the listing's order, the cache holding exactly the listed
// items, and none of their passwords' texts: this scan's checks get the
// texts just read only with `keep_texts` (the breach check's lookups, over
// copies of the entries); otherwise the cache lends them its entries.
VaultReading assemble(VaultRead& got, ScanCache& cache, bool keep_texts) {
  const std::uint64_t stamp = ++cache.scans;
  VaultReading reading;
  reading.lending = !keep_texts;
  reading.entries.reserve(got.listed.size());
  if (reading.lending) reading.lent.reserve(got.listed.size());
  std::size_t next_read = 0;
  std::size_t seen = 0;
  for (std::size_t at = 0; at < got.listed.size(); ++at) {
    const auto& meta = got.listed[at];
    const bool was_read = next_read < got.reads.positions.size() && got.reads.positions[next_read] == at;
    ReadItem* item = was_read ? &got.read[next_read++] : nullptr;
    if (item != nullptr && !item->readable) continue;
    CachedScanItem* cached = got.cached[at];
    const bool fresh = item != nullptr && item->entries;
    // An item listed twice (a damaged manifest) and read twice: the first read stands in the cache.
    if (fresh && cached == nullptr)
      if (const auto found = cache.items.find(meta.id); found != cache.items.end()) cached = &found->second;
    const bool listed_before = cached != nullptr && cached->seen_in_scan == stamp;
    if (fresh) {
      auto& entries = *item->entries;
      if (keep_texts) {
        reading.entries.insert(reading.entries.end(), entries.begin(), entries.end());
        reading.copied += entries.size();
      }
      for (auto& entry : entries) entry.password.reset();
      if (listed_before) {
        if (reading.lending)
          for (auto& entry : entries) {
            reading.entries.push_back(std::move(entry));
            reading.lent.push_back(LentFrom{});
          }
      } else if (cached == nullptr || !got.reads.current[at]) {
        // (An item read again for its texts alone keeps its cached entries.)
        CachedScanItem made{meta.version, meta.updated_at, std::move(entries), 0, std::move(got.files[next_read - 1])};
        if (cached != nullptr)
          *cached = std::move(made);
        else
          cached = &cache.items.insert_or_assign(meta.id, std::move(made)).first->second;
      }
    } else if (keep_texts) {
      reading.entries.insert(reading.entries.end(), cached->entries.begin(), cached->entries.end());
      reading.copied += cached->entries.size();
    }
    cached->seen_in_scan = stamp;
    ++seen;
    if (reading.lending && !(fresh && listed_before)) lend(reading, *cached, listed_before);
    if (item != nullptr && item->exposure) reading.exposures.push_back(std::move(*item->exposure));
  }
  // Items gone from the list (deleted, trashed, unreadable) leave the cache;
  // none of them lent anything.
  if (cache.items.size() != seen)
    std::erase_if(cache.items, [&](const auto& kept) { return kept.second.seen_in_scan != stamp; });
  // Every entry left was compared with its item's files, or read in this scan.
  cache.from_before_a_lock = false;
  leave_out_project_copies(reading);
  return reading;
}

// The identity of a plain-function estimator; 0 for any other, whose scores
// are not kept.
std::uintptr_t estimator_identity(const checks::StrengthEstimator& estimate) noexcept {
  using Plain = std::uint8_t (*)(const base::SecretString&);
  const Plain* plain = estimate.target<Plain>();
  return plain != nullptr ? reinterpret_cast<std::uintptr_t>(*plain) : 0;
}

// What the lock before this unlock sealed of the vault's scan, when it
// opens under the vault's keys.
std::optional<ScanCache> sealed_before_the_lock(session::CoreState& state, AuditState& audit,
                                                const std::string& vault_id, bool from_disk) {
  // Taken only once the session is there: a scan while locked leaves it for the unlock.
  std::filesystem::path root;
  auto opened = state.with_session(vault_id, [&](session::Session& session) {
    root = session.manager.root();
    const auto sealed = audit.take_sealed_scan(vault_id);
    return vault_core::VaultResult<std::optional<ScanCache>>(sealed ? open_scan_cache(*sealed, session.keys)
                                                                    : std::nullopt);
  });
  if (!opened) return std::nullopt;
  if (*opened || !from_disk) return std::move(*opened);
  // No lock in this process kept one: what the last lock before the
  // program started wrote, read outside the sessions lock.
  const auto on_disk = sealed_scan_on_disk(root);
  if (!on_disk) return std::nullopt;
  auto read = state.with_session(vault_id, [&](session::Session& session) {
    return vault_core::VaultResult<std::optional<ScanCache>>(open_scan_cache(*on_disk, session.keys));
  });
  if (!read) return std::nullopt;
  return std::move(*read);
}

// The cache as the last scan left it (or as the last lock sealed it), or a
// new one with a new trace key.
// The breach check's scan (`needs_texts`), which reads every item, does not
// read the file the last lock wrote: checking its entries against their
// files would cost more than it spares (a scan running beside another
// starts from nothing).
CoreResult<ScanCache> cache_for(session::CoreState& state, AuditState& audit, const std::string& vault_id,
                                std::int64_t local_shift, std::uintptr_t estimator, std::uint32_t rules,
                                bool needs_texts) {
  ScanCache cache = audit.take_scan_cache();
  if (cache.trace_key.empty())
    if (auto kept = sealed_before_the_lock(state, audit, vault_id, !needs_texts)) {
      kept->epoch = cache.epoch;
      kept->scans = cache.scans;
      kept->vault_id = vault_id;
      cache = std::move(*kept);
    }
  // Entries held in memory are of an estimator of this process; those from a
  // seal name the rules they were rated by.
  const bool same_rater =
      cache.estimator != 0 ? cache.estimator == estimator : rules != 0 && cache.rating_rules == rules;
  if (cache.local_shift != local_shift || !same_rater || cache.vault_id != vault_id) {
    cache.items.clear();
    cache.on_disk = false;
  }
  cache.local_shift = local_shift;
  cache.estimator = estimator;
  cache.rating_rules = rules;
  cache.vault_id = vault_id;
  if (cache.trace_key.empty()) {
    cache.items.clear();  // traces under another key never meet these
    cache.on_disk = false;
    cache.trace_key.resize(32);
    if (!base::fill_random(cache.trace_key)) return std::unexpected(FfiError::Internal{"no random bytes for the scan"});
  }
  return cache;
}

// The hits of the last history scan; none behind a poisoned lock.
std::vector<AiChatHit> last_hits(AuditState& audit) {
  auto slot = audit.last_ai_chat_scan().lock();
  if (!slot || !**slot) return {};
  return (**slot)->hits;
}

WatchtowerReportDto transfer_form(const checks::ScanReport& report) {
  WatchtowerReportDto dto;
  dto.generated_at = report.scanned_at_ms;
  dto.score = report.score;
  dto.issue_count = report.total_findings;
  for (const auto& [kind, count] : report.counts)
    dto.kind_counts.emplace_back(std::string(checks::finding_kind_name(kind)), count);
  for (const auto& f : report.findings)
    dto.findings.push_back(WatchtowerFindingDto{f.item_id.to_string(), std::string(checks::finding_kind_name(f.kind)),
                                                std::string(checks::severity_name(f.severity)),
                                                checks::finding_message(f), f.detail, f.title, f.count, f.expired});
  dto.breach_check_incomplete = report.breach_check_incomplete;
  return dto;
}

CoreResult<checks::ScanReport> run_checks_or_internal(checks::CheckInputs inputs) {
  auto report = checks::run_checks(std::move(inputs));
  if (!report) return std::unexpected(FfiError::Internal{"watchtower scan failed: " + report.error().display()});
  return std::move(*report);
}

}  // namespace

std::optional<std::int64_t> days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) noexcept {
  if (month < 1 || month > 12 || day == 0) return std::nullopt;
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = month;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

std::optional<std::int64_t> parse_date(std::string_view text) noexcept {
  text = trimmed(text);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '-' && text[i] != '/' && text[i] != '.') continue;
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  const auto year = date_part(parts[0], true);
  const auto month = date_part(parts[1], false);
  const auto day = date_part(parts[2], false);
  if (!year || !month || !day || *year < 1900 || *year > 9999 || *month < 1 || *month > 12 || *day < 1 || *day > 31)
    return std::nullopt;
  const auto days = days_from_civil(*year, static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day));
  return days ? std::optional(*days * day_ms + day_ms - 1) : std::nullopt;
}

CoreResult<WatchtowerReportDto> security_scan(session::CoreState& state, AuditState& audit, ScanRequest request,
                                              const checks::StrengthEstimator& estimate,
                                              std::uint32_t estimator_rules) {
  const std::int64_t now = request.now_ms ? *request.now_ms : std::max<std::int64_t>(state.clock().unix_ms(), 0);
  const std::int64_t local_shift = -static_cast<std::int64_t>(request.tz_offset_min) * 60'000;
  // Copied before the sessions lock is taken: two locks are never held together.
  const std::vector<AiChatHit> hits = last_hits(audit);
  // Taken and handed back outside the sessions lock, as above.
  const std::uintptr_t estimator = estimator_identity(estimate);
  auto vault_id = state.current_vault_id();
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));
  // Rules stand for a plain function alone: any other keeps nothing.
  const std::uint32_t rules = estimator != 0 ? estimator_rules : 0;
  auto made = cache_for(state, audit, *vault_id, local_shift, estimator, rules, request.check_breaches);
  if (!made) return std::unexpected(std::move(made.error()));
  ScanCache cache = std::move(*made);
  auto got = read_vault(state, *vault_id, hits, local_shift, cache, request.check_breaches);
  if (!got) return std::unexpected(std::move(got.error()));
  audit.items_read += got->reads.ids.size();
  KeptRatings ratings = estimator != 0 ? audit.take_ratings() : KeptRatings{};
  if (ratings.estimator != estimator) ratings = KeptRatings{estimator, {}};
  apply_kept_ratings(*got, ratings);
  const std::uint64_t unlock_epoch = cache.epoch;
  const auto locked = [&] { return audit.scan_cache_epoch() != unlock_epoch; };
  const bool rated = rate_entries(got->read, estimate, locked);
  if (rated) keep_ratings_of(*got, ratings);
  if (estimator != 0) audit.keep_ratings(std::move(ratings));
  if (!rated) return std::unexpected(FfiError::NotUnlocked{});
  auto reading = std::optional<VaultReading>(assemble(*got, cache, request.check_breaches));
  // A cache that lent its entries is kept once they are back, after the checks.
  const bool lent = reading->lending;
  const bool read_any = got->reads.changed > 0;
  audit.entries_copied += reading->copied;
  const auto keep_cache = [&] {
    give_back(*reading);
    if (estimator == 0) return;
    // The first whole scan of an unlock is on disk at once, not only at the
    // lock: a program ended without one (a crash, a shutdown) still leaves it.
    // One that read nothing holds what the file there holds.
    if (read_any) cache.on_disk = false;
    if (read_any && !locked() && audit.first_kept_in(unlock_epoch)) cache.on_disk = write_scan_cache(state, cache);
    audit.keep_scan_cache(std::move(cache));
  };
  if (!lent) keep_cache();

  const breached::OfflineRangeFetcher offline;
  std::optional<breached::HibpRangeClient> online;
  if (request.check_breaches) {
    auto client = breached::HibpRangeClient::make(audit.range_service());
    if (!client) return std::unexpected(FfiError::Internal{"watchtower scan failed: " + client.error().display()});
    online.emplace(std::move(*client));
  }
  auto report = run_checks_or_internal(
      checks::CheckInputs{.items = reading->entries,
                          .breach_fetcher = online ? static_cast<const breached::RangeFetcher&>(*online) : offline,
                          .breach_cache = online ? &audit.breach_cache() : nullptr,
                          .initial_findings = std::move(reading->exposures),
                          .now_ms = now,
                          .estimate = estimate,
                          .stopped = locked});
  if (lent) keep_cache();
  if (!report) return std::unexpected(std::move(report.error()));
  // A lock during the breach pass: its passwords go now, and whatever it
  // cached after the lock emptied the cache goes too (the lock moves the
  // epoch on before it empties it, so a store after it is seen here).
  if (locked()) {
    audit.clear_breach_cache();
    return std::unexpected(FfiError::NotUnlocked{});
  }
  return transfer_form(*report);
}

}  // namespace safecore::api::watchtower
