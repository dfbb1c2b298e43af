/*
 * Runs the copy and open-website actions as chains of tasks whose outcome is shown as a toast. An
 * action reads its services from the view's scope, waits for the vault, clipboard, code generator
 * or browser, and continues in callbacks. The copy paths meet in copy_sensitive_checked, which
 * hands over the value with its clear delay and picks the toast; copy_item_field finds the value
 * first. ActionView goes into the callbacks by value, but its table, toasts and scope are plain
 * pointers, so mounted() is tested before a toast is shown after a wait.
 */
#include "vault_ui/utils/item_actions.hpp"

#include <memory>

#include <QDesktopServices>
#include <QRegularExpression>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "base/utf8.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::utils {

namespace {

using app_core::models::VaultItemPtr;
using app_core::services::ServiceError;
using app_core::services::Task;

// The first UTF-8 character of `text` and its length.
std::pair<char32_t, std::size_t> actions_first_char(std::string_view text) {
  // A zero length becomes character 0 with length 1, so the caller can still step forward and the
  // case test sees no capital.
  const auto length = base::utf8_sequence_length(text);
  if (length == 0) return {0, 1};
  const auto icu = QString::fromUtf8(text.data(), static_cast<qsizetype>(length)).toUcs4();
  return {icu.isEmpty() ? 0 : icu.front(), length};
}

// True for a character with a separate lower-case form; digits, punctuation, Chinese characters
// and 0 map to themselves and give false.
bool actions_changes_when_lowered(char32_t c) { return QChar::toLower(c) != c; }

Task<std::optional<std::string>> actions_current_code(app_core::services::TotpService& totp,
                                                      const std::optional<base::SecretString>& secret) {
  // No secret, a failed generation and an empty code all end as none, so the caller has a single
  // case to handle.
  if (!secret || secret->view().empty()) return Task<std::optional<std::string>>::ready(std::nullopt);
  return totp.generate(*secret).then(
      nullptr, [](std::expected<app_core::services::TotpResult, ServiceError> result) -> std::optional<std::string> {
        if (!result || result->code.view().empty()) return std::nullopt;
        return std::string(result->code.view());
      });
}

// A scheme is the letters before a colon, unless what follows is a port
// ("example.com:8080/path" has none).
std::optional<std::string> actions_scheme_of(const QString& text) {
  // Both patterns are built once and let the dot match line breaks. Otherwise a break inside the
  // rest would hide the scheme, and the text would be treated as a bare address.
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression port(QStringLiteral("^[0-9]+(?:[/?#].*)?$"),
                                       QRegularExpression::DotMatchesEverythingOption);
  const auto match = scheme.match(text);
  if (!match.hasMatch()) return std::nullopt;
  // In localhost:3000?x=1 the first pattern takes localhost for a scheme and leaves 3000?x=1.
  // Digits followed by the end, a slash, ? or # mark a port, so no scheme is reported; mailto:a@b
  // leaves no such digits and gives mailto.
  if (port.match(match.captured(2)).hasMatch()) return std::nullopt;
  // Lower-cased so that callers can compare with plain "http" and "https".
  return match.captured(1).toLower().toStdString();
}

}  // namespace

void ToastManagerPresenter::show(const std::string& message) { toasts_.show(QString::fromStdString(message)); }

void ToastManagerPresenter::show_info(const std::string& message, std::chrono::milliseconds duration) {
  design_system::ToastOptions options;
  options.tone = design_system::ToastTone::info;
  options.icon = design_system::ZelviIcons::info;
  options.duration = duration;
  toasts_.show(QString::fromStdString(message), std::move(options));
}

void ToastManagerPresenter::show_with_action(const std::string& message, std::chrono::milliseconds duration,
                                             const std::string& action_label, std::function<void()> on_action) {
  design_system::ToastOptions options;
  options.duration = duration;
  options.action_label = QString::fromStdString(action_label);
  options.on_action = std::move(on_action);
  toasts_.show(QString::fromStdString(message), std::move(options));
}

void ToastManagerPresenter::show_error(const std::string& message) { toasts_.error(QString::fromStdString(message)); }

void ToastManagerPresenter::show_warning(const std::string& message) {
  design_system::ToastOptions options;
  options.tone = design_system::ToastTone::warning;
  options.icon = design_system::ZelviIcons::alert;
  // The interface passes no duration for a warning, so it is fixed here.
  options.duration = std::chrono::seconds(4);
  toasts_.show(QString::fromStdString(message), std::move(options));
}

// openUrl answers at once, so the task is already complete when it is returned and does not fail;
// a refusal is the value false.
Task<bool> DesktopUrlLauncher::open_external(const QUrl& url) {
  return Task<bool>::ready(QDesktopServices::openUrl(url));
}

std::string copy_toast_label(const app_core::l10n::AppLocalizations& table, std::string_view label) {
  // The second character decides whether the label is lower-cased, so a shorter label is returned
  // as it is.
  if (table.language() != app_core::l10n::Language::En || base::utf8_char_count(label) < 2) return std::string(label);
  const auto [first, first_length] = actions_first_char(label);
  const auto [second, second_length] = actions_first_char(label.substr(first_length));
  (void)second_length;
  // "Email" passes because m has no other lower-case form; "ID" stays because D would change, and
  // "2FA" stays because its first character is no capital.
  if (!actions_changes_when_lowered(first) || actions_changes_when_lowered(second)) return std::string(label);
  const auto lowered = QString::fromUcs4(&first, 1).toLower().toStdString();
  // Only the bytes of the first character are replaced; the rest is kept byte for byte.
  return lowered + std::string(label.substr(first_length));
}

// For callers that need to know only when the copy has ended: the outcome is dropped, so a failed
// copy also completes this task normally.
Task<void> copy_sensitive_with_toast(const ActionView& view, std::string label, base::SecretString value,
                                     std::optional<std::string> item_id) {
  return copy_sensitive_checked(view, std::move(label), std::move(value), std::move(item_id))
      .then(nullptr, [](std::expected<bool, ServiceError>) {});
}

Task<bool> copy_sensitive_checked(const ActionView& view, std::string label, base::SecretString value,
                                  std::optional<std::string> item_id) {
  namespace svc = app_core::services;
  // The scope is used before any wait, so the view's scope must be alive when this is called.
  auto& scope = *view.scope;
  auto clipboard = scope.read(svc::clipboard_security_service_provider);
  const std::int64_t seconds = scope.read(svc::clipboard_clear_seconds_provider);
  // Recorded before the clipboard is checked, so a copy that fails later still counts as a use.
  // Without an id nothing is recorded.
  if (item_id) {
    // Use counts are kept in the background; their failures do not matter here.
    if (auto vault = scope.read(svc::vault_service_provider)) (*vault)->record_use(*item_id);
    if (auto usage = scope.read(svc::usage_stats_service_provider)) (*usage)->record_use(*item_id);
  }
  if (!clipboard) {
    if (view.mounted())
      view.toasts->show_error(friendly_error(text_failure(clipboard.error().message), {.table = view.table}));
    return Task<bool>::ready(false);
  }
  // A setting of 30 is passed on as 30 and the toast names 30 seconds. Zero or less is passed on
  // as 86400, but the toast then says only that the value was copied, which is why the callback
  // tests seconds and not delay.
  const std::int64_t delay = seconds >= 1 ? seconds : never_clear_delay_seconds;
  auto service = *clipboard;
  return service->copy_sensitive(std::move(value), delay)
      .then(nullptr, [view, service, seconds, label = std::move(label)](std::expected<void, ServiceError> copied) {
        // The answer is about the clipboard, not the view: once the view has closed the toast is
        // skipped, but a successful copy still gives true.
        if (!view.mounted()) return copied.has_value();
        const auto& table = *view.table;
        if (!copied) {
          view.toasts->show_error(friendly_error(failure_of(copied.error()), {.table = view.table}));
          return false;
        }
        const auto shown = copy_toast_label(table, label);
        if (seconds <= 0) {
          view.toasts->show(table.copied_plain(shown));
          return true;
        }
        view.toasts->show_with_action(table.copied_clears_in(shown, seconds), copy_toast_duration,
                                      std::string(table.clipboard_clear_now()), [view, service] {
                                        // The button may be pressed well after the copy, and
                                        // clearing is another wait, so the view is tested anew. A
                                        // failure or a false answer shows nothing.
                                        service->clear_if_still_owned().then(
                                            nullptr, [view](std::expected<bool, ServiceError> cleared) {
                                              if (cleared && *cleared && view.mounted())
                                                view.toasts->show(std::string(view.table->clipboard_cleared()));
                                            });
                                      });
        return true;
      });
}

// Fetches the record, picks the field and hands it to the toast copy. Each path has to complete
// done, or the returned future stays pending; a new field's case must therefore end in finish as
// well.
Task<bool> copy_item_field(const ActionView& view, VaultItemPtr item, ItemCopyField field) {
  auto vault = view.scope->read(app_core::services::vault_service_provider);
  // Without a vault a ready null record stands in for the fetch, so both cases go on in the same
  // callback.
  Task<VaultItemPtr> fetch = vault ? (*vault)->fetch_detail(item->id) : Task<VaultItemPtr>::ready(nullptr);
  app_core::async::Promise<bool, ServiceError> done;
  fetch.then(nullptr, [view, item, field, done](std::expected<VaultItemPtr, ServiceError> fetched) mutable {
    // A refused fetch reads as a record without the field.
    const VaultItemPtr full = fetched ? *fetched : nullptr;
    if (!view.mounted()) return done.complete(false);
    const auto& table = *view.table;
    // The common end of the fields. It tests mounted() again because the one-time code arrives
    // after a second wait, and it passes the item's id so that the copy is recorded as a use.
    auto finish = [view, item, done](std::string label, std::optional<base::SecretString> value,
                                     std::string_view empty_message) mutable {
      if (!view.mounted()) return done.complete(false);
      if (!value || value->view().empty()) {
        // Nothing was copied: never the success tone a copy has.
        view.toasts->show_warning(std::string(empty_message));
        return done.complete(false);
      }
      copy_sensitive_with_toast(view, std::move(label), std::move(*value), item->id)
          .then(nullptr, [done](std::expected<void, ServiceError>) mutable { done.complete(true); });
    };
    switch (field) {
      case ItemCopyField::Username: {
        // The fetched username wins; the item's own serves when the fetch failed or brought none.
        auto username = full && full->username ? full->username : item->username;
        std::optional<base::SecretString> value;
        if (username) value.emplace(*username);
        return finish(std::string(table.copy_field_username()), std::move(value), table.copy_empty_username());
      }
      case ItemCopyField::Password: {
        std::optional<base::SecretString> value;
        // Unlike the username and the one-time code secret, the password has no fallback to the
        // item: if the fetch brings none, finish shows the warning.
        if (full && full->password) value = full->password;
        return finish(std::string(table.copy_field_password()), std::move(value), table.copy_empty_password());
      }
      case ItemCopyField::OneTimeCode: {
        const auto& secret = full && full->totp ? full->totp : item->totp;
        actions_current_code(*app_core::state::collaborator(*view.scope, app_core::services::totp_service_provider),
                             secret)
            .then(nullptr, [finish, &table](std::expected<std::optional<std::string>, ServiceError> code) mutable {
              std::optional<base::SecretString> value;
              if (code && *code) value.emplace(**code);
              finish(std::string(table.copy_field_code()), std::move(value), table.copy_empty_code());
            });
        // The future stays pending here; finish completes it once the code has been generated.
        return;
      }
    }
  });
  return done.future();
}

std::optional<QUrl> website_address_to_open(std::string_view stored) {
  const auto text = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QString address = text;
  if (const auto scheme = actions_scheme_of(text)) {
    if (*scheme != "http" && *scheme != "https") return std::nullopt;
  } else {
    // xdg-open would take a bare "example.com" for a file path.
    address = QStringLiteral("https://") + text;
  }
  // Strict mode rejects malformed text; the tolerant default would try to repair it and could open
  // something other than what was stored.
  QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const auto scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return url;
}

// The order is fixed: find an address, check it, queue the fill, then open the browser, so a
// refused fill leaves the browser closed. The callbacks hold launcher by reference, so it must
// outlive the returned task.
Task<bool> open_website_and_fill(const ActionView& view, UrlLauncher& launcher, VaultItemPtr item) {
  Task<std::vector<std::string>> urls = Task<std::vector<std::string>>::ready(item->urls);
  // The item's own list saves a fetch. A missing vault or a failed fetch gives an empty list,
  // which is reported below like an item without a website.
  if (item->urls.empty()) {
    auto vault = view.scope->read(app_core::services::vault_service_provider);
    Task<VaultItemPtr> fetch = vault ? (*vault)->fetch_detail(item->id) : Task<VaultItemPtr>::ready(nullptr);
    urls = fetch.then(nullptr, [](std::expected<VaultItemPtr, ServiceError> full) {
      return full && *full ? (*full)->urls : std::vector<std::string>{};
    });
  }
  app_core::async::Promise<bool, ServiceError> done;
  urls.then(nullptr, [view, &launcher, item, done](std::expected<std::vector<std::string>, ServiceError> list) mutable {
    if (!view.mounted()) return done.complete(false);
    const auto& table = *view.table;
    if (!list || list->empty()) {
      view.toasts->show(std::string(table.open_website_none()));
      return done.complete(false);
    }
    // Only the first stored address is considered; if it is refused, later ones are not tried.
    const std::string stored = list->front();
    // Checked before anything is queued: only web addresses reach the fill
    // queue and the browser.
    const auto address = website_address_to_open(stored);
    if (!address) {
      view.toasts->show(table.open_website_invalid(stored));
      return done.complete(false);
    }
    const auto opened = address->toString(QUrl::FullyEncoded).toStdString();
    // A missing bridge becomes a failed task, so it ends in the same error branch as a refused
    // request.
    auto autofill = view.scope->read(app_core::services::autofill_bridge_service_provider);
    auto queued = autofill ? (*autofill)->enqueue_autofill(item->id, opened)
                           : Task<std::optional<std::string>>::failed(ServiceError{autofill.error().message});
    queued.then(nullptr, [view, &launcher, address = *address,
                          done](std::expected<std::optional<std::string>, ServiceError> answer) mutable {
      if (!answer) {
        if (view.mounted())
          view.toasts->show_error(friendly_error(failure_of(answer.error()), {.context = "autofill"}));
        return done.complete(false);
      }
      launcher.open_external(address).then(nullptr, [view, done](std::expected<bool, ServiceError> launched) mutable {
        if (!launched) {
          if (view.mounted())
            view.toasts->show_error(friendly_error(failure_of(launched.error()), {.context = "open url"}));
          return done.complete(false);
        }
        // Either the browser took the address or no view is left to tell, so the launcher's answer
        // is passed on. Only a false with the view still shown gets the toast.
        if (*launched || !view.mounted()) return done.complete(*launched);
        view.toasts->show(std::string(view.table->open_website_no_browser()));
        done.complete(false);
      });
    });
  });
  return done.future();
}

}  // namespace vault_ui::utils
