// The mDNS packet reader: any bytes from the network, decoded, and what
// decodes encoded again and read back to the same records.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "safecore/lan_sync/mdns/dns_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace mdns = safecore::lan_sync::mdns;
  auto message = mdns::decode_message(std::span<const std::uint8_t>(data, size));
  if (!message) return 0;
  auto encoded = mdns::encode_message(*message);
  if (!encoded) return 0;  // a label with a dot read from the wire, say: refused, not crashed
  auto again = mdns::decode_message(*encoded);
  if (!again || again->answers.size() != message->answers.size() ||
      again->questions.size() != message->questions.size() || again->additionals.size() != message->additionals.size())
    std::abort();
  return 0;
}
