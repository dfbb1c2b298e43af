// The image a top-level window paints into, made ahead at a larger size.
//
// On X11, Qt keeps a window's shared-memory image while the window shrinks
// to no less than half of it, and makes a new one when the window grows
// past it. Growing from the sign-in size to the vault's at the unlock made
// the new image in the vault's first frame: the old one unmapped, two round
// trips to the X server and each page of the new one faulted in while the
// frame paints. Made while the sign-in page shows, it costs a frame nothing.
#pragma once

#include <QSize>

class QWidget;

namespace desktop_host {

// Makes `window`'s image `size` now, its pages in memory, where its next
// paint at the window's own size keeps it; does nothing elsewhere (another
// platform, a window without its surface, a size more than twice the
// window's, which its next paint would let go).
void reserve_window_image(QWidget& window, QSize size);

}  // namespace desktop_host
