/*
 * Forwards both calls to Qt's application clipboard, so a QGuiApplication must exist before either
 * method is used.
 */
#include "vault_ui/vault/plain_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace vault_ui::vault {

void SystemPlainClipboard::set_text(const QString& text) {
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString SystemPlainClipboard::text() const { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

}  // namespace vault_ui::vault
