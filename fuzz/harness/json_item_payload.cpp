// Item payloads: what an item file's sealed blob holds once decrypted (the
// body of every kind, custom fields, attachments, reminders), and what a
// backup's export document lists.
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/payloads/item_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vault_core::ItemPayload;
  auto write = [](const ItemPayload& p) { return p.serialize(); };
  orbalen::fuzz::check_round_trip(
      orbalen::fuzz::as_text(data, size), [](std::string_view text) { return ItemPayload::deserialize(text); }, write,
      write);
  return 0;
}
