/*
 * Turns one vault item into a share blob and a share key, and turns such a pair back into an item.
 * Creating checks the input first, then looks the item up and seals it inside one session
 * callback. Opening parses both texts, decrypts them and yields the item's JSON text; importing
 * builds on opening, then reads the item, strips it through received_item and stores it. These
 * functions keep no state of their own, and input is checked before a session is asked for.
 */
#include "safecore/sharing/envelope.hpp"

#include <limits>
#include <utility>

#include "base/uuid.hpp"
#include "crypto_core/share.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/utf8.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::sharing {

namespace {

using l10n::ReplyLanguage;
using vault_core::ItemPayload;

FfiError invalid_input(std::string_view text) { return FfiError::InvalidInput{std::string(text)}; }

std::expected<void, FfiError> check_ttl(const ReplyLanguage& language, std::uint64_t ttl_seconds) {
  if (ttl_seconds == 0) return std::unexpected(invalid_input(l10n::texts_in(language).share_expiry_zero()));
  // The limit itself is allowed: 604'800 seconds passes, 604'801 is refused.
  if (ttl_seconds > max_ttl_seconds)
    return std::unexpected(invalid_input(l10n::texts_in(language).share_expiry_too_long()));
  return {};
}

// now + ttl, held at the largest time instead of wrapping.
std::uint64_t expiry_time(std::uint64_t now_seconds, std::uint64_t ttl_seconds) {
  constexpr std::uint64_t latest = std::numeric_limits<std::uint64_t>::max();
  // The test subtracts from the largest value because an unsigned sum would already have wrapped
  // by the time it was checked. With a life of 600 and a time of latest - 100, the plain sum would
  // wrap to 499, an expiry long past; here the result is latest.
  return now_seconds > latest - ttl_seconds ? latest : now_seconds + ttl_seconds;
}

// Borrows the characters without copying them, so the text has to outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view text_of(const base::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::expected<api::vault::ShareEnvelopeDto, FfiError> seal_item(const ItemPayload& item, std::uint64_t expires_at) {
  const base::SecretString plaintext = item.serialize();
  // The same expires_at goes into the sealing here and into the envelope below, so the time
  // reported to the sender is the one that was sealed.
  auto sealed = crypto_core::share::seal_share(bytes_of(plaintext.view()), expires_at);
  if (!sealed) return std::unexpected(FfiError::Internal{std::string(l10n::desktop_texts().share_seal_failed())});
  api::vault::ShareEnvelopeDto envelope;
  envelope.share_blob = crypto_core::share::format_share_blob(sealed->blob);
  envelope.share_key = crypto_core::share::format_share_key(sealed->key);
  // Wiped only after format_share_key has made its text. The envelope keeps that text, since the
  // recipient needs it.
  sealed->key.wipe();
  envelope.expires_at = expires_at;
  return envelope;
}

std::expected<ItemPayload, FfiError> read_shared_item(const ReplyLanguage& language, std::string_view plaintext) {
  auto item = ItemPayload::deserialize(plaintext);
  if (!item) {
    const std::string reason = item.error().to_string();
    return std::unexpected(FfiError::InvalidInput{l10n::texts_in(language).share_item_unreadable(reason)});
  }
  // A payload can parse and still have a blank title, so this is checked apart from the parsing.
  if (vault_core::is_blank(item->title))
    return std::unexpected(invalid_input(l10n::texts_in(language).share_item_untitled()));
  return std::move(*item);
}

}  // namespace

CoreResult<api::vault::ShareEnvelopeDto> create_share_envelope(session::CoreState& state, std::string_view item_id,
                                                               std::uint64_t ttl_seconds, std::uint64_t now_seconds) {
  const ReplyLanguage& language = state.reply_language();
  // Checked before the id and before any session is asked for, so a bad life is reported as such
  // whatever state the vault is in.
  if (auto ttl = check_ttl(language, ttl_seconds); !ttl) return std::unexpected(std::move(ttl.error()));
  auto id = base::parse_uuid(item_id);
  if (!id) return std::unexpected(invalid_input(l10n::texts_in(language).invalid_item_id()));
  const std::uint64_t expires_at = expiry_time(now_seconds, ttl_seconds);
  return state.with_session_or_active(
      std::nullopt, [&](session::Session& session) -> std::expected<api::vault::ShareEnvelopeDto, FfiError> {
        auto item = session.manager.get_item(session.keys, *id);
        if (!item) return std::unexpected(FfiError::from_core_error(std::move(item.error())));
        return seal_item(*item, expires_at);
      });
}

std::expected<base::SecretString, FfiError> open_share_envelope(const ReplyLanguage& language,
                                                                std::string_view share_blob, std::string_view share_key,
                                                                std::uint64_t now_seconds) {
  // The two texts are parsed one by one, so that the message can tell a malformed link from a
  // malformed key.
  auto blob = crypto_core::share::parse_share_blob(share_blob);
  if (!blob) return std::unexpected(invalid_input(l10n::texts_in(language).share_link_invalid()));
  auto key = crypto_core::share::parse_share_key(share_key);
  if (!key) return std::unexpected(invalid_input(l10n::texts_in(language).share_key_invalid()));
  auto opened = crypto_core::share::open_share(*blob, *key, now_seconds);
  // Wiped before the result is looked at, so the parsed key is cleared on success and failure
  // alike.
  key->wipe();
  if (!opened) return std::unexpected(FfiError::InvalidCredentials{});
  // Only a view into the opened bytes; the SecretString returned below takes its own copy before
  // they go.
  const std::string_view plaintext = text_of(*opened);
  if (!is_valid_utf8(plaintext))
    return std::unexpected(FfiError::Internal{std::string(l10n::desktop_texts().share_plaintext_not_utf8())});
  return base::SecretString(plaintext);
}

CoreResult<std::string> import_share_envelope(session::CoreState& state, std::string_view share_blob,
                                              std::string_view share_key, std::uint64_t now_seconds) {
  const ReplyLanguage& language = state.reply_language();
  auto plaintext = open_share_envelope(language, share_blob, share_key, now_seconds);
  if (!plaintext) return std::unexpected(std::move(plaintext.error()));
  // The envelope is opened and its item checked before a writable session is asked for, so a bad
  // one never reaches the vault.
  auto item = read_shared_item(language, plaintext->view());
  if (!item) return std::unexpected(std::move(item.error()));
  ItemPayload received = received_item(std::move(*item));
  return state.with_writable_session_or_active(
      std::nullopt, [&](session::Session& session) -> vault_core::VaultResult<std::string> {
        // The callback moves the item out, so it relies on being run no more than once.
        auto created = session.manager.edits().create_item(session.keys, std::move(received));
        if (!created) return std::unexpected(std::move(created.error()));
        return created->id.to_string();
      });
}

// Works on its own copy; a member not named here, such as the title, body or tags, passes through
// unchanged.
ItemPayload received_item(ItemPayload shared) {
  shared.ai_readable = false;
  shared.ai_use_only = false;
  shared.watchtower_ignored = false;
  shared.attachments.clear();
  return shared;
}

}  // namespace safecore::sharing
