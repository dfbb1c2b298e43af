// Small pieces the text-format importers (Bitwarden, Credential Exchange,
// LastPass) share: how a foreign text becomes an item text, new custom
// fields, decimal numbers, and the one call that stores a finished item.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include "vault_core/import/import_result.hpp"
#include "vault_core/import/texts.hpp"

#include "base/secret.hpp"
#include "vault_core/error.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/payloads/custom_field.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace vault_core::import {

using ForeignText = std::optional<base::SecretString>;

// Trimmed of white space at both ends; nothing when absent or blank.
OptionalText trimmed_text(const ForeignText& text);
// The same, taking the text over when trimming leaves it whole (a large
// note is then never copied).
OptionalText trimmed_text(ForeignText&& text);
OptionalText trimmed_text(std::string_view text);

// A secret (password, code, key) exactly as the export holds it; nothing
// only when absent or empty. Spaces may be part of a password.
OptionalText kept_secret(const ForeignText& text);
OptionalText kept_secret(Text text);

// "+"? then decimal digits only, at most `max`; anything else gives nothing.
std::optional<std::uint32_t> parse_decimal(std::string_view text, std::uint32_t max);

// Whether the text is a one-time code this program can make: a Base32
// secret, or an "otpauth://totp/" link whose secret is Base32. Counter-based
// ("otpauth://hotp/"), Steam and damaged ones are kept as text instead.
bool is_time_code(std::string_view text);

// RFC 4648 Base32 without padding, the form one-time-code secrets take.
std::string base32_of(std::span<const std::uint8_t> bytes);

// A custom field with a new time-ordered id and order 0. Fails only when the
// random source gives no id.
VaultResult<CustomField> new_custom_field(Text label, Text value, CustomFieldType type);

// Stores one finished item; the importers take it so that a failing store
// can be shown item by item.
using CreateItem = std::function<VaultResult<void>(ItemPayload)>;

// Creates items in the vault through its manager.
CreateItem create_in(const manager::VaultManager& vault, const manager::VaultKeys& keys);

// An imported SSH key completed as a key made here is: its type the
// OpenSSH name the private key (else the public key line) gives, the
// export's own name only where neither tells; a public key and fingerprint
// the export left out taken from the private key. What the export gives is
// kept as it is.
void complete_ssh_key(SshKeyBody& body);

// Exports may hold bytes that are not UTF-8, which no item text may: each
// byte that begins no well-formed sequence becomes U+FFFD, so the item shows
// where its text was damaged. True when anything was replaced.
bool replace_invalid_utf8(ItemPayload& payload);
// The same, with a line in `result` naming the item whose text changed: a
// password with a replaced byte is no longer the password, and the user
// must know to check it.
void keep_valid_utf8(ItemPayload& payload, ImportResultDto& result, const Texts& texts);
// `create` for payloads whose text was made UTF-8 first, noted in `result`.
CreateItem with_valid_utf8(CreateItem create, ImportResultDto& result, const Texts& texts);

// A JSON export must be UTF-8 as a whole: the refusal names the line and the
// column (in characters, from 1) of its first byte that begins no
// well-formed sequence, so the user can find it. None for a valid text.
std::optional<VaultError> refuse_invalid_utf8(std::string_view text, const Texts& texts);

// How a line of the import's details names an item of the source, so the
// user can find it there: its number, its title and its folder where it
// has them ("Item 4 "Mail" in "Work"", "第 4 项「Mail」(文件夹「Work」)").
std::string item_label(const Texts& texts, std::uint64_t number, const OptionalText& title,
                       const OptionalText& folder = std::nullopt);
// The label, then the reason, in the language of the details.
std::string item_line(const Texts& texts, std::uint64_t number, const OptionalText& title, const OptionalText& folder,
                      std::string_view reason);

}  // namespace vault_core::import
