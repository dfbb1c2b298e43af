/*
 * Turns sync service calls into one-line commands for a driver process and its reply lines back
 * into typed results. A command blocks until its reply is read, so each task returned is already
 * finished. The first word of a reply tells success from failure, and an unexpected line becomes
 * the error message. Replies with named values go through `fields`, where "-" stands for no value.
 * Successful runs and the last server fingerprint are kept on the object for tests to read.
 */
#include "vault_ui/tests/support/sync_driver_harness.hpp"

#include <stdlib.h>

#include <QApplication>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <sstream>
#include <string_view>

#include "safecore/tests/driver/driver_process.hpp"
#include "vault_ui/tests/support/core_causes.hpp"

namespace sync_driver_harness {

namespace core = app_core::services;
namespace fs = std::filesystem;
using core::Task;

// Blanks of any length separate words and none are kept, so an empty line gives an empty list.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Splits at the first '=', so "cert=ab==" gives "cert" and "ab==". Words without '=' are dropped,
// and a repeated key keeps its last value.
std::map<std::string, std::string> fields(const std::string& line) {
  std::map<std::string, std::string> out;
  for (const auto& word : words(line)) {
    const auto equals = word.find('=');
    if (equals != std::string::npos) out[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return out;
}

// The two variables belong to the whole test process, so they are set before the driver starts,
// and each new computer replaces the values of the one before. The password goes first because the
// driver's opening line is read only after it.
Computer::Computer(const fs::path& root, const std::string& name) {
  fs::create_directories(root / (name + "-run"));
  // The XDG rules want a runtime folder that only its owner can enter.
  fs::permissions(root / (name + "-run"), fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("ORBALEN_DATA_DIR", (root / name).c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / (name + "-run")).c_str(), 1);
  driver_ = std::make_unique<safecore::test::DriverProcess>();
  driver_->send_line(master_password);
  ready = driver_->read_line();
}

// Defined here because the header only declares the driver type, and the unique_ptr needs the full
// type to delete it.
Computer::~Computer() = default;

std::string Computer::ask(const std::string& line) {
  driver_->send_line(line);
  return driver_->read_line();
}

// Folders are visited before their contents, so a parent exists when its files are copied. A file
// already present at the target makes copy_file throw. Anything that is neither a folder nor a
// regular file, such as a socket, is left out.
void copy_vault(const fs::path& from, const fs::path& to) {
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (name == "device_id" || name.starts_with("sync.") || name == "sync-base" || name == "conflicts" ||
        name.starts_with("lan-")) {
      // Only the entry's own name is tested, so without this the files inside a skipped folder
      // would still be visited and copied.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / fs::relative(it->path(), from);
    if (it->is_directory())
      fs::create_directories(target);
    else if (it->is_regular_file())
      fs::copy_file(it->path(), target);
  }
}

namespace {

Task<void> failed(const std::string& line) { return Task<void>::failed(core::ServiceError{line}); }
Task<void> ok(const std::string& line) { return line == "ok" ? core::done_task() : failed(line); }
Task<void> configured(const std::string& line) { return line == "configured" ? core::done_task() : failed(line); }

// The core's variant names, in the order of its variants (and of ErrorKind).
std::optional<core::ErrorKind> core_kind_named(std::string_view name) {
  // The position in this list becomes the enum value: "NotFound" is at index 2 and gives the kind
  // with value 2. A new variant must go in at the same place as in the enum, or later names map to
  // the wrong kind.
  static constexpr std::array<std::string_view, core::core_error_kind_count> names{
      "NotUnlocked",
      "InvalidCredentials",
      "NotFound",
      "AlreadyExists",
      "UnsupportedSchema",
      "SchemaTooOld",
      "VersionConflict",
      "Corrupted",
      "SyncConflict",
      "InvalidInput",
      "Io",
      "Unavailable",
      "RemoteIndexLost",
      "ForeignVault",
      "Internal",
      "DataFolderInUse",
      "SyncStoreUnreadable",
      "ClockSkewed",
      "SharedVaultRemoved",
  };
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<core::ErrorKind>(found - names.begin());
}

std::optional<QDateTime> time_of(const std::string& millis) {
  // A key missing from the reply reads as an empty string and counts as no time, like "-". Other
  // text must begin with a number, or std::stoll throws.
  if (millis.empty() || millis == "-") return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(std::stoll(millis));
}

}  // namespace

Task<core::SyncStatus> DriverSync::status() {
  const auto line = computer_.ask("sync-status");
  if (!line.starts_with("status ")) return Task<core::SyncStatus>::failed(core::ServiceError{line});
  // Not const, because operator[] adds an empty string for a key the reply lacks.
  auto f = fields(line);
  core::SyncStatus status;
  status.enabled = f["configured"] == "1";
  if (f["provider"] != "-") status.provider = f["provider"];
  status.last_success_at = time_of(f["success"]);
  status.last_attempt_at = time_of(f["attempt"]);
  status.pending_conflicts = std::stoll(f["pending"]);
  // The error is last and may hold blanks.
  const auto error = line.find(" error=");
  // Taken from the raw line because `fields` would cut the text at its first blank: "error=disk
  // full" would give only "disk". The 7 is the length of " error=".
  if (error != std::string::npos && line.substr(error + 7) != "-") status.last_error = line.substr(error + 7);
  return Task<core::SyncStatus>::ready(std::move(status));
}

Task<core::SyncProgress> DriverSync::progress() { return Task<core::SyncProgress>::ready(core::SyncProgress{}); }

Task<void> DriverSync::test_web_dav_connection(const std::string& url, const std::string& username,
                                               const base::SecretString& password, const std::optional<std::string>&) {
  const auto line = computer_.ask("sync-webdav-test " + url + " " + username + " " + std::string(password.view()));
  if (line == "tested") return core::done_task();
  // "error <Kind> <text>" as the bridge words it: "FfiError.<kind>(<text>)".
  const auto w = words(line);
  // For "error Io disk full" the kind becomes "io", the text starts at 6 + 2 + 1 = 9, and the
  // message ends up as "FfiError.io(disk full)".
  if (w.size() < 2 || w[0] != "error") return failed(line);
  std::string kind = w[1];
  kind[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(kind[0])));
  // With no text after the kind, the sum lies one past the end of the line, where substr would
  // throw; the minimum gives an empty text instead.
  const auto text_at = std::min(line.size(), line.find(w[1]) + w[1].size() + 1);
  const std::string display = line.substr(text_at);
  // Typed as the bridge types it: the variant from its name, the detail and
  // its cause from the core's display text.
  auto error = core::error_of_display_text(display);
  error.message = "FfiError." + kind + "(" + display + ")";
  // A name outside the list keeps the kind and cause that the display text gave.
  if (const auto variant = core_kind_named(w[1])) {
    error.kind = *variant;
    error.cause = core_causes::cause_of(error.kind, error.detail.empty() ? std::string_view(display) : error.detail);
  }
  return Task<void>::failed(std::move(error));
}

Task<void> DriverSync::configure_web_dav(const std::string& url, const std::string& username,
                                         const std::optional<base::SecretString>& password,
                                         const std::optional<std::string>&, const std::optional<std::string>&) {
  // Fails before anything is sent, so the driver's setup stays as it was.
  if (!password) return failed("error the driver keeps no earlier password");
  return configured(computer_.ask("sync-webdav " + url + " " + username + " " + std::string(password->view())));
}

Task<core::LanServerInfo> DriverSync::start_lan_server(const std::optional<std::string>&) {
  return server(computer_.ask("sync-lan-serve"));
}

Task<core::LanServerInfo> DriverSync::lan_server_status() { return server(computer_.ask("sync-lan-status")); }

Task<void> DriverSync::stop_lan_server() { return ok(computer_.ask("sync-lan-stop")); }

Task<void> DriverSync::close_lan_pairing() { return ok(computer_.ask("sync-lan-close")); }

Task<bool> DriverSync::lan_pairing_open() {
  const auto line = computer_.ask("sync-lan-open");
  // "open 0" is a successful answer of false; only a line of another form is a failure.
  if (!line.starts_with("open ")) return Task<bool>::failed(core::ServiceError{line});
  return Task<bool>::ready(line == "open 1");
}

Task<std::vector<core::LanPairedDevice>> DriverSync::lan_paired_devices() {
  const auto line = computer_.ask("sync-lan-devices");
  const auto w = words(line);
  // The ids are one word joined by commas: "devices a,b" gives two devices with nothing but their
  // ids, and "devices -" gives an empty list.
  if (w.size() != 2 || w[0] != "devices")
    return Task<std::vector<core::LanPairedDevice>>::failed(core::ServiceError{line});
  std::vector<core::LanPairedDevice> devices;
  if (w[1] != "-") {
    std::istringstream ids(w[1]);
    for (std::string id; std::getline(ids, id, ',');) devices.push_back({id, "", std::nullopt, std::nullopt});
  }
  return Task<std::vector<core::LanPairedDevice>>::ready(std::move(devices));
}

Task<std::vector<core::LanPeer>> DriverSync::lan_discover() { return Task<std::vector<core::LanPeer>>::ready(nearby); }

Task<core::LanPaired> DriverSync::lan_pair_by_code(const core::LanPeer& peer, const base::SecretString& code) {
  const auto line = computer_.ask("sync-lan-pair " + peer.host + " " + std::to_string(peer.port) + " " +
                                  peer.fingerprint + " " + std::string(code.view()));
  const auto w = words(line);
  // The reply is "paired", the token, then the certificate. The result takes them the other way
  // round, and host, port and name come from the peer that was asked for.
  if (w.size() != 3 || w[0] != "paired") return Task<core::LanPaired>::failed(core::ServiceError{line});
  return Task<core::LanPaired>::ready(core::LanPaired{peer.host, peer.port, w[2], base::SecretString(w[1]), peer.name});
}

Task<void> DriverSync::configure_lan_sync_paired(const core::LanPaired& paired, const std::optional<std::string>&) {
  // Sends the certificate before the token, the reverse of the pairing reply.
  return configured(computer_.ask("sync-lan-join " + paired.host + " " + std::to_string(paired.port) + " " +
                                  paired.cert_der_b64 + " " + std::string(paired.token.view())));
}

Task<core::SyncRunResult> DriverSync::sync_now() {
  const auto line = computer_.ask("sync-now");
  if (!line.starts_with("synced ")) return Task<core::SyncRunResult>::failed(core::ServiceError{line});
  auto f = fields(line);
  core::SyncRunResult run;
  run.uploaded = std::stoll(f["up"]);
  run.downloaded = std::stoll(f["down"]);
  run.no_changes = f["changes"] == "0";
  // Only successful runs are recorded, so a test can count the syncs that a screen started.
  runs.push_back(run);
  return Task<core::SyncRunResult>::ready(run);
}

// Shared by the start and status calls, so either one refreshes `fingerprint`. A "-" there leaves
// the last known value, which a test can still use after the server stops.
Task<core::LanServerInfo> DriverSync::server(const std::string& line) {
  if (!line.starts_with("lan ")) return Task<core::LanServerInfo>::failed(core::ServiceError{line});
  auto f = fields(line);
  core::LanServerInfo info;
  info.running = f["running"] == "1";
  info.port = std::stoi(f["port"]);
  if (f["code"] != "-") info.code = base::SecretString(f["code"]);
  if (f["cert"] != "-") info.cert_der_b64 = f["cert"];
  // The loopback address stands in for the LAN address a machine without
  // a network has none of.
  info.host = info.running ? (f["host"] == "-" ? "127.0.0.1" : f["host"]) : "";
  if (f["fingerprint"] != "-") fingerprint = f["fingerprint"];
  return Task<core::LanServerInfo>::ready(std::move(info));
}

void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    // processEvents leaves deferred deletes alone when no event loop is running, so they are sent
    // by hand. Several rounds are needed because handling one event can post another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace sync_driver_harness
