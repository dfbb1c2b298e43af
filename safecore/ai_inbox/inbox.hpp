// The AI inbox: writes AI clients ask for while the vault is locked, sealed
// to a public key published at the last unlock, and saves parked for the
// user's decision. Only the account's own key opens an entry; the report
// of a run stays in this process's memory until the desktop UI takes it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::ai_inbox {

class VouchKey;

inline constexpr std::size_t max_entries = 200;
inline constexpr std::int64_t failed_keep_ms = 2'592'000'000;  // 30 days

// Members a stored plaintext carries beside the request: the caller the
// core vouched for, and the tag that proves this run stored it.
inline constexpr std::string_view peer_member = "_peer";
inline constexpr std::string_view peer_tag_member = "_peer_tag";
inline constexpr std::string_view parked_tag_member = "vouch";

struct ReportEntry {
  std::int64_t at = 0;
  std::string summary;
  bool ok = false;
  std::string detail;
  bool pending = false;
  friend bool operator==(const ReportEntry&, const ReportEntry&) = default;
};

// The entries of the runs since the UI last took them, newest 200 kept.
// In memory only: they name items and request values.
class InboxReport {
 public:
  void add(std::vector<ReportEntry> entries);
  std::vector<ReportEntry> take();

 private:
  lock::Mutex mutex_;
  std::vector<ReportEntry> entries_ GUARDED_BY(mutex_);
};

// Derives the inbox key pair from the unlocked account and writes its
// public half ("pubkey.hex"); NotUnlocked without an account or access.
std::expected<void, FfiError> publish_pubkey(session::CoreState& state, const std::filesystem::path& inbox);

// Seals the plaintext to the published key and stores it in `target`; the
// new entry id, or the error text the client receives.
std::expected<std::string, std::string> store_sealed_entry(const std::filesystem::path& inbox,
                                                           const std::filesystem::path& target,
                                                           std::string_view plaintext, std::int64_t now_ms);
// The same, with a plaintext that names its own entry id.
using PlaintextFor = std::function<base::SecretString(std::string_view entry_id)>;
std::expected<std::string, std::string> store_sealed_entry(const std::filesystem::path& inbox,
                                                           const std::filesystem::path& target, std::int64_t now_ms,
                                                           const PlaintextFor& plaintext_for);

// The files named "*.sealed" in the folder, sorted; none for a missing folder.
std::vector<std::filesystem::path> list_sealed(const std::filesystem::path& folder);

bool is_queueable_write(std::string_view request);
std::string describe_request(std::string_view request);
std::string stage_label(std::string_view stage);

// Queues a write that arrived while locked: "queued:" and the entry id, or
// the error text.
std::expected<std::string, std::string> queue_write(const std::filesystem::path& inbox, std::string_view plaintext,
                                                    std::int64_t now_ms);

// Seals a queued request: the request text (a JSON object), with the caller
// the server verified, and its tag, when there is one.
std::expected<std::string, std::string> store_queued_request(const std::filesystem::path& inbox,
                                                             std::string_view request,
                                                             std::optional<std::string_view> verified_peer,
                                                             const VouchKey& vouch, std::int64_t now_ms);

// Parks a likely duplicate for the user's decision; the entry id. A
// verified flag is tagged with `vouch` (none: it will not be trusted).
std::expected<std::string, std::string> park_for_decision(session::CoreState& state, const std::filesystem::path& inbox,
                                                          std::string_view client, bool verified,
                                                          std::string_view request, std::int64_t now_ms,
                                                          const VouchKey* vouch = nullptr);

// Ids holding a path separator or a dot are refused; a missing file is fine.
void remove_decide_entry(const std::filesystem::path& inbox, std::string_view entry_id);

// Deletes the files of "failed" last changed 30 days or more before now.
void clean_failed(const std::filesystem::path& inbox, std::filesystem::file_time_type now);

// The queued and parked entries in the folder (a key change drops them).
std::size_t stored_entry_count(const std::filesystem::path& inbox);
// The report line that says how many entries a key change dropped unread.
ReportEntry dropped_by_key_change(std::size_t count, std::int64_t now_ms);

}  // namespace safecore::ai_inbox
