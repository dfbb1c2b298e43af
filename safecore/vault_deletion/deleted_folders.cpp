/*
 * Maps deleted vaults to folder names and back, lists them, and reads and writes the account entry
 * kept inside each. The name alone carries the former id and the deletion time, so listing opens
 * no file in the folders. parse_deleted_folder_name decides what counts as a deleted vault, and
 * deleted_folder_name builds names in the form it reads.
 */
#include "safecore/vault_deletion/deleted_folders.hpp"

#include <charconv>
#include <system_error>

#include "base/io_error.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::vault_deletion {

namespace fs = std::filesystem;

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An optional sign, then only digits, at least one, within signed 64 bits.
std::optional<std::int64_t> parse_whole_i64(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Needed although from_chars parses too: once the plus of "+-5" is dropped, from_chars would
  // accept the remaining "-5".
  for (char c : digits)
    if (!is_digit(c)) return std::nullopt;
  // from_chars takes a minus sign but not a plus sign.
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Digits alone can still be too large: 9223372036854775808 is one past the signed maximum and
  // gives none.
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// A NUL would cut the path short at the system call, naming another folder.
bool is_acceptable_former_id(std::string_view id) noexcept {
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // end before it.
  return !id.empty() && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

bool is_real_directory(const fs::directory_entry& entry) {
  std::error_code error;
  const auto status = entry.symlink_status(error);
  return !error && fs::is_directory(status);
}

FfiError listing_error(const std::error_code& error, const fs::path& data_dir) {
  return FfiError::from_io_error(base::IoError::from_error_code(error, "list " + data_dir.string()));
}

}  // namespace

std::optional<DeletedFolderName> parse_deleted_folder_name(std::string_view name) {
  // The first marker splits the name, so "a.deleted.1.deleted.2" leaves "1.deleted.2" as the time,
  // which is no whole number, and the name is refused.
  const std::size_t at = name.find(deleted_marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view former_id = name.substr(0, at);
  if (!is_acceptable_former_id(former_id)) return std::nullopt;
  const auto deleted_at = parse_whole_i64(name.substr(at + deleted_marker.size()));
  if (!deleted_at) return std::nullopt;
  return DeletedFolderName{std::string(former_id), *deleted_at};
}

// The result reads back only if the id passes the parser's rules and does not itself contain the
// marker. A negative time survives the round trip, as the parser takes a minus sign.
std::string deleted_folder_name(std::string_view vault_id, std::int64_t deleted_at) {
  std::string name(vault_id);
  name += deleted_marker;
  name += std::to_string(deleted_at);
  return name;
}

std::expected<std::vector<DeletedVaultFolder>, FfiError> deleted_vault_folders(const fs::path& data_dir) {
  std::vector<DeletedVaultFolder> folders;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(data_dir, error))) return folders;
  fs::directory_iterator it(data_dir, error);
  if (error) return std::unexpected(listing_error(error, data_dir));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;  // a listing that fails part-way keeps what it gave
    // The name is kept as found, not rebuilt from its parts: "x.deleted.+5" parses to time 5, but
    // deleted_folder_name would give "x.deleted.5", a different folder.
    std::string name = it->path().filename().string();
    auto parsed = parse_deleted_folder_name(name);
    // The name is tested first, so the file type is only queried for names that parse.
    if (!parsed || !is_real_directory(*it)) continue;
    folders.push_back({std::move(name), std::move(parsed->former_id), parsed->deleted_at, it->path()});
  }
  return folders;
}

// A file that cannot be read and one that does not parse both give none, so the caller cannot tell
// them apart.
std::optional<crypto_core::AccountVaultEntry> read_account_entry(const fs::path& folder) {
  auto text = read_file(folder / account_entry_file_name);
  if (!text) return std::nullopt;
  auto entry = base::json::read<crypto_core::AccountVaultEntry>(*text);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

std::expected<void, FfiError> write_account_entry(const fs::path& folder, const crypto_core::AccountVaultEntry& entry) {
  return write_json_file(folder / account_entry_file_name, entry, base::json::Layout::pretty);
}

}  // namespace safecore::vault_deletion
