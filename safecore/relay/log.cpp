// The relay log's record descriptor lives here alone, so the codec's
// templates are instantiated in this file only.
#include "safecore/relay/log.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/json/codec.hpp"
#include "base/log.hpp"
#include "base/uuid.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/relay/envelopes.hpp"

namespace base::json {

using safecore::relay::RelayLogEntry;

// Ties the entry's members to their JSON names. These names are the stored format: if a required
// one is renamed, entries already on disk no longer decode and read_log_entries skips them. A
// field added later has to be optional for the same reason.
template <>
struct Record<RelayLogEntry> {
  static constexpr std::string_view name = "RelayLogEntry";
  static constexpr auto fields =
      std::make_tuple(required("at", &RelayLogEntry::at), required("client", &RelayLogEntry::client),
                      required("verified", &RelayLogEntry::verified), optional("project", &RelayLogEntry::project),
                      required("kind", &RelayLogEntry::kind), required("selector", &RelayLogEntry::selector),
                      optional("field", &RelayLogEntry::field), optional("detail", &RelayLogEntry::detail),
                      required("result", &RelayLogEntry::result), required("delivered", &RelayLogEntry::delivered),
                      optional("request_id", &RelayLogEntry::request_id), optional("side", &RelayLogEntry::side),
                      optional("reads", &RelayLogEntry::reads), optional("ended", &RelayLogEntry::ended));
};

}  // namespace base::json

namespace safecore::relay {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view sealed_suffix = ".sealed";

// Without a data folder there is no path; writers then do nothing and answer_logged returns true.
std::optional<fs::path> inbox_child(std::string_view name) {
  auto data = data_dir();
  if (!data) return std::nullopt;
  return ai_inbox_folder(*data) / name;
}

// Both folders 0700, the inbox folder above them too.
bool make_folder(const fs::path& folder) {
  if (!make_private_folder(folder.parent_path())) return false;
  return make_private_folder(folder).has_value();
}

// A missing or unreadable folder gives an empty list, so a log that was never written reads as no
// entries. The paths are collected before use because callers delete or rewrite files in the
// folder while going through them.
std::vector<fs::path> listing(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return out;
  for (const auto& entry : it) out.push_back(entry.path());
  return out;
}

// An unreadable file and one that does not open with this inbox key look the same to callers: both
// give nothing.
std::optional<base::SecretBytes> open_file(const fs::path& path, const crypto_core::X25519KeyPair& inbox) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  auto opened = crypto_core::open_sealed(std::span(data, bytes->size()), inbox.secret);
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

std::string_view text_of(const base::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void prune(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return;
  std::vector<fs::path> paths;
  for (const auto& entry : it) paths.push_back(entry.path());
  if (paths.size() <= max_log_entries) return;
  // Names start with a time in milliseconds, so text order is time order while the numbers have
  // equally many digits. For names from request_log_file_name that time is the request's expiry,
  // not the moment of writing.
  std::sort(paths.begin(), paths.end());
  // With 3 files too many, indexes 0 to 2 go. The early return above keeps the unsigned
  // subtraction from wrapping.
  for (std::size_t i = 0; i < paths.size() - max_log_entries; ++i) fs::remove(paths[i], error);
}

// Writing needs only the inbox's public key; reading back takes the secret half. Key and sealing
// come before the folder is made, so a failure in either leaves nothing on disk.
bool seal_into(const fs::path& dir, const std::string& file_name, std::string_view text) {
  auto key = inbox_public_key();
  if (!key) return false;
  auto sealed =
      crypto_core::seal_to_public_key(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), *key);
  if (!sealed) return false;
  if (!make_folder(dir)) return false;
  // A file already under this name has to be replaced: update_log_entry stores its amended entry
  // that way.
  if (auto written = write_file_atomic(dir / file_name, std::span<const std::uint8_t>(*sealed)); !written) {
    base::log_line("[Orbalen] relay log write failed: " + written.error().describe());
    return false;
  }
  return true;
}

// Clamps instead of overflowing: 1700000000 gives 1700000000000, and anything above
// 9223372036854775 gives the largest int64.
std::int64_t seconds_to_ms(std::int64_t seconds) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max() / 1000;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min() / 1000;
  if (seconds > max) return std::numeric_limits<std::int64_t>::max();
  if (seconds < min) return std::numeric_limits<std::int64_t>::min();
  return seconds * 1000;
}

}  // namespace

std::string encode_relay_log_entry(const RelayLogEntry& entry) {
  base::SecretString out;
  base::json::write_compact(entry, out);
  return std::string(out.view());
}

std::expected<RelayLogEntry, std::string> decode_relay_log_entry(std::string_view text) {
  auto read = base::json::read<RelayLogEntry>(text);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

std::optional<fs::path> log_dir() { return inbox_child("relay-log"); }

// Drops other characters instead of replacing them and stops at 64, so "ab-12/x" becomes "ab12x".
// The result therefore adds no path separator, dot or hyphen to a file name.
std::string file_safe_id(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == 64) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

std::string default_log_file_name(const RelayLogEntry& entry) {
  auto uuid = base::generate_uuid_v4();
  // Eight characters of a random UUID tell apart entries of the same millisecond; zeros stand in
  // when no UUID can be made.
  std::string suffix = uuid ? uuid->to_string().substr(0, 8) : std::string("00000000");
  return std::to_string(entry.at) + "-" + suffix + std::string(sealed_suffix);
}

// Built from expiry and id alone, so answer_logged can work out the name log_answer used. Expiry
// 1700000000 with id "r-7" gives 1700000000000-r7.sealed.
std::string request_log_file_name(std::int64_t expires_at_seconds, std::string_view request_id) {
  return std::to_string(seconds_to_ms(expires_at_seconds)) + "-" + file_safe_id(request_id) +
         std::string(sealed_suffix);
}

void append_log_entry(const RelayLogEntry& entry, const std::optional<std::string>& file_name) {
  auto dir = log_dir();
  if (!dir) return;
  // Pruning follows only a successful write, so a failed one costs no old entry.
  if (!seal_into(*dir, file_name ? *file_name : default_log_file_name(entry), encode_relay_log_entry(entry))) return;
  prune(*dir);
}

// The name depends on the request, so logging a second answer to it overwrites the first. The two
// empty values at the end are reads and ended, which update_log_entry fills in.
void log_answer(const RequestPlain& request, std::string_view result, std::int64_t now_ms) {
  RelayLogEntry entry{now_ms,
                      request.client,
                      request.verified,
                      request.project,
                      request.kind,
                      request.selector,
                      request.field,
                      request.detail,
                      std::string(result),
                      true,
                      request.request_id,
                      "phone",
                      std::nullopt,
                      std::nullopt};
  append_log_entry(entry, request_log_file_name(request.expires_at, request.request_id));
}

bool answer_logged(const RequestPlain& request) {
  auto dir = log_dir();
  if (!dir) return true;  // nowhere to log
  std::error_code error;
  if (!fs::is_directory(*dir, error)) return false;
  // The name is enough and the entry is not opened. On a file system error exists returns false,
  // so the request counts as not logged.
  return fs::exists(*dir / request_log_file_name(request.expires_at, request.request_id), error);
}

// Leaves side empty, where log_answer writes "phone", and takes delivered from the caller.
RelayLogEntry pending_log_entry(const RelayPending& pending, std::string_view request_id, std::string_view result,
                                bool delivered, std::int64_t now_ms) {
  return RelayLogEntry{now_ms,
                       pending.client,
                       pending.verified,
                       pending.project,
                       pending.kind,
                       pending.selector,
                       pending.field,
                       pending.detail,
                       std::string(result),
                       delivered,
                       std::string(request_id),
                       std::nullopt,
                       std::nullopt,
                       std::nullopt};
}

void update_log_entry(const SummaryPlain& summary, const crypto_core::X25519KeyPair& inbox) {
  auto dir = log_dir();
  if (!dir) return;
  // The leading hyphen makes the whole id match: for id "c1", "-c1.sealed" fits
  // 1700000000000-c1.sealed but not 1700000000000-abc1.sealed.
  const std::string suffix = "-" + file_safe_id(summary.request_id) + std::string(sealed_suffix);
  for (const fs::path& path : listing(*dir)) {
    const std::string name = path.filename().string();
    if (!name.ends_with(suffix)) continue;
    auto opened = open_file(path, inbox);
    if (!opened) return;
    auto entry = decode_relay_log_entry(text_of(*opened));
    if (!entry) return;
    entry->reads = summary.reads;
    entry->ended = summary.ended;
    // Goes back under the name it was found by, so the entry is replaced rather than doubled and
    // keeps its place in the pruning order.
    append_log_entry(*entry, name);
    return;
  }
}

std::vector<RelayLogEntry> read_log_entries(const fs::path& dir, const crypto_core::X25519KeyPair& inbox) {
  std::vector<RelayLogEntry> out;
  for (const fs::path& path : listing(dir)) {
    auto opened = open_file(path, inbox);
    // One file that cannot be opened or decoded is passed over, so it does not hide the others.
    if (!opened) continue;
    auto entry = decode_relay_log_entry(text_of(*opened));
    if (entry) out.push_back(std::move(*entry));
  }
  return out;
}

std::vector<RelayLogEntry> read_history(const crypto_core::X25519KeyPair& inbox) {
  // Queued summaries are applied before the log is read, so the entries returned already carry
  // their reads and end.
  if (auto queue = summary_dir()) {
    for (const fs::path& path : listing(*queue)) {
      if (auto opened = open_file(path, inbox)) {
        if (auto summary = read_summary(text_of(*opened))) update_log_entry(*summary, inbox);
      }
      std::error_code error;
      // Removed whether or not it could be opened or matched to an entry, so a summary is not
      // tried again on the next call.
      fs::remove(path, error);
    }
  }
  auto dir = log_dir();
  if (!dir) return {};
  auto entries = read_log_entries(*dir, inbox);
  // Sorts newest first by the entry's own time, since the listing has no fixed order and a file
  // name may carry an expiry instead.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RelayLogEntry& a, const RelayLogEntry& b) { return a.at > b.at; });
  return entries;
}

// Only queues the summary, because merging it needs the inbox secret that read_history is given.
// The name is the id alone, so a later summary for the same request replaces one still waiting.
void queue_summary(const SummaryPlain& summary) {
  auto dir = summary_dir();
  if (!dir) return;
  base::SecretString text = write_summary(summary);
  (void)seal_into(*dir, file_safe_id(summary.request_id) + std::string(sealed_suffix), text.view());
}

}  // namespace safecore::relay
