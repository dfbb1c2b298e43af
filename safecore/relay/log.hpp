// The relay history of this device: one sealed file per entry under
// "ai-inbox/relay-log", sealed to the AI inbox public key so that a locked
// desktop (the relay thread) or the approving side can write entries that
// only an unlocked account reads back. Summaries that arrive while locked
// wait under "ai-inbox/relay-summary". The folder keeps the 50 newest names.
// Writing never fails towards the caller: a missing key or folder skips it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto_core/sealing.hpp"
#include "safecore/relay/records.hpp"

namespace safecore::relay {

struct RelayLogEntry {
  std::int64_t at = 0;  // Unix ms
  std::string client;
  bool verified = false;
  std::optional<std::string> project;
  std::string kind;
  std::string selector;
  std::optional<std::string> field;
  std::optional<std::string> detail;
  std::string result;
  bool delivered = true;
  std::optional<std::string> request_id;
  std::optional<std::string> side;  // "phone" on the approving device
  std::optional<std::vector<std::string>> reads;
  std::optional<std::string> ended;

  friend bool operator==(const RelayLogEntry&, const RelayLogEntry&) = default;
};

inline constexpr std::size_t max_log_entries = 50;

// Compact JSON, the 14 members in order, absent values as null.
std::string encode_relay_log_entry(const RelayLogEntry& entry);
// The object form, or an array of the 14 values.
std::expected<RelayLogEntry, std::string> decode_relay_log_entry(std::string_view text);

std::optional<std::filesystem::path> log_dir();
// ASCII letters and digits only, at most 64 of them.
std::string file_safe_id(std::string_view text);
// "<at>-<8 hex of a fresh UUID>.sealed"
std::string default_log_file_name(const RelayLogEntry& entry);
// "<expires_at in ms>-<file-safe id>.sealed"
std::string request_log_file_name(std::int64_t expires_at_seconds, std::string_view request_id);

void append_log_entry(const RelayLogEntry& entry, const std::optional<std::string>& file_name = std::nullopt);

// The approving side's entry for a request, under the request's name.
void log_answer(const RequestPlain& request, std::string_view result, std::int64_t now_ms);
// Whether the approving side has logged this request already.
bool answer_logged(const RequestPlain& request);

// The requesting side's entry for a pending request.
RelayLogEntry pending_log_entry(const RelayPending& pending, std::string_view request_id, std::string_view result,
                                bool delivered, std::int64_t now_ms);

void update_log_entry(const SummaryPlain& summary, const crypto_core::X25519KeyPair& inbox);

// Every entry that reads, opens and parses, in directory order.
std::vector<RelayLogEntry> read_log_entries(const std::filesystem::path& dir, const crypto_core::X25519KeyPair& inbox);

// Merges and removes every queued summary, then every readable entry newest
// first by `at` (ties in directory order).
std::vector<RelayLogEntry> read_history(const crypto_core::X25519KeyPair& inbox);

// Queues a summary for the next unlocked history read; silent on failure.
void queue_summary(const SummaryPlain& summary);

}  // namespace safecore::relay
