#include "platform/desktop/text_convert.hpp"

namespace platform::desktop {

namespace {

bool has_unpaired_surrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar unit = text[i];
    if (unit.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return true;
      ++i;
    } else if (unit.isLowSurrogate()) {
      return true;
    }
  }
  return false;
}

}  // namespace

QString from_utf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

std::string to_utf8(const QString& text) {
  if (has_unpaired_surrogate(text)) return {};
  return text.toStdString();
}

}  // namespace platform::desktop
