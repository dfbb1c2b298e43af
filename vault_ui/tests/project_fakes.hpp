// Stand-ins the project screens' tests share: a vault that counts stage
// resolutions and answers them when told, a recording launcher and plain
// clipboard, toasts kept as texts, and a window with the store.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "base/time.hpp"
#include "design_system/animation.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/tests/recording_toasts.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"
#include "vault_ui/vault/project_detail_section.hpp"

namespace project_fakes {

namespace svc = app_core::services;
namespace models = app_core::models;

// A resolution is either answered on the spot from `answers` or parked as a promise in `pending`
// until `answer()` completes it, so a test can look at a screen while it waits. The other
// overrides note the id they were given and finish at once.
class CountingVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit CountingVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  svc::Task<std::optional<models::ResolvedStage>> resolve_project_stage(const std::string& id,
                                                                        const std::string& stage) override {
    // Noted before the branch below, so held calls are counted too. Item "p1" with stage "dev" is
    // kept as "p1/dev".
    resolutions.push_back(id + "/" + stage);
    // A stage that has no entry waits even when `hold` is false. An entry that holds nullopt does
    // count as found and is answered at once with nothing.
    if (auto found = answers.find(stage); found != answers.end() && !hold)
      return svc::Task<std::optional<models::ResolvedStage>>::ready(found->second);
    pending.emplace_back(stage, app_core::async::Promise<std::optional<models::ResolvedStage>, svc::ServiceError>());
    return pending.back().second.future();
  }
  // Answers the oldest waiting resolution of `stage`.
  void answer(const std::string& stage) {
    // Matches by stage alone, front to back: if two items wait on the same stage, the one asked
    // first is answered. With nobody waiting the call does nothing.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->first != stage) continue;
      // The promise is copied out and its entry erased before completion, because whatever runs on
      // completion may ask for another stage, and the push into `pending` would invalidate `it`.
      auto promise = it->second;
      pending.erase(it);
      const auto found = answers.find(stage);
      // The answer is looked up now and not when the question came, so a test may fill `answers`
      // in between. A stage still without an entry completes with nullopt.
      promise.complete(found == answers.end() ? std::nullopt : found->second);
      return;
    }
  }
  // The list published again as fresh records of the same content, as the
  // whole list comes after the first screen.
  void publish_copies() {
    // Each record is copied by value into a new shared pointer, so the new list differs from the
    // old one in pointers but not in content. Code that compares pointers sees a change here.
    std::vector<models::VaultItemPtr> copies;
    for (const auto& item : *items()) copies.push_back(models::share(*item));
    publish(models::make_item_list(std::move(copies)));
  }
  // An unknown id succeeds with a null pointer; it is not reported as a service error.
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string& id) override {
    fetches.push_back(id);
    const auto found = details.find(id);
    return svc::Task<models::VaultItemPtr>::ready(found == details.end() ? nullptr : found->second);
  }
  svc::Task<void> record_use(const std::string& id) override {
    uses.push_back(id);
    return svc::done_task();
  }

  // A missing key means "wait", while a key holding nullopt means "answer with nothing".
  std::map<std::string, std::optional<models::ResolvedStage>> answers;
  // While set, even stages with an entry are parked. Clearing it does not release those already
  // waiting; each needs its own `answer()`.
  bool hold = false;
  std::vector<std::pair<std::string, app_core::async::Promise<std::optional<models::ResolvedStage>, svc::ServiceError>>>
      pending;
  std::map<std::string, models::VaultItemPtr> details;
  std::vector<std::string> resolutions;
  std::vector<std::string> fetches;
  std::vector<std::string> uses;
};

// Writes to a board shared with the test, which can still read it after the adapter has been moved
// into the clipboard service. The pointer passed in must not be null, since it is dereferenced
// unchecked.
class BoardClipboard final : public svc::ClipboardAdapter {
 public:
  explicit BoardClipboard(std::shared_ptr<std::optional<std::string>> board) : board_(std::move(board)) {}
  // The flag and the optional number are ignored: the text is stored in the same way whatever they
  // say.
  svc::Task<void> set_text(const base::SecretString& text, bool, std::optional<std::int64_t>) override {
    *board_ = std::string(text.view());
    return svc::done_task();
  }
  svc::Task<std::optional<base::SecretString>> get_text() override {
    // This tests the inner optional, so only a board without a value gives nullopt; an empty
    // string on it comes back as a secret.
    if (!*board_) return svc::Task<std::optional<base::SecretString>>::ready(std::nullopt);
    return svc::Task<std::optional<base::SecretString>>::ready(base::SecretString(**board_));
  }

 private:
  std::shared_ptr<std::optional<std::string>> board_;
};

class RecordingLauncher final : public vault_ui::utils::UrlLauncher {
 public:
  // Reports success each time, so callers take their "opened" path without a browser starting.
  svc::Task<bool> open_external(const QUrl& url) override {
    opened.push_back(url.toString().toStdString());
    return svc::Task<bool>::ready(true);
  }
  std::vector<std::string> opened;
};

class MemoryClipboard final : public vault_ui::vault::PlainClipboard {
 public:
  void set_text(const QString& text) override { content = text; }
  QString text() const override { return content; }
  QString content;
};

using TextToasts = vault_ui::testing::RecordingToasts;

// Used as a base class so that its constructor runs before the members of the derived struct: a
// QWidget member needs the application to exist first.
struct WidgetApplication {
  WidgetApplication() { design_system::testing::ensure_widget_application(); }
};

// A themed window with the store the project screens read.
struct ProjectWindow : WidgetApplication {
  // `table` is kept by address and must outlive this object. `services` likewise points at members
  // of this object.
  explicit ProjectWindow(design_system::Brightness brightness = design_system::Brightness::light,
                         const app_core::l10n::AppLocalizations& table = app_core::l10n::AppLocalizations::en()) {
    vault = std::make_shared<CountingVault>(clock);
    clipboard_service =
        std::make_shared<svc::ClipboardSecurityService>(std::make_unique<BoardClipboard>(board), timers);
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::clipboard_security_service_provider, clipboard_service),
        app_core::state::override_value(svc::favicon_service_provider, app_core::testing::unknown_site_icons()),
    });
    design_system::install_theme(window, design_system::ZelviTheme::of(brightness));
    services.scope = scope.get();
    services.table = &table;
    services.toasts = &toasts;
    services.launcher = &launcher;
    services.clipboard = &plain;
  }

  // Declaration order matters: `timers` is built on `clock`, and destruction runs backwards, so
  // `window` goes before the scope, timers and clock.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  // The outer pointer is set from the start; the inner optional stays empty until something is
  // copied.
  std::shared_ptr<std::optional<std::string>> board = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<CountingVault> vault;
  std::shared_ptr<svc::ClipboardSecurityService> clipboard_service;
  std::unique_ptr<app_core::state::Scope> scope;
  TextToasts toasts;
  RecordingLauncher launcher;
  MemoryClipboard plain;
  QWidget window;
  vault_ui::vault::ProjectScreenServices services;
};

}  // namespace project_fakes
