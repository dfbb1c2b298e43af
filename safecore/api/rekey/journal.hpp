// "rekey.journal": the folder swaps a key rotation still owes after its
// commit. {"swaps":[[live,staged],...]}, compact, where both entries of a
// pair are the same vault folder name: the live folder in the data
// directory and its staged copy in ".rekey". Only names are stored, so a
// journal can never point the resume at a folder elsewhere.
//
// A rotation that also re-wrapped the account entries kept in deleted vault
// folders adds "deleted_entries": the names of those folders, each of whose
// new "account.entry.json" waits in ".rekey" under the same folder name.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/ffi_error.hpp"

namespace safecore::api::rekey {

inline constexpr std::string_view journal_file_name = "rekey.journal";
inline constexpr std::string_view staged_account_file_name = "account.json.rekey";
inline constexpr std::string_view staging_dir_name = ".rekey";

struct RekeySwap {
  std::string live;    // as written: a folder name of the data directory
  std::string staged;  // as written: a folder name of ".rekey"

  friend bool operator==(const RekeySwap&, const RekeySwap&) = default;
};

inline constexpr std::string_view deleted_entries_key = "deleted_entries";

struct RekeyJournal {
  std::vector<RekeySwap> swaps;
  std::vector<std::string> deleted_entries;  // deleted vault folder names
};

// One pair per vault folder, in the given order. A name that is not valid
// UTF-8 cannot be written: Internal.
std::expected<std::string, FfiError> encode_rekey_journal(std::span<const std::string> vault_folders);
// The same, with "deleted_entries" after the swaps when there are any.
std::expected<std::string, FfiError> encode_rekey_journal(std::span<const std::string> vault_folders,
                                                          std::span<const std::string> deleted_folders);

// The pairs as written. Refused (a text naming the fault): not one object,
// no "swaps" or "swaps" twice, a pair that is not two strings, anything
// after the object. Other keys are ignored.
std::expected<std::vector<RekeySwap>, std::string> decode_rekey_journal(std::string_view text);
// The swaps and the deleted folders' entries ("deleted_entries" may be
// missing; otherwise it must be an array of strings).
std::expected<RekeyJournal, std::string> read_rekey_journal(std::string_view text);

}  // namespace safecore::api::rekey
