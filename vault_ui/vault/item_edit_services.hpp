// What the item editor asks of the screens beside it: the password
// generator popover and reading a one-time-code QR code from a picture.
// Held in one struct so the program plugs the real ones in at one place;
// without them the generator button and the scan entry are not shown.
#pragma once

#include <functional>
#include <string>

#include "base/secret.hpp"

class QWidget;

namespace vault_ui::vault {

struct ItemEditServices {
  // Opens the generator anchored at `anchor` over the field's text now
  // (`current`, kept until the user regenerates); `on_use` gets each
  // generated value.
  std::function<void(QWidget* anchor, base::SecretString current, std::function<void(base::SecretString)> on_use)>
      open_password_generator{};
  // Lets the user pick a picture and reads the otpauth URI of its QR code;
  // `on_found` runs only when one was read.
  std::function<void(QWidget* parent, std::function<void(base::SecretString otpauth_uri)> on_found)> scan_totp{};
};

}  // namespace vault_ui::vault
