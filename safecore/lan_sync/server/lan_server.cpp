/*
 * Brings the LAN sync server up, serves its owner's calls while it runs and takes it down again.
 * Start prepares the folders, the TLS identity and the device list, puts them into one shared
 * state, then binds a listener whose handlers work on that same state. The handle's operations
 * lock parts of the state, so they can run beside requests; an exception they meet becomes an
 * error value or is swallowed. Teardown withdraws the announcement, ends the listener and then
 * saves the devices. One guarded slot holds the process's server.
 */
#include "safecore/lan_sync/server/lan_server.hpp"

#include <sys/stat.h>

#include <charconv>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "safecore/files.hpp"
#include "safecore/lan_sync/identity.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/server/lan_address.hpp"
#include "safecore/lan_sync/server/router.hpp"

namespace safecore::lan_sync::server {

namespace fs = std::filesystem;

// With blanks around it, "+8080" loses the blanks, then the sign, passes the digit check and gives
// 8080. A sign alone, "-1", "++80" and blanks between digits yield nothing.
std::optional<std::uint16_t> parse_port_text(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // Wider than the result, so 70000 is parsed and then refused by the range check instead of
  // wrapping. A number too large even for this type comes back as an error from from_chars.
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

namespace lan_server_detail {

// The handle's operations return this for whatever exception they catch, with the text of the
// lock's own exception.
FfiError poisoned() { return FfiError::Internal{std::string(LockPoisoned{}.what())}; }

std::expected<void, FfiError> create_folder(const fs::path& folder) {
  if (auto created = create_folder_tree(folder); !created)
    return std::unexpected(FfiError::from_io_error(std::move(created.error())));
  return {};
}

// A file that cannot be read or does not hold a port counts as nothing remembered, so the start
// goes on with a port from the system.
std::optional<std::uint16_t> remembered_port(const fs::path& state_dir) {
  auto text = read_file(state_dir / listen_port_file_name);
  if (!text) return std::nullopt;
  return parse_port_text(*text);
}

// The remembered port first, then one the system chooses.
std::expected<std::unique_ptr<HttpsListener>, FfiError> bind_listener(const fs::path& state_dir, TlsIdentity identity,
                                                                      const RequestHandlers& handlers,
                                                                      const ConnectionLimits& limits) {
  // Zero is skipped because binding to it asks the system to choose, which the fallback does
  // anyway. A failed bind, for instance on a port in use, is not reported; identity is not moved
  // here since the second attempt may need it.
  if (auto port = remembered_port(state_dir); port && *port != 0)
    if (auto bound = HttpsListener::bind(*port, identity, handlers, limits)) return std::move(*bound);
  auto bound = HttpsListener::bind(0, identity, handlers, limits);
  if (!bound) return std::unexpected(FfiError::Internal{"lan-sync listen: " + bound.error()});
  return std::move(*bound);
}

// Each closure holds its own reference to the state, which therefore lives at least as long as the
// handlers. An exception in the token check, such as a poisoned lock, counts as an unknown token.
RequestHandlers handlers_for(const std::shared_ptr<LanServerState>& state) {
  return RequestHandlers{[state](std::string_view token) {
                           try {
                             return token_known(*state, token);
                           } catch (...) {
                             return false;
                           }
                         },
                         [state](const LanRequest& request) { return answer_request(*state, request); }};
}

}  // namespace lan_server_detail

std::expected<std::unique_ptr<LanSyncServer>, FfiError> LanSyncServer::start(const fs::path& share_folder,
                                                                             const fs::path& state_dir,
                                                                             const base::Clock& clock,
                                                                             ConnectionLimits limits) {
  using namespace lan_server_detail;
  if (auto made = create_folder(share_folder); !made) return std::unexpected(std::move(made.error()));
  if (auto made = create_folder(state_dir); !made) return std::unexpected(std::move(made.error()));
  // The folder holds the private key: only its owner may enter it.
  ::chmod(state_dir.c_str(), 0700);
  // Must stay after the chmod: a newly created key would otherwise be written while the folder may
  // still be open to others.
  auto pem = load_or_create_identity(state_dir);
  if (!pem) return std::unexpected(std::move(pem.error()));
  auto cert_der = parse_pem(pem->cert_pem);
  if (!cert_der) return std::unexpected(FfiError::Internal{"lan-sync cert pem parse"});
  auto key_der = parse_pem(pem->key_pem.view());
  if (!key_der) return std::unexpected(FfiError::Internal{"lan-sync key pem parse"});
  // A trial whose context is thrown away: a certificate and key that TLS refuses end the start
  // here, before any state or socket exists.
  if (auto checked = tls_server_context(*cert_der, *key_der); !checked)
    return std::unexpected(std::move(checked.error()));
  std::vector<DeviceRecord> devices = load_devices(state_dir);

  std::unique_ptr<LanSyncServer> server(new LanSyncServer());
  server->cert_der_.assign(cert_der->begin(), cert_der->end());
  server->pairing_code_ = new_random_pairing_code();
  // Must exist before the listener is bound, since the handlers capture it.
  server->state_ = std::make_shared<LanServerState>(server->cert_der_, share_folder, state_dir, std::move(devices),
                                                    server->pairing_code_, clock);
  auto listener = bind_listener(state_dir, TlsIdentity{*cert_der, *key_der}, handlers_for(server->state_), limits);
  if (!listener) return std::unexpected(std::move(listener.error()));
  // Read back from the listener, as the system may have chosen it, and stored for the next start.
  // A failed write does not stop this start; the next one may then get a different port.
  server->port_ = (*listener)->port();
  (void)base::write_file_atomic(state_dir / listen_port_file_name, std::to_string(server->port_));
  if (auto started = (*listener)->start(); !started)
    return std::unexpected(FfiError::Internal{"lan-sync thread: " + started.error()});
  server->listener_ = std::move(*listener);
  return server;
}

LanSyncServer::~LanSyncServer() {
  if (advertisement_) mdns::withdraw_advertisement(std::move(*advertisement_));
  // Goes before the save, so that no request can change the device list afterwards.
  listener_.reset();
  if (!state_) return;
  try {
    // Last-seen times that requests updated in memory without saving reach the file here.
    state_->devices.with([&](std::vector<DeviceRecord>& devices) { save_devices(state_->state_dir, devices); });
  } catch (...) {
    // A request left the list poisoned: it cannot be trusted for saving.
  }
}

void LanSyncServer::set_vault_id(std::string vault_id) {
  try {
    state_->vault_id.with([&](std::optional<std::string>& published) { published = std::move(vault_id); });
  } catch (...) {
  }
}

void LanSyncServer::advertise() {
  // The old announcement goes first: its goodbye names the same records the
  // new one announces, and must not follow them.
  if (advertisement_) mdns::withdraw_advertisement(std::move(*advertisement_));
  // Withdrawing moves the value out but leaves the optional engaged. Without the reset,
  // advertised_name would read a moved-from announcement after one of the early returns below.
  advertisement_.reset();
  const std::string address = local_lan_address();
  if (address.empty()) return;
  auto announced = mdns::advertise_mdns(mdns::device_name(), address, port_, state_->fingerprint);
  if (!announced) {
    base::log_failure("lan advertise failed", announced.error());
    return;
  }
  advertisement_ = std::move(*announced);
}

std::optional<std::string> LanSyncServer::advertised_name() const {
  if (!advertisement_) return std::nullopt;
  return advertisement_->full_name;
}

std::expected<base::SecretString, FfiError> LanSyncServer::new_pairing_code() {
  try {
    base::SecretString code = open_pairing_window(*state_);
    // Set once the window is open, so a failure leaves the earlier code in the handle.
    pairing_code_ = code;
    return code;
  } catch (...) {
    return std::unexpected(lan_server_detail::poisoned());
  }
}

std::expected<std::optional<std::uint64_t>, FfiError> LanSyncServer::pairing_age() {
  try {
    // Qualified because the member of the same name hides the free function here.
    return server::pairing_age(*state_);
  } catch (...) {
    return std::unexpected(lan_server_detail::poisoned());
  }
}

std::expected<void, FfiError> LanSyncServer::close_pairing() {
  try {
    server::close_pairing(*state_);
    return {};
  } catch (...) {
    return std::unexpected(lan_server_detail::poisoned());
  }
}

std::expected<std::vector<PairedDevice>, FfiError> LanSyncServer::paired_devices() {
  try {
    return server::paired_devices(*state_);
  } catch (...) {
    return std::unexpected(lan_server_detail::poisoned());
  }
}

std::expected<bool, FfiError> LanSyncServer::revoke_device(std::string_view record_id) {
  try {
    return server::revoke_device(*state_, record_id);
  } catch (...) {
    return std::unexpected(lan_server_detail::poisoned());
  }
}

LanServerSlot& lan_server_slot() {
  // Built on the first call; the language makes this happen once even when threads race for it.
  static LanServerSlot slot(lock::LockInfo{"LAN_SERVER", lan_server_poisoned, lock::Rank::solitary});
  return slot;
}

bool stop_running_server() {
  LanServerSlot& slot = lan_server_slot();
  if (slot.poisoned()) return false;
  auto taken = slot.lock();
  if (!taken) return false;
  // Taken out and destroyed while the guard is held, so whoever waits for the slot finds it empty
  // and the old server completely gone.
  std::unique_ptr<LanSyncServer> server = std::move(**taken);
  const bool ran = server != nullptr;
  server.reset();
  return ran;
}

}  // namespace safecore::lan_sync::server
