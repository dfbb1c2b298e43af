/*
 * Draws the shared vaults settings page from provider state and starts the dialogs behind its
 * buttons. The page doesn't patch its cards: a provider change queues one rebuild, which throws
 * the old cards away and builds new ones from fresh readings. Button handlers open a dialog handed
 * in through parts_, and a successful answer invalidates the providers it affects, which leads
 * back to a rebuild through the listeners. Creating a vault is a chain of such steps, with
 * CreateFlow deciding what comes next. Callbacks may outlive the page, so they hold it through a
 * QPointer and test that before use.
 */
#include "vault_ui/settings/shared_vault_list_page.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// The length is passed along, so the view needn't end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An empty pressed function gives a disabled button, which is how the page shows an action whose
// dialog wasn't supplied. The test reads options.on_pressed because pressed has been moved from by
// then. The button has no parent until a caller puts it in a layout.
ds::ZelviButton* small_button(std::string_view label, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                              const ds::Scale& scale, const char* name,
                              std::optional<ds::ZelviIcons> icon = std::nullopt) {
  auto options = auth::button_options(q(label), std::move(pressed), variant, ds::ZelviButtonSize::sm);
  options.icon = icon;
  options.disabled = !options.on_pressed;
  auto* button = new ds::ZelviButton(std::move(options), scale);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QLabel* text_label(std::string_view text, const ds::TextStyle& style, const ds::Scale& scale, const char* name = "") {
  auto* label = auth::styled_label(q(text), style, scale);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// A card with a title, a subtitle and a trailing widget on one line.
ds::ZelviCard* titled_card(std::string_view title, std::string_view subtitle, QWidget* trailing,
                           const ds::ZelviColorScheme& colors, const ds::Scale& scale, const char* name) {
  auto* card = new ds::ZelviCard(scale);
  card->setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout;
  // The cast is unchecked: it relies on ZelviCard installing a QVBoxLayout. Callers that add rows
  // below the title, as build_identity does, lean on the same fact.
  static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
  auto* texts = new QVBoxLayout;
  texts->addWidget(text_label(title, ds::ZelviText::card_title(colors), scale));
  // The subtitle gets its own object name, so "storage_card" leads to "storage_card_subtitle". The
  // temporary string lives until the end of this statement, and text_label has copied it into a
  // QString by then.
  texts->addWidget(
      text_label(subtitle, ds::ZelviText::row_subtitle(colors), scale, (std::string(name) + "_subtitle").c_str()));
  row->addLayout(texts, 1);
  // A null trailing widget is allowed and leaves the texts the whole row.
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  return card;
}

}  // namespace

// shared_ is looked up through parts_.scope and not through the parameter, which has been moved
// from, so parts_ must be initialised before shared_. The first rebuild runs directly, so the page
// has its cards before the constructor returns; later ones go through queue_rebuild.
SharedVaultListPage::SharedVaultListPage(SharedVaultListPageParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      shared_(app_core::state::collaborator(*parts_.scope, core::shared_vault_service_provider)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width. With the horizontal bar switched off, anything wider
  // than the viewport would be out of reach.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edge_fade_expanded(*column, scroll);
  // content_ lives as long as the scroll area; rebuild replaces its layout and children, not the
  // widget itself.
  content_ = new QWidget;
  scroll->setWidget(content_);

  auto& scope = *parts_.scope;
  QPointer<SharedVaultListPage> self(this);
  // The new and old values are ignored, since rebuild reads the providers again. Queuing also
  // keeps widgets from being torn down inside a provider's notification.
  const auto redraw = [self](const auto&, const auto&) {
    if (self) self->queue_rebuild();
  };
  subscriptions_.push_back(scope.listen(core::shared_storage_provider, redraw));
  subscriptions_.push_back(scope.listen(core::self_identity_provider, redraw));
  subscriptions_.push_back(scope.listen(core::my_shared_vaults_provider, redraw));
  subscriptions_.push_back(scope.listen(core::shared_invites_provider, redraw));
  rebuild();
}

SharedVaultListPage::~SharedVaultListPage() = default;

// The locale is read on each call, so a rebuild or a late toast uses the language set at that
// moment.
const app_core::l10n::AppLocalizations& SharedVaultListPage::texts() const {
  return l10n::localizations_for(parts_.scope->read(core::locale_provider));
}

// Merges a burst of changes into one rebuild: if two listeners fire before the event loop turns,
// the first sets the flag and starts the timer, and the second returns at once. The zero timer
// runs when control is back in the event loop, and having this page as its context stops it from
// firing after the page is gone.
void SharedVaultListPage::queue_rebuild() {
  if (rebuild_queued_) return;
  rebuild_queued_ = true;
  QPointer<SharedVaultListPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before rebuild, so a change that arrives during the rebuild can queue another one
    // and isn't lost.
    self->rebuild_queued_ = false;
    self->rebuild();
  });
}

// Replaces the whole content. Both observers must take their provider's reading first, because the
// sections and the build methods work from the values they hold.
void SharedVaultListPage::rebuild() {
  auto& scope = *parts_.scope;
  storage_.observe(scope.read(core::shared_storage_provider));
  identity_.observe(scope.read(core::self_identity_provider));
  const auto sections = shared_list_sections(storage_.value().has_value(), identity_.value().has_value(),
                                             scope.read(core::my_shared_vaults_provider));
  // A widget takes one layout at a time, so the old one has to go before a new QHBoxLayout is
  // installed. On the first run there is none, and deleting null does nothing.
  delete content_->layout();
  // Deleting a layout leaves its widgets alive, so they are removed here. Direct children are
  // enough, as their own children go with them. deleteLater puts the destruction off until the
  // event loop runs, so a child still handling an event isn't destroyed under it.
  for (auto* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
  auto* outer = new QHBoxLayout(content_);
  auto* holder = new QWidget;
  // The holder carries the stretch and takes the width up to this cap; the two side stretches
  // share what is left on a wide window.
  holder->setMaximumWidth(parts_.scale.px(shared_vault_list_max_width));
  outer->addStretch(0);
  outer->addWidget(holder, 1);
  outer->addStretch(0);
  auto* column = new QVBoxLayout(holder);
  column->setSpacing(parts_.scale.px(12));
  const auto& t = texts();
  column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::people,
                                      .tone = ds::HintTone::info,
                                      .title = q(t.shared_vault_list_intro_title()),
                                      .body = q(t.shared_vault_list_intro()),
                                      .compact = false},
                                     parts_.scale));
  build_storage(*column, sections);
  if (sections.identity_card) build_identity(*column);
  if (sections.invitations) build_invitations(*column);
  build_vaults(*column, sections);
  if (sections.advanced) build_advanced(*column);
  // Takes up the spare height, so the cards keep to the top.
  column->addStretch(1);
}

void SharedVaultListPage::build_storage(QVBoxLayout& column, const SharedListSections& sections) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  QPointer<SharedVaultListPage> self(this);
  // Without a connect_storage dialog the action stays empty and small_button disables the button,
  // so connect_storage can call the dialog without testing it.
  auto action = parts_.dialogs.connect_storage ? std::function<void()>([self] {
    if (self) self->connect_storage();
  })
                                               : std::function<void()>();
  auto* button = sections.storage_connected
                     ? small_button(t.shared_vault_list_change(), action, ds::ZelviButtonVariant::secondary,
                                    parts_.scale, "storage_change")
                     : small_button(t.shared_vault_connect(), action, ds::ZelviButtonVariant::primary, parts_.scale,
                                    "storage_connect");
  // Reading the description needs a stored value, so storage_connected must be true only when
  // storage_ holds one. rebuild passes in that very has_value result when it works out the
  // sections.
  const std::string subtitle =
      sections.storage_connected ? storage_.value()->description : std::string(t.shared_vault_list_not_connected());
  column.addWidget(
      titled_card(t.shared_vault_list_storage_title(), subtitle, button, colors, parts_.scale, "storage_card"));
}

void SharedVaultListPage::build_identity(QVBoxLayout& column) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  QPointer<SharedVaultListPage> self(this);
  const auto& identity = identity_.value();
  // With no identity the card offers to turn sharing on, and returns before anything reads the
  // fingerprint. A confirmed dialog just invalidates the provider; the listener then brings the
  // other form of the card.
  if (!identity) {
    std::function<void()> enable;
    if (parts_.dialogs.enable_sharing)
      enable = [self] {
        if (!self) return;
        self->parts_.dialogs.enable_sharing([self](bool enabled) {
          if (self && enabled) self->parts_.scope->invalidate(core::self_identity_provider);
        });
      };
    column.addWidget(titled_card(t.shared_vault_list_fingerprint_title(), t.shared_vault_list_sharing_off(),
                                 small_button(t.shared_vault_turn_on(), enable, ds::ZelviButtonVariant::primary,
                                              parts_.scale, "identity_turn_on"),
                                 colors, parts_.scale, "identity_card"));
    return;
  }
  auto* card = titled_card(t.shared_vault_list_fingerprint_title(), identity_title(t, *identity), nullptr, colors,
                           parts_.scale, "identity_card");
  auto* box = new ds::ZelviCard(parts_.scale, true, 8);
  auto* box_row = new QHBoxLayout;
  static_cast<QVBoxLayout*>(box->layout())->addLayout(box_row);
  auto mono = ds::ZelviText::row_title(colors);
  mono.monospace = true;
  auto* fingerprint = text_label(identity->fingerprint, mono, parts_.scale, "identity_fingerprint");
  // Lets the fingerprint be selected by mouse or keyboard, as well as copied with the button.
  fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box_row->addWidget(fingerprint, 1);
  auto* copy = small_button(
      "",
      [self] {
        if (self) self->copy_fingerprint();
      },
      ds::ZelviButtonVariant::ghost, parts_.scale, "identity_copy", ds::ZelviIcons::copy);
  // The button has an icon and an empty label, so the tooltip carries its wording.
  copy->setToolTip(q(t.shared_vault_copy_fingerprint()));
  box_row->addWidget(copy);
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  layout->addWidget(box);
  layout->addWidget(text_label(t.shared_vault_list_fingerprint_note(), ds::ZelviText::caption(colors), parts_.scale));
  column.addWidget(card);
}

// Reads the identity at the time of the click instead of one captured when the card was built, and
// does nothing if there is none by then.
void SharedVaultListPage::copy_fingerprint() {
  const auto& identity = identity_.value();
  if (!identity) return;
  // A fingerprint is public: a plain copy, no clipboard protection.
  QGuiApplication::clipboard()->setText(q(identity->fingerprint));
  if (parts_.toasts && isVisible()) parts_.toasts->show(std::string(texts().shared_vault_fingerprint_copied()));
}

void SharedVaultListPage::build_invitations(QVBoxLayout& column) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  auto& scope = *parts_.scope;
  QPointer<SharedVaultListPage> self(this);
  // Shared by the refresh and retry buttons. Invalidating is all they do; the new result comes in
  // through the listener.
  const auto reload = [self] {
    if (self) self->parts_.scope->invalidate(core::shared_invites_provider);
  };
  // The header goes in before the state is looked at, so refresh is on offer while loading, after
  // a failure and with an empty list alike.
  auto* header = new QHBoxLayout;
  header->addWidget(text_label(t.shared_vault_list_invitations(), ds::ZelviText::section(colors), parts_.scale), 1);
  header->addWidget(small_button(t.shared_vault_list_refresh(), reload, ds::ZelviButtonVariant::ghost, parts_.scale,
                                 "invites_refresh", ds::ZelviIcons::refresh));
  column.addLayout(header);
  const auto invites = scope.read(core::shared_invites_provider);
  // The order of these tests matters: loading and failure both return before data() is
  // dereferenced further down.
  if (invites.is_loading()) return;
  if (const auto* error = invites.error()) {
    const auto line = utils::friendly_error(utils::failure_of(*error), {t.shared_vault_list_loading_invites(), &t});
    column.addWidget(titled_card(
        line, "",
        small_button(t.shared_vault_retry(), reload, ds::ZelviButtonVariant::secondary, parts_.scale, "invites_retry"),
        colors, parts_.scale, "invites_error"));
    return;
  }
  if (invites.data()->empty()) {
    column.addWidget(titled_card("", t.shared_vault_list_no_invites(), nullptr, colors, parts_.scale, "invites_empty"));
    return;
  }
  // Each handler captures its own copy of the invitation, since the button outlives this local
  // reading of the list.
  for (const auto& invite : *invites.data()) {
    std::function<void()> join;
    if (parts_.dialogs.accept_invite)
      join = [self, invite] {
        if (self) self->join(invite);
      };
    column.addWidget(titled_card(
        invitation_title(t, invite), invitation_subtitle(t, invite),
        small_button(t.shared_vault_join(), join, ds::ZelviButtonVariant::primary, parts_.scale, "invite_join"), colors,
        parts_.scale, "invite_row"));
  }
}

// Reached from a button that is enabled only when accept_invite was supplied, so the call needs no
// test; calling an empty std::function would throw. An answer without a vault means nothing was
// joined and leaves the page as it is.
void SharedVaultListPage::join(const core::SharedInvite& invite) {
  QPointer<SharedVaultListPage> self(this);
  parts_.dialogs.accept_invite(invite, [self](std::optional<core::SharedVaultSummary> vault) {
    if (!self || !vault) return;
    auto& scope = *self->parts_.scope;
    // Joining changes more than the invitations: the shared vaults shown here and the general
    // vault list are read again as well.
    scope.invalidate(core::shared_invites_provider);
    scope.invalidate(core::my_shared_vaults_provider);
    scope.invalidate(core::vault_list_provider);
    if (self->parts_.toasts) self->parts_.toasts->show(joined_toast(self->texts(), vault->name));
  });
}

// Shows one of four states. Loading, failed and empty each add their own widget and return; the
// list case falls out of the switch to the rows below. The New vault button therefore appears in
// the empty card or under the rows, but not while loading or after a failure.
void SharedVaultListPage::build_vaults(QVBoxLayout& column, const SharedListSections& sections) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  QPointer<SharedVaultListPage> self(this);
  const auto create = [self] {
    if (self) self->start_create();
  };
  const bool can_create = static_cast<bool>(parts_.dialogs.create_vault);
  switch (sections.vaults) {
    case VaultListState::Loading: {
      auto* loading = text_label("…", ds::ZelviText::caption(colors), parts_.scale, "vaults_loading");
      loading->setAlignment(Qt::AlignHCenter);
      column.addWidget(loading);
      return;
    }
    case VaultListState::Failed: {
      // The state in sections came from an earlier read of this provider within the same rebuild.
      // Dereferencing error() here, and data() for the rows, relies on both reads agreeing.
      const auto vaults = parts_.scope->read(core::my_shared_vaults_provider);
      const auto* error = vaults.error();
      const auto line = utils::friendly_error(utils::failure_of(*error), {t.shared_vault_list_loading_vaults(), &t});
      column.addWidget(titled_card(t.shared_vault_list_vaults_failed(), line,
                                   small_button(
                                       t.shared_vault_retry(),
                                       [self] {
                                         if (self) self->parts_.scope->invalidate(core::my_shared_vaults_provider);
                                       },
                                       ds::ZelviButtonVariant::secondary, parts_.scale, "vaults_retry"),
                                   colors, parts_.scale, "vaults_error"));
      return;
    }
    case VaultListState::Empty:
      column.addWidget(
          titled_card(t.shared_vault_list_no_vaults(), t.shared_vault_list_no_vaults_line(),
                      small_button(t.shared_vault_new_vault(), can_create ? create : std::function<void()>(),
                                   ds::ZelviButtonVariant::primary, parts_.scale, "vaults_new", ds::ZelviIcons::plus),
                      colors, parts_.scale, "vaults_empty"));
      return;
    case VaultListState::List: break;
  }
  column.addWidget(text_label(t.shared_vault_list_my_vaults(), ds::ZelviText::section(colors), parts_.scale));
  const auto vaults = parts_.scope->read(core::my_shared_vaults_provider);
  for (const auto& vault : *vaults.data()) {
    ds::ZelviButton* open = nullptr;
    // A vault without a local id has nothing to activate, so its row gets the members button
    // alone.
    if (vault.local_vault_id)
      open = small_button(
          t.shared_vault_list_open(),
          [self, vault] {
            if (self) self->open_vault(vault);
          },
          ds::ZelviButtonVariant::secondary, parts_.scale, "vault_open");
    auto* members = small_button(
        "",
        [self, id = vault.shared_vault_id] {
          if (self && self->parts_.navigator)
            self->parts_.navigator->push(router::AppRoutes::shared_vault_members_path(id));
        },
        ds::ZelviButtonVariant::ghost, parts_.scale, "vault_members", ds::ZelviIcons::chevron_right);
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    if (open) row->addWidget(open);
    row->addWidget(members);
    column.addWidget(
        titled_card(vault.name, shared_vault_row_subtitle(t, vault), trailing, colors, parts_.scale, "vault_row"));
  }
  column.addWidget(small_button(t.shared_vault_new_vault(), can_create ? create : std::function<void()>(),
                                ds::ZelviButtonVariant::primary, parts_.scale, "vaults_new", ds::ZelviIcons::plus),
                   0, Qt::AlignRight);
}

// Navigation waits for the activation callback, so the home route opens after the vault has been
// switched. Without an activate_vault function or a local id nothing happens.
void SharedVaultListPage::open_vault(const core::SharedVaultSummary& vault) {
  if (!parts_.activate_vault || !vault.local_vault_id) return;
  QPointer<SharedVaultListPage> self(this);
  parts_.activate_vault(*vault.local_vault_id, [self] {
    if (!self) return;
    // The narrow layout's home opens on its home tab.
    if (shell::layout_mode_of(*self, self->parts_.scale) == shell::LayoutMode::mobile)
      self->parts_.scope->set(core::pending_quick_action_provider, std::optional<std::string>("tab-home"));
    if (self->parts_.navigator) self->parts_.navigator->go("/");
  });
}

void SharedVaultListPage::build_advanced(QVBoxLayout& column) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  QPointer<SharedVaultListPage> self(this);
  // Stays empty without a rotate_identity dialog, which leaves the button visible but disabled.
  // After a rotation the identity is read again, so the fingerprint card shows the new one.
  std::function<void()> rotate;
  if (parts_.dialogs.rotate_identity)
    rotate = [self] {
      if (!self) return;
      self->parts_.dialogs.rotate_identity([self](bool rotated) {
        if (self && rotated) self->parts_.scope->invalidate(core::self_identity_provider);
      });
    };
  column.addWidget(text_label(t.shared_vault_list_advanced(), ds::ZelviText::section(colors), parts_.scale));
  column.addWidget(titled_card(t.shared_vault_rotate_title(), t.shared_vault_list_rotate_line(),
                               small_button(t.shared_vault_list_rotate(), rotate, ds::ZelviButtonVariant::secondary,
                                            parts_.scale, "identity_rotate"),
                               colors, parts_.scale, "advanced_card"));
}

// A cancelled dialog changes nothing. After a connection the invitations are read again along with
// the storage, so the list isn't left over from before it.
void SharedVaultListPage::connect_storage() {
  QPointer<SharedVaultListPage> self(this);
  parts_.dialogs.connect_storage([self](bool connected) {
    if (!self || !connected) return;
    self->parts_.scope->invalidate(core::shared_storage_provider);
    self->parts_.scope->invalidate(core::shared_invites_provider);
  });
}

void SharedVaultListPage::start_create() {
  // A new CreateFlow replaces one left from an earlier run, so creation starts from the first step
  // again.
  create_flow_ = std::make_unique<CreateFlow>();
  create_step();
}

// Runs the create flow's current step; each answer moves it on.
void SharedVaultListPage::create_step() {
  QPointer<SharedVaultListPage> self(this);
  if (!create_flow_) return;
  // Applies a move in a fixed order: the providers are invalidated first, then the next step runs.
  // Done and Stopped end the chain here. It is copied into the callbacks below, and so holds the
  // page weakly like them.
  auto apply = [self](CreateMove move) {
    if (!self) return;
    auto& scope = *self->parts_.scope;
    if (move.invalidate == CreateInvalidation::Storage) scope.invalidate(core::shared_storage_provider);
    if (move.invalidate == CreateInvalidation::Identity) scope.invalidate(core::self_identity_provider);
    if (move.invalidate == CreateInvalidation::VaultsAndVaultList) {
      scope.invalidate(core::my_shared_vaults_provider);
      scope.invalidate(core::vault_list_provider);
    }
    if (move.next != CreateStep::Done && move.next != CreateStep::Stopped) self->create_step();
  };
  auto& dialogs = parts_.dialogs;
  switch (create_flow_->step()) {
    case CreateStep::ReadStorage:
      shared_->get_shared_storage().then(this, [self, apply](const auto& result) {
        if (!self || !self->create_flow_) return;
        // Three outcomes reach the flow: true when storage exists, false when the read worked but
        // found none, and empty when the read failed. A successful result holding an empty
        // optional thus gives false, not empty.
        std::optional<bool> present;
        if (result) present = result->has_value();
        // Visibility is taken when the answer arrives, not when the step began, so the flow can
        // tell whether the user is still on the page.
        apply(self->create_flow_->storage_read(present, self->isVisible()));
      });
      return;
    case CreateStep::ReadIdentity:
      shared_->get_self_identity().then(this, [self, apply](const auto& result) {
        if (!self || !self->create_flow_) return;
        // The same three-way answer as for storage, this time about the user's own identity.
        std::optional<bool> present;
        if (result) present = result->has_value();
        apply(self->create_flow_->identity_read(present, self->isVisible()));
      });
      return;
    case CreateStep::Connect:
    case CreateStep::Enable: {
      // Both steps have a dialog that answers with a bool, so they share this code and differ in
      // which one opens.
      auto& open = create_flow_->step() == CreateStep::Connect ? dialogs.connect_storage : dialogs.enable_sharing;
      if (!open) {
        // Dropping the flow ends the run when there is no dialog to show; a later create_step
        // would return at its null check.
        create_flow_.reset();
        return;
      }
      // A cancelled dialog is reported as well, with done false, so that the flow decides whether
      // to stop.
      open([self, apply](bool done) {
        if (self && self->create_flow_) apply(self->create_flow_->dialog_closed(done, self->isVisible()));
      });
      return;
    }
    case CreateStep::Create:
      if (!dialogs.create_vault) {
        create_flow_.reset();
        return;
      }
      dialogs.create_vault([self, apply](std::optional<core::SharedVaultSummary> vault) {
        if (!self || !self->create_flow_) return;
        const auto move = self->create_flow_->dialog_closed(vault.has_value(), self->isVisible());
        apply(move);
        // The toast reads vault->name, so a move to Done must mean that the dialog returned a
        // vault.
        if (move.next == CreateStep::Done && self->parts_.toasts)
          self->parts_.toasts->show(created_toast(self->texts(), vault->name));
      });
      return;
    // The finished flow stays allocated until start_create replaces it.
    case CreateStep::Done:
    case CreateStep::Stopped: return;
  }
}

// The title, navigator and scale are taken out before parts is moved into the page. Reading them
// inside the call would be wrong, since the order in which arguments are evaluated isn't fixed and
// parts might already be empty.
QWidget* make_shared_vault_list_route_page(SharedVaultListPageParts parts) {
  const auto title = q(l10n::localizations_for(parts.scope->read(core::locale_provider)).settings_shared_vaults());
  auto navigator = parts.navigator;
  const auto scale = parts.scale;
  return make_sub_page(title, new SharedVaultListPage(std::move(parts)), navigator.get(), scale);
}

}  // namespace vault_ui::settings
