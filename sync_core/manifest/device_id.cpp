/*
 * Loads a device's UUID from a file, or makes a random one and stores it when nothing is there.
 * The text of a present file passes a UTF-8 check, then trimming at both ends, then the UUID
 * parser, and a failure at any of these returns an error without writing. Only the creating branch
 * writes, and it hands out the new id only once the write has succeeded.
 */
#include "sync_core/manifest/device_id.hpp"

#include <array>
#include <system_error>

#include "vault_core/store/files.hpp"

namespace sync_core::manifest {

namespace {

// The UTF-8 forms of the Unicode White_Space characters outside ASCII.
constexpr std::array<std::string_view, 18> wide_spaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F"};
constexpr std::string_view ideographic_space = "\xE3\x80\x80";

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Gives the byte length of one white space character at the front, 0 for none or for empty text:
// U+00A0 gives 2, U+3000 gives 3. Removing that many bytes takes the whole character.
std::size_t leading_space(std::string_view text) {
  if (!text.empty() && is_ascii_space(text.front())) return 1;
  for (std::string_view space : wide_spaces)
    if (text.starts_with(space)) return space.size();
  return text.starts_with(ideographic_space) ? ideographic_space.size() : 0;
}

// Every multi-byte pattern starts with a lead byte, so in well-formed text a match at the end
// cannot begin inside another character.
std::size_t trailing_space(std::string_view text) {
  if (!text.empty() && is_ascii_space(text.back())) return 1;
  for (std::string_view space : wide_spaces)
    if (text.ends_with(space)) return space.size();
  return text.ends_with(ideographic_space) ? ideographic_space.size() : 0;
}

// Takes off one character per pass until the helper returns 0. The result is a view into the
// caller's bytes, which must outlive it.
std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::string_view describe(base::UuidParseError error) {
  switch (error) {
    case base::UuidParseError::invalid_length: return "invalid length of a UUID text";
    case base::UuidParseError::invalid_character: return "invalid character in a UUID text";
    case base::UuidParseError::invalid_group: return "invalid group in a UUID text";
  }
  return "invalid UUID text";
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length: 0xE3 >> 4 is 14, so 3 bytes. A continuation
    // byte such as 0x85 in this place matches no case and gives 0.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Testing the length first keeps text[i + k] below inside the view when the last character is
    // cut short.
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

SyncResult<base::Uuid> create_device_id(const std::filesystem::path& path) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(SyncError::io(error.value(), "create folder " + path.parent_path().string()));
  }
  auto id = base::generate_uuid_v4();
  if (!id) return std::unexpected(SyncError::io(0, "random source failed for a device id"));
  auto written = vault_core::write_file_atomic(path, id->to_string());
  if (!written) return std::unexpected(SyncError::Vault{std::move(written.error())});
  return *id;
}

}  // namespace

// Nothing is trimmed here; load_or_create_device_id does that before it calls.
SyncResult<base::Uuid> parse_device_id(std::string_view text) {
  auto id = base::parse_uuid(text);
  if (!id) return std::unexpected(SyncError::InvalidInput{std::string(describe(id.error()))});
  return *id;
}

SyncResult<base::Uuid> load_or_create_device_id(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  // symlink_status does not follow links, so a link whose target is gone counts as present and
  // goes on to the read instead of getting a new id.
  if (error || !std::filesystem::exists(status)) return create_device_id(path);
  auto bytes = vault_core::read_file(path);
  if (!bytes) return std::unexpected(SyncError::io(0, "read " + path.string() + ": " + bytes.error().describe()));
  const std::string_view text = vault_core::as_text(*bytes);
  if (!is_utf8(text)) return std::unexpected(SyncError::io(0, "read " + path.string() + ": not UTF-8 text"));
  return parse_device_id(trim_white_space(text));
}

}  // namespace sync_core::manifest
