// The OpenSSH private key reader, as an SSH key item's private key field
// reaches it (fill_ssh_key_fields when the item is saved).
#include <string>

#include "fuzz/driver/round_trip.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/types/item_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = orbalen::fuzz::as_text(data, size);
  const auto parsed = vault_core::read_openssh_private_key(input);
  if (parsed) {
    ORBALEN_FUZZ_CHECK(!parsed->key_type.empty());
    ORBALEN_FUZZ_CHECK(!parsed->public_key_blob.empty());
    const auto info = vault_core::ssh_key_info(*parsed);
    ORBALEN_FUZZ_CHECK(info.fingerprint.starts_with("SHA256:"));
    ORBALEN_FUZZ_CHECK(info.key_type == parsed->key_type);
  }
  // A blank key makes a new one (white space of any script counts): such
  // an input is left to the reader alone.
  if (input.find_first_not_of(" \t\r\n") == std::string_view::npos) return 0;
  vault_core::ItemBody body = vault_core::SshKeyBody{.private_key = vault_core::Text(input)};
  const auto filled = vault_core::fill_ssh_key_fields(body);
  if (filled) {
    const auto* key = std::get_if<vault_core::SshKeyBody>(&body.value);
    ORBALEN_FUZZ_CHECK(key != nullptr);
    if (key->private_key.view() == input) ORBALEN_FUZZ_CHECK(key->fingerprint.has_value() == parsed.has_value());
  }
  return 0;
}
