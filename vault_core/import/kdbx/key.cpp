// The composite key: the SHA-256 of the password, the key file's 32 bytes,
// or both, hashed together. Key files come in KeePass's four forms.
#include <pugixml.hpp>

#include <algorithm>

#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "vault_core/import/kdbx/database.hpp"
#include "vault_core/import/kdbx/format.hpp"

namespace vault_core::import::kdbx {

namespace kdbx_key_impl {

// Empty input passes as well, so the length has to be checked separately; the caller asks for
// exactly 64 bytes first.
bool is_hex_text(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
  });
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Lets the hex of a version 2.0 key be broken into groups and lines, as in "AB12 CD34", which
// becomes "AB12CD34". The result is key material, hence the secret string.
base::SecretString without_white_space(std::string_view text) {
  base::SecretString out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
  return out;
}

// nullopt: not a KeePass XML key file (it is then hashed like any file).
std::optional<std::expected<base::SecretKey32, std::string>> xml_key(std::span<const std::uint8_t> file) {
  // In-place parsing writes into its buffer and the nodes point into it, so the file is copied,
  // and the copy is declared before the document to outlive it.
  base::SecretBytes copy(file.begin(), file.end());
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(copy.data(), copy.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
  const pugi::xml_node root = doc.child("KeyFile");
  // The dividing line between the two failures: up to here the file may still be any other kind of
  // key file, afterwards a fault is an error and the bytes are never hashed instead.
  if (!root) return std::nullopt;
  using Result = std::expected<base::SecretKey32, std::string>;
  const std::string_view version = base::trim_white_space(root.child("Meta").child_value("Version"));
  const pugi::xml_node data = root.child("Key").child("Data");
  if (!data) return Result(std::unexpected("the XML key file has no key data"));
  if (version == "1.0" || version == "1.00") {
    auto key = base::base64_decode(base::trim_white_space(data.child_value()), base::Base64Form::standard_padded);
    if (!key || key->size() != 32) return Result(std::unexpected("the XML key file's key is not 32 bytes of Base64"));
    return Result(base::SecretKey32(std::span<const std::uint8_t, 32>(key->data(), 32)));
  }
  if (version == "2.0") {
    auto key = base::hex_decode(without_white_space(data.child_value()).view());
    if (!key || key->size() != 32) return Result(std::unexpected("the XML key file's key is not 32 bytes of hex"));
    const base::SecretKey32 digest = format::sha256({*key});
    // The attribute states the first four bytes of the key's SHA-256, so a mistyped key is
    // reported here and not later as a wrong key. A missing attribute is refused as well.
    auto stated = base::hex_decode(data.attribute("Hash").value());
    if (!stated || stated->size() != 4 || !std::equal(stated->begin(), stated->end(), digest.data()))
      return Result(std::unexpected("the XML key file's hash does not fit its key"));
    return Result(base::SecretKey32(std::span<const std::uint8_t, 32>(key->data(), 32)));
  }
  return Result(std::unexpected("the XML key file has an unsupported version"));
}

}  // namespace kdbx_key_impl

void DatabaseKey::set_password(std::string_view password) {
  // An empty password still sets this part, and the composite then differs from that of a key
  // without a password.
  password_hash_ = format::sha256({std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size())});
}

// The order decides: XML first, then 32 raw bytes, then 64 hex digits, and any other content is
// hashed whole. On an error the part read before, if there is one, stays as it was.
std::expected<void, std::string> DatabaseKey::read_key_file(std::span<const std::uint8_t> file) {
  if (file.empty()) return std::unexpected("the key file is empty");
  if (auto xml = kdbx_key_impl::xml_key(file)) {
    if (!*xml) return std::unexpected(xml->error());
    key_file_ = std::move(**xml);
    return {};
  }
  if (file.size() == 32) {
    key_file_ = base::SecretKey32(std::span<const std::uint8_t, 32>(file.data(), 32));
    return {};
  }
  // 64 bytes that are not all hex digits fall through to the hash below.
  if (file.size() == 64 && kdbx_key_impl::is_hex_text(file)) {
    auto key = base::hex_decode(kdbx_key_impl::as_text(file));
    if (key && key->size() == 32) {
      key_file_ = base::SecretKey32(std::span<const std::uint8_t, 32>(key->data(), 32));
      return {};
    }
  }
  key_file_ = format::sha256({file});
  return {};
}

// A single part is hashed once more, so a password alone gives SHA-256(SHA-256(password)). With
// both parts the password's hash must come before the key file's bytes; swapped, they would give
// another key.
base::SecretKey32 DatabaseKey::composite() const {
  if (password_hash_ && key_file_) return format::sha256({password_hash_->bytes(), key_file_->bytes()});
  if (password_hash_) return format::sha256({password_hash_->bytes()});
  if (key_file_) return format::sha256({key_file_->bytes()});
  return format::sha256({});
}

}  // namespace vault_core::import::kdbx
