#include "vault_core/import/kdbx/import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/uuid.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/one_pux/import.hpp"
#include "vault_core/import/text_language.hpp"

namespace vault_core::import::kdbx {

namespace kdbx_import_impl {

bool names_wrong_key(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower.find("incorrect") != std::string::npos || lower.find("mac") != std::string::npos ||
         lower.find("checksum") != std::string::npos;
}

VaultError open_error(const std::string& text) {
  if (names_wrong_key(text))
    return VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Decrypt));
  return VaultError::invalid_data(fmt::format("kdbx parse failed: {}", text));
}

constexpr std::array<std::string_view, 6> standard_keys{"Title", "UserName", "Password", "URL", "Notes", "otp"};

bool is_standard_key(std::string_view key) {
  return std::find(standard_keys.begin(), standard_keys.end(), key) != standard_keys.end();
}

OptionalText trimmed_field(const Entry& entry, std::string_view key) {
  const auto text = entry.text(key);
  if (!text) return std::nullopt;
  const std::string_view t = trim_white_space(*text);
  if (t.empty()) return std::nullopt;
  return Text(t);
}

VaultResult<List<CustomField>> custom_fields(const Entry& entry) {
  List<CustomField> out;
  for (const EntryField& field : entry.fields) {
    if (field.kind == FieldKind::attached_data || is_standard_key(field.key.view())) continue;
    if (field.kind == FieldKind::protected_text && !base::is_valid_utf8(field.text.view())) continue;
    if (field.text.empty()) continue;
    auto id = base::generate_uuid_v7();
    if (!id) return std::unexpected(VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng)));
    const auto type = field.kind == FieldKind::protected_text ? CustomFieldType::Concealed : CustomFieldType::Text;
    out.push_back(CustomField{*id, field.key, type, field.text, 0});
  }
  return out;
}

TextList tags_of(const CollectedEntry& collected) {
  TextList tags;
  auto add = [&](std::string_view name) {
    const std::string_view t = trim_white_space(name);
    if (t.empty()) return;
    if (std::none_of(tags.begin(), tags.end(), [&](const Text& have) { return have.view() == t; }))
      tags.emplace_back(t);
  };
  for (std::string_view name : collected.path)
    if (name != "Root") add(name);
  for (const base::SecretString& tag : collected.entry->tags) add(tag.view());
  return tags;
}

LoginBody login_body(const Entry& entry) {
  LoginBody body;
  body.username = trimmed_field(entry, "UserName");
  if (const auto password = entry.text("Password"); password && !password->empty()) body.password = Text(*password);
  if (auto url = trimmed_field(entry, "URL")) body.urls.push_back(LoginUrl{std::move(*url), UrlMatchMode::BaseDomain});
  if (const auto otp = entry.text("otp")) body.totp = Text(*otp);
  body.notes = trimmed_field(entry, "Notes");
  return body;
}

struct Walk {
  const manager::VaultManager& vault;
  const manager::VaultKeys& keys;
  ImportResultDto result{};
};

std::string numbered(std::uint64_t n, std::string_view chinese, std::string_view english) {
  return fmt::format(fmt::runtime(localized(chinese, english)), n);
}

void add_attachments(Walk& walk, std::uint64_t n, const base::Uuid& item_id, const Entry& entry) {
  for (const EntryField& field : entry.fields) {
    if (field.kind != FieldKind::attached_data || !field.data || field.data->empty()) continue;
    const std::string_view name = field.key.view();
    auto added = walk.vault.add_attachment(walk.keys, item_id, name, one_pux::mime_type_for(name), *field.data);
    if (!added)
      walk.result.messages.push_back(
          fmt::format(fmt::runtime(localized("第 {} 项附件「{}」失败:{}", "Item {}: attachment \"{}\" failed: {}")), n,
                      name, added.error().describe()));
  }
}

void import_entry(Walk& walk, std::uint64_t n, const CollectedEntry& collected) {
  const Entry& entry = *collected.entry;
  auto title = trimmed_field(entry, "Title");
  if (!title) return walk.result.skip(numbered(n, "第 {} 项:空标题", "Item {}: no title"));
  ItemPayload payload;
  payload.title = std::move(*title);
  payload.body = ItemBody(login_body(entry));
  payload.subtitle = payload.body.subtitle();
  payload.tags = tags_of(collected);
  VaultResult<ItemRecord> created = [&]() -> VaultResult<ItemRecord> {
    auto fields = custom_fields(entry);
    if (!fields) return std::unexpected(fields.error());
    payload.custom_fields = std::move(*fields);
    replace_invalid_utf8(payload);
    return walk.vault.create_item(walk.keys, std::move(payload));
  }();
  if (!created)
    return walk.result.skip(fmt::format(fmt::runtime(localized("第 {} 项写入失败:{}", "Item {}: couldn't save it: {}")),
                                        n, created.error().describe()));
  walk.result.count_imported();
  add_attachments(walk, n, created->id, entry);
}

}  // namespace kdbx_import_impl

void collect_entries(const Group& group, std::vector<std::string_view>& path, std::vector<CollectedEntry>& out) {
  for (const GroupChild& child : group.children) {
    if (const auto* sub = std::get_if<std::unique_ptr<Group>>(&child)) {
      path.push_back((*sub)->name.view());
      collect_entries(**sub, path, out);
      path.pop_back();
    } else {
      out.push_back(CollectedEntry{path, &std::get<Entry>(child)});
    }
  }
}

VaultResult<Database> open_with_credentials(std::span<const std::uint8_t> database, std::string_view password,
                                            std::optional<std::span<const std::uint8_t>> key_file,
                                            const ReadLimits& limits) {
  DatabaseKey key;
  if (key_file) {
    if (auto read = key.read_key_file(*key_file); !read)
      return std::unexpected(VaultError::invalid_data(fmt::format("keyfile invalid: {}", read.error())));
    if (password.empty()) {
      // A database protected by its key file alone has no password part.
      auto opened = open_database(database, key, limits);
      if (opened) return std::move(*opened);
      if (!kdbx_import_impl::names_wrong_key(opened.error()))
        return std::unexpected(kdbx_import_impl::open_error(opened.error()));
    }
  }
  key.set_password(password);
  auto opened = open_database(database, key, limits);
  if (!opened) return std::unexpected(kdbx_import_impl::open_error(opened.error()));
  return std::move(*opened);
}

VaultResult<ImportResultDto> import_opened(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                           const Database& database) {
  std::vector<std::string_view> path;
  std::vector<CollectedEntry> entries;
  collect_entries(database.root, path, entries);
  kdbx_import_impl::Walk walk{vault, keys};
  std::uint64_t n = 0;
  for (const CollectedEntry& collected : entries) kdbx_import_impl::import_entry(walk, ++n, collected);
  return std::move(walk.result);
}

VaultResult<ImportResultDto> import_entries(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                            std::span<const std::uint8_t> database, std::string_view password,
                                            std::optional<std::span<const std::uint8_t>> key_file) {
  auto opened = open_with_credentials(database, password, key_file);
  if (!opened) return std::unexpected(opened.error());
  return import_opened(vault, keys, *opened);
}

}  // namespace vault_core::import::kdbx
