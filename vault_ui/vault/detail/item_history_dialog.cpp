/*
 * Builds a dialog from a title, the item's history section and a close button, shows it and
 * returns the frame. One close callback serves both the button and the opener for versions, so
 * either can end the dialog.
 */
#include "vault_ui/vault/detail/item_history_dialog.hpp"

#include <QPointer>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/vault/history/history_dialogs.hpp"
#include "vault_ui/vault/history/item_history_section.hpp"

namespace vault_ui::vault::detail {

namespace ds = design_system;

settings::DialogFrame* show_item_history_dialog(QWidget& host, const utils::ActionView& page,
                                                app_core::models::VaultItemPtr item, const ds::Scale& scale) {
  // Without an item no frame is built, so callers must be ready for a null result.
  if (!item) return nullptr;
  const auto& table = *page.table;
  auto* frame = new settings::DialogFrame(host, item_history_dialog_width, scale, page.scope);
  frame->setObjectName(QStringLiteral("item_history_dialog"));
  // The content layout's parent widget becomes the parent of the title and the section.
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(ds::plain_label(QString::fromStdString(std::string(table.detail_history_title())),
                                             ds::ZelviText::card_title(ds::zelvi(&host)), scale, body));
  // The callback may run after the frame is destroyed; the weak pointer then makes it do nothing.
  QPointer<settings::DialogFrame> guard(frame);
  const auto close = [guard] {
    if (guard) guard->finish();
  };
  auto opener = history::version_dialog_opener({&host, page, scale}, close);
  auto* section = new history::ItemHistorySection(page, std::move(item), std::move(opener), scale, body);
  section->setContentsMargins(0, 0, 0, 0);
  frame->content().addWidget(section);
  // Takes up spare height so that the title and section stay at the top.
  frame->content().addStretch(1);
  ds::ZelviButtonOptions options;
  options.label = QString::fromStdString(std::string(table.detail_history_close()));
  options.variant = ds::ZelviButtonVariant::ghost;
  options.size = ds::ZelviButtonSize::sm;
  options.on_pressed = close;
  frame->actions().addWidget(new ds::ZelviButton(std::move(options), scale, frame));
  frame->show();
  return frame;
}

}  // namespace vault_ui::vault::detail
