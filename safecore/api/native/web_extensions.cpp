// api::native: the browser extensions the user allowed in the window, as
// the settings list them, and taking one back.
#include "generated/safecore/api/native/functions.hpp"
#include "safecore/native_socket/browser_caller.hpp"

namespace safecore::api::native {

std::expected<std::vector<AllowedWebExtension>, FfiError> web_extension_list() {
  auto entries = native_socket::extension_allow_list().list();
  if (!entries) return std::unexpected(FfiError::Io{std::move(entries.error())});
  std::vector<AllowedWebExtension> out;
  out.reserve(entries->size());
  for (auto& entry : *entries)
    out.push_back(
        AllowedWebExtension{std::move(entry.caller.browser), std::move(entry.caller.extension), entry.allowed_at_ms});
  return out;
}

// Whether it was allowed; its next request asks again in the window.
std::expected<bool, FfiError> web_extension_revoke(std::string browser, std::string extension) {
  // The settings list the extension by browser; taking it back there takes
  // it back in every profile of that browser.
  auto removed = native_socket::extension_allow_list().revoke_everywhere(browser, extension);
  if (!removed) return std::unexpected(FfiError::Io{std::move(removed.error())});
  return *removed;
}

}  // namespace safecore::api::native
