/*
 * Decides whether each notice is due, using the stored preferences, and words its texts. The
 * what's-new and hotkey notices write their mark first and show a dialog only if that write
 * succeeds; the rules prompt records a fingerprint only when the offer is not accepted. Steps
 * after a write or dialog run as continuations on a copied context, whose pointers must stay valid
 * until the returned task completes, and they check mounted() again because the view may have gone
 * meanwhile.
 */
#include "vault_ui/settings/post_update_notices.hpp"

#include <fmt/format.h>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "vault_ui/settings/ai_rules.hpp"

namespace vault_ui::settings {
namespace {

namespace core = app_core::services;

class ServiceNoticePreferences final : public NoticePreferences {
 public:
  // Shares ownership, so the service stays alive as long as this adapter.
  explicit ServiceNoticePreferences(std::shared_ptr<core::PreferencesService> service) : service_(std::move(service)) {}
  std::optional<std::string> whats_new_seen_version() const override { return service_->whats_new_seen_version(); }
  core::Task<void> set_whats_new_seen_version(const std::string& version) override {
    return service_->set_whats_new_seen_version(version);
  }
  bool hotkey_change_notice_shown() const override { return service_->hotkey_change_notice_shown(); }
  core::Task<void> set_hotkey_change_notice_shown() override { return service_->set_hotkey_change_notice_shown(); }
  std::optional<std::string> hotkey_choice_raw() const override { return service_->hotkey_choice_raw(); }
  std::optional<std::string> ai_rules_prompt_dismissed() const override {
    return service_->ai_rules_prompt_dismissed();
  }
  core::Task<void> set_ai_rules_prompt_dismissed(const std::string& fingerprint) override {
    return service_->set_ai_rules_prompt_dismissed(fingerprint);
  }

 private:
  std::shared_ptr<core::PreferencesService> service_;
};

// Runs the updates one after another; the failed clients' names gather in `failed`.
core::Task<void> update_in_turn(std::shared_ptr<std::vector<AiClient>> clients, std::size_t next, McpSetupPort& setup,
                                std::string rules, bool zh, std::shared_ptr<std::vector<std::string>> failed) {
  // Ends the recursion. With two clients, the calls with `next` 0 and 1 connect one each, and the
  // call with 2 completes the chain.
  if (next >= clients->size()) return core::done_task();
  const AiClient client = (*clients)[next];
  // A failure is noted by name and does not stop the remaining clients.
  if (setup.connect(client, rules, zh).status != core::McpSetupStatus::Ok)
    failed->push_back(std::string(core::label_of(client)));
  // Each call returns at once; the chain keeps them in order and lets the
  // event loop run between clients.
  return core::done_task().then(
      nullptr, [clients, next, &setup, rules = std::move(rules), zh, failed](core::Task<void>::Result) mutable {
        // `rules` is moved along from step to step, which is why the lambda is mutable. `setup`
        // travels by reference and must outlive the chain.
        return update_in_turn(clients, next + 1, setup, std::move(rules), zh, failed);
      });
}

}  // namespace

std::unique_ptr<NoticePreferences> preferences_for_notices(std::shared_ptr<core::PreferencesService> service) {
  return std::make_unique<ServiceNoticePreferences>(std::move(service));
}

std::string whats_new_title(const app_core::l10n::AppLocalizations& texts, std::string_view version) {
  return texts.post_update_whats_new_title(version);
}

std::string got_it_label(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.post_update_got_it());
}

RulesUpdateTexts rules_update_texts(const app_core::l10n::AppLocalizations& texts) {
  return {std::string(texts.post_update_rules_title()), std::string(texts.post_update_rules_text()),
          std::string(texts.post_update_rules_update_all()), std::string(texts.post_update_rules_later())};
}

HotkeyNoticeTexts hotkey_notice_texts(const app_core::l10n::AppLocalizations& texts) {
  return {std::string(texts.post_update_hotkey_title()), got_it_label(texts),
          std::string(texts.post_update_hotkey_open_settings())};
}

// A missing choice counts as "auto". An unlisted value gives none, and maybe_show_hotkey_change
// then shows nothing.
std::optional<std::string> former_hotkey_label(const std::optional<std::string>& choice) {
  if (!choice || *choice == "auto") return "Ctrl+Alt+\\";
  if (*choice == "cmd-backslash") return "Ctrl+\\";
  if (*choice == "ctrl-opt-space") return "Ctrl+Alt+Space";
  return std::nullopt;
}

std::string hotkey_change_message(const app_core::l10n::AppLocalizations& texts, const std::string& old_label,
                                  const std::string& label) {
  // If the former and current labels match, for example both "Ctrl+Alt+Space", the text names the
  // key once; otherwise it names old and new.
  if (old_label == label) return texts.post_update_hotkey_same(label);
  return texts.post_update_hotkey_replaced(old_label, label);
}

core::Task<void> maybe_show_whats_new(const NoticeContext& context, const std::string& version, bool on_welcome) {
  auto& preferences = *context.preferences;
  // Comparison and storage both use the reduced feature version, so builds that share one do not
  // trigger the notice again.
  const std::string current = core::engagement_gate::feature_version_of(version);
  // Read before the write below replaces it; the continuation needs the old value to recognise a
  // first installation.
  const auto seen = preferences.whats_new_seen_version();
  if (seen == current) return core::done_task();
  // Recorded before anything else: also on a first installation, during
  // first-run setup and for versions without notes.
  return preferences.set_whats_new_seen_version(current).then(
      nullptr, [context, seen, current, on_welcome](core::Task<void>::Result written) -> core::Task<void> {
        if (!written) return core::Task<void>::failed(written.error());
        // With nothing stored, the current version is recorded silently. With "1.11" stored and
        // "1.12" running, the code goes on to look for notes.
        if (!seen || on_welcome) return core::done_task();
        const auto entry = whats_new_for(current);
        if (!entry || !context.presenter->mounted()) return core::done_task();
        if (entry->lines(context.language_code).empty()) return core::done_task();
        return context.presenter->show_whats_new(*entry);
      });
}

core::Task<void> maybe_show_hotkey_change(const NoticeContext& context, const std::optional<std::string>& wanted_label,
                                          const std::optional<std::string>& registered_label, bool on_welcome) {
  auto& preferences = *context.preferences;
  if (preferences.hotkey_change_notice_shown()) return core::done_task();
  // The label of the key the user asked for wins over the registered one. If both are missing, the
  // flag is still set but no dialog appears.
  const auto label = wanted_label ? wanted_label : registered_label;
  // Considered exactly once: the flag goes first, whatever follows.
  return preferences.set_hotkey_change_notice_shown().then(
      nullptr, [context, label, on_welcome](core::Task<void>::Result written) -> core::Task<void> {
        if (!written) return core::Task<void>::failed(written.error());
        if (on_welcome) return core::done_task();
        auto& stored = *context.preferences;
        // A recorded version serves as the sign of an earlier run. maybe_show_whats_new records
        // one even on a first installation, so this notice has to run before it, or a new user
        // would be told about a former key.
        if (!stored.whats_new_seen_version()) return core::done_task();
        const auto old_label = former_hotkey_label(stored.hotkey_choice_raw());
        if (!old_label) return core::done_task();
        if (!label || !context.presenter->mounted()) return core::done_task();
        const auto message = hotkey_change_message(*context.texts, *old_label, *label);
        return context.presenter->show_hotkey_change(message).then(
            nullptr, [context](core::Task<bool>::Result open_settings) {
              // A failed dialog task counts as no, and a null callback is tolerated.
              if (open_settings && *open_settings && context.presenter->mounted() && context.replace_location)
                context.replace_location("/settings");
            });
      });
}

// `setup` is captured by reference in the continuations, so the caller must keep it alive until
// the task completes.
core::Task<void> maybe_prompt_ai_rules_update(const NoticeContext& context, McpSetupPort& setup,
                                              std::function<void()> refreshed) {
  const auto& texts = *context.texts;
  const std::string rules(ai_rules_text(texts));
  auto outdated = std::make_shared<std::vector<AiClient>>(setup.outdated_rule_clients(rules));
  if (outdated->empty()) return core::done_task();
  const std::string fingerprint = setup.rules_fingerprint(rules);
  // An empty preference never equals the fingerprint. A dismissal covers only the rules text it
  // was made for: text with another fingerprint brings the offer back.
  if (context.preferences->ai_rules_prompt_dismissed() == fingerprint) return core::done_task();
  return context.presenter->ask_rules_update(*outdated).then(
      nullptr,
      [context, &setup, rules, outdated, fingerprint,
       refreshed = std::move(refreshed)](core::Task<std::optional<bool>>::Result answer) -> core::Task<void> {
        if (!answer) return core::Task<void>::failed(answer.error());
        // The first test catches a dialog dismissed without an answer, the second an explicit
        // "later"; both are remembered as a refusal.
        if (!*answer || !**answer) return context.preferences->set_ai_rules_prompt_dismissed(fingerprint);
        const bool zh = context.texts->language() == app_core::l10n::Language::Zh;
        auto failed = std::make_shared<std::vector<std::string>>();
        // The fingerprint stays unrecorded: a failed client brings the prompt back.
        return update_in_turn(outdated, 0, setup, rules, zh, failed)
            .then(nullptr, [context, outdated, failed, refreshed](core::Task<void>::Result) {
              // Runs even if some clients failed or the view is gone, since other clients may have
              // been changed.
              if (refreshed) refreshed();
              if (!context.presenter->mounted() || context.toasts == nullptr) return;
              const auto& table = *context.texts;
              if (!failed->empty()) {
                const std::string separator(table.post_update_rules_name_separator());
                std::string names;
                // The separator goes before every name but the first: "A" and "B" with ", " become
                // "A, B".
                for (const auto& name : *failed) names += (names.empty() ? "" : separator) + name;
                context.toasts->show_error(table.post_update_rules_failed(names));
              } else {
                // No client failed in this branch, so the size of the whole list is the number
                // updated.
                context.toasts->show(table.post_update_rules_updated(static_cast<std::int64_t>(outdated->size())));
              }
            });
      });
}

}  // namespace vault_ui::settings
