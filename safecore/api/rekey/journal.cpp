/*
 * Turns the folder swaps of a key rotation into compact JSON and back. Writing goes by hand
 * through the JSON writer once every name has passed a UTF-8 check, while reading lets the codec
 * fill a plain record that is then checked and moved into the public types. The shorter encoder
 * and decoder only call the fuller ones, so the format and its checks live in one place. Whether a
 * name is a proper vault folder is not judged here; the resume does that before it acts on a pair.
 */
#include "safecore/api/rekey/journal.hpp"

#include "base/json/codec.hpp"
#include "safecore/utf8.hpp"

namespace safecore::api::rekey {

namespace {

// Each swap is read as a list of any length, so a pair of the wrong size gets through the codec
// and is refused in read_rekey_journal.
struct JournalRecord {
  std::vector<std::vector<std::string>> swaps;
  std::vector<std::string> deleted_entries;
};

}  // namespace

}  // namespace safecore::api::rekey

template <>
struct base::json::Record<safecore::api::rekey::JournalRecord> {
  using T = safecore::api::rekey::JournalRecord;
  static constexpr std::string_view name = "RekeyJournal";
  // A journal without deleted folders is written without their key, so that field has to default
  // to an empty list when read back.
  static constexpr auto fields =
      std::make_tuple(required("swaps", &T::swaps), defaulted("deleted_entries", &T::deleted_entries));
};

namespace safecore::api::rekey {

std::expected<std::string, FfiError> encode_rekey_journal(std::span<const std::string> vault_folders) {
  return encode_rekey_journal(vault_folders, {});
}

std::expected<std::string, FfiError> encode_rekey_journal(std::span<const std::string> vault_folders,
                                                          std::span<const std::string> deleted_folders) {
  auto all_text = [](std::span<const std::string> names) {
    for (const std::string& name : names)
      if (!is_valid_utf8(name)) return false;
    return true;
  };
  if (!all_text(vault_folders) || !all_text(deleted_folders))
    return std::unexpected(FfiError::Internal{"rekey journal: folder name is not valid UTF-8"});
  std::string out;
  {
    base::json::Writer writer(out, base::json::Layout::compact);
    writer.begin_object();
    writer.key("swaps");
    writer.begin_array();
    // One folder "a" gives {"swaps":[["a","a"]]}; no folders give {"swaps":[]}, since the reader
    // requires the key.
    for (const std::string& folder : vault_folders) {
      writer.begin_array();
      writer.string(folder);
      writer.string(folder);
      writer.end_array();
    }
    writer.end_array();
    if (!deleted_folders.empty()) {
      writer.key(deleted_entries_key);
      writer.begin_array();
      for (const std::string& folder : deleted_folders) writer.string(folder);
      writer.end_array();
    }
    writer.end_object();
  }
  return out;
}

std::expected<RekeyJournal, std::string> read_rekey_journal(std::string_view text) {
  // The object form only: the positional form of a record is not a journal.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return std::unexpected("journal is not a JSON object");
  auto record = base::json::read<JournalRecord>(text);
  if (!record) return std::unexpected(record.error().to_string());
  RekeyJournal journal;
  journal.swaps.reserve(record->swaps.size());
  for (auto& pair : record->swaps) {
    // One bad pair refuses the whole journal, and the indexing below relies on this check.
    if (pair.size() != 2) return std::unexpected("journal swap is not a pair");
    journal.swaps.push_back(RekeySwap{std::move(pair[0]), std::move(pair[1])});
  }
  journal.deleted_entries = std::move(record->deleted_entries);
  return journal;
}

std::expected<std::vector<RekeySwap>, std::string> decode_rekey_journal(std::string_view text) {
  auto journal = read_rekey_journal(text);
  if (!journal) return std::unexpected(std::move(journal.error()));
  return std::move(journal->swaps);
}

}  // namespace safecore::api::rekey
