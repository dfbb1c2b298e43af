// Who may make the browser extension's requests: only our native messaging
// host, started by a browser, for an extension the user has allowed once in
// the window. The token file alone proves nothing (any process of the user
// can read it), so the connected process itself is judged: its executable,
// its parent and the extension it was started for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process_identity.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/native_socket/orbalen_program.hpp"

namespace safecore::cli_confirm {
class ConfirmRegistry;
}
namespace base {
class Clock;
}

namespace safecore::native_socket {

// The browser (its display name), the extension (its origin, or a Firefox
// add-on id) and the browser's profile folder behind one native-host
// connection. An extension id is public, so an approval holds for the one
// profile it was given in; an approval kept from before profiles were
// recorded has an empty profile and holds for none.
struct BrowserCaller {
  std::string browser;
  std::string extension;
  std::string profile;

  friend bool operator==(const BrowserCaller&, const BrowserCaller&) = default;
  friend auto operator<=>(const BrowserCaller&, const BrowserCaller&) = default;
};

// The display name of a browser by its executable's path; none for any
// other program.
std::optional<std::string> browser_name_of(std::string_view executable);

// "chrome-extension://" with a 32-letter id and "/", or a Firefox add-on id
// (an e-mail-like or braced text of the characters such ids use).
bool is_extension_origin(std::string_view text);

// The executable of the process that started `child`, read afresh, when
// `child` is still the process the server met (same start time).
std::optional<std::string> parent_executable(const platform::ProcessIdentity& child);

// True when `program` and every folder above it are written by root alone
// (a sticky shared folder counts as closed): no script of the user can have
// put it there or changed it, as a browser's package manager installs it.
bool installed_out_of_users_reach(const std::filesystem::path& program);

// A browser we know by its program, and whether that program is installed
// out of the user's reach: a copy of a shell named like a browser in the
// user's own folder is no browser we trust.
struct ParentBrowser {
  std::string name;
  std::string program;
  bool trusted = false;
};

// The browser that started `peer`, when its program is one we know.
std::optional<ParentBrowser> system_browser_of(const platform::ProcessIdentity& peer);

struct AllowedExtension {
  BrowserCaller caller;
  std::int64_t allowed_at_ms = 0;
};

// The extensions the user has allowed, kept in one small file of the data
// folder ("browser_extensions.json"), replaced atomically on each change.
class ExtensionAllowList {
 public:
  // `file` is worked out at each use, so a test or a moved data folder is followed.
  explicit ExtensionAllowList(std::function<std::expected<std::filesystem::path, std::string>()> file);

  std::expected<bool, std::string> contains(const BrowserCaller& caller) const;
  std::expected<std::vector<AllowedExtension>, std::string> list() const;
  std::expected<void, std::string> allow(const BrowserCaller& caller, std::int64_t at_ms);
  // Whether it was there.
  std::expected<bool, std::string> revoke(const BrowserCaller& caller);
  // Every approval of the extension in that browser, whatever the profile.
  std::expected<bool, std::string> revoke_everywhere(std::string_view browser, std::string_view extension);

 private:
  // The file is read and replaced only under the mutex, so two changes
  // never lose one another.
  std::expected<std::vector<AllowedExtension>, std::string> read() const REQUIRES(mutex_);
  std::expected<void, std::string> write(const std::vector<AllowedExtension>& entries) const REQUIRES(mutex_);

  std::function<std::expected<std::filesystem::path, std::string>()> file_;
  mutable lock::Mutex mutex_;
};

// The allow-list of this process's data folder.
ExtensionAllowList& extension_allow_list();

// How much a browser request needs: a native host started by a browser
// (locking and the unlock window), or an extension the user allowed, asked
// for in the window when not yet allowed (while locked the window cannot
// ask, so an unknown extension is then refused as "vault_locked").
enum class BrowserNeed : std::uint8_t { started_by_browser, allowed, allowed_or_ask };

// What our native host says of the browser that started it.
struct BrowserClaim {
  std::optional<std::string> extension;
  std::optional<std::string> profile;  // the profile folder, when the host found the browser holding it
  bool headless = false;
};

using BrowserAdmission = std::function<std::expected<BrowserCaller, std::string>(
    const std::optional<platform::ProcessIdentity>& peer, const BrowserClaim& claim, BrowserNeed need)>;

// The check that stands before every browser request but get_status.
class BrowserCallerGate {
 public:
  struct Checks {
    ProgramCheck is_native_host;
    // The browser of the peer's parent; none when no browser started it.
    std::function<std::optional<ParentBrowser>(const platform::ProcessIdentity& peer)> browser_of;
  };

  BrowserCallerGate(Checks checks, ExtensionAllowList& allowed, cli_confirm::ConfirmRegistry& confirmations,
                    const base::Clock& clock);

  // The caller when the request may be served: our native host, started by
  // a browser, for an extension the user allows in that browser profile
  // (asked once, in the window, and remembered). A headless browser, or one
  // whose profile is unknown, is asked for on every request and never
  // remembered: nobody sees it run. `peer` is the connected process (none
  // in process), `claim` what our host says of its browser.
  std::expected<BrowserCaller, std::string> admit(const std::optional<platform::ProcessIdentity>& peer,
                                                  const BrowserClaim& claim,
                                                  BrowserNeed need = BrowserNeed::allowed_or_ask);

 private:
  struct Asking {
    bool done = false;
    std::expected<void, std::string> outcome;
  };
  std::expected<void, std::string> ask_user(const BrowserCaller& caller, bool headless, bool remember);
  std::expected<void, std::string> show_card(const BrowserCaller& caller, bool headless, bool remember);
  void note_untrusted(const ParentBrowser& browser);

  Checks checks_;
  ExtensionAllowList& allowed_;
  cli_confirm::ConfirmRegistry& confirmations_;
  const base::Clock& clock_;
  lock::Mutex mutex_;
  std::condition_variable changed_;
  std::map<BrowserCaller, std::shared_ptr<Asking>> asking_ GUARDED_BY(mutex_);
  std::set<std::string> untrusted_logged_ GUARDED_BY(mutex_);  // each such browser is logged once
};

// The checks of this installation: our own orbalen-native-host, and a
// parent that is a browser installed out of the user's reach.
BrowserCallerGate::Checks installed_browser_checks();

// The process's gate over its own allow-list and confirmation registry.
BrowserCallerGate& browser_caller_gate();

// The refusal every other caller gets.
std::string browser_only_refusal();

// The refusal for a browser whose program the user could have written.
std::string untrusted_browser_refusal(std::string_view program);

}  // namespace safecore::native_socket
