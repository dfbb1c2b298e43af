// The api::vault import entry points. Input checks come first (a locked
// vault still gets its "empty" message); the read step that needs no vault
// (unzip, parse) runs before the sessions lock is taken, so a large archive
// does not block the UI's lock-state polls; the writes run in the active
// vault's writable session, inside one import batch.
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "safecore/api/vault/import.hpp"

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/import/one_pux/import.hpp"
#include "vault_core/manager/import_batches.hpp"

namespace safecore::api::vault {

namespace {

ImportResultDto to_dto(vault_core::ImportResultDto result) {
  return ImportResultDto{result.imported, result.skipped, std::move(result.messages), result.earlier_import_taken_back};
}

using Texts = l10n::CoreLocalizations;
using base::l10n::Language;

// The importers word their messages in the language of the UI's replies.
Language import_language(const session::CoreState& state) {
  return state.reply_language().chinese() ? Language::Zh : Language::En;
}

std::expected<ImportResultDto, FfiError> empty_input(session::CoreState& state,
                                                     std::string_view (Texts::*text)() const noexcept) {
  return std::unexpected(
      FfiError(FfiError::InvalidInput{std::string((l10n::texts_in(state.reply_language()).*text)())}));
}

using vault_core::ImportRefusal;
using Sentence = std::string_view (Texts::*)() const noexcept;

// What the user can do about a refused file, by the refusal's kind.
constexpr std::pair<ImportRefusal, Sentence> refusal_sentences[] = {
    {ImportRefusal::damaged_document, &Texts::import_refusal_damaged_document},
    {ImportRefusal::looks_like_bitwarden_csv, &Texts::import_refusal_bitwarden_csv},
    {ImportRefusal::looks_like_lastpass_csv, &Texts::import_refusal_lastpass_csv},
    {ImportRefusal::looks_like_csv, &Texts::import_refusal_csv},
    {ImportRefusal::looks_like_bitwarden_json, &Texts::import_refusal_bitwarden_json},
    {ImportRefusal::looks_like_credential_exchange, &Texts::import_refusal_credential_exchange},
    {ImportRefusal::looks_like_1pif, &Texts::import_refusal_1pif},
    {ImportRefusal::looks_like_json, &Texts::import_refusal_json},
    {ImportRefusal::looks_like_kdbx, &Texts::import_refusal_kdbx},
    {ImportRefusal::looks_like_zip, &Texts::import_refusal_zip},
    {ImportRefusal::not_keepass, &Texts::import_refusal_not_keepass},
    {ImportRefusal::keepass_damaged, &Texts::import_refusal_keepass_damaged},
    {ImportRefusal::keepass_key_derivation_too_costly, &Texts::import_refusal_keepass_key_derivation},
    {ImportRefusal::pux_archive_damaged, &Texts::import_refusal_pux_archive},
    {ImportRefusal::pux_document_missing, &Texts::import_refusal_pux_missing},
    {ImportRefusal::pux_document_in_folder, &Texts::import_refusal_pux_in_folder},
    {ImportRefusal::pux_document_encrypted, &Texts::import_refusal_pux_encrypted},
    {ImportRefusal::pux_document_damaged, &Texts::import_refusal_pux_damaged},
    {ImportRefusal::pux_document_not_utf8, &Texts::import_refusal_pux_not_utf8},
};

// A refused file's error with its sentence first, on a line of its own; the
// reader's words follow unchanged.
vault_core::VaultError with_remedy(vault_core::VaultError error, Language language) {
  using Kind = vault_core::VaultError::Kind;
  const auto* found = std::find_if(std::begin(refusal_sentences), std::end(refusal_sentences),
                                   [&](const auto& entry) { return entry.first == error.refusal(); });
  if (found == std::end(refusal_sentences)) return error;
  // In the language of the reader's words.
  const Texts& texts = Texts::of(language);
  std::string text = fmt::format("{}\n{}", (texts.*found->second)(), error.text());
  switch (error.kind()) {
    case Kind::InvalidArgument: return vault_core::VaultError::invalid_argument(std::move(text));
    case Kind::InvalidData: return vault_core::VaultError::invalid_data(std::move(text));
    case Kind::Serialization: return vault_core::VaultError::serialization(std::move(text));
    default: return error;
  }
}

FfiError refused(vault_core::VaultError error, Language language) {
  return FfiError::from_core_error(with_remedy(std::move(error), language));
}

template <class Write>
std::expected<ImportResultDto, FfiError> write_into_active_vault(session::CoreState& state, Write&& write) {
  return ffi_result(state.with_writable_session_or_active(
      std::nullopt, [&](session::Session& s) -> vault_core::VaultResult<ImportResultDto> {
        auto imported = write(s);
        if (!imported) return std::unexpected(with_remedy(std::move(imported.error()), import_language(state)));
        return to_dto(std::move(*imported));
      }));
}

}  // namespace

std::expected<ImportResultDto, FfiError> import_1pif_text(session::CoreState& state,
                                                          const ::base::SecretString& content) {
  if (vault_core::is_blank(content.view())) return empty_input(state, &Texts::import_1pif_empty);
  return write_into_active_vault(state, [&](session::Session& s) {
    return vault_core::manager::import_1pif_batch(s.manager, s.keys, content.view(), import_language(state));
  });
}

std::expected<ImportResultDto, FfiError> import_1pux_bundle(session::CoreState& state,
                                                            const ::base::SecretBytes& bundle) {
  if (bundle.empty()) return empty_input(state, &Texts::import_1pux_empty);
  // A damaged archive is refused before the vault is looked at; the vault's
  // state is still checked first, so a locked vault answers NotUnlocked.
  auto allowed =
      write_into_active_vault(state, [&](session::Session&) -> vault_core::VaultResult<vault_core::ImportResultDto> {
        return vault_core::ImportResultDto{};
      });
  if (!allowed) return allowed;
  auto opened = vault_core::import::one_pux::open_bundle(bundle, import_language(state));
  if (!opened) return std::unexpected(refused(std::move(opened.error()), import_language(state)));
  return write_into_active_vault(state, [&](session::Session& s) {
    return vault_core::manager::import_1pux_batch(s.manager, s.keys, std::move(*opened), import_language(state));
  });
}

std::expected<ImportResultDto, FfiError> import_bitwarden_json(session::CoreState& state,
                                                               const ::base::SecretString& content) {
  if (vault_core::is_blank(content.view())) return empty_input(state, &Texts::import_bitwarden_empty);
  return write_into_active_vault(state, [&](session::Session& s) {
    return vault_core::manager::import_bitwarden_batch(s.manager, s.keys, content.view(), import_language(state));
  });
}

std::expected<ImportResultDto, FfiError> import_cxf_json(session::CoreState& state,
                                                         const ::base::SecretString& content) {
  if (vault_core::is_blank(content.view())) return empty_input(state, &Texts::import_credential_exchange_empty);
  return write_into_active_vault(state, [&](session::Session& s) {
    return vault_core::manager::import_cxf_batch(s.manager, s.keys, content.view(), import_language(state));
  });
}

std::expected<ImportResultDto, FfiError> import_lastpass_csv(session::CoreState& state,
                                                             const ::base::SecretString& content) {
  if (vault_core::is_blank(content.view())) return empty_input(state, &Texts::import_lastpass_empty);
  return write_into_active_vault(state, [&](session::Session& s) {
    return vault_core::manager::import_lastpass_batch(s.manager, s.keys, content.view(), import_language(state));
  });
}

std::expected<ImportResultDto, FfiError> import_kdbx_database(session::CoreState& state,
                                                              std::span<const std::uint8_t> database,
                                                              const ::base::SecretString& password,
                                                              const std::optional<::base::SecretBytes>& key_file) {
  if (database.empty()) return empty_input(state, &Texts::import_kdbx_empty);
  // KeePass lets a database be saved with an empty password and no key file,
  // so no credential at all is still one to try; a key file of no bytes is none.
  auto allowed =
      write_into_active_vault(state, [&](session::Session&) -> vault_core::VaultResult<vault_core::ImportResultDto> {
        return vault_core::ImportResultDto{};
      });
  if (!allowed) return allowed;
  // The key derivation runs before the sessions lock is taken.
  std::optional<std::span<const std::uint8_t>> key_bytes;
  if (key_file && !key_file->empty()) key_bytes = std::span<const std::uint8_t>(*key_file);
  auto opened =
      vault_core::import::kdbx::open_with_credentials(database, password.view(), key_bytes, import_language(state));
  if (!opened) return std::unexpected(refused(std::move(opened.error()), import_language(state)));
  return write_into_active_vault(state, [&](session::Session& s) {
    return vault_core::manager::import_kdbx_batch(s.manager, s.keys, std::move(*opened), import_language(state));
  });
}

std::expected<ImportResultDto, FfiError> write_saved_logins(session::CoreState& state,
                                                            std::vector<SavedLoginDto> logins) {
  if (logins.empty()) return ImportResultDto{};
  std::vector<vault_core::ItemPayload> items;
  items.reserve(logins.size());
  // An empty text is a value the export did not give.
  auto given = [](std::string_view text) -> vault_core::OptionalText {
    if (text.empty()) return std::nullopt;
    return vault_core::Text(text);
  };
  for (SavedLoginDto& login : logins) {
    vault_core::LoginBody body;
    body.username = given(login.username);
    body.password = given(login.password.view());
    if (!login.url.empty()) body.urls.push_back(vault_core::LoginUrl{vault_core::Text(login.url)});
    body.totp = given(login.totp.view());
    body.notes = given(login.note);
    vault_core::ItemPayload item;
    item.title = vault_core::Text(login.name);
    item.body = vault_core::ItemBody(std::move(body));
    item.subtitle = item.body.subtitle();
    items.push_back(std::move(item));
  }
  return write_into_active_vault(state, [&](session::Session& s) {
    return vault_core::manager::import_items_batch(s.manager, s.keys, std::move(items), import_language(state));
  });
}

std::expected<ImportResultDto, FfiError> write_saved_logins(std::vector<SavedLoginDto> logins) {
  return write_saved_logins(session::core_state(), std::move(logins));
}

std::expected<ImportResultDto, FfiError> import_kdbx_database(std::vector<std::uint8_t> database,
                                                              ::base::SecretString password,
                                                              std::optional<::base::SecretBytes> key_file) {
  return import_kdbx_database(session::core_state(), database, password, key_file);
}

std::expected<ImportResultDto, FfiError> import_1pif_text(::base::SecretString content) {
  return import_1pif_text(session::core_state(), content);
}

std::expected<ImportResultDto, FfiError> import_1pux_bundle(::base::SecretBytes bundle) {
  return import_1pux_bundle(session::core_state(), bundle);
}

std::expected<ImportResultDto, FfiError> import_bitwarden_json(::base::SecretString content) {
  return import_bitwarden_json(session::core_state(), content);
}

std::expected<ImportResultDto, FfiError> import_cxf_json(::base::SecretString content) {
  return import_cxf_json(session::core_state(), content);
}

std::expected<ImportResultDto, FfiError> import_lastpass_csv(::base::SecretString content) {
  return import_lastpass_csv(session::core_state(), content);
}

}  // namespace safecore::api::vault
