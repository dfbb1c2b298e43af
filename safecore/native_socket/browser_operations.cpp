/*
 * Connects the browser's requests to the functions that carry them out, passing along the shared
 * state. Operations that reply with data return a closure that owns the reply and writes its JSON
 * when called, or else an error text. Where the user has to agree, a callback or a direct call
 * leads to confirmed(), the one place here where an answer becomes success or an error.
 */
#include "safecore/native_socket/browser_operations.hpp"

#include <array>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/browser_credentials.hpp"
#include "safecore/native_socket/browser_passkeys.hpp"
#include "safecore/native_socket/popup.hpp"
#include "safecore/native_socket/popup_state.hpp"

namespace safecore::native_socket {

namespace {

constexpr std::string_view denied_error = "denied";

// Turns a handler's result into a reply. The value is moved into the closure because writing
// happens after the handler's own result is gone. Errors are settled before that point: once a
// closure is returned, it has no way to report one. `write` is called as (writer, reply), which
// lets functions such as write_candidates be passed directly.
template <class Reply, class Writer>
socket_requests::OperationResult written(std::expected<Reply, std::string> result, Writer write) {
  if (!result) return std::unexpected(std::move(result.error()));
  return [reply = std::move(*result), write](base::json::Writer& writer) { write(writer, reply); };
}

// Shared by saving and updating, which both answer with just the written item's id, as in
// {"id":"..."}.
socket_requests::OperationResult item_id_reply(std::expected<std::string, std::string> id) {
  if (!id) return std::unexpected(std::move(id.error()));
  return [written_id = std::move(*id)](base::json::Writer& writer) {
    writer.begin_object();
    writer.key("id");
    writer.string(written_id);
    writer.end_object();
  };
}

// The characters that form encoding leaves as they are. The ranges are spelled out so the result
// does not hang on the locale, as isalnum would. A tilde is not among them and becomes %7E.
bool form_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

std::string quick_access_url(std::string_view origin, bool search) {
  std::string link = "orbalen://quick-access?origin=";
  for (const char c : origin) {
    // Plain char may be signed. Without the cast, the byte C3 of a UTF-8 letter could be formatted
    // as the negative number -3D instead of C3.
    const auto byte = static_cast<unsigned char>(c);
    if (form_unreserved(byte))
      link.push_back(c);
    else if (byte == ' ')
      link.push_back('+');
    else
      link += fmt::format("%{:02X}", byte);
  }
  if (search) link += "&search=1";
  return link;
}

// `client` is handed to the base without a move because its state and confirmations are still read
// afterwards. `browser` is not needed again and is moved into the member.
BrowserOperations::BrowserOperations(ClientServices client, BrowserServices browser)
    : ClientOperations(client),
      state_(client.state),
      confirmations_(client.confirmations),
      browser_(std::move(browser)) {}

// No confirmation is asked, since a candidate holds a title, username and addresses but no
// password or code.
socket_requests::OperationResult BrowserOperations::get_candidates(const socket_requests::GetCandidates& request) {
  return written(handle_get_candidates(state_, request.host), write_candidates);
}

socket_requests::OperationResult BrowserOperations::fetch_credentials(
    const socket_requests::FetchCredentials& request) {
  // The callback is run, if at all, before handle_fetch_credentials returns, so capturing `this`
  // is enough. Whether it runs depends on the login's re-authentication flag, which only the
  // handler has read.
  return written(handle_fetch_credentials(state_, request, [this](std::string_view title) { return reauth(title); }),
                 write_credentials);
}

socket_requests::OperationResult BrowserOperations::get_totp_code(const socket_requests::GetTotpCode& request) {
  return written(handle_get_totp_code(state_, request, [this](std::string_view title) { return reauth(title); }),
                 [](base::json::Writer& writer, const TotpCodeReply& reply) {
                   // A code with twelve seconds left is written as
                   // {"code":"123456","remaining_seconds":12}. The code is a string, so leading
                   // zeros survive.
                   writer.begin_object();
                   writer.key("code");
                   writer.string(reply.code.view());
                   writer.key("remaining_seconds");
                   writer.unsigned_integer(reply.remaining_seconds);
                   writer.end_object();
                 });
}

socket_requests::OperationResult BrowserOperations::save_credential(const socket_requests::SaveCredential& request) {
  return item_id_reply(handle_save_credential(state_, request));
}

socket_requests::OperationResult BrowserOperations::update_credential(
    const socket_requests::UpdateCredential& request) {
  return item_id_reply(handle_update_credential(state_, request));
}

std::expected<void, std::string> BrowserOperations::quick_access_link(std::string_view origin, bool search) {
  // The opener is optional. Without one the request fails with a text, and the link is not even
  // built.
  if (!browser_.open_url) return std::unexpected(std::string("no URL opener"));
  return browser_.open_url(quick_access_url(origin, search));
}

socket_requests::OperationResult BrowserOperations::popup_list(const socket_requests::PopupList& request) {
  return written(popup::handle_popup_list(state_, request), popup::write_popup_list);
}

socket_requests::OperationResult BrowserOperations::popup_item(const socket_requests::PopupItem& request) {
  return written(popup::handle_popup_item(state_, request), popup::write_popup_item);
}

socket_requests::OperationResult BrowserOperations::popup_reveal(const socket_requests::PopupReveal& request) {
  return written(popup::handle_popup_reveal(state_, request, [this](std::string_view title) { return reauth(title); }),
                 popup::write_popup_reveal);
}

// Returns success or an error and no value, so nothing that was copied appears in the reply and no
// JSON writer is involved.
std::expected<void, std::string> BrowserOperations::popup_copy(const socket_requests::PopupCopy& request) {
  return popup::handle_popup_copy(state_, browser_.popup, request,
                                  [this](std::string_view title) { return reauth(title); });
}

std::expected<std::string, std::string> BrowserOperations::webauthn_rp_origin(
    std::string_view rp_id, const std::optional<std::string>& origin) {
  // The namespace has to be written out: inside the class the bare name finds this method first,
  // and it would call itself without end.
  return native_socket::webauthn_rp_origin(rp_id, origin);
}

// A new passkey is a new way into an account: the user sees which browser
// asks for which site before it is made.
socket_requests::OperationResult BrowserOperations::webauthn_create(const socket_requests::WebauthnCreate& request,
                                                                    std::string_view browser) {
  const auto& texts = l10n::desktop_texts();
  const std::string headline = texts.confirm_passkey_create(browser, request.rp_id);
  // A request without a user name still gets an account line in the summary, only with an empty
  // value.
  const std::string account = request.user_name.value_or(std::string());
  const std::array<cli_confirm::SummaryLine, 3> lines = {{{texts.confirm_label_site(), request.rp_id},
                                                          {texts.confirm_label_account(), account},
                                                          {texts.confirm_label_browser(), browser}}};
  // The order matters: handle_webauthn_create is reached only once the user has approved. A
  // refusal, or a question that could not be put, returns here with no passkey made.
  if (auto asked = confirmed("passkey_create", cli_confirm::format_summary(headline, lines)); !asked)
    return std::unexpected(std::move(asked.error()));
  return written(handle_webauthn_create(state_, request), write_webauthn_create);
}

std::expected<base::SecretString, std::string> BrowserOperations::webauthn_check_client_data(
    std::string_view client_data_b64, std::string_view origin) {
  // Qualified for the same reason as in webauthn_rp_origin: the method and the function share a
  // name.
  return native_socket::webauthn_check_client_data(client_data_b64, origin);
}

socket_requests::OperationResult BrowserOperations::webauthn_find_passkeys(const socket_requests::WebauthnGet& request,
                                                                           const base::SecretString& client_data,
                                                                           std::string_view browser) {
  // The card names the account signed in to, as the one that made the passkey did.
  const PresenceCheck present = [this, browser](std::string_view rp_id, std::string_view title,
                                                std::string_view account) {
    // Site, title and account arrive as arguments from the passkey search, while the browser's
    // name is captured from this request. When a passkey is created, site and account come from
    // the request itself.
    const auto& texts = l10n::desktop_texts();
    const std::string headline = texts.confirm_passkey_use(browser, rp_id, title);
    const std::array<cli_confirm::SummaryLine, 3> lines = {{{texts.confirm_label_site(), rp_id},
                                                            {texts.confirm_label_account(), account},
                                                            {texts.confirm_label_browser(), browser}}};
    return confirmed("passkey_sign_in", cli_confirm::format_summary(headline, lines));
  };
  return written(native_socket::webauthn_find_passkeys(state_, request, client_data, present), write_webauthn_get);
}

// Tells two failures apart: when no answer could be had, the registry's own error is passed on;
// when the user said no, the text is "denied". Only an approved answer gives success, so callers
// may go ahead on success alone.
std::expected<void, std::string> BrowserOperations::confirmed(std::string_view kind, std::string_view detail) {
  auto answer = confirmations_.request_confirmation(kind, detail);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved) return std::unexpected(std::string(denied_error));
  return {};
}

// The question behind credentials, one-time codes and the popup's reveal and copy. It names the
// login by its title in the headline and adds no summary lines.
std::expected<void, std::string> BrowserOperations::reauth(std::string_view title) {
  return confirmed("extension_take",
                   cli_confirm::format_summary(l10n::desktop_texts().confirm_extension_takes(title), {}));
}

}  // namespace safecore::native_socket
