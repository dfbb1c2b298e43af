#include "safecore/api/rekey/journal.hpp"

#include "base/json/codec.hpp"
#include "safecore/utf8.hpp"

namespace safecore::api::rekey {

namespace {

struct JournalRecord {
  std::vector<std::vector<std::string>> swaps;
};

}  // namespace

}  // namespace safecore::api::rekey

template <>
struct base::json::Record<safecore::api::rekey::JournalRecord> {
  using T = safecore::api::rekey::JournalRecord;
  static constexpr std::string_view name = "RekeyJournal";
  static constexpr auto fields = std::make_tuple(required("swaps", &T::swaps));
};

namespace safecore::api::rekey {

std::expected<std::string, FfiError> encode_rekey_journal(std::span<const std::string> vault_folders) {
  std::string out;
  {
    base::json::Writer writer(out, base::json::Layout::compact);
    writer.begin_object();
    writer.key("swaps");
    writer.begin_array();
    for (const std::string& folder : vault_folders) {
      if (!is_valid_utf8(folder))
        return std::unexpected(FfiError::Internal{"rekey journal: folder name is not valid UTF-8"});
      writer.begin_array();
      writer.string(folder);
      writer.string(folder);
      writer.end_array();
    }
    writer.end_array();
    writer.end_object();
  }
  return out;
}

std::expected<std::vector<RekeySwap>, std::string> decode_rekey_journal(std::string_view text) {
  // The object form only: the positional form of a record is not a journal.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return std::unexpected("journal is not a JSON object");
  auto record = base::json::read<JournalRecord>(text);
  if (!record) return std::unexpected(record.error().to_string());
  std::vector<RekeySwap> swaps;
  swaps.reserve(record->swaps.size());
  for (auto& pair : record->swaps) {
    if (pair.size() != 2) return std::unexpected("journal swap is not a pair");
    swaps.push_back(RekeySwap{std::move(pair[0]), std::move(pair[1])});
  }
  return swaps;
}

}  // namespace safecore::api::rekey
