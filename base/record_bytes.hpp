// Fields laid one after another into a wiping buffer, in this machine's own
// byte order and sizes: for what a process keeps for itself across a lock
// (sealed, in memory), never for a file or a peer.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "base/file_identity.hpp"
#include "base/secret.hpp"

namespace base {

class RecordWriter {
 public:
  explicit RecordWriter(SecretBytes& out) : out_(out) {}
  template <class Number>
  void number(Number value) {
    std::uint8_t bytes[sizeof(Number)];
    std::memcpy(bytes, &value, sizeof(Number));
    out_.insert(out_.end(), bytes, bytes + sizeof(Number));
  }
  void flag(bool value) { number<std::uint8_t>(value ? 1 : 0); }
  template <class Number>
  void optional(const std::optional<Number>& value) {
    flag(value.has_value());
    if (value) number(*value);
  }
  void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void text(std::string_view value) {
    number<std::uint32_t>(static_cast<std::uint32_t>(value.size()));
    out_.insert(out_.end(), value.begin(), value.end());
  }
  void identity(const FileIdentity& id) {
    number(id.device);
    number(id.inode);
    number(id.size);
    number(id.mtime_ns);
    number(id.ctime_ns);
  }

 private:
  SecretBytes& out_;
};

// Every read is checked against what is left; the first that does not fit
// stops the reading, and every later one gives a zero value.
class RecordReader {
 public:
  explicit RecordReader(std::span<const std::uint8_t> in) : in_(in) {}
  bool ok() const noexcept { return ok_; }
  bool at_end() const noexcept { return at_ == in_.size(); }
  template <class Number>
  Number number() {
    Number value{};
    if (!fits(sizeof(Number))) return value;
    std::memcpy(&value, in_.data() + at_, sizeof(Number));
    at_ += sizeof(Number);
    return value;
  }
  bool flag() { return number<std::uint8_t>() != 0; }
  template <class Number>
  std::optional<Number> optional() {
    if (!flag()) return std::nullopt;
    return number<Number>();
  }
  void raw(std::span<std::uint8_t> bytes) {
    if (!fits(bytes.size())) return;
    std::memcpy(bytes.data(), in_.data() + at_, bytes.size());
    at_ += bytes.size();
  }
  // Points into the buffer read.
  std::string_view text() {
    const auto size = number<std::uint32_t>();
    if (!fits(size)) return {};
    std::string_view value(reinterpret_cast<const char*>(in_.data() + at_), size);
    at_ += size;
    return value;
  }
  FileIdentity identity() {
    FileIdentity id;
    id.device = number<std::uint64_t>();
    id.inode = number<std::uint64_t>();
    id.size = number<std::int64_t>();
    id.mtime_ns = number<std::int64_t>();
    id.ctime_ns = number<std::int64_t>();
    return id;
  }
  // A count of things each at least `least` bytes long: never more than
  // what is left could hold, so a damaged count reserves nothing.
  std::uint32_t count(std::size_t least) {
    const auto n = number<std::uint32_t>();
    if (ok_ && n > (in_.size() - at_) / least) ok_ = false;
    return ok_ ? n : 0;
  }

 private:
  bool fits(std::size_t size) {
    if (ok_ && in_.size() - at_ >= size) return true;
    ok_ = false;
    return false;
  }
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace base
