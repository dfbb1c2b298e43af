// For the LAN client tests: a real LAN server on loopback with one paired
// token, and an HTTPS stand-in over the same connection layer that answers
// as a test tells it (old servers, malformed replies).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "safecore/lan_sync/client/lan_client_store.hpp"
#include "safecore/lan_sync/identity.hpp"
#include "safecore/lan_sync/server/https_listener.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/lan_sync/server/pairing.hpp"

namespace lan_client_support {

namespace server = safecore::lan_sync::server;
namespace client = safecore::lan_sync::client;

struct RunningServer {
  base::testing::TempDir root{"lan-client"};
  base::testing::ScopedEnv data_dir{"ORBALEN_DATA_DIR", (root.path() / "client-data").c_str()};
  std::filesystem::path share = root.path() / "share";
  std::filesystem::path state_dir = root.path() / "lan-server";
  std::unique_ptr<server::LanSyncServer> lan;
  std::string token;

  explicit RunningServer(const base::Clock& clock = base::system_clock()) {
    auto started = server::LanSyncServer::start(share, state_dir, clock);
    if (!started) throw std::runtime_error(started.error().display());
    lan = std::move(*started);
    token = std::string(server::register_device(lan->state(), "test", std::nullopt).view());
  }

  std::uint16_t port() const { return lan->port(); }
  client::LanClientStore store(std::string with_token = {}) const {
    return client::LanClientStore("127.0.0.1", lan->port(), lan->cert_der(),
                                  base::SecretString(with_token.empty() ? token : with_token));
  }
};

// A certificate and key of its own and an answer function the test sets.
struct StandIn {
  base::testing::TempDir root{"lan-stand-in"};
  std::vector<std::uint8_t> cert_der;
  base::SecretBytes key_der;
  std::unique_ptr<server::HttpsListener> listener;
  std::mutex mutex;
  std::vector<server::LanRequest> seen;

  explicit StandIn(std::function<server::LanResponse(const server::LanRequest&)> answer) {
    auto pem = safecore::lan_sync::load_or_create_identity(root.path());
    if (!pem) throw std::runtime_error("identity");
    auto cert = safecore::lan_sync::parse_pem(pem->cert_pem);
    auto key = safecore::lan_sync::parse_pem(pem->key_pem.view());
    cert_der.assign(cert->begin(), cert->end());
    key_der = std::move(*key);
    server::RequestHandlers handlers{[](std::string_view) { return true; },
                                     [this, answer = std::move(answer)](const server::LanRequest& request) {
                                       {
                                         const std::lock_guard lock(mutex);
                                         seen.push_back(request);
                                       }
                                       return answer(request);
                                     }};
    auto bound = server::HttpsListener::bind(0, {cert_der, key_der}, std::move(handlers));
    if (!bound || !(*bound)->start()) throw std::runtime_error("stand-in listen");
    listener = std::move(*bound);
  }
  std::uint16_t port() const { return listener->port(); }
  std::string fingerprint() const { return safecore::lan_sync::sha256_hex(cert_der); }
  std::vector<std::string> paths() {
    const std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& r : seen) out.push_back(r.path);
    return out;
  }
};

// A port nothing listens on (bound, then closed).
std::uint16_t closed_port();

}  // namespace lan_client_support
