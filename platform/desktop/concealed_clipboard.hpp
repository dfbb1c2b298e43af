// Text on the CLIPBOARD selection marked for clipboard managers as a
// secret ("x-kde-passwordManagerHint" = "secret"), so history tools leave it
// out. It never goes to the PRIMARY selection.
#pragma once

#include <QString>

class QMimeData;

namespace platform::desktop {

inline constexpr const char* password_manager_hint = "x-kde-passwordManagerHint";

// The data put on the clipboard (caller owns it until handed over).
QMimeData* concealed_mime_data(const QString& text);

// False when there is no clipboard (no GUI application).
bool set_concealed_text(const QString& text);

}  // namespace platform::desktop
