// The small dialog of the wide layouts: a dimmed overlay over the host with a
// rounded card centred on it (a title, the caller's content, OK and Cancel),
// counted as an open modal route while shown.
#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "design_system/scale.hpp"

namespace app_core::state {
class Scope;
}

namespace vault_ui::mobile {

struct CardDialogSpec {
  const char* name = "card";  // object names "<name>_dialog", "<name>_card", "<name>_ok", "<name>_cancel"
  QString title;
  QString ok_label;
  QString cancel_label;
  app_core::state::Scope* scope = nullptr;
  design_system::Scale scale{};
};

// Opens the dialog. `make_content` builds the widget between the title and
// the buttons as a child of the card; `answered` runs once, after the dialog
// has closed (OK: true; Cancel, Escape or a press outside: false), while the
// content widget can still be read.
void open_card_dialog(QWidget& context, const CardDialogSpec& spec,
                      const std::function<QWidget*(QWidget& card)>& make_content,
                      std::function<void(bool confirmed)> answered);

}  // namespace vault_ui::mobile
