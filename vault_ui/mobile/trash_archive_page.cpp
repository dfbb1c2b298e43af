/*
 * Builds the page that lists trashed or archived items and refreshes it whenever the data under it
 * changes. The constructor lays out the fixed top part once (the bar, and in the trash the empty
 * button and the deleted vaults) and subscribes to the providers; rebuild() then replaces just the
 * body below. A tap on a row or on the empty button calls actions(), which gathers the service,
 * texts, dialog and toasts at that moment and hands the work to ManageActions. The page does not
 * edit its rows after an action: the changed item list comes back through the subscription and
 * runs rebuild().
 */
#include "vault_ui/mobile/trash_archive_page.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/vault/list/row_text.hpp"
#include "vault_ui/vault/panes/deleted_vaults_section.hpp"

namespace vault_ui::mobile {
namespace {

namespace ds = design_system;
namespace core = app_core::services;
namespace models = app_core::models;

// The length is passed along because a string_view need not end in a null byte.
QString manage_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An 18-pixel icon with 12 pixels of tappable space around it.
class ManageRowAction : public QAbstractButton {
 public:
  // Calls on_tap on a click without testing it, and an empty std::function would throw there, so
  // the caller must pass a real one. ManageRow keeps to this by creating the delete action in the
  // trash alone, since rebuild() leaves on_delete empty in the archive.
  ManageRowAction(ds::ZelviIcons icon, bool danger, QString label, std::function<void()> on_tap, const ds::Scale& scale,
                  QWidget* parent)
      : QAbstractButton(parent), icon_(icon), danger_(danger), scale_(scale) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setToolTip(label);
    // 18 for the icon plus 12 on both sides gives a 42 by 42 square before scaling.
    setFixedSize(scale.size(18 + 24, 18 + 24));
    connect(this, &QAbstractButton::clicked, this, [on_tap = std::move(on_tap)] { on_tap(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = ds::zelvi(this);
    // With a button 42 wide and an icon of 18, the icon starts at (42 - 18) / 2 = 12.
    const double side = scale_.exact(18);
    ds::paint_icon(painter, icon_, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                   ds::to_qcolor(danger_ ? c.danger : c.brand));
  }

 private:
  ds::ZelviIcons icon_;
  bool danger_;
  ds::Scale scale_;
};

}  // namespace

// ---------------------------------------------------------------- row

ManageRow::ManageRow(models::VaultItemPtr item, ManageMode mode, bool ai_badge,
                     const app_core::l10n::AppLocalizations& texts, std::function<void()> on_restore,
                     std::function<void()> on_delete, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), scale_(scale) {
  setObjectName("manage_row");
  const auto& c = ds::zelvi(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.px(12), scale.px(10), scale.px(4), scale.px(10));
  row->setSpacing(scale.px(12));
  row->addWidget(
      new ds::CategoryIcon(manage_q(std::string(vault::list::category_key(item_->kind))), 30, 8, scale, this));
  auto* lines = new QVBoxLayout();
  lines->setSpacing(scale.px(2));
  auto* title_row = new QHBoxLayout();
  title_row->setSpacing(scale.px(6));
  auto* title =
      ds::plain_label(manage_q(item_->title), ds::ZelviText::row_title(c).with_weight(500), scale, this, false);
  title->setObjectName("manage_row_title");
  title->setMinimumWidth(scale.px(40));
  // Ignored takes the text's own width out of the layout's reckoning, so a long title shrinks to
  // the space left by the badge and the actions instead of pushing them out. The minimum width
  // above keeps part of it visible.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // One line, cut with an ellipsis at the room it gets.
  title->setTextFormat(Qt::PlainText);
  title_row->addWidget(title, 1);
  if (ai_badge)
    title_row->addWidget(new ds::ZelviBadge({.label = QStringLiteral("AI"),
                                             .tone = ds::ZelviBadgeTone::primary,
                                             .icon = std::nullopt,
                                             .small = true,
                                             .on_close = {}},
                                            scale, this));
  lines->addLayout(title_row);
  const std::string subtitle = vault::list::core_subtitle(*item_);
  // An item without a subtitle gets no second label, so no blank line is left under its title.
  if (!subtitle.empty()) {
    auto* sub = ds::plain_label(manage_q(subtitle), ds::ZelviText::row_subtitle(c), scale, this, false);
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(sub);
  }
  row->addLayout(lines, 1);
  const bool trash = mode == ManageMode::trash;
  const QString restore_label = manage_q(trash ? texts.trash_archive_restore() : texts.trash_archive_unarchive());
  restore_ = new ManageRowAction(ds::ZelviIcons::refresh, false, restore_label, std::move(on_restore), scale, this);
  row->addWidget(restore_);
  // In the archive delete_ stays null and on_delete is dropped, so users of delete_action() must
  // check for null.
  if (trash) {
    delete_ = new ManageRowAction(ds::ZelviIcons::trash, true, manage_q(texts.trash_archive_delete_permanently()),
                                  std::move(on_delete), scale, this);
    row->addWidget(delete_);
  }
}

// Fills the card's background; Qt paints a parent before its children, so the icon and texts land
// on top.
void ManageRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  ds::fill_rounded(painter, QRectF(rect()), scale_.exact(12), ds::zelvi(this).surface);
}

// ---------------------------------------------------------------- page

MobileManagePage::MobileManagePage(ManagePageParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName(parts_.mode == ManageMode::trash ? "manage_trash" : "manage_archived");
  auto& scope = *parts_.scope;
  // A navigator given by the caller wins. The provider may hold none, and then the bar gets a null
  // pointer.
  if (parts_.navigator == nullptr)
    if (auto navigator = scope.read(router::navigator_provider); navigator && *navigator)
      parts_.navigator = navigator->get();
  // The default must be in place before the deleted vaults section copies parts_.confirm below.
  // The lambda can outlive the page inside a ManageActions copy, so it holds the page through a
  // QPointer and has its own copy of the scale. Once the page is gone it answers at once with a
  // default ConfirmAnswer instead of opening a dialog on a deleted parent.
  if (!parts_.confirm) {
    QPointer<MobileManagePage> self(this);
    const auto scale = parts_.scale;
    parts_.confirm = [self, scale](ds::ConfirmOptions options) -> ds::ConfirmFuture {
      if (!self) return ds::ConfirmFuture::ready(ds::ConfirmAnswer{});
      return ds::ConfirmDialog::show(*self, std::move(options), scale);
    };
  }
  const auto& s = parts_.scale;
  // From top to bottom: the bar, in the trash the empty row and the deleted vaults, then the body.
  // rebuild() appends the body at the end, so fixed parts must be added before its first call.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addWidget(
      new settings::SettingsSubPageBar(manage_q(manage_title(texts(), parts_.mode)), parts_.navigator, s));
  if (parts_.mode == ManageMode::trash) {
    empty_row_ = new QWidget(this);
    auto* row = new QHBoxLayout(empty_row_);
    row->setContentsMargins(s.px(16), 0, s.px(8), 0);
    row->addStretch(1);
    ds::ZelviButtonOptions o;
    o.label = manage_q(texts().list_empty_trash());
    o.variant = ds::ZelviButtonVariant::ghost;
    o.size = ds::ZelviButtonSize::sm;
    o.destructive = true;
    // The button is a descendant of the page and is destroyed with it, so the captured pointer is
    // valid whenever a press arrives.
    o.on_pressed = [this] { actions().empty_trash(); };
    empty_button_ = new ds::ZelviButton(std::move(o), s, empty_row_);
    row->addWidget(empty_button_);
    column_->addWidget(empty_row_);
    vault::panes::DeletedVaultsParts deleted_parts;
    deleted_parts.pane = {.scope = parts_.scope,
                          .table = &texts(),
                          .scale = s,
                          .toasts = parts_.toasts,
                          .push = {},
                          .ai_install_text = {},
                          .ai_rules_card = {},
                          .clipboard = std::make_shared<vault::SystemPlainClipboard>(),
                          .toast_manager = parts_.toast_manager};
    deleted_parts.inset = QMargins(16, 0, 16, 0);
    deleted_parts.confirm = parts_.confirm;
    deleted_ = new vault::panes::DeletedVaultsSection(std::move(deleted_parts), this);
    column_->addWidget(deleted_);
    using Deleted = app_core::state::AsyncValue<std::vector<core::DeletedVaultEntry>, core::ServiceError>;
    // The archive does not show deleted vaults, so this subscription is made in the trash alone.
    // Both callbacks use the page, which is why their subscriptions are kept in watches_ and end
    // with it.
    watches_.push_back(
        scope.listen(core::deleted_vaults_provider, [this](const Deleted&, const Deleted&) { rebuild(); }));
  }
  watches_.push_back(scope.listen(core::vault_items_provider,
                                  [this](const models::ItemList&, const models::ItemList&) { rebuild(); }));
  // Builds the first body from the current values; later ones follow from the subscriptions.
  rebuild();
}

// Looks the locale up on each call, so rows and actions made later take the language set by then.
const app_core::l10n::AppLocalizations& MobileManagePage::texts() const {
  return l10n::localizations_for(parts_.scope->read(core::locale_provider));
}

// Assembled anew for each action. The vault pointer stays null when the provider has no service,
// and page is a QPointer, so work that waited for a confirmation can tell that the page has gone.
ManageActions MobileManagePage::actions() {
  ManageActions a;
  if (auto vault = parts_.scope->read(core::vault_service_provider)) a.vault = vault->get();
  a.texts = &texts();
  a.confirm = parts_.confirm;
  a.page = this;
  auto* manager = parts_.toast_manager;
  auto* presenter = parts_.toasts;
  // Captures the two pointers rather than the page, so a toast can still be raised after the page
  // is destroyed; the manager or presenter must outlive such a call. The manager comes first
  // because it takes a tone and an icon. The presenter gets just the message, as an error or a
  // normal toast, and with neither the toast is dropped.
  a.toast = [manager, presenter](const ManageToast& toast) {
    if (manager != nullptr) {
      ds::ToastOptions options;
      options.tone = toast.danger ? ds::ToastTone::danger : ds::ToastTone::success;
      options.icon = toast.icon;
      manager->show(manage_q(toast.message), options);
    } else if (presenter != nullptr) {
      if (toast.danger)
        presenter->show_error(toast.message);
      else
        presenter->show(toast.message);
    }
  };
  return a;
}

// Reads the providers afresh, decides what to show and swaps the body. It can run in the middle of
// a tap on one of its own rows, because restoring or deleting changes the item list the page
// listens to.
void MobileManagePage::rebuild() {
  auto vault = parts_.scope->read(core::vault_service_provider);
  const auto listed = manage_items(parts_.scope->read(core::vault_items_provider), parts_.mode);
  bool has_deleted = false;
  if (parts_.mode == ManageMode::trash) {
    const auto deleted = parts_.scope->read(core::deleted_vaults_provider);
    // A null data() counts as having no deleted vaults; a later change of the value runs rebuild()
    // again.
    has_deleted = deleted.data() != nullptr && !deleted.data()->empty();
  }
  content_ = manage_content(parts_.mode, listed->size(), has_deleted);
  if (empty_row_ != nullptr) empty_row_->setVisible(shows_empty_button(parts_.mode, listed->size()));
  // The old body may hold the button whose click led here, with its handler still running, so a
  // direct delete would destroy the button and its on_tap during the call. deleteLater() waits for
  // the event loop; until then, removing and hiding the body keeps it from showing beside the new
  // one.
  if (body_ != nullptr) {
    column_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = nullptr;
  // These are plain pointers to widgets inside the old body and would dangle once it is deleted.
  rows_.clear();
  const auto& s = parts_.scale;
  switch (content_) {
    case ManageContent::rows: {
      auto* scroll = new QScrollArea(this);
      scroll->setFrameShape(QFrame::NoFrame);
      // Makes the list follow the viewport's width, so titles shrink to fit and the horizontal bar
      // can stay off.
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->viewport()->setAutoFillBackground(false);
      auto* list = new QWidget(scroll);
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(s.px(16), s.px(8), s.px(16), s.px(24));
      rows->setSpacing(s.px(8));
      for (const auto& item : *listed) {
        // Without a vault service no row gets the badge.
        const bool ai = vault && (*vault)->is_ai_readable(*item);
        // The handlers run long after this loop, so they capture copies of the id and the item
        // pointer, not references into the local list.
        const std::string id = item->id;
        std::function<void()> on_restore;
        std::function<void()> on_delete;
        if (parts_.mode == ManageMode::trash) {
          on_restore = [this, id] { actions().restore(id); };
          on_delete = [this, item] { actions().delete_permanently(*item); };
        } else {
          on_restore = [this, id] { actions().unarchive(id); };
        }
        auto* row = new ManageRow(item, parts_.mode, ai, texts(), std::move(on_restore), std::move(on_delete), s, list);
        rows->addWidget(row);
        rows_.push_back(row);
      }
      // Takes up the spare height, so a short list stays at the top with its rows unstretched.
      rows->addStretch(1);
      scroll->setWidget(list);
      body_ = scroll;
      break;
    }
    // A blank filler: it takes the remaining height so that the deleted vaults section above keeps
    // its place at the top.
    case ManageContent::deleted_vaults_only: body_ = new QWidget(this); break;
    case ManageContent::empty:
      body_ = new ds::ZelviEmptyState(manage_empty_icon(parts_.mode), manage_q(manage_empty_text(texts())),
                                      std::nullopt, nullptr, s, this);
      body_->setObjectName("manage_empty");
      break;
  }
  column_->addWidget(body_, 1);
  // On later rebuilds the page is already visible, and a child created then starts out hidden.
  body_->show();
}

QWidget* make_manage_page(ManagePageParts parts, QWidget* parent) {
  return new MobileManagePage(std::move(parts), parent);
}

}  // namespace vault_ui::mobile
