// Device sync apart from its widgets: the pairing payload a QR code carries,
// the code field's digits, the order and texts of the paired devices, the
// countdown, the dialog's notices and the pairing refresh machine that
// renews the code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "app_core/services/sync_service.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

// What the joining device needs of the serving computer.
struct LanPairingPayload {
  std::string host;
  int port = 0;
  base::SecretString code;
  std::string cert;  // DER, base64; the joiner pins it

  // {"t":"orbalen-lan","v":1,"h":…,"p":…,"c":…,"k":…}, no white space.
  base::SecretString encode() const;
  // None for anything that is not such a payload; never throws.
  static std::optional<LanPairingPayload> try_decode(std::string_view text);
};

// The code field keeps the first six digits of what was typed or pasted.
std::string reduce_code_input(std::string_view typed);
// "123456" shows as "123 456".
std::string grouped_code(std::string_view code);

// Last seen, else paired, else the epoch; newest first (stable).
std::vector<app_core::services::LanPairedDevice> devices_newest_first(
    std::vector<app_core::services::LanPairedDevice> devices);

struct PairedDeviceRow {
  std::string id;
  std::string name;
  std::optional<std::string> last_connected;  // "Last connected …"
};
struct PairedDeviceList {
  std::vector<PairedDeviceRow> rows;  // at most three
  std::optional<std::string> more;    // "N more devices connected earlier"
};
PairedDeviceList paired_device_list(const app_core::l10n::AppLocalizations& texts,
                                    const std::vector<app_core::services::LanPairedDevice>& devices,
                                    const QDateTime& now);
std::string device_name(const app_core::l10n::AppLocalizations& texts, std::string_view name);

struct CountdownText {
  std::string text;
  bool warning = false;  // 30 s or less
};
CountdownText countdown_text(const app_core::l10n::AppLocalizations& texts, const QDateTime& expires_at,
                             const QDateTime& now);

// The dialog's notices from the current sync status.
std::optional<std::string> replacing_notice(const app_core::l10n::AppLocalizations& texts,
                                            const app_core::services::SyncStatus* status);
std::optional<std::string> icloud_hint(const app_core::l10n::AppLocalizations& texts,
                                       const app_core::services::SyncStatus* status);

// How the device-sync dialog keeps the pairing code fresh: renewed 290 s
// after it was first seen (the core drops it at 300 s), right after a
// device used it, and 10 s after a failed renewal. The view runs what
// `tick` asks for and reports the answers back.
class PairingRefresh {
 public:
  static constexpr std::chrono::seconds renew_after{290};
  static constexpr std::chrono::seconds retry_after{10};

  // New server info is about to replace `current`.
  void note_code(const app_core::services::LanServerInfo* current, const app_core::services::LanServerInfo& next,
                 const QDateTime& now);
  std::optional<QDateTime> expires_at() const { return expires_at_; }

  struct TickWork {
    bool check_pairing_open = false;  // every third tick
    bool renew_code = false;
  };
  // One second passed. `server_running`: as last known.
  TickWork tick(bool server_running, const QDateTime& now);
  // The answer of the third-tick check: closed means the code was used.
  void pairing_checked(bool open, const QDateTime& now);
  // What the third-tick check found closed is renewed on the same tick.
  bool renewal_due(const QDateTime& now) const { return !renewing_ && expires_at_ && now >= *expires_at_; }
  void renewal_started() { renewing_ = true; }
  void renewal_succeeded(const app_core::services::LanServerInfo* current,
                         const app_core::services::LanServerInfo& next, const QDateTime& now);
  void renewal_failed(const QDateTime& now);
  bool renewing() const noexcept { return renewing_; }

 private:
  std::optional<QDateTime> expires_at_;
  bool renewing_ = false;
  std::int64_t ticks_ = 0;
};

// The nearby-devices dialog apart from its widgets: the computers found,
// the one picked, its code field, and the texts that follow from them.
class NearbyDevices {
 public:
  // `current_fingerprint`: the LAN peer this device syncs with, if any.
  explicit NearbyDevices(std::optional<std::string_view> current_fingerprint);

  bool searching() const noexcept { return searching_; }
  bool pairing() const noexcept { return pairing_; }
  const std::vector<app_core::services::LanPeer>& peers() const noexcept { return peers_; }
  const app_core::services::LanPeer* selected() const { return selected_ ? &*selected_ : nullptr; }
  const base::SecretString& code() const noexcept { return code_; }
  const std::optional<std::string>& error() const noexcept { return error_; }
  const std::optional<std::string>& current_fingerprint() const noexcept { return current_; }

  void search_started();
  void search_found(std::vector<app_core::services::LanPeer> peers);
  void search_failed(std::string worded);
  // Picked from the list: the code field starts empty.
  void select(const app_core::services::LanPeer& peer);
  // Back to the list; an error stays until the next search or pick.
  void unselect();
  // The field's text after an edit: its digits, the first six.
  std::string code_typed(std::string_view typed);
  bool can_connect() const;
  void pair_started();
  void pair_failed(std::string worded);
  void pair_ended() { pairing_ = false; }

  // "Connected now" belongs to the computer this device already syncs with.
  bool is_current(const app_core::services::LanPeer& peer) const;
  std::string title(const app_core::l10n::AppLocalizations& texts) const;
  // "Looking…", the nothing-found text, or none when the list shows.
  std::optional<std::string> list_notice(const app_core::l10n::AppLocalizations& texts) const;

 private:
  std::optional<std::string> current_;
  std::vector<app_core::services::LanPeer> peers_;
  bool searching_ = true;
  std::optional<app_core::services::LanPeer> selected_;
  base::SecretString code_;
  bool pairing_ = false;
  std::optional<std::string> error_;
};

}  // namespace vault_ui::settings
