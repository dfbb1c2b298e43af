/*
 * Converts DNS messages between wire bytes and structures, and supplies the name helpers that the
 * browsing code shares. Decoding runs a bounds-checked Reader over the packet: the header counts
 * are tested first, then questions and records are read in wire order, and the first error ends
 * the decoding. Encoding runs the other way through a Writer that appends to one buffer and fills
 * in the record lengths afterwards. The two sides share the limits on packet size, record count
 * and name length. Results and errors are returned as values, with a short text for the reason.
 */
#include "safecore/lan_sync/mdns/dns_message.hpp"

#include <algorithm>
#include <utility>

namespace safecore::lan_sync::mdns {

namespace dns_message_detail {

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Walks a packet from front to back. The position stays at or below the packet's size, because
// bytes are counted before it advances, so left() cannot wrap around. The packet is viewed, not
// copied, and must outlive the reader.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> packet) : packet_(packet) {}

  std::size_t position() const noexcept { return at_; }
  std::size_t left() const noexcept { return packet_.size() - at_; }

  std::expected<std::uint16_t, std::string> u16() {
    if (left() < 2) return std::unexpected("truncated packet");
    // Numbers on the wire have their high byte first: 0x01 0x02 reads as 258.
    const auto value = static_cast<std::uint16_t>((packet_[at_] << 8) | packet_[at_ + 1]);
    at_ += 2;
    return value;
  }
  std::expected<std::uint32_t, std::string> u32() {
    auto high = u16();
    if (!high) return std::unexpected(high.error());
    auto low = u16();
    if (!low) return std::unexpected(low.error());
    return (std::uint32_t{*high} << 16) | *low;
  }
  // The result points into the packet, so a caller that keeps the bytes has to copy them.
  std::expected<std::span<const std::uint8_t>, std::string> bytes(std::size_t count) {
    if (left() < count) return std::unexpected("truncated packet");
    auto part = packet_.subspan(at_, count);
    at_ += count;
    return part;
  }

  // A name at the current position, following compression pointers. Each
  // pointer must lead strictly before the start of the run of labels that
  // holds it, so a chain only ever moves backwards and cannot loop; the wire
  // length stays within 255 bytes.
  std::expected<DnsName, std::string> name() {
    DnsName labels;
    // The cursor travels through the packet on its own, while at_ marks where the caller goes on
    // reading. They part at the first compression pointer.
    std::size_t cursor = at_;
    std::size_t segment_start = at_;
    // Starts at 1 for the closing zero byte. Each label then adds its length byte and its text, so
    // the name "local" counts 1 + 6 = 7.
    std::size_t wire_length = 1;
    bool jumped = false;
    for (;;) {
      if (cursor >= packet_.size()) return std::unexpected("name runs past the packet");
      const std::uint8_t length = packet_[cursor];
      if ((length & 0xC0) == 0xC0) {
        if (cursor + 1 >= packet_.size()) return std::unexpected("name runs past the packet");
        // The lower 14 bits of the two bytes are an offset from the start of the packet: 0xC0 0x0C
        // leads to byte 12, directly after the header.
        const std::size_t target = (std::size_t{length & 0x3Fu} << 8) | packet_[cursor + 1];
        if (target >= segment_start) return std::unexpected("compression pointer not backwards");
        // In the packet the name ends with the first pointer, so reading resumes after its two
        // bytes. Later pointers lie in earlier data and must not move the position.
        if (!jumped) at_ = cursor + 2;
        jumped = true;
        cursor = target;
        segment_start = target;
        continue;
      }
      // Both top bits set mean a pointer and both clear mean a length of 0 to 63; the two mixed
      // patterns are refused.
      if ((length & 0xC0) != 0) return std::unexpected("unknown label type");
      if (length == 0) {
        if (!jumped) at_ = cursor + 1;
        return labels;
      }
      wire_length += 1 + length;
      if (wire_length > max_name_bytes) return std::unexpected("name over 255 bytes");
      // The label's whole extent is checked before its text is copied.
      if (cursor + 1 + length > packet_.size()) return std::unexpected("name runs past the packet");
      labels.emplace_back(reinterpret_cast<const char*>(packet_.data() + cursor + 1), length);
      cursor += 1 + length;
    }
  }

 private:
  std::span<const std::uint8_t> packet_;
  std::size_t at_ = 0;
};

// Reads the name, the fixed fields and the typed data of one record. Failure leaves the reader
// somewhere inside the record, so the caller has to give up the packet.
std::expected<ResourceRecord, std::string> read_record(Reader& reader) {
  ResourceRecord record;
  auto name = reader.name();
  if (!name) return std::unexpected(name.error());
  record.name = std::move(*name);
  auto type = reader.u16();
  // Each field is read only if the one before succeeded, and otherwise passes on that error. The
  // single test of length below therefore covers all four fields.
  auto klass = type ? reader.u16() : type;
  auto ttl = klass ? reader.u32() : std::expected<std::uint32_t, std::string>(std::unexpected(klass.error()));
  auto length = ttl ? reader.u16() : std::expected<std::uint16_t, std::string>(std::unexpected(ttl.error()));
  if (!length) return std::unexpected(length.error());
  record.type = *type;
  record.klass = *klass;
  record.ttl = *ttl;
  // From here on the declared data is known to lie inside the packet. The unchecked uses of
  // bytes() and u16() below rely on this together with their own length tests.
  if (reader.left() < *length) return std::unexpected("record data runs past the packet");
  const std::size_t end = reader.position() + *length;
  const auto wrong_length = [] { return std::unexpected(std::string("record data of the wrong length")); };
  switch (static_cast<RecordType>(record.type)) {
    case RecordType::a: {
      if (*length != 4) return wrong_length();
      auto raw = reader.bytes(4);
      Ipv4 address{};
      std::copy(raw->begin(), raw->end(), address.begin());
      record.data = address;
      break;
    }
    case RecordType::aaaa: {
      if (*length != 16) return wrong_length();
      auto raw = reader.bytes(16);
      Ipv6 address{};
      std::copy(raw->begin(), raw->end(), address.begin());
      record.data = address;
      break;
    }
    case RecordType::ptr: {
      // The target is read against the whole packet, because a compression pointer may lead to a
      // name outside this record's data. Whether it ended at the right place is checked after the
      // switch.
      auto target = reader.name();
      if (!target) return std::unexpected(target.error());
      record.data = PtrData{std::move(*target)};
      break;
    }
    case RecordType::srv: {
      // Three 16-bit numbers take 6 bytes, and the shortest name, a lone zero byte, takes 1 more.
      if (*length < 7) return wrong_length();
      SrvData srv;
      srv.priority = *reader.u16();
      srv.weight = *reader.u16();
      srv.port = *reader.u16();
      auto target = reader.name();
      if (!target) return std::unexpected(target.error());
      srv.target = std::move(*target);
      record.data = std::move(srv);
      break;
    }
    case RecordType::txt: {
      TxtStrings strings;
      // Strings follow one another, each behind a length byte, until the data is used up. The six
      // bytes 5, "fp=ab" give one string; data of length 0 gives an empty list.
      while (reader.position() < end) {
        const std::uint8_t size = *reader.bytes(1).value().begin();
        // A string must end inside this record, even if the packet itself goes on.
        if (reader.position() + size > end) return wrong_length();
        auto text = reader.bytes(size);
        strings.emplace_back(reinterpret_cast<const char*>(text->data()), text->size());
      }
      record.data = std::move(strings);
      break;
    }
    // Types not handled above keep their raw bytes, so an unfamiliar record does not cause the
    // whole message to be refused.
    default: {
      auto raw = reader.bytes(*length);
      record.data = OpaqueData{std::vector<std::uint8_t>(raw->begin(), raw->end())};
      break;
    }
  }
  // Catches names that end before or after the declared length. Reading on from such a position
  // would misplace the records that follow.
  if (reader.position() != end) return wrong_length();
  return record;
}

// Appends to a growing buffer, high byte first. After a failure the buffer may hold part of a name
// or record, so it has to be thrown away, as encode_message does.
class Writer {
 public:
  void u16(std::uint16_t value) {
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
    out_.push_back(static_cast<std::uint8_t>(value & 0xFF));
  }
  void u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value >> 16));
    u16(static_cast<std::uint16_t>(value & 0xFFFF));
  }
  void bytes(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
  void bytes(std::span<const std::uint8_t> raw) { out_.insert(out_.end(), raw.begin(), raw.end()); }

  // Writes the labels in full, without compression pointers. An empty label is refused because its
  // length byte of 0 would end the name early. An empty list of labels writes the root name, a
  // single zero byte.
  std::expected<void, std::string> name(const DnsName& labels) {
    std::size_t wire_length = 1;
    for (const auto& label : labels) {
      if (label.empty() || label.size() > max_label_bytes) return std::unexpected("label empty or over 63 bytes");
      wire_length += 1 + label.size();
      if (wire_length > max_name_bytes) return std::unexpected("name over 255 bytes");
      out_.push_back(static_cast<std::uint8_t>(label.size()));
      bytes(label);
    }
    out_.push_back(0);
    return {};
  }

  std::size_t size() const noexcept { return out_.size(); }
  // Overwrites two bytes that must have been written before; the buffer is not extended.
  void patch_u16(std::size_t at, std::uint16_t value) {
    out_[at] = static_cast<std::uint8_t>(value >> 8);
    out_[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
  }
  // Moves the buffer out, so this is the last call on a writer.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// The form of the data follows the alternative held in record.data, not record.type. Whoever
// builds a record has to keep the two in agreement.
std::expected<void, std::string> write_data(Writer& writer, const ResourceRecord& record) {
  struct Visit {
    Writer& w;
    std::expected<void, std::string> operator()(const OpaqueData& d) const {
      w.bytes(d.bytes);
      return {};
    }
    std::expected<void, std::string> operator()(const Ipv4& a) const {
      w.bytes(a);
      return {};
    }
    std::expected<void, std::string> operator()(const Ipv6& a) const {
      w.bytes(a);
      return {};
    }
    std::expected<void, std::string> operator()(const PtrData& p) const { return w.name(p.target); }
    std::expected<void, std::string> operator()(const SrvData& s) const {
      w.u16(s.priority);
      w.u16(s.weight);
      w.u16(s.port);
      return w.name(s.target);
    }
    std::expected<void, std::string> operator()(const TxtStrings& strings) const {
      if (strings.empty()) {
        w.bytes(std::string_view("\0", 1));  // an empty TXT record holds one empty string
        return {};
      }
      for (const auto& text : strings) {
        // The length is stored in a single byte, which limits a string to 255.
        if (text.size() > 255) return std::unexpected("TXT entry over 255 bytes");
        const std::uint8_t size = static_cast<std::uint8_t>(text.size());
        w.bytes(std::span<const std::uint8_t>(&size, 1));
        w.bytes(text);
      }
      return {};
    }
  };
  return std::visit(Visit{writer}, record.data);
}

std::expected<void, std::string> write_record(Writer& writer, const ResourceRecord& record) {
  if (auto named = writer.name(record.name); !named) return named;
  writer.u16(record.type);
  writer.u16(record.klass);
  writer.u32(record.ttl);
  const std::size_t length_at = writer.size();
  // The data's length is unknown until it has been written, so two zero bytes hold its place.
  writer.u16(0);
  if (auto written = write_data(writer, record); !written) return written;
  // Subtracting 2 leaves out the length field itself. With length_at at 30, an IPv4 address brings
  // the size to 36, and 36 - 30 - 2 = 4 is stored.
  writer.patch_u16(length_at, static_cast<std::uint16_t>(writer.size() - length_at - 2));
  return {};
}

}  // namespace dns_message_detail

// Empty labels are skipped, so "a..b." and "a.b" both give the labels a and b, and an empty text
// gives the root name. Label lengths are not checked here; the Writer does that when encoding.
DnsName parse_name(std::string_view dotted) {
  DnsName labels;
  while (!dotted.empty()) {
    const std::size_t dot = dotted.find('.');
    const std::string_view label = dotted.substr(0, dot);
    if (!label.empty()) labels.emplace_back(label);
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  return labels;
}

// The text ends with a dot after the last label: the labels a and b give "a.b.", and the root name
// gives ".".
std::string name_text(const DnsName& name) {
  std::string text;
  for (const auto& label : name) text.append(label).push_back('.');
  return text.empty() ? "." : text;
}

bool same_name(const DnsName& a, const DnsName& b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Comparing label by label keeps the boundaries significant, and equal sizes make the index
    // valid for both sides.
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j)
      if (dns_message_detail::lower(a[i][j]) != dns_message_detail::lower(b[i][j])) return false;
  }
  return true;
}

std::expected<DnsMessage, std::string> decode_message(std::span<const std::uint8_t> packet) {
  using dns_message_detail::Reader;
  // The size limit comes before the first read, so an oversized packet costs no parsing.
  if (packet.size() > max_packet_bytes) return std::unexpected("packet too large");
  Reader reader(packet);
  DnsMessage message;
  // The six numbers are the id, the flags and the counts of questions, answers, authorities and
  // additionals, in that order.
  std::array<std::uint16_t, 6> header{};
  for (auto& field : header) {
    auto value = reader.u16();
    if (!value) return std::unexpected(value.error());
    field = *value;
  }
  message.id = header[0];
  message.flags = header[1];
  // Adding as size_t keeps four 16-bit counts from wrapping. The test below stops a packet from
  // claiming more than it can hold: one question and two records need at least 5 + 22 = 27 bytes
  // after the header.
  const std::size_t total = std::size_t{header[2]} + header[3] + header[4] + header[5];
  // Every question takes at least 5 bytes and every record 11.
  if (total > max_records || std::size_t{header[2]} * 5 + (total - header[2]) * 11 > reader.left())
    return std::unexpected("record counts exceed the packet");
  for (std::uint16_t i = 0; i < header[2]; ++i) {
    Question question;
    auto name = reader.name();
    if (!name) return std::unexpected(name.error());
    question.name = std::move(*name);
    auto type = reader.u16();
    if (!type) return std::unexpected(type.error());
    auto klass = reader.u16();
    if (!klass) return std::unexpected(klass.error());
    question.type = *type;
    question.klass = *klass;
    message.questions.push_back(std::move(question));
  }
  // The sections are read in wire order, which is also the order of their counts in the header.
  for (auto [section, count] : {std::pair{&message.answers, header[3]}, std::pair{&message.authorities, header[4]},
                                std::pair{&message.additionals, header[5]}}) {
    for (std::uint16_t i = 0; i < count; ++i) {
      auto record = dns_message_detail::read_record(reader);
      if (!record) return std::unexpected(record.error());
      section->push_back(std::move(*record));
    }
  }
  // Bytes after the last counted record are left unread and do not count as an error.
  return message;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_message(const DnsMessage& message) {
  dns_message_detail::Writer writer;
  writer.u16(message.id);
  writer.u16(message.flags);
  const std::size_t total =
      message.questions.size() + message.answers.size() + message.authorities.size() + message.additionals.size();
  if (total > max_records) return std::unexpected("too many records");
  writer.u16(static_cast<std::uint16_t>(message.questions.size()));
  writer.u16(static_cast<std::uint16_t>(message.answers.size()));
  writer.u16(static_cast<std::uint16_t>(message.authorities.size()));
  writer.u16(static_cast<std::uint16_t>(message.additionals.size()));
  for (const auto& question : message.questions) {
    if (auto named = writer.name(question.name); !named) return std::unexpected(named.error());
    writer.u16(question.type);
    writer.u16(question.klass);
  }
  // The order must match the counts written above, since a reader tells the sections apart by
  // those counts alone.
  for (const auto* section : {&message.answers, &message.authorities, &message.additionals})
    for (const auto& record : *section)
      if (auto written = dns_message_detail::write_record(writer, record); !written)
        return std::unexpected(written.error());
  // The size is known only after writing. decode_message applies the same limit, so a message
  // accepted here is not too large for it.
  if (writer.size() > max_packet_bytes) return std::unexpected("packet too large");
  return writer.take();
}

}  // namespace safecore::lan_sync::mdns
