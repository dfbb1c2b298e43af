// The bridge's own bodies of the four sign-in starts: the loopback forms open
// the listener that the waits poll; the app-redirect forms only remember the
// flow, whose code comes back through the app's link.
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/dropbox_oauth/dropbox_oauth.hpp"
#include "safecore/onedrive_oauth/onedrive_oauth.hpp"

namespace safecore::api::sync {

std::expected<std::string, FfiError> dropbox_oauth_start() {
  auto url = dropbox_oauth::start_flow(dropbox_oauth::loopback_redirect_uri(), true);
  if (!url) return std::unexpected(FfiError::Internal{"dropbox oauth start: " + url.error().display()});
  return std::move(*url);
}

std::expected<std::string, FfiError> dropbox_oauth_start_app_redirect() {
  auto url = dropbox_oauth::start_flow(std::string(dropbox_oauth::app_redirect_uri), false);
  if (!url) return std::unexpected(FfiError::from_sync_error(std::move(url.error())));
  return std::move(*url);
}

std::expected<std::string, FfiError> onedrive_oauth_start() {
  auto url = onedrive_oauth::start_flow(onedrive_oauth::loopback_redirect_uri(), true);
  if (!url) return std::unexpected(FfiError::Internal{"onedrive oauth start: " + url.error().display()});
  return std::move(*url);
}

std::expected<std::string, FfiError> onedrive_oauth_start_app_redirect() {
  auto url = onedrive_oauth::start_flow(std::string(onedrive_oauth::app_redirect_uri), false);
  if (!url) return std::unexpected(FfiError::from_sync_error(std::move(url.error())));
  return std::move(*url);
}

}  // namespace safecore::api::sync
