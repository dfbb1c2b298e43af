// DNS messages as multicast DNS uses them (RFC 1035, RFC 6762): questions
// and the A, AAAA, PTR, SRV and TXT records, other record types kept as
// opaque bytes. Packets come from the network, so decoding bounds every
// name, label, compression pointer and record count.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace safecore::lan_sync::mdns {

inline constexpr std::size_t max_packet_bytes = 9000;
inline constexpr std::size_t max_name_bytes = 255;  // wire form, with the length bytes and the root
inline constexpr std::size_t max_label_bytes = 63;
inline constexpr std::size_t max_records = 256;  // questions and records together

enum class RecordType : std::uint16_t { a = 1, ptr = 12, txt = 16, aaaa = 28, srv = 33, any = 255 };
inline constexpr std::uint16_t class_in = 1;
inline constexpr std::uint16_t cache_flush_bit = 0x8000;    // in a record's class
inline constexpr std::uint16_t unicast_reply_bit = 0x8000;  // in a question's class
inline constexpr std::uint16_t response_flags = 0x8400;     // QR and AA

// A name as its labels (raw bytes: an instance label may hold dots).
using DnsName = std::vector<std::string>;
DnsName parse_name(std::string_view dotted);                  // "a.b.c." -> {a, b, c}
std::string name_text(const DnsName& name);                   // {a, b, c} -> "a.b.c."
bool same_name(const DnsName& a, const DnsName& b) noexcept;  // ASCII case ignored

struct Question {
  DnsName name;
  std::uint16_t type = 0;
  std::uint16_t klass = class_in;
};

struct SrvData {
  std::uint16_t priority = 0;
  std::uint16_t weight = 0;
  std::uint16_t port = 0;
  DnsName target;
};
using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;
using TxtStrings = std::vector<std::string>;
struct PtrData {
  DnsName target;
};
struct OpaqueData {
  std::vector<std::uint8_t> bytes;
};

struct ResourceRecord {
  DnsName name;
  std::uint16_t type = 0;
  std::uint16_t klass = class_in;
  std::uint32_t ttl = 0;
  std::variant<OpaqueData, Ipv4, Ipv6, PtrData, SrvData, TxtStrings> data;
};

struct DnsMessage {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::vector<Question> questions;
  std::vector<ResourceRecord> answers;
  std::vector<ResourceRecord> authorities;
  std::vector<ResourceRecord> additionals;

  bool is_response() const noexcept { return (flags & 0x8000) != 0; }
};

// Errors name what was wrong, never the packet's bytes.
std::expected<DnsMessage, std::string> decode_message(std::span<const std::uint8_t> packet);
// Names written in full (no compression); fails on a label over 63 bytes, a
// name over 255, a TXT string over 255 or a packet over the limit.
std::expected<std::vector<std::uint8_t>, std::string> encode_message(const DnsMessage& message);

}  // namespace safecore::lan_sync::mdns
