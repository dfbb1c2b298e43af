#include "app_core/services/deeplink_service.hpp"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "app_core/services/host_call.hpp"
#include "app_core/state/scope.hpp"
#include "base/log.hpp"

namespace app_core::services {
namespace deeplink_detail {

QString first_path_segment(const QUrl& url) {
  QString path = url.path(QUrl::FullyDecoded);
  if (path.startsWith(u'/')) path.remove(0, 1);
  return path.section(u'/', 0, 0);
}

QString operation_of(const QUrl& url) {
  const QString host = url.host(QUrl::FullyDecoded);
  return host.isEmpty() ? first_path_segment(url) : host;
}

// A query parameter as web forms read it ("+" is a space); none when absent.
std::optional<std::string> query_value(const QUrl& url, const QString& key) {
  const QUrlQuery query(url);
  if (!query.hasQueryItem(key)) return std::nullopt;
  QString raw = query.queryItemValue(key, QUrl::FullyEncoded);
  raw.replace(u'+', QStringLiteral("%20"));
  return QUrl::fromPercentEncoding(raw.toUtf8()).toStdString();
}

std::string trimmed(std::optional<std::string> text) {
  return text ? QString::fromStdString(*text).trimmed().toStdString() : std::string();
}

}  // namespace deeplink_detail

std::string describe_link_for_log(const QUrl& url) {
  std::string text = url.scheme().toStdString() + " op=" + deeplink_detail::operation_of(url).toStdString() +
                     " arg=" + deeplink_detail::first_path_segment(url).toStdString();
  const QUrlQuery query(url);
  QStringList keys;
  for (const auto& item : query.queryItems(QUrl::FullyDecoded)) keys << item.first;
  if (!keys.isEmpty()) text += " query=" + keys.join(u',').toStdString();
  return text;
}

DeeplinkService::DeeplinkService(state::Scope& scope, platform::desktop::ChannelHub& hub, time::TimerScheduler& timers,
                                 DeeplinkActions actions)
    : scope_(scope), hub_(hub), timers_(timers), actions_(std::move(actions)) {}

DeeplinkService::~DeeplinkService() {
  *alive_ = false;
  hub_.remove_handler(platform::desktop::ChannelEnd::ui, deeplink_channel);
}

void DeeplinkService::attach() {
  // The handler first, so a link the host sends in answer is not lost.
  hub_.set_handler(platform::desktop::ChannelEnd::ui, deeplink_channel,
                   [this](const QString& method, const QVariant& arguments) -> platform::desktop::ChannelReply {
                     dispatch(method, arguments);
                     return QVariant();
                   });
  announce_ready(1);
}

void DeeplinkService::announce_ready(int attempt) {
  call_host(hub_, deeplink_channel, QStringLiteral("flutterReady"))
      .then(nullptr, [this, attempt, alive = std::weak_ptr<bool>(alive_)](HostReplyTask::Result result) {
        if (alive.expired() || !result) return;
        if (std::holds_alternative<QVariant>(*result)) return;
        if (const auto* error = std::get_if<platform::desktop::ChannelError>(&*result)) {
          base::log_line("[Orbalen] deeplink flutterReady failed (non-retryable): " +
                         platform::desktop::failure_text(*error));
          return;
        }
        if (attempt >= deeplink_ready_attempts) {
          base::log_line("[Orbalen] deeplink flutterReady gave up after 5 retries");
          return;
        }
        retry_timer_.start_once(deeplink_ready_retry, [this, attempt] { announce_ready(attempt + 1); });
      });
}

void DeeplinkService::dispatch(const QString& method, const QVariant& arguments) {
  if (method != QStringLiteral("urlOpened")) return;
  const auto link = platform::desktop::ChannelArguments(arguments).text(QStringLiteral("url"));
  if (!link || link->isEmpty()) return;
  const QUrl url(*link, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QStringLiteral("orbalen"), Qt::CaseInsensitive) != 0) return;
  base::log_line("[Orbalen] deeplink received: " + describe_link_for_log(url));
  handle(url);
}

void DeeplinkService::handle(const QUrl& url) {
  const std::string operation = deeplink_detail::operation_of(url).toStdString();
  const std::string argument = deeplink_detail::first_path_segment(url).toStdString();
  if (operation == "unlock") {
    scope_.set(deeplink_unlock_requested_provider, now_ms());
    if (auto remote = deeplink_detail::trimmed(deeplink_detail::query_value(url, QStringLiteral("remote")));
        !remote.empty()) {
      actions_.handle_wake(std::move(remote));
    }
  } else if (operation == "create") {
    scope_.set(deeplink_create_requested_provider,
               std::optional<DeeplinkCreateRequest>(
                   DeeplinkCreateRequest{deeplink_detail::query_value(url, QStringLiteral("host")),
                                         deeplink_detail::query_value(url, QStringLiteral("title")), now_ms()}));
  } else if (operation == "oauth") {
    if (argument.empty()) {
      base::log_line("[Orbalen] oauth deeplink without provider: " + describe_link_for_log(url));
      return;
    }
    scope_.set(deeplink_oauth_callback_provider,
               std::optional<OauthCallback>(
                   OauthCallback{argument, deeplink_detail::query_value(url, QStringLiteral("code")),
                                 deeplink_detail::query_value(url, QStringLiteral("error")),
                                 deeplink_detail::query_value(url, QStringLiteral("state")), now_ms()}));
  } else if (operation == "intent") {
    handle_intent(argument, url);
  } else if (operation == "item") {
    if (!argument.empty()) actions_.set_quick_action("item:" + argument);
  } else {
    base::log_line("[Orbalen] deeplink unknown op: " + operation);
  }
}

void DeeplinkService::handle_intent(const std::string& intent, const QUrl& url) {
  if (intent == "lock") {
    if (actions_.unlocked_or_unlocking()) actions_.lock_now();
  } else if (intent == "search") {
    const auto query = deeplink_detail::trimmed(deeplink_detail::query_value(url, QStringLiteral("q")));
    actions_.set_quick_action(query.empty() ? std::string("search") : "search:" + query);
  } else if (intent == "generator" || intent == "ai-center") {
    actions_.set_quick_action(intent);
  } else {
    base::log_line("[Orbalen] deeplink unknown intent: " + intent);
  }
}

std::int64_t DeeplinkService::now_ms() const { return timers_.clock().unix_ms(); }

}  // namespace app_core::services

namespace app_core::services {

const state::StateProvider<std::optional<OauthCallback>> deeplink_oauth_callback_provider(
    "deeplinkOauthCallbackProvider", [](state::Watch&) { return std::optional<OauthCallback>(); });

const state::StateProvider<std::optional<DeeplinkCreateRequest>> deeplink_create_requested_provider(
    "deeplinkCreateRequestedProvider", [](state::Watch&) { return std::optional<DeeplinkCreateRequest>(); });

const state::StateProvider<std::int64_t> deeplink_unlock_requested_provider("deeplinkUnlockRequestedProvider",
                                                                            [](state::Watch&) {
                                                                              return std::int64_t{0};
                                                                            });

}  // namespace app_core::services
