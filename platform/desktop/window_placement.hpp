// Where the main window goes when the UI switches between its sign-in size
// and its vault size: a pure computation over the mode, the saved vault
// size, the screen's available area and the window frame.
#pragma once

#include <optional>

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

namespace platform::desktop {

struct PlacementInput {
  QString mode;
  std::optional<int> saved_width;  // the vault size as saved; absent when unreadable
  std::optional<int> saved_height;
  QRect available;  // the screen's area without panels
  QMargins frame;   // what the window manager adds around the client
};

struct Placement {
  QRect outer;   // frame included
  QRect client;  // what Qt's setGeometry takes for a top-level window
};

// The client size a mode asks for: 820 x 540 for "auth", else the saved
// vault size raised to at least 940 x 600.
QSize requested_client_size(const PlacementInput& input);

// The requested size cut to the available area less 40 pixels on each
// side, centred in it.
Placement place_window(const PlacementInput& input);

// The smallest client size the user may resize to: 940 x 600 in "vault",
// 640 x 480 otherwise (also before the first mode).
QSize minimum_client_size(const QString& mode);

}  // namespace platform::desktop
