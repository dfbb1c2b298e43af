/*
 * Writes and reads the system clipboard for the clipboard protection, and gives the auto-lock
 * service its two inputs from Qt and the desktop. A plain write goes to QClipboard at once and
 * returns a finished task. A concealed write goes to the host over the channel and its task
 * completes in the reply callback, which writes locally if the host failed. Reads, state changes
 * and the idle time are answered straight from this process, without the host.
 */
#include "apps/orbalen/services/system_clipboard_adapter.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariantMap>

#include "base/log.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/concealed_clipboard.hpp"
#include "platform/desktop/idle_time.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;
using core::ServiceError;
using core::Task;

namespace {

const QString secure_clipboard_channel = QStringLiteral("cn.tamsell.orbalen.secure_clipboard");

QString to_qstring(const base::SecretString& text) {
  // The size is passed along, so the text is not cut at an embedded zero byte.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::expected<void, ServiceError> write_plain(const base::SecretString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return std::unexpected(ServiceError{"no clipboard"});
  const QString written = to_qstring(text);
  clipboard->setText(written, QClipboard::Clipboard);
  // Wayland compositors may refuse a change while another window has focus.
  if (clipboard->text(QClipboard::Clipboard) != written) base::log_line("[Orbalen] clipboard change was refused");
  return {};
}

}  // namespace

Task<void> SystemClipboardAdapter::set_text(const base::SecretString& text, bool concealed,
                                            std::optional<std::int64_t> expires_in_seconds) {
  // An empty text takes the plain path even with `concealed` set, because it holds nothing to
  // conceal. The expiry plays no part on this path.
  if (!concealed || text.empty()) return Task<void>::ready(write_plain(text));
  QVariantMap arguments{{QStringLiteral("text"), to_qstring(text)}};
  // Without an expiry the key is left out of the map, not sent as a null value.
  if (expires_in_seconds) arguments.insert(QStringLiteral("expiresInSeconds"), qlonglong(*expires_in_seconds));
  app_core::async::Promise<void, ServiceError> promise;
  // The reply may come after this method has returned, when the reference `text` can be gone, so
  // the callback keeps its own copy of the secret for the local write.
  channels_.call(platform::desktop::ChannelEnd::host, secure_clipboard_channel, QStringLiteral("setConcealed"),
                 arguments, [promise, secret = text](const platform::desktop::ChannelReply& reply) mutable {
                   const auto failure = platform::desktop::failure_text(reply);
                   if (!failure) return promise.complete({});
                   base::log_line("[Orbalen] secure clipboard through the host failed, writing it here: " + *failure);
                   // The task fails only when this second write fails too; a host failure alone is
                   // just logged.
                   if (!platform::desktop::set_concealed_text(to_qstring(secret)))
                     return promise.complete(std::unexpected(ServiceError{"no clipboard"}));
                   promise.complete({});
                 });
  return promise.future();
}

Task<std::optional<base::SecretString>> SystemClipboardAdapter::get_text() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return Task<std::optional<base::SecretString>>::failed(ServiceError{"no clipboard"});
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  // A clipboard that holds no text, such as a bare image, is a successful read without a value.
  // The error above is kept for having no clipboard at all.
  if (data == nullptr || !data->hasText()) return Task<std::optional<base::SecretString>>::ready(std::nullopt);
  const QByteArray utf8 = data->text().toUtf8();
  return Task<std::optional<base::SecretString>>::ready(
      base::SecretString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

core::LifecycleState lifecycle_state_of(Qt::ApplicationState state) noexcept {
  switch (state) {
    case Qt::ApplicationActive: return core::LifecycleState::Resumed;
    case Qt::ApplicationInactive: return core::LifecycleState::Inactive;
    case Qt::ApplicationHidden: return core::LifecycleState::Hidden;
    case Qt::ApplicationSuspended: return core::LifecycleState::Paused;
  }
  // Reached only by a value outside the four enumerators. With no default case, the compiler can
  // warn when an enumerator is not handled.
  return core::LifecycleState::Inactive;
}

core::AutoLockService::LifecycleSubscribe qt_lifecycle_source() {
  return [](core::AutoLockService::LifecycleListener listener) {
    // The cast gives null both when no application exists and when it is a plain QCoreApplication;
    // the listener is then never called.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                     [listener](Qt::ApplicationState state) { listener(lifecycle_state_of(state)); });
    // Each connection holds its own copy of the listener and has the application as its context,
    // so both end with it.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                     [listener] { listener(core::LifecycleState::Detached); });
  };
}

core::AutoLockService::IdleSecondsQuery system_idle_seconds_query() {
  // The idle time is measured at each call of the returned function, not when the function is
  // made.
  return [] { return Task<std::optional<double>>::ready(platform::desktop::idle_seconds()); };
}

}  // namespace apps::orbalen::services
