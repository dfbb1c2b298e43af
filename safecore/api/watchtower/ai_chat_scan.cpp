/*
 * Collects the secret values of the current vault, searches the known history files under the home
 * folder for them, then scans Dockerfiles, and folds both results into one record. The values are
 * read in parts under the sessions lock and the files are searched after it is released, so slow
 * disk work does not hold up other calls. Progress is published through the AuditState during the
 * history search. At the end the single hits are left there too, while the caller receives
 * summaries and counts.
 */
#include "safecore/api/watchtower/ai_chat_scan.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "safecore/api/watchtower/secret_values.hpp"
#include "safecore/lifecycle/path_text.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "watchtower_core/dockerfile/dockerfile.hpp"

namespace safecore::api::watchtower {

namespace {

namespace ai_chat = watchtower_core::ai_chat;
namespace dockerfile = watchtower_core::dockerfile;

// Row 28 is a Windows path: kept so the table stays whole; it never exists here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> source_table = {{
    {"Claude Code", ".claude/projects"},
    {"Claude Code", ".claude/history.jsonl"},
    {"Claude Code", ".claude/paste-cache"},
    {"Claude Code", ".claude/file-history"},
    {"Codex", ".codex/sessions"},
    {"Codex", ".codex/archived_sessions"},
    {"Codex", ".codex/history.jsonl"},
    {"Gemini CLI", ".gemini/tmp"},
    {"Qwen Code", ".qwen/tmp"},
    {"Qwen Code", ".qwen/projects"},
    {"Qwen Code", ".qwen/sessions"},
    {"Kimi", ".kimi-code/sessions"},
    {"Kimi", ".kimi-code/user-history"},
    {"Kimi", ".kimi-code/file-history"},
    {"Kimi", ".kimi/sessions"},
    {"Kimi", ".kimi/user-history"},
    {"Deep Code", ".deepcode/projects"},
    {"CodeBuddy", ".codebuddy/projects"},
    {"CodeBuddy", ".codebuddy/sessions"},
    {"WorkBuddy", ".workbuddy-ai/traces"},
    {"Cursor", ".cursor/projects"},
    {"Cursor", ".cursor/chats"},
    {"zsh", ".zsh_history"},
    {"zsh", ".zsh_sessions"},
    {"bash", ".bash_history"},
    {"bash", ".bash_sessions"},
    {"fish", ".local/share/fish/fish_history"},
    {"PowerShell", "AppData/Roaming/Microsoft/Windows/PowerShell/PSReadLine"},
    {"PowerShell", ".local/share/powershell/PSReadLine"},
}};

// Items decrypted under one hold of the sessions lock: a call waiting for
// the lock (the detail the user selected) waits for one part only.
constexpr std::size_t secret_items_per_hold = 256;

// The secret values of every live item, read a part at a time under the
// sessions lock, the calls that came during a part let in before the next;
// no file is touched while it is held.
CoreResult<std::vector<ai_chat::SecretInput>> vault_secrets(session::CoreState& state) {
  // The vault id is fixed once for the whole read, so a change of the current vault between two
  // parts cannot mix the items of two vaults.
  auto vault_id = state.current_vault_id();
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));
  // Only ids are copied out under this first hold. They stay usable after the lock is released,
  // whereas references into the session would not.
  auto ids =
      state.with_session(*vault_id, [](session::Session& session) -> vault_core::VaultResult<std::vector<base::Uuid>> {
        auto listed = session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter{});
        if (!listed) return std::unexpected(std::move(listed.error()));
        std::vector<base::Uuid> out;
        out.reserve(listed->size());
        for (const auto& meta : *listed) out.push_back(meta.id);
        return out;
      });
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Each item's values on its reading thread; gathered in listing order.
  std::vector<std::vector<ai_chat::SecretInput>> values(ids->size());
  // With 600 items the parts hold 256, 256 and 88; the min keeps the last span inside the list. An
  // empty list skips the loop and yields no inputs.
  for (std::size_t from = 0; from < ids->size(); from += secret_items_per_hold) {
    state.let_waiting_calls_in();
    const auto part = std::span(*ids).subspan(from, std::min(secret_items_per_hold, ids->size() - from));
    auto read = state.with_session(*vault_id, [&](session::Session& session) -> vault_core::VaultResult<void> {
      // The callback's index counts within the part, so from + i is the slot in the whole list: i
      // = 3 in the second part is slot 259. Writing to its own slot lets items be read in parallel
      // without a lock on values, whose outer vector was sized beforehand and must not grow here.
      session.manager.read_items(session.keys, part,
                                 [&](std::size_t i, vault_core::VaultResult<vault_core::ItemPayload> payload) {
                                   // An item that cannot be read, for instance one removed since
                                   // the ids were listed, is passed over and does not end the
                                   // scan.
                                   if (!payload) return;
                                   for (auto& value : item_secret_values(*payload))
                                     values[from + i].push_back(ai_chat::SecretInput{std::move(value), part[i]});
                                 });
      return {};
    });
    // A session that is gone by the next part, as after a lock, ends the whole scan with its
    // error; the values gathered so far are dropped.
    if (!read) return std::unexpected(std::move(read.error()));
  }
  std::vector<ai_chat::SecretInput> inputs;
  // Flattening by slot restores listing order whatever order the items were read in.
  for (auto& item : values) std::move(item.begin(), item.end(), std::back_inserter(inputs));
  return inputs;
}

// Counts distinct files and distinct items per client, not hits. Hits (a, x, time 10), (a, y, time
// 20), (b, x, time 20) give 2 files, 2 items and b as the latest path.
std::vector<AiChatClientDto> client_summaries(const std::vector<std::string_view>& clients_found,
                                              const std::vector<AiChatHit>& hits) {
  std::vector<AiChatClientDto> out;
  for (const auto label : clients_found) {
    std::set<std::filesystem::path> files;
    std::set<base::Uuid> items;
    const AiChatHit* latest = nullptr;
    for (const auto& hit : hits) {
      if (hit.client != label) continue;
      files.insert(hit.path);
      items.insert(hit.item_id);
      // With equal times the later hit wins, because the comparison accepts equality.
      if (latest == nullptr || hit.modified_ms >= latest->modified_ms) latest = &hit;
    }
    // A client whose history was found but holds no secret gets no summary; its name still appears
    // in the record's clients_found.
    if (latest == nullptr) continue;
    out.push_back(AiChatClientDto{std::string(label), static_cast<std::uint32_t>(files.size()),
                                  static_cast<std::uint32_t>(items.size()),
                                  safecore::lifecycle::path_text(latest->path)});
  }
  // Clients with the most files come first; equal counts keep the order of clients_found.
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return a.file_count > b.file_count; });
  return out;
}

// Saturates where a plain cast would wrap: 5000000000 becomes 4294967295 and not 705032704.
std::uint32_t capped_u32(std::uint64_t value) noexcept {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The comparison is made unsigned, so a value above the signed maximum is cut to that maximum
// before the cast and cannot turn negative.
std::int64_t capped_i64(std::uint64_t value) noexcept {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(value, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
}

}  // namespace

// Lists every row whether or not it exists on disk. The client names view string literals, so they
// outlive the returned vector.
std::vector<ai_chat::HistorySource> history_sources(const std::filesystem::path& home) {
  std::vector<ai_chat::HistorySource> out;
  for (const auto& [client, relative] : source_table) out.push_back(ai_chat::HistorySource{home / relative, client});
  return out;
}

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no fixed limit to report; a default size is used then, since
  // the buffer must hold the strings that the entry points to.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r reports an unknown user with return value 0 and a null result, so both have to be
  // checked. The path is copied out before the buffer goes away.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

CoreResult<AiChatScanDto> ai_chat_scan(session::CoreState& state, AuditState& audit,
                                       const std::optional<std::filesystem::path>& home) {
  const base::BootTime started = state.clock().boot_now();
  auto inputs = vault_secrets(state);
  // The vault is read before the home folder is checked, so with both failing the caller gets the
  // vault's error. Progress is still untouched at this point.
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  if (!home) return std::unexpected(FfiError::Internal{"ai chat scan: no home directory"});
  // Clears the numbers of the previous scan, which would otherwise show until the first progress
  // report arrives.
  audit.progress_done = 0;
  audit.progress_total = 0;
  const auto sources = history_sources(*home);
  ai_chat::HistoryScan found = ai_chat::scan_history(sources, *inputs, [&](std::uint64_t done, std::uint64_t total) {
    audit.progress_total = total;
    audit.progress_done = done;
  });
  // Done before the Dockerfile scan, which does not need the vault's values, so they do not stay
  // in memory while it runs.
  inputs->clear();  // each value wipes itself
  const dockerfile::DockerfileScan docker = dockerfile::scan_dockerfiles(*home);

  std::vector<AiChatHit> hits;
  for (auto& hit : found.hits)
    hits.push_back(AiChatHit{std::move(hit.path), std::string(hit.client), hit.item_id, hit.modified_ms, hit.value_sha1,
                             hit.count});
  AiChatScanDto dto;
  dto.clients = client_summaries(found.clients_found, hits);
  std::set<base::Uuid> items;
  for (const auto& hit : hits) items.insert(hit.item_id);
  // Counts items, not values or places: one item whose password and token both leaked, in three
  // files, counts once.
  dto.matched_secrets = static_cast<std::uint32_t>(items.size());
  dto.scanned_at = std::max<std::int64_t>(state.clock().unix_ms(), 0);
  // Measured on the boot clock, so setting the wall clock during the scan does not distort the
  // duration; scanned_at above is wall time, with a negative reading raised to 0.
  dto.duration_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(state.clock().boot_now().since_boot - started.since_boot)
          .count();
  dto.files_read = capped_u32(found.files_read);
  dto.bytes_read = capped_i64(found.bytes_read);
  for (const auto client : found.clients_found) dto.clients_found.emplace_back(client);
  dto.dockerfiles_read = docker.dockerfiles_read;
  for (const auto& hit : docker.hits)
    dto.dockerfile_hits.push_back(DockerfileHitDto{safecore::lifecycle::path_text(hit.path), hit.line, hit.name,
                                                   std::string(dockerfile::hit_kind_label(hit.kind))});
  // Comes last because it moves the hits away after the summaries and counts were made from them.
  // If the slot's lock is not obtained, the hits are dropped and the caller still gets the record.
  if (auto slot = audit.last_ai_chat_scan().lock()) **slot = LastAiChatScan{std::move(hits)};
  return dto;
}

}  // namespace safecore::api::watchtower
