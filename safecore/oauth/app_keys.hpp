// The client ids this build was configured with (CMake settings
// ORBALEN_DROPBOX_APP_KEY and ORBALEN_ONEDRIVE_CLIENT_ID, empty unless an app
// is registered for the build); "DROPBOX_APP_KEY" and "ONEDRIVE_APP_KEY"
// override them at run time.
#pragma once

#include <string_view>

namespace safecore::oauth {

std::string_view built_in_dropbox_app_key() noexcept;
std::string_view built_in_onedrive_client_id() noexcept;

}  // namespace safecore::oauth
