/*
 * Decides whether a connected process may speak for a browser extension, and keeps the approvals
 * the user has given. The gate first judges the process through /proc: its program, its parent and
 * who can write the parent's file. Only then does it look for the caller in the allow-list file,
 * and if need be it shows a card whose approval goes back into that file. The gate and the list
 * each have their own mutex, and the gate holds its own neither while a card is open nor while it
 * calls the list.
 */
#include "safecore/native_socket/browser_caller.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/value.hpp"
#include "base/log.hpp"
#include "base/small_file.hpp"
#include "base/time.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace json = base::json;

namespace {

constexpr std::string_view allow_list_name = "browser_extensions.json";
constexpr std::string_view chrome_scheme = "chrome-extension://";
// Counts the letters alone, without the closing slash: a whole origin is 19 characters of scheme,
// 32 of id and 1 slash, 52 in all.
constexpr std::size_t chrome_id_length = 32;
constexpr std::size_t addon_id_longest = 80;
constexpr std::string_view locked_refusal = "vault_locked";

struct KnownBrowser {
  std::string_view executable;
  std::string_view name;
};

// By the file name of the browser's main process.
constexpr std::array<KnownBrowser, 13> known_browsers = {{
    {"chrome", "Google Chrome"},
    {"google-chrome", "Google Chrome"},
    {"chromium", "Chromium"},
    {"chromium-browser", "Chromium"},
    {"msedge", "Microsoft Edge"},
    {"brave", "Brave"},
    {"vivaldi-bin", "Vivaldi"},
    {"opera", "Opera"},
    {"firefox", "Firefox"},
    {"firefox-bin", "Firefox"},
    {"firefox-esr", "Firefox"},
    {"librewolf", "LibreWolf"},
    {"waterfox", "Waterfox"},
}};

// The owner of a process's /proc folder is normally its effective user. None when the process has
// gone.
std::optional<uid_t> owner_of_process(pid_t pid) {
  struct stat status {};
  if (::stat(fmt::format("/proc/{}", pid).c_str(), &status) != 0) return std::nullopt;
  return status.st_uid;
}

std::string declined_text() { return std::string(l10n::reply_texts().change_declined()); }

}  // namespace

// Compares the exact file name, so a path ending in "/chrome" gives "Google Chrome" and one ending
// in "/chrome-beta" gives none. The display name is also part of the key stored with each
// approval: "chromium" and "chromium-browser" share approvals, and changing a name in the table
// would orphan those saved under the old one.
std::optional<std::string> browser_name_of(std::string_view executable) {
  const std::string file = std::filesystem::path(executable).filename().string();
  for (const auto& known : known_browsers)
    if (file == known.executable) return std::string(known.name);
  return std::nullopt;
}

bool is_extension_origin(std::string_view text) {
  if (text.starts_with(chrome_scheme)) {
    const std::string_view id = text.substr(chrome_scheme.size());
    // The size is tested first, so back() and end() - 1 are never reached on an empty id. Text
    // with the Chrome scheme is settled here and never tried as an add-on id.
    return id.size() == chrome_id_length + 1 && id.back() == '/' &&
           std::all_of(id.begin(), id.end() - 1, [](char c) { return c >= 'a' && c <= 'p'; });
  }
  // Also keeps front() and back() below from being called on empty text.
  if (text.empty() || text.size() > addon_id_longest) return false;
  const bool braced = text.front() == '{' && text.back() == '}';
  const bool mail_like = text.find('@') != std::string_view::npos;
  if (!braced && !mail_like) return false;
  // Plain ranges keep this to ASCII whatever the locale. The shape alone is not enough: "a@b"
  // passes, "a b@c" fails on its space and "ab" has already failed for having neither braces nor
  // an @.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '.' ||
           c == '_' || c == '-' || c == '{' || c == '}';
  });
}

namespace {

// Written by root alone: owned by root and writable by no group or others,
// except a shared folder whose sticky bit keeps others' entries apart.
bool only_root_writes(const struct stat& status, bool folder) {
  if (status.st_uid != 0) return false;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  // Mode 0755 has passed above. A root-owned folder with mode 1777 passes here, while a file with
  // the same mode does not, since the sticky bit only governs renaming and deleting entries of a
  // folder.
  return folder && (status.st_mode & S_ISVTX) != 0;
}

}  // namespace

bool installed_out_of_users_reach(const std::filesystem::path& program) {
  std::error_code failed;
  // Symbolic links are resolved first, so the file that really runs is judged along with the
  // folders it really lies in, not those of a link to it. A path that does not exist fails here.
  const std::filesystem::path real = std::filesystem::canonical(program, failed);
  if (failed) return false;
  struct stat status {};
  if (::stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !only_root_writes(status, false)) return false;
  // Whoever can write a folder higher up could rename what lies below and put another tree in its
  // place, so each level counts. For /opt/demo/chrome this checks /opt/demo, /opt and then /.
  for (std::filesystem::path folder = real.parent_path();; folder = folder.parent_path()) {
    if (::stat(folder.c_str(), &status) != 0 || !only_root_writes(status, true)) return false;
    // The parent of "/" is "/" itself, which ends the loop. The test comes after the check so that
    // the root folder is judged too.
    if (folder == folder.parent_path()) return true;
  }
}

std::optional<std::string> parent_executable(const platform::ProcessIdentity& child) {
  // Without a start time a reused pid could not be told from the process first met, so there is no
  // answer.
  if (child.pid <= 0 || !child.start_time) return std::nullopt;
  // The child's own stat now: a reused pid, or a parent that has gone (the
  // child then belongs to another process), shows here.
  const auto stat = base::read_small_file(fmt::format("/proc/{}/stat", child.pid));
  if (!stat) return std::nullopt;
  const platform::StatFields now = platform::parse_proc_stat(*stat);
  // A parent of 1 means the starter has ended and init has adopted the child, so nothing can be
  // said about who started it.
  if (now.start_time != child.start_time || !now.parent || *now.parent <= 1) return std::nullopt;
  if (owner_of_process(*now.parent) != child.uid) return std::nullopt;
  return platform::read_process_identity(*now.parent, child.uid).executable;
}

// ---- The allow-list.

ExtensionAllowList::ExtensionAllowList(std::function<std::expected<std::filesystem::path, std::string>()> file)
    : file_(std::move(file)) {}

// A missing file is an empty list, but one that cannot be read or parsed is an error. The changing
// methods stop on that error, so they do not replace a damaged file with a nearly empty one.
std::expected<std::vector<AllowedExtension>, std::string> ExtensionAllowList::read() const {
  auto file = file_();
  if (!file) return std::unexpected(std::move(file.error()));
  std::error_code failed;
  if (!std::filesystem::exists(*file, failed)) return std::vector<AllowedExtension>{};
  const auto text = base::read_small_file(file->string());
  if (!text) return std::unexpected(fmt::format("cannot read {}", file->string()));
  auto parsed = json::parse_value(*text);
  if (!parsed) return std::unexpected(fmt::format("{} is damaged", file->string()));
  std::vector<AllowedExtension> entries;
  const json::Value* allowed = parsed->find("allowed");
  if (allowed == nullptr || !allowed->is_array()) return entries;
  // An entry lacking a browser or extension text is skipped, and is therefore gone from the file
  // after the next write.
  for (const auto& entry : *allowed->if_array()) {
    const json::Value* browser = entry.find("browser");
    const json::Value* extension = entry.find("extension");
    const json::Value* profile = entry.find("profile");
    const json::Value* at = entry.find("allowed_at_ms");
    if (browser == nullptr || !browser->is_string() || extension == nullptr || !extension->is_string()) continue;
    // An approval from before profiles were recorded keeps an empty one,
    // which no caller has: listed and revocable, but it admits nobody.
    AllowedExtension kept{
        {std::string(browser->if_string()->view()), std::string(extension->if_string()->view()),
         profile != nullptr && profile->is_string() ? std::string(profile->if_string()->view()) : std::string()},
        0};
    // A missing or unusable time stays 0. It has no bearing on admission, which compares the
    // caller alone.
    if (at != nullptr && at->if_unsigned() != nullptr)
      kept.allowed_at_ms = static_cast<std::int64_t>(*at->if_unsigned());
    entries.push_back(std::move(kept));
  }
  return entries;
}

// Replaces the whole file with `entries`, so the caller must pass everything to be kept and hold
// the mutex from its read() through to here.
std::expected<void, std::string> ExtensionAllowList::write(const std::vector<AllowedExtension>& entries) const {
  auto file = file_();
  if (!file) return std::unexpected(std::move(file.error()));
  json::Array allowed;
  for (const auto& entry : entries) {
    json::Object object;
    object.insert_or_assign("browser", json::Value(std::string_view(entry.caller.browser)));
    object.insert_or_assign("extension", json::Value(std::string_view(entry.caller.extension)));
    // An empty profile is left out, and read() turns the missing field back into an empty one.
    if (!entry.caller.profile.empty())
      object.insert_or_assign("profile", json::Value(std::string_view(entry.caller.profile)));
    object.insert_or_assign("allowed_at_ms", json::Value(entry.allowed_at_ms));
    allowed.emplace_back(std::move(object));
  }
  json::Object root;
  root.insert_or_assign("allowed", json::Value(std::move(allowed)));
  std::error_code failed;
  // The result is not looked at: if the folder could not be made, the write below fails and
  // reports it.
  std::filesystem::create_directories(file->parent_path(), failed);
  if (auto written =
          base::write_file_atomic(*file, json::write_value(json::Value(std::move(root)), json::Layout::pretty).view());
      !written)
    return std::unexpected(written.error().describe());
  return {};
}

// Reads the file on each call instead of keeping a copy, so a revocation counts from the very next
// request.
std::expected<bool, std::string> ExtensionAllowList::contains(const BrowserCaller& caller) const {
  lock::MutexLock hold(mutex_);
  auto entries = read();
  if (!entries) return std::unexpected(std::move(entries.error()));
  return std::any_of(entries->begin(), entries->end(), [&](const auto& entry) { return entry.caller == caller; });
}

std::expected<std::vector<AllowedExtension>, std::string> ExtensionAllowList::list() const {
  lock::MutexLock hold(mutex_);
  return read();
}

std::expected<void, std::string> ExtensionAllowList::allow(const BrowserCaller& caller, std::int64_t at_ms) {
  lock::MutexLock hold(mutex_);
  auto entries = read();
  if (!entries) return std::unexpected(std::move(entries.error()));
  // A repeated approval changes nothing and keeps its first time: allowed at 1000 and again at
  // 2000, the entry still says 1000.
  if (std::any_of(entries->begin(), entries->end(), [&](const auto& entry) { return entry.caller == caller; }))
    return {};
  entries->push_back(AllowedExtension{caller, at_ms});
  return write(*entries);
}

std::expected<bool, std::string> ExtensionAllowList::revoke(const BrowserCaller& caller) {
  lock::MutexLock hold(mutex_);
  auto entries = read();
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto removed = std::erase_if(*entries, [&](const auto& entry) { return entry.caller == caller; });
  // With nothing removed the file is left untouched, and false tells the caller so.
  if (removed == 0) return false;
  if (auto written = write(*entries); !written) return std::unexpected(std::move(written.error()));
  return true;
}

std::expected<bool, std::string> ExtensionAllowList::revoke_everywhere(std::string_view browser,
                                                                       std::string_view extension) {
  lock::MutexLock hold(mutex_);
  auto entries = read();
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The profile is not compared, so approvals for two profiles of one browser go in a single call,
  // as do old ones with an empty profile.
  const auto removed = std::erase_if(*entries, [&](const auto& entry) {
    return entry.caller.browser == browser && entry.caller.extension == extension;
  });
  if (removed == 0) return false;
  if (auto written = write(*entries); !written) return std::unexpected(std::move(written.error()));
  return true;
}

ExtensionAllowList& extension_allow_list() {
  // Never deleted, so references to it stay valid even while the process is exiting.
  static ExtensionAllowList* const list =
      new ExtensionAllowList([]() -> std::expected<std::filesystem::path, std::string> {
        auto folder = data_dir();
        if (!folder) return std::unexpected(folder.error().display());
        return *folder / allow_list_name;
      });
  return *list;
}

// ---- The gate.

BrowserCallerGate::BrowserCallerGate(Checks checks, ExtensionAllowList& allowed,
                                     cli_confirm::ConfirmRegistry& confirmations, const base::Clock& clock)
    : checks_(std::move(checks)), allowed_(allowed), confirmations_(confirmations), clock_(clock) {}

std::string browser_only_refusal() { return std::string(l10n::reply_texts().browser_extension_only()); }

std::string untrusted_browser_refusal(std::string_view program) {
  return l10n::reply_texts().browser_not_trusted(program);
}

// A browser the user installed in their own folders otherwise fails
// without a word on the desktop's side: said in the log and in the window,
// once a program.
void BrowserCallerGate::note_untrusted(const ParentBrowser& browser) {
  {
    lock::MutexLock hold(mutex_);
    // insert() reports whether the program is new, so testing and marking are one step and two
    // simultaneous requests cannot both post the notice. The block ends the lock before the log
    // and the registry are called.
    if (!untrusted_logged_.insert(browser.program).second) return;
  }
  const std::string text = l10n::desktop_texts().browser_not_trusted_notice(browser.program);
  base::log_line(fmt::format("[native] {}", text));
  confirmations_.post_notice("untrusted_browser", cli_confirm::format_summary(text, {}));
}

std::expected<BrowserCaller, std::string> BrowserCallerGate::admit(const std::optional<platform::ProcessIdentity>& peer,
                                                                   const BrowserClaim& claim, BrowserNeed need) {
  // An unset check refuses everybody instead of being skipped, and so does a call without a peer.
  if (!peer || !checks_.is_native_host || !checks_.is_native_host(*peer))
    return std::unexpected(browser_only_refusal());
  std::optional<ParentBrowser> browser = checks_.browser_of ? checks_.browser_of(*peer) : std::nullopt;
  if (!browser || !claim.extension || !is_extension_origin(*claim.extension))
    return std::unexpected(browser_only_refusal());
  // Stands before `need` is looked at, so even a request that needs no approval is refused from
  // such a browser.
  if (!browser->trusted) {
    note_untrusted(*browser);
    return std::unexpected(untrusted_browser_refusal(browser->program));
  }
  BrowserCaller caller{std::move(browser->name), *claim.extension, claim.profile.value_or(std::string())};
  // The extension has not been looked up at this point: the returned caller may be one the user
  // never approved.
  if (need == BrowserNeed::started_by_browser) return caller;
  // Nobody watches a headless browser, and a profile we cannot name is no
  // profile an approval could be bound to: asked every time.
  const bool remembered = !claim.headless && !caller.profile.empty();
  if (remembered) {
    // A list that cannot be read refuses the request; it is not taken as "not yet allowed", which
    // would bring up a card.
    auto known = allowed_.contains(caller);
    if (!known) return std::unexpected(std::move(known.error()));
    if (*known) return caller;
  }
  // A headless caller or one without a profile skipped the list above, so with this need it is
  // refused every time.
  if (need == BrowserNeed::allowed) return std::unexpected(std::string(locked_refusal));
  if (auto asked = ask_user(caller, claim.headless, remembered); !asked)
    return std::unexpected(std::move(asked.error()));
  return caller;
}

// One card per remembered caller at a time: requests of other connections
// for the same browser, extension and profile wait for that card's answer.
// A card that is not remembered allows the one request it was shown for.
std::expected<void, std::string> BrowserCallerGate::ask_user(const BrowserCaller& caller, bool headless,
                                                             bool remember) {
  if (!remember) return show_card(caller, headless, false);
  lock::MutexLock hold(mutex_);
  if (auto found = asking_.find(caller); found != asking_.end()) {
    // Our own pointer keeps the record alive after the asking thread has erased it from the map.
    // The condition variable serves all cards, so a wake-up may be for another one; testing `done`
    // sends us back to waiting.
    const std::shared_ptr<Asking> asking = found->second;
    changed_.wait(hold.native(), [&] { return asking->done; });
    return asking->outcome;
  }
  auto asking = std::make_shared<Asking>();
  // Entered before the mutex is released, so a second request for the same caller finds this card
  // and does not open its own.
  asking_.emplace(caller, asking);
  // The card waits for the user. Holding the mutex meanwhile would block requests for other
  // callers too.
  hold.unlock();
  std::expected<void, std::string> outcome = show_card(caller, headless, true);
  hold.lock();
  asking->outcome = outcome;
  asking->done = true;
  // Erased under the same lock that sets the outcome: a request either joins this answer or starts
  // afresh. After a refusal, the next request therefore shows a new card.
  asking_.erase(caller);
  // Waiters for different cards share the variable, so waking just one could wake the wrong one
  // and leave the right one asleep.
  changed_.notify_all();
  return outcome;
}

std::expected<void, std::string> BrowserCallerGate::show_card(const BrowserCaller& caller, bool headless,
                                                              bool remember) {
  const auto& texts = l10n::desktop_texts();
  const std::string headline =
      headless ? texts.confirm_headless_browser_caller(caller.browser) : texts.confirm_browser_caller(caller.browser);
  const std::string profile = caller.profile.empty() ? std::string(texts.confirm_profile_unknown()) : caller.profile;
  const std::string window(headless ? texts.confirm_window_headless() : texts.confirm_window_shown());
  const std::array<cli_confirm::SummaryLine, 4> lines = {{
      {texts.confirm_label_browser(), caller.browser},
      {texts.confirm_label_profile(), profile},
      {texts.confirm_label_window(), window},
      {texts.confirm_label_extension(), caller.extension},
  }};
  // An error here means no answer was obtained and its text is passed on; a refusal by the user
  // gets the declined text instead.
  auto answer = confirmations_.request_confirmation(remember ? "extension" : "extension_once",
                                                    cli_confirm::format_summary(headline, lines));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved) return std::unexpected(declined_text());
  if (!remember) return {};
  if (auto kept = allowed_.allow(caller, clock_.unix_ms()); !kept)
    // Allowed all the same for this request; the next one asks again.
    base::log_failure("browser extension allow-list write failed", kept.error());
  return {};
}

// A known name in a folder the user can write, such as /home/demo/bin/firefox, is still returned,
// with `trusted` false. That lets admit() name the program in its refusal and notice, where none
// would give only the general refusal.
std::optional<ParentBrowser> system_browser_of(const platform::ProcessIdentity& peer) {
  const auto parent = parent_executable(peer);
  if (!parent) return std::nullopt;
  auto name = browser_name_of(*parent);
  if (!name) return std::nullopt;
  return ParentBrowser{std::move(*name), *parent, installed_out_of_users_reach(*parent)};
}

BrowserCallerGate::Checks installed_browser_checks() {
  return BrowserCallerGate::Checks{runs_installed_native_host(), system_browser_of};
}

// Built on the first call and never deleted. The gate keeps references to the list, the registry
// and the clock, so these must live as long as it does.
BrowserCallerGate& browser_caller_gate() {
  static BrowserCallerGate* const gate =
      new BrowserCallerGate(installed_browser_checks(), extension_allow_list(), cli_confirm::confirm_registry(),
                            session::core_state().clock());
  return *gate;
}

}  // namespace safecore::native_socket
