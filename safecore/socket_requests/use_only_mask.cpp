/*
 * Hides the secret values of an item detail or a JSON tree, in two ways. Masking replaces a whole
 * field that is known to be secret with the localized mask text; scrubbing searches other texts
 * for copies of a secret and puts secret_dots in their place. For a detail the secrets are
 * collected first, then the fields are masked, then the remaining texts are scrubbed with the
 * collected copies. The JSON helpers walk arrays and objects recursively and change the tree in
 * place.
 */
#include "safecore/socket_requests/use_only_mask.hpp"

#include <algorithm>

#include "safecore/l10n/reply_texts.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/types/item_kind.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::socket_requests {

namespace {

// Counted in bytes. A shorter secret is still masked in its own field, but it is not searched for
// in other texts, where a value such as "1234" would also hit unrelated text.
constexpr std::size_t shortest_blotted = 6;

// A secure note's notes are its secret; the kind comes as its name on the wire.
bool is_secure_note(const CliItemDetail& detail) {
  return vault_core::item_kind_from_name(detail.kind) == vault_core::ItemKind::SecureNote;
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Encodes byte by byte with upper-case hex digits: "p@ss w" becomes "p%40ss%20w", as '@' is 0x40
// and the space 0x20. A multi-byte UTF-8 character gives one group for each byte.
base::SecretString percent_encoded(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  base::SecretString out;
  for (char c : text) {
    // A plain char may be negative, which would make the shift below index outside the digits.
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      out.push_back(c);
      continue;
    }
    out.push_back('%');
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

void replace_all(base::SecretString& text, std::string_view needle) {
  // An empty needle is found at every position without moving `from` on, so the loop below would
  // never end.
  if (needle.empty() || text.view().find(needle) == std::string_view::npos) return;
  base::SecretString out;
  std::size_t from = 0;
  for (std::size_t at = text.view().find(needle); at != std::string_view::npos; at = text.view().find(needle, from)) {
    out.append(text.view().substr(from, at - from));
    out.append(secret_dots);
    // The search goes on behind the replaced part, so inserted dots are not searched again in this
    // pass.
    from = at + needle.size();
  }
  out.append(text.view().substr(from));
  text = std::move(out);
}

void mask_if_filled(std::optional<base::SecretString>& text, std::string_view mask) {
  // An absent or empty value stays as it is, so the reply still tells an unset field from a hidden
  // one.
  if (text && !text->empty()) *text = mask;
}

void add_if_present(std::vector<base::SecretString>& out, const std::optional<base::SecretString>& text) {
  if (text) out.push_back(*text);
}

void mask_json(base::json::Value& value, bool force, std::string_view mask) {
  if (auto* text = value.if_string()) {
    if (force && !text->empty()) *text = mask;
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) mask_json(element, force, mask);
  } else if (auto* object = value.if_object()) {
    // Force is inherited and never turned off deeper down: under a secret key, the strings of a
    // nested array or object are masked whatever their own keys are.
    for (auto& member : *object) mask_json(member.value, force || is_secret_field_name(member.key.view()), mask);
  }
}

// Longest first (stable), short ones and repeats dropped.
std::vector<base::SecretString> blotting_order(std::vector<base::SecretString> secrets) {
  std::erase_if(secrets, [](const base::SecretString& s) { return s.size() < shortest_blotted; });
  // With "secret12" and "secret1234", blotting the shorter one first would leave "34" readable
  // behind the dots; the longer one has to go first.
  std::stable_sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  secrets.erase(
      std::unique(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.view() == b.view(); }),
      secrets.end());
  return secrets;
}

std::vector<base::SecretString> collected_secrets(const CliItemDetail& detail) {
  std::vector<base::SecretString> secrets;
  add_if_present(secrets, detail.password);
  add_if_present(secrets, detail.totp_seed);
  if (is_secure_note(detail)) add_if_present(secrets, detail.notes);
  if (detail.selected_value_secret) add_if_present(secrets, detail.selected_field_value);
  collect_secret_json_strings(detail.body, false, secrets);
  for (const auto& custom : detail.custom_fields)
    if (custom.is_secret) secrets.push_back(custom.value);
  return secrets;
}

// Password and TOTP seed are left out because masking has already replaced them whole.
void blot_detail(CliItemDetail& detail, std::span<const base::SecretString> secrets) {
  auto blot = [&](std::optional<base::SecretString>& text) {
    if (text) scrub_secrets(*text, secrets);
  };
  blot(detail.username);
  blot(detail.notes);
  blot(detail.selected_field_value);
  for (auto& url : detail.urls) scrub_secrets(url, secrets);
  for (auto& custom : detail.custom_fields) scrub_secrets(custom.value, secrets);
  scrub_json_strings(detail.body, secrets);
}

}  // namespace

std::string use_only_mask() { return std::string(l10n::reply_texts().use_only_value_mask()); }

void mask_use_only_value(CliItemDetail& detail) {
  // The collected copies are wiping strings: they are zeroed as they go.
  const std::vector<base::SecretString> secrets = blotting_order(collected_secrets(detail));
  const std::string mask = use_only_mask();
  mask_if_filled(detail.password, mask);
  mask_if_filled(detail.totp_seed, mask);
  if (is_secure_note(detail)) mask_if_filled(detail.notes, mask);
  // Either sign is enough: the flag on the value, or a selected field whose name is a secret one.
  if (detail.selected_value_secret || (detail.selected_field && is_secret_field_name(*detail.selected_field)))
    mask_if_filled(detail.selected_field_value, mask);
  mask_json(detail.body, false, mask);
  for (auto& custom : detail.custom_fields)
    if (custom.is_secret && !custom.value.empty()) custom.value = mask;
  if (!secrets.empty()) blot_detail(detail, secrets);
  // Set even when the detail held nothing to mask.
  detail.ai_use_only = true;
}

void scrub_secrets(base::SecretString& text, std::span<const base::SecretString> secrets) {
  // Secrets are applied in the order given and without a length limit, so a caller that passes its
  // own list should put longer ones first.
  for (const auto& secret : secrets) {
    replace_all(text, secret.view());
    const base::SecretString twin = percent_encoded(secret.view());
    // A secret made only of unreserved characters encodes to itself and needs no second pass.
    if (twin.view() != secret.view()) replace_all(text, twin.view());
  }
}

void mask_secret_json(base::json::Value& value, bool force) { mask_json(value, force, use_only_mask()); }

// Follows the same force rule as mask_json, but copies the strings instead of replacing them.
// Empty strings are collected too.
void collect_secret_json_strings(const base::json::Value& value, bool force, std::vector<base::SecretString>& out) {
  if (const auto* text = value.if_string()) {
    if (force) out.push_back(*text);
  } else if (const auto* array = value.if_array()) {
    for (const auto& element : *array) collect_secret_json_strings(element, force, out);
  } else if (const auto* object = value.if_object()) {
    for (const auto& member : *object)
      collect_secret_json_strings(member.value, force || is_secret_field_name(member.key.view()), out);
  }
}

// Keys play no part here: each string value in the tree is scrubbed, at any depth.
void scrub_json_strings(base::json::Value& value, std::span<const base::SecretString> secrets) {
  if (auto* text = value.if_string()) {
    scrub_secrets(*text, secrets);
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) scrub_json_strings(element, secrets);
  } else if (auto* object = value.if_object()) {
    for (auto& member : *object) scrub_json_strings(member.value, secrets);
  }
}

std::optional<std::string_view> next_secret_value(std::span<const VariableRecord> records, std::size_t& at) {
  while (at < records.size()) {
    // The position moves on before the record is tested, so skipped records are not seen again.
    // With a plain record, a secret of 4 bytes and one of 8, a call from 0 returns the third value
    // and leaves `at` at 3; the next call gives none.
    const VariableRecord& record = records[at++];
    bool counted = record.secret;
    if (record.field)
      for (std::string_view name : secret_field_names)
        counted = counted || vault_core::equals_ignoring_ascii_case(*record.field, name);
    // The view points into the record, so the records must outlive its use.
    if (counted && record.value && record.value->size() >= shortest_blotted) return record.value->view();
  }
  return std::nullopt;
}

}  // namespace safecore::socket_requests
