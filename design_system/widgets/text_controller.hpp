// The text of an input, held apart from the input so that a screen (or a
// search bar) can read, set and watch it. The coloured-password controller
// adds a switch for colour-coding its characters.
#pragma once

#include <QObject>
#include <QString>

namespace design_system {

class TextController : public QObject {
  Q_OBJECT

 public:
  explicit TextController(QString text = {}, QObject* parent = nullptr) : QObject(parent), text_(std::move(text)) {}

  const QString& text() const noexcept { return text_; }
  // Notifies only when the text differs.
  void set_text(const QString& text);
  void clear() { set_text(QString()); }

 signals:
  // The text or another property of the controller changed.
  void changed();

 private:
  QString text_;
};

// Digits, letters and everything else in three colours while enabled
// (enabled on construction); plain text otherwise, or when empty.
class ColoredPasswordController : public TextController {
  Q_OBJECT

 public:
  using TextController::TextController;

  bool enabled() const noexcept { return enabled_; }
  // Notifies only when the flag differs.
  void set_enabled(bool enabled);
  bool colours_text() const noexcept { return enabled_ && !text().isEmpty(); }

 private:
  bool enabled_ = true;
};

}  // namespace design_system
