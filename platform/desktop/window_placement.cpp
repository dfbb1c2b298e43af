#include "platform/desktop/window_placement.hpp"

#include <algorithm>

namespace platform::desktop {

namespace {

constexpr QSize auth_size{820, 540};
constexpr QSize vault_default{940, 600};
// As small as the narrow tabbed layout, which the vault window switches to
// when it is made that narrow.
constexpr QSize vault_minimum{360, 560};
constexpr QSize other_minimum{640, 480};
constexpr int screen_margin = 40;

}  // namespace

QSize requested_client_size(const PlacementInput& input) {
  if (input.mode == QStringLiteral("auth")) return auth_size;
  const int width = std::max(input.saved_width.value_or(vault_default.width()), vault_minimum.width());
  const int height = std::max(input.saved_height.value_or(vault_default.height()), vault_minimum.height());
  return {width, height};
}

Placement place_window(const PlacementInput& input) {
  const QSize client = requested_client_size(input);
  const int outer_width = client.width() + input.frame.left() + input.frame.right();
  const int outer_height = client.height() + input.frame.top() + input.frame.bottom();
  // A screen too small for the margins still gets a window, never a negative one.
  const int frame_width = input.frame.left() + input.frame.right() + 1;
  const int frame_height = input.frame.top() + input.frame.bottom() + 1;
  const int width = std::max(std::min(outer_width, input.available.width() - 2 * screen_margin), frame_width);
  const int height = std::max(std::min(outer_height, input.available.height() - 2 * screen_margin), frame_height);
  const QRect outer(input.available.left() + (input.available.width() - width) / 2,
                    input.available.top() + (input.available.height() - height) / 2, width, height);
  return {outer, outer.marginsRemoved(input.frame)};
}

QSize minimum_client_size(const QString& mode) {
  return mode == QStringLiteral("vault") ? vault_minimum : other_minimum;
}

}  // namespace platform::desktop
