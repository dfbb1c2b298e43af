#include "safecore/login_fill/login_fill.hpp"

#include <string>

#include "base/uuid.hpp"
#include "generated/safecore/api/totp/functions.hpp"
#include "safecore/l10n/desktop_texts.hpp"

namespace safecore::login_fill {

namespace {

std::optional<std::string> plain_copy(const vault_core::OptionalText& text) {
  if (!text) return std::nullopt;
  return std::string(text->view());
}

void add_code(api::vault::LoginFillDto& fill, const vault_core::OptionalText& secret,
              std::optional<std::int64_t> unix_seconds) {
  if (!secret) return;
  auto code = api::totp::generate_totp(*secret, unix_seconds);
  if (!code) return;
  fill.totp_code = std::move(code->code);
  fill.remaining_seconds = code->remaining_seconds;
}

}  // namespace

CoreResult<api::vault::LoginFillDto> fill_for_item(session::CoreState& state, std::string_view item_id,
                                                   std::optional<std::int64_t> unix_seconds) {
  auto id = base::parse_uuid(item_id);
  if (!id)
    return std::unexpected(
        FfiError::InvalidInput{std::string(l10n::texts_in(state.reply_language()).invalid_item_id())});
  return state.with_session_or_active(
      std::nullopt, [&](session::Session& session) -> std::expected<api::vault::LoginFillDto, FfiError> {
        auto item = session.manager.get_item(session.keys, *id);
        if (!item) return std::unexpected(FfiError::from_core_error(std::move(item.error())));
        const auto* login = std::get_if<vault_core::LoginBody>(&item->body.value);
        if (login == nullptr) return std::unexpected(FfiError::InvalidInput{"not a login item"});
        api::vault::LoginFillDto fill;
        fill.item_id = std::string(item_id);
        fill.title = std::string(item->title.view());
        fill.username = plain_copy(login->username);
        fill.password = login->password;
        add_code(fill, login->totp, unix_seconds);
        // A fill must not fail because its last-used time could not be noted,
        // nor write into a vault folder a key rotation is copying.
        if (!state.item_writes_refused()) (void)session.manager.edits().record_item_use(session.keys, *id);
        return fill;
      });
}

}  // namespace safecore::login_fill
