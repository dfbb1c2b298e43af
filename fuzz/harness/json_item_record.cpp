// Item records: the clear part of an item file.
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/records/item_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vault_core::ItemRecord;
  orbalen::fuzz::check_round_trip(
      orbalen::fuzz::as_text(data, size), [](std::string_view text) { return ItemRecord::deserialize(text); },
      [](const ItemRecord& r) { return r.serialize_compact(); }, [](const ItemRecord& r) { return r.serialize(); });
  return 0;
}
