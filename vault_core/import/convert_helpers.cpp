/*
 * Shared steps that importers use to turn foreign values into vault items: tidying texts, parsing
 * numbers, recognising time codes, completing SSH keys and wording messages about an item. Items
 * leave through a CreateItem callback, which create_in binds to a vault and with_valid_utf8 can
 * wrap so that each payload is repaired before it is stored. Absent and empty texts are both
 * turned into nullopt by the text helpers, so later code has one case to test. The callbacks hold
 * references, so what they refer to must outlive them.
 */
#include "vault_core/import/convert_helpers.hpp"

#include <utility>

#include <fmt/format.h>

#include "base/json/codec.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/ssh_key.hpp"

namespace vault_core::import {

// The key type is always taken from the private key when that can be read, replacing any imported
// one, while an imported public key or fingerprint is kept and only a gap is filled.
void complete_ssh_key(SshKeyBody& body) {
  const auto parsed = read_ssh_private_key_public_part(body.private_key.view());
  if (!parsed) {
    // With an unreadable private key, the public line can still tell the type; the fingerprint
    // stays as it was.
    if (body.public_key)
      if (auto type = ssh_public_line_type(body.public_key->view())) body.key_type = Text(*type);
    return;
  }
  const SshKeyInfo info = ssh_key_info(*parsed);
  body.key_type = Text(info.key_type);
  if (!body.public_key && !info.public_key.empty()) body.public_key = Text(info.public_key);
  if (!body.fingerprint) body.fingerprint = Text(info.fingerprint);
}

std::optional<VaultError> refuse_invalid_utf8(std::string_view text, const Texts& texts) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t at = 0; at < text.size(); ++column) {
    const std::size_t length = base::utf8_sequence_length(text.substr(at));
    if (length == 0)
      return VaultError::invalid_argument(
          texts.file_not_utf8(static_cast<std::int64_t>(line), static_cast<std::int64_t>(column)));
    if (text[at] == '\n') {
      ++line;
      // The loop header adds one straight after this, so the next line starts at column 1.
      column = 0;
    }
    at += length;
  }
  return std::nullopt;
}

OptionalText trimmed_text(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.empty()) return std::nullopt;
  return Text(t);
}

OptionalText trimmed_text(const ForeignText& text) {
  if (!text) return std::nullopt;
  return trimmed_text(text->view());
}

OptionalText trimmed_text(ForeignText&& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim_white_space(text->view());
  if (t.empty()) return std::nullopt;
  // Trimming only ever shortens, so equal sizes mean nothing was cut and the secret can be moved
  // instead of copied.
  if (t.size() == text->size()) return std::move(*text);
  return Text(t);
}

// Secrets are not trimmed, as a space may belong to a password: " " is kept here, where
// trimmed_text would give nullopt.
OptionalText kept_secret(const ForeignText& text) {
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

OptionalText kept_secret(Text text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::uint32_t> parse_decimal(std::string_view text, std::uint32_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps value small enough that the next multiplication by ten
    // cannot overflow 64 bits, however long the text. With a max of 12, "13" passes at 1 and fails
    // at 13.
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

VaultResult<CustomField> new_custom_field(Text label, Text value, CustomFieldType type) {
  auto id = base::generate_uuid_v7();
  if (!id) return std::unexpected(VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng)));
  return CustomField{*id, std::move(label), type, std::move(value), 0};
}

CreateItem create_in(const manager::VaultManager& vault, const manager::VaultKeys& keys) {
  // Both references are captured, so the vault and its keys must live as long as the returned
  // callback.
  return [&vault, &keys](ItemPayload payload) -> VaultResult<void> {
    auto created = vault.edits().create_item(keys, std::move(payload));
    if (!created) return std::unexpected(std::move(created.error()));
    return {};
  };
}

namespace {

// Text written only to see whether the writer meets a malformed string:
// kept, a payload with a large note would be held once more.
class DiscardingSink final : public base::json::Sink {
 public:
  void write(std::string_view) override {}
};

bool writes_cleanly(const ItemPayload& payload) {
  DiscardingSink sink;
  base::json::Writer w(sink, base::json::Layout::compact);
  base::json::write(w, payload);
  return !w.error();
}

}  // namespace

bool replace_invalid_utf8(ItemPayload& payload) {
  // A clean payload returns here untouched, without its serialised text ever being built.
  if (writes_cleanly(payload)) return false;
  // The writer puts U+FFFD in place of each such byte; reading that back gives the repaired payload.
  auto repaired = ItemPayload::deserialize(payload.serialize().view());
  if (repaired) payload = std::move(*repaired);
  return true;
}

void keep_valid_utf8(ItemPayload& payload, ImportResultDto& result, const Texts& texts) {
  if (!replace_invalid_utf8(payload)) return;
  // The title is read after the repair has run, so the message quotes the repaired one.
  result.messages.push_back(texts.item_not_utf8(payload.title.view()));
}

CreateItem with_valid_utf8(CreateItem create, ImportResultDto& result, const Texts& texts) {
  return [create = std::move(create), &result, &texts](ItemPayload payload) -> VaultResult<void> {
    // The message is added before the item is created, so it remains even if create then fails.
    keep_valid_utf8(payload, result, texts);
    return create(std::move(payload));
  };
}

std::string item_label(const Texts& texts, std::uint64_t number, const OptionalText& title,
                       const OptionalText& folder) {
  std::string label = texts.item_number(static_cast<std::int64_t>(number));
  if (title) label += texts.item_title(title->view());
  if (folder) label += texts.item_folder(folder->view());
  return label;
}

std::string item_line(const Texts& texts, std::uint64_t number, const OptionalText& title, const OptionalText& folder,
                      std::string_view reason) {
  return item_label(texts, number, title, folder) + std::string(texts.reason_separator()) + std::string(reason);
}

namespace {

// Spaces are skipped anywhere, but "=" may only be followed by more "=" or spaces: "MZXW 6==="
// passes, while "AB=C" and "===" do not. The length is not checked.
bool is_base32_secret(std::string_view text) {
  std::size_t letters = 0;
  bool padding = false;
  for (const char c : text) {
    if (c == ' ') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7');
    if (!letter || padding) return false;
    ++letters;
  }
  return letters > 0;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// Accepts a bare base32 secret or an otpauth URI of the totp kind; a counter-based hotp URI is
// turned down. The first secret parameter decides, and it is tested as written, without
// percent-decoding.
bool is_time_code(std::string_view text) {
  text = trim_white_space(text);
  if (!starts_with_ignoring_case(text, "otpauth:")) return is_base32_secret(text);
  if (!starts_with_ignoring_case(text, "otpauth://totp/")) return false;
  const std::size_t query = text.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = text.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    if (starts_with_ignoring_case(pair, "secret=")) return is_base32_secret(pair.substr(7));
    // The last pair has no "&" after it. Without this case npos + 1 would wrap to 0 and the same
    // pair would be read for ever.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return false;
}

// Writes no "=" padding. The byte 0x66 is 01100110: its top five bits give 12, "M", and the
// remaining 110 is filled with zeros to 11000, 24, "Y", so the result is "MY".
std::string base32_of(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const std::uint8_t byte : bytes) {
    // At most four bits wait here before a byte is added, so twelve are ever needed; older bits
    // falling off the top do no harm.
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out.push_back(alphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  if (bits > 0) out.push_back(alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

}  // namespace vault_core::import
