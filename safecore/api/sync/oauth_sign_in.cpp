// api::sync: finishing and abandoning the Dropbox and OneDrive sign-ins.
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/dropbox_oauth/dropbox_oauth.hpp"
#include "safecore/onedrive_oauth/onedrive_oauth.hpp"

namespace safecore::api::sync {

namespace {

// The refresh token stays optional here, so a reply without one reaches the caller as missing and
// not as an empty secret.
DropboxTokensDto dropbox_tokens(oauth::TokenResp tokens) {
  return DropboxTokensDto{std::move(tokens.access_token), std::move(tokens.refresh_token)};
}

OneDriveTokensDto onedrive_tokens(oauth::TokenResp tokens) {
  // This record has no way to say "missing", so an absent refresh token becomes an empty secret.
  // Callers must test for empty before storing it over an older one.
  return OneDriveTokensDto{std::move(tokens.access_token),
                           std::move(tokens.refresh_token).value_or(base::SecretString())};
}

}  // namespace

void dropbox_oauth_cancel() { dropbox_oauth::cancel(); }

std::expected<DropboxTokensDto, FfiError> dropbox_oauth_submit_code(base::SecretString code, std::string state) {
  auto tokens = dropbox_oauth::submit_code(code, state);
  // Submitting keeps the kind of sync error through the shared conversion, unlike waiting, which
  // reports every failure as Internal.
  if (!tokens) return std::unexpected(FfiError::from_sync_error(std::move(tokens.error())));
  return dropbox_tokens(std::move(*tokens));
}

std::expected<DropboxTokensDto, FfiError> dropbox_oauth_wait() {
  auto tokens = dropbox_oauth::wait();
  // The prefix tells which sign-in failed, as in "dropbox oauth wait: " followed by the error's
  // text. The cause is attached separately because the Internal text alone would lose it.
  if (!tokens)
    return std::unexpected(FfiError(FfiError::Internal{"dropbox oauth wait: " + tokens.error().display()})
                               .with_cause(tokens.error().cause()));
  return dropbox_tokens(std::move(*tokens));
}

void onedrive_oauth_cancel() { onedrive_oauth::cancel(); }

std::expected<OneDriveTokensDto, FfiError> onedrive_oauth_submit_code(base::SecretString code) {
  auto tokens = onedrive_oauth::submit_code(code);
  if (!tokens) return std::unexpected(FfiError::from_sync_error(std::move(tokens.error())));
  return onedrive_tokens(std::move(*tokens));
}

std::expected<OneDriveTokensDto, FfiError> onedrive_oauth_wait() {
  auto tokens = onedrive_oauth::wait();
  // Same shape as the Dropbox wait: Internal with a prefixed text, and the original cause carried
  // along for callers that branch on it.
  if (!tokens)
    return std::unexpected(FfiError(FfiError::Internal{"onedrive oauth wait: " + tokens.error().display()})
                               .with_cause(tokens.error().cause()));
  return onedrive_tokens(std::move(*tokens));
}

}  // namespace safecore::api::sync
