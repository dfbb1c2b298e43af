/*
 * Draws the page of one shared vault from values read out of a scope, and replaces the whole
 * content whenever one of three listened providers changes. The listeners do not draw themselves:
 * they queue a rebuild, which makes the header and then lets build_members choose between loading,
 * error, empty and list. Adding and removing go through injected dialogs, and a success
 * invalidates providers instead of editing widgets, so the new state comes back through the same
 * listeners. Work that may finish after the page is gone holds a QPointer to it and tests that
 * first.
 */
#include "vault_ui/settings/shared_vault_members_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// The size is passed along because a string_view need not end in a null byte.
QString members_qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* members_label(std::string_view text, const ds::TextStyle& style, const ds::Scale& scale,
                      const char* name = "") {
  auto* label = ds::plain_label(members_qs(text), style, scale, nullptr, true);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// An empty `pressed` yields a disabled button. The test reads options.on_pressed because `pressed`
// has already been moved from by then.
ds::ZelviButton* members_button(std::string_view label, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                                const ds::Scale& scale, const char* name,
                                std::optional<ds::ZelviIcons> icon = std::nullopt) {
  auto options = auth::button_options(members_qs(label), std::move(pressed), variant, ds::ZelviButtonSize::sm);
  options.icon = icon;
  options.disabled = !options.on_pressed;
  auto* button = new ds::ZelviButton(std::move(options), scale);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// Roles are matched exactly, in lower case. "member" and a role unknown here both get the neutral
// tone.
ds::ZelviBadgeTone member_role_tone(const std::string& role) {
  if (role == "owner") return ds::ZelviBadgeTone::primary;
  if (role == "admin") return ds::ZelviBadgeTone::success;
  return ds::ZelviBadgeTone::neutral;
}

QFrame* members_divider(const ds::ZelviColorScheme& colors) {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  // A child widget does not paint its palette's Window colour unless this is set, and the line
  // would stay invisible.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(colors.row_divider));
  line->setPalette(palette);
  return line;
}

}  // namespace

// parts.scope must not be null, although the struct defaults it to null: it is dereferenced here
// and in each rebuild. The toasts pointer and the two dialog functions may be empty and are tested
// where they are used.
SharedVaultMembersPage::SharedVaultMembersPage(SharedVaultMembersPageParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width. This matters with the horizontal bar switched off,
  // as a wider content would be cut with no way to scroll to it.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edge_fade_expanded(*column, scroll);
  content_ = new QWidget;
  // The scroll area takes ownership of content_. This widget stays for the page's whole life;
  // rebuild() swaps only its layout and children.
  scroll->setWidget(content_);
  auto& scope = *parts_.scope;
  QPointer<SharedVaultMembersPage> self(this);
  const auto redraw = [self](const auto&, const auto&) {
    if (self) self->queue_rebuild();
  };
  // The provider is keyed by the vault id, so listening, reading and invalidating must use the
  // same id to reach the same members.
  subscriptions_.push_back(scope.listen(core::shared_vault_members_provider(parts_.shared_vault_id), redraw));
  subscriptions_.push_back(scope.listen(core::my_shared_vaults_provider, redraw));
  subscriptions_.push_back(scope.listen(core::self_identity_provider, redraw));
  // The first build is direct, not queued, so the page has its content as soon as the constructor
  // returns.
  rebuild();
}

SharedVaultMembersPage::~SharedVaultMembersPage() = default;

// Looked up on each call and not stored, so a toast shown after a long dialog uses the locale
// current at that moment.
const app_core::l10n::AppLocalizations& SharedVaultMembersPage::texts() const {
  return l10n::localizations_for(parts_.scope->read(core::locale_provider));
}

// Folds several changes into one redraw: if the members and the vaults both change before the
// timer fires, the first sets the flag and starts the timer, the second returns at once, and
// rebuild() runs once. The zero timer also moves the redraw out of the notification, and so out of
// a click handler of a button the redraw would remove.
void SharedVaultMembersPage::queue_rebuild() {
  if (rebuild_queued_) return;
  rebuild_queued_ = true;
  QPointer<SharedVaultMembersPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before the rebuild, so a change reported during it can queue another one instead of
    // being lost.
    self->rebuild_queued_ = false;
    self->rebuild();
  });
}

void SharedVaultMembersPage::rebuild() {
  auto& scope = *parts_.scope;
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  // The old layout has to go first, because Qt does not install a second layout on a widget that
  // still has one. On the first build there is none, and deleting null does nothing.
  delete content_->layout();
  // Deleting a layout leaves its widgets alive, so they are removed separately. deleteLater keeps
  // a button valid while its own handler is still running, and direct children are enough because
  // their descendants go with them.
  for (auto* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
  auto* outer = new QHBoxLayout(content_);
  auto* holder = new QWidget;
  holder->setMaximumWidth(parts_.scale.px(shared_vault_members_max_width));
  // The stretches of 0 give way to the holder until it reaches its maximum width, then share what
  // is left, which keeps the column centred on a wide window.
  outer->addStretch(0);
  outer->addWidget(holder, 1);
  outer->addStretch(0);
  auto* column = new QVBoxLayout(holder);
  column->setSpacing(parts_.scale.px(12));

  const auto vaults = scope.read(core::my_shared_vaults_provider);
  // The untitled text stands in while the vault list is not loaded, or when this id is not in it.
  // The listener on the vault list redraws once the name is known.
  std::string name(t.shared_vault_untitled());
  if (const auto* list = vaults.data())
    for (const auto& vault : *list)
      if (vault.shared_vault_id == parts_.shared_vault_id) name = vault.name;
  const bool manage = can_manage(vaults, parts_.shared_vault_id);
  auto* header = new ds::ZelviCard(parts_.scale);
  header->setObjectName(QStringLiteral("members_header"));
  auto* header_row = new QHBoxLayout;
  // The cast is unchecked and relies on ZelviCard having a QVBoxLayout, here and for the cards
  // below.
  static_cast<QVBoxLayout*>(header->layout())->addLayout(header_row);
  auto* header_texts = new QVBoxLayout;
  header_texts->addWidget(members_label(name, ds::ZelviText::card_title(colors), parts_.scale, "members_vault_name"));
  header_texts->addWidget(
      members_label(t.shared_vault_members_every(), ds::ZelviText::row_subtitle(colors), parts_.scale));
  header_row->addLayout(header_texts, 1);
  if (manage) {
    QPointer<SharedVaultMembersPage> self(this);
    header_row->addWidget(
        members_button(t.shared_vault_members_add(),
                       parts_.add_member ? std::function<void()>([self] {
                         if (self) self->add_member();
                       })
                                         : std::function<void()>(),
                       ds::ZelviButtonVariant::primary, parts_.scale, "members_add", ds::ZelviIcons::plus),
        0, Qt::AlignVCenter);
  }
  column->addWidget(header);
  build_members(*column);
  // Takes up the spare height, so the cards stay at the top of a tall window.
  column->addStretch(1);
}

// Three of the four states add one widget and return; only List goes on past the switch. The
// dereferences of error() and data() below have no test of their own: members_state answers Failed
// only with an error present and List only with data present.
void SharedVaultMembersPage::build_members(QVBoxLayout& column) {
  auto& scope = *parts_.scope;
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto members = scope.read(core::shared_vault_members_provider(parts_.shared_vault_id));
  QPointer<SharedVaultMembersPage> self(this);
  switch (members_state(members)) {
    case MembersState::Loading: {
      auto* loading = members_label("…", ds::ZelviText::caption(colors), parts_.scale, "members_loading");
      loading->setAlignment(Qt::AlignHCenter);
      column.addWidget(loading);
      return;
    }
    case MembersState::Failed: {
      auto* card = new ds::ZelviCard(parts_.scale);
      card->setObjectName(QStringLiteral("members_error"));
      auto* layout = static_cast<QVBoxLayout*>(card->layout());
      layout->addWidget(
          members_label(t.shared_vault_members_failed(), ds::ZelviText::card_title(colors), parts_.scale));
      layout->addWidget(members_label(utils::friendly_error(utils::failure_of(*members.error()),
                                                            {.context = t.shared_vault_members_loading(), .table = &t}),
                                      ds::ZelviText::row_subtitle(colors), parts_.scale, "members_error_line"));
      const auto id = parts_.shared_vault_id;
      layout->addWidget(members_button(
                            t.shared_vault_retry(),
                            [self, id] {
                              // Retry draws nothing itself. The invalidated provider reports its
                              // change to the page's listener, which queues the redraw.
                              if (self) self->parts_.scope->invalidate(core::shared_vault_members_provider(id));
                            },
                            ds::ZelviButtonVariant::secondary, parts_.scale, "members_retry"),
                        0, Qt::AlignLeft);
      column.addWidget(card);
      return;
    }
    case MembersState::EmptyNote: {
      auto* card = new ds::ZelviCard(parts_.scale);
      card->setObjectName(QStringLiteral("members_empty"));
      auto* note = members_label(t.shared_vault_members_none(), ds::ZelviText::row_subtitle(colors), parts_.scale);
      note->setAlignment(Qt::AlignHCenter);
      static_cast<QVBoxLayout*>(card->layout())->addWidget(note);
      column.addWidget(card);
      return;
    }
    case MembersState::List: break;
  }
  const bool manage = can_manage(scope.read(core::my_shared_vaults_provider), parts_.shared_vault_id);
  std::optional<std::string> own_user_id;
  const auto own = scope.read(core::self_identity_provider);
  // Two tests are needed: data() is null until the identity has loaded, and the loaded value may
  // itself be empty when there is no identity. In both cases own_user_id stays unset.
  if (const auto* identity = own.data(); identity && *identity) own_user_id = (*identity)->user_id;
  auto* card = new ds::ZelviCard(parts_.scale);
  card->setObjectName(QStringLiteral("members_card"));
  auto* rows = static_cast<QVBoxLayout*>(card->layout());
  const auto& list = *members.data();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& member = list[i];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("member_row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, parts_.scale.px(4), 0, parts_.scale.px(4));
    auto* texts_column = new QVBoxLayout;
    texts_column->setSpacing(parts_.scale.px(4));
    auto* title = new QHBoxLayout;
    title->setSpacing(parts_.scale.px(8));
    title->addWidget(members_label(member.user_id, ds::ZelviText::row_title(colors).with_weight(600), parts_.scale,
                                   "member_user_id"));
    ds::ZelviBadgeOptions badge_options;
    badge_options.label = members_qs(shared_vault_role_label(t, member.role));
    badge_options.tone = member_role_tone(member.role);
    badge_options.small = true;
    auto* badge = new ds::ZelviBadge(std::move(badge_options), parts_.scale);
    badge->setObjectName(QStringLiteral("member_role"));
    badge->setAccessibleName(members_qs(shared_vault_role_label(t, member.role)));
    title->addWidget(badge);
    title->addStretch(1);
    texts_column->addLayout(title);
    auto mono = ds::ZelviText::row_subtitle(colors);
    mono.monospace = true;
    auto* fingerprint = members_label(member.fingerprint, mono, parts_.scale, "member_fingerprint");
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts_column->addWidget(fingerprint);
    line->addLayout(texts_column, 1);
    if (member_has_menu(member, manage, own_user_id)) {
      // Made with no handler, since the handler needs the button itself as the menu's anchor and
      // that does not exist yet. members_button therefore disables it, and `disabled` must be
      // cleared below along with setting on_pressed.
      auto* more =
          members_button("", {}, ds::ZelviButtonVariant::ghost, parts_.scale, "member_more", ds::ZelviIcons::dots);
      QPointer<ds::ZelviButton> anchor(more);
      auto options = more->options();
      options.disabled = false;
      // The member is captured by value because `list` belongs to a local that is gone when the
      // button is pressed. The anchor is a QPointer because a redraw can delete the button.
      options.on_pressed = [self, member, anchor] {
        if (self) self->show_member_menu(member, anchor);
      };
      more->set_options(std::move(options));
      // The button has an icon and no label, so the tooltip carries its text.
      more->setToolTip(members_qs(t.shared_vault_members_more()));
      line->addWidget(more, 0, Qt::AlignVCenter);
    }
    rows->addWidget(row);
    // Dividers go between rows only: three members get two.
    if (i + 1 < list.size()) rows->addWidget(members_divider(colors));
  }
  column.addWidget(card);
}

void SharedVaultMembersPage::add_member() {
  if (!parts_.add_member) return;
  QPointer<SharedVaultMembersPage> self(this);
  // A result of false changes nothing. On success both providers are invalidated, since the vault
  // summaries hold a member count that is now out of date as well.
  parts_.add_member([self](bool added) {
    if (!self || !added) return;
    auto& scope = *self->parts_.scope;
    scope.invalidate(core::shared_vault_members_provider(self->parts_.shared_vault_id));
    scope.invalidate(core::my_shared_vaults_provider);
    if (self->parts_.toasts) self->parts_.toasts->show(std::string(self->texts().shared_vault_members_added()));
  });
}

void SharedVaultMembersPage::show_member_menu(const core::SharedMember& member, QWidget* anchor) {
  // The anchor comes from a QPointer that reads as null once a redraw has deleted the button, and
  // it is dereferenced below.
  if (!anchor) return;
  const auto& t = texts();
  mobile::AdaptiveMenuOptions options;
  options.anchor = anchor;
  options.min_width = member_menu_min_width;
  options.sheet_title = members_qs(member.user_id);
  options.scope = parts_.scope;
  options.scale = parts_.scale;
  QPointer<SharedVaultMembersPage> self(this);
  mobile::show_adaptive_menu<std::string>(
      *anchor, {{"remove", members_qs(t.shared_vault_remove()), ds::ZelviIcons::trash, true}}, options)
      .then(nullptr, [self, member](std::expected<std::optional<std::string>, std::monostate> chosen) {
        // Comparing with an optional covers a menu closed without a choice: an empty optional
        // differs from "remove", so nothing empty is dereferenced. A failed result is caught by
        // the test before it.
        if (!self || !chosen || *chosen != std::optional<std::string>("remove")) return;
        if (!self->parts_.remove_member) return;
        self->parts_.remove_member(member, [self, member](bool removed) {
          if (self && removed) self->member_removed(member);
        });
      });
}

void SharedVaultMembersPage::member_removed(const core::SharedMember& member) {
  auto& scope = *parts_.scope;
  scope.invalidate(core::shared_vault_members_provider(parts_.shared_vault_id));
  scope.invalidate(core::my_shared_vaults_provider);
  // The vault's items were re-encrypted: the toast waits for their reload.
  auto reload = core::done_task();
  // With no vault service there is nothing to reload; the finished task from above stays in place
  // and the toast still appears.
  if (auto vault = scope.read(core::vault_service_provider); vault && *vault) reload = (*vault)->refresh();
  QPointer<SharedVaultMembersPage> self(this);
  // The reload's result is ignored: the member has been removed whether or not the refresh
  // succeeded. The user id is copied because `member` may not outlive the wait.
  reload.then(nullptr, [self, user = member.user_id](core::Task<void>::Result) {
    if (self && self->parts_.toasts) self->parts_.toasts->show(removed_toast(self->texts(), user));
  });
}

QWidget* make_shared_vault_members_route_page(SharedVaultMembersPageParts parts) {
  // Title, navigator and scale are read before `parts` is moved into the page. Reading them inside
  // the last call would be wrong, as C++ does not fix the order in which arguments are evaluated.
  const auto title =
      members_qs(l10n::localizations_for(parts.scope->read(core::locale_provider)).shared_vault_members_title());
  // Stays null when the scope has no navigator bound, and make_sub_page then receives a null
  // pointer.
  std::shared_ptr<router::Navigator> navigator;
  if (auto bound = parts.scope->read(router::navigator_provider)) navigator = *bound;
  const auto scale = parts.scale;
  return make_sub_page(title, new SharedVaultMembersPage(std::move(parts)), navigator.get(), scale);
}

}  // namespace vault_ui::settings
