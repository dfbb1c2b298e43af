// The clipboard for texts that are not secret (a repository, a command
// line) and for reading pasted text: the CLIPBOARD selection only, never
// PRIMARY.
#pragma once

#include <QString>

namespace vault_ui::vault {

class PlainClipboard {
 public:
  virtual ~PlainClipboard() = default;
  virtual void set_text(const QString& text) = 0;
  // Empty when the clipboard holds no text.
  virtual QString text() const = 0;
};

class SystemPlainClipboard final : public PlainClipboard {
 public:
  void set_text(const QString& text) override;
  QString text() const override;
};

}  // namespace vault_ui::vault
