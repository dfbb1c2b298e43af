#include "platform/desktop/concealed_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform::desktop {

QMimeData* concealed_mime_data(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  data->setData(QString::fromLatin1(password_manager_hint), QByteArrayLiteral("secret"));
  return data;
}

bool set_concealed_text(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  clipboard->setMimeData(concealed_mime_data(text), QClipboard::Clipboard);
  return true;
}

}  // namespace platform::desktop
