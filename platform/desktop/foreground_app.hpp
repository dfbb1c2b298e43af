// The application the user was working in before the program came to the
// front: what the UI offers matching logins for.
#pragma once

#include <string>

#include <QByteArray>

namespace platform::desktop {

struct ForegroundAppInfo {
  std::string identity;  // the executable's file name, lower-cased; empty when nothing was found
  std::string name;      // the display name; empty when nothing was found
  QByteArray icon_png;   // empty when no icon could be made

  bool empty() const { return identity.empty() && name.empty(); }
};

}  // namespace platform::desktop
