// Texts between UTF-8 (sockets, files, arguments) and Qt's UTF-16.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace platform::desktop {

// Lenient: a malformed sequence becomes U+FFFD.
QString from_utf8(std::string_view bytes);

// Strict: a text holding an unpaired surrogate gives the empty text rather
// than a lossy one, so a damaged path or link never names something else.
std::string to_utf8(const QString& text);

}  // namespace platform::desktop
