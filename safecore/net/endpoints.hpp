// Where the cloud providers live: the published hosts by default; tests and
// private set-ups point them elsewhere (https, or http to this machine) and
// may add a trust anchor file of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace safecore::net {

struct CloudEndpoints {
  std::string dropbox_api = "https://api.dropboxapi.com";          // RPC and token endpoints
  std::string dropbox_content = "https://content.dropboxapi.com";  // upload and download
  std::string dropbox_authorize = "https://www.dropbox.com/oauth2/authorize";
  std::string graph = "https://graph.microsoft.com/v1.0";
  std::string microsoft_login = "https://login.microsoftonline.com";  // the identity platform
  std::optional<std::string> ca_file;                                 // trust anchors in place of the system's
  std::uint16_t oauth_port = 53682;                                   // the sign-in's loopback listener
};

// A copy of the process's endpoints.
CloudEndpoints cloud_endpoints();
void set_cloud_endpoints(CloudEndpoints endpoints);

}  // namespace safecore::net
