/*
 * Builds HTTPS agents whose only trust decision is a certificate verifier. Each maker wraps its
 * certificate or fingerprint in a verifier, and agent_with hands that to the agent as a hook which
 * installs it on a TLS context. Timeout and idle connections are the only other settings chosen
 * here.
 */
#include "safecore/lan_sync/client/lan_agent.hpp"

#include <openssl/ssl.h>

#include <chrono>
#include <vector>

#include "safecore/lan_sync/client/cert_verifiers.hpp"

namespace safecore::lan_sync::client {

namespace lan_agent_detail {

std::unique_ptr<net::HttpAgent> agent_with(std::shared_ptr<const ServerCertVerifier> verifier, int timeout_seconds,
                                           std::size_t idle_connections) {
  net::AgentSettings settings;
  settings.timeout = std::chrono::seconds(timeout_seconds);
  settings.idle_connections = idle_connections;
  // The hook shares ownership of the verifier, while install gives OpenSSL a bare pointer. The
  // hook must therefore stay alive for as long as a context made with it is in use.
  settings.tls_context_hook = [verifier = std::move(verifier)](void* context) {
    verifier->install(static_cast<SSL_CTX*>(context));
  };
  return std::make_unique<net::HttpAgent>(std::move(settings));
}

}  // namespace lan_agent_detail

std::unique_ptr<net::HttpAgent> tls_client_config(std::span<const std::uint8_t> certificate_der, int timeout_seconds) {
  // The bytes are copied, so the caller's span need not outlive this call.
  auto verifier = std::make_shared<const PinnedCertVerifier>(
      std::vector<std::uint8_t>(certificate_der.begin(), certificate_der.end()));
  return lan_agent_detail::agent_with(std::move(verifier), timeout_seconds, lan_idle_connections);
}

std::unique_ptr<net::HttpAgent> fingerprint_agent(std::string fingerprint) {
  auto verifier = std::make_shared<const FingerprintVerifier>(std::move(fingerprint));
  return lan_agent_detail::agent_with(std::move(verifier), lan_timeout_seconds, 1);
}

std::string lan_base_url(std::string_view host, std::uint16_t port) {
  return "https://" + std::string(host) + ":" + std::to_string(port);
}

}  // namespace safecore::lan_sync::client
