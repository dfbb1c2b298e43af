/*
 * Builds the review dialog for pasted accounts: a card for each draft held by the model, plus the
 * save and cancel buttons in the frame. Edits in a card go straight into its draft, while flag
 * changes, merges and removals go through callbacks that change the model and then rebuild the
 * cards. Cards point into the model's vector, so a step that moves drafts has to be followed by a
 * rebuild. Saving runs asynchronously in the model; its outcome shows a toast, rebuilds what is
 * left or closes the dialog. An answered flag keeps the result handed to the caller to a single
 * one, whichever way the dialog closes.
 */
#include "vault_ui/vault/smart_paste_review_view.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app_core/async/future.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/text/ui_space.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::vault {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;

// The length is passed along, so the view does not have to end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* label(const QString& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
              bool wrap = true) {
  auto* made = auth::styled_label(text, style, scale, Qt::AlignLeft, wrap, parent);
  // A QLabel without text interaction lets mouse events through to its parent. The card header
  // relies on this: a click on its title or subtitle has to reach the header's event filter to
  // expand the card.
  made->setTextInteractionFlags(Qt::NoTextInteraction);
  return made;
}

ds::ZelviButton* button(const QString& text, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                        ds::ZelviButtonSize size, std::optional<ds::ZelviIcons> icon, const ds::Scale& scale,
                        QWidget* parent) {
  ds::ZelviButtonOptions options;
  options.label = text;
  options.on_pressed = std::move(pressed);
  options.variant = variant;
  options.size = size;
  options.icon = icon;
  return new ds::ZelviButton(std::move(options), scale, parent);
}

}  // namespace

// ---------------------------------------------------------------- card

SmartPasteDraftCard::SmartPasteDraftCard(SmartPasteDraft& draft, const settings::DialogContext& context,
                                         Actions actions, QWidget* parent)
    : QWidget(parent), draft_(draft), context_(context), actions_(std::move(actions)) {
  // The tick colour, badge, chevron and body are chosen here once from the draft's flags. A later
  // change to a flag therefore needs a new card, which is why the toggle actions end in a rebuild;
  // only the header lines and the website hint can be refreshed in place.
  setObjectName(QStringLiteral("smart_paste_draft"));
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(scale.px(12), scale.px(10), scale.px(12), scale.px(10));
  column->setSpacing(scale.px(10));

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("draft_header"));
  header_->setCursor(Qt::PointingHandCursor);
  // The header is a plain widget with no click signal, so its mouse events are caught in
  // eventFilter().
  header_->installEventFilter(this);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(scale.px(10));
  // The state the checkbox reports is ignored: the action flips the draft's own flag, and the
  // rebuilt card reads its tick from there. The callback is called unchecked, so toggle_ticked
  // must be set; merge_up is the action that may be empty.
  checkbox_ = new ds::ZelviCheckbox(
      draft.ticked, [toggle = actions_.toggle_ticked](bool) { toggle(); }, std::nullopt, ds::ZelviCheckboxSize::md,
      scale, header_);
  row->addWidget(checkbox_, 0, Qt::AlignVCenter);
  row->addWidget(
      new ds::ZelviIcon(draft.is_wifi ? ds::ZelviIcons::wifi : ds::ZelviIcons::login, 18, std::nullopt, scale, header_),
      0, Qt::AlignVCenter);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(scale.px(1));
  auto title_style =
      ds::ZelviText::row_title(colors).with_color(draft.ticked ? colors.text_primary : colors.text_tertiary);
  // Both lines start empty and get their text from refresh_lines() at the end of the constructor,
  // the same path that later edits use.
  first_ = label({}, title_style, scale, header_, false);
  first_->setObjectName(QStringLiteral("draft_first_line"));
  second_ = label({}, ds::ZelviText::row_subtitle(colors), scale, header_, false);
  second_->setObjectName(QStringLiteral("draft_second_line"));
  lines->addWidget(first_);
  lines->addWidget(second_);
  row->addLayout(lines, 1);
  const auto badge = draft.badge();
  if (badge != SmartPasteDraftBadge::none) {
    const QString text = qtext(badge == SmartPasteDraftBadge::already_saved ? texts.smart_paste_review_already_saved()
                                                                            : texts.smart_paste_review_check());
    auto* chip = new ds::ZelviBadge(
        {.label = text, .tone = ds::ZelviBadgeTone::warning, .icon = std::nullopt, .small = true, .on_close = {}},
        scale, header_);
    chip->setObjectName(QStringLiteral("draft_badge"));
    chip->setAccessibleName(text);
    row->addWidget(chip, 0, Qt::AlignVCenter);
    badge_text_ = new QLabel(text, chip);  // what the badge says, for tests and screen readers
    badge_text_->hide();
  }
  row->addWidget(new ds::ZelviIcon(draft.expanded ? ds::ZelviIcons::chevron_up : ds::ZelviIcons::chevron_down, 14,
                                   std::nullopt, scale, header_),
                 0, Qt::AlignVCenter);
  column->addWidget(header_);
  // A collapsed card has no inputs at all, and website_hint_ stays null. The body has to be built
  // before refresh_lines() runs, so that the website hint starts with the right visibility.
  if (draft.expanded) build_body(*column);
  refresh_lines();
}

// Builds the editable part for an expanded card. The fields depend on the kind of draft: Wi-Fi
// gets title, SSID, password and notes; a login gets title, user name, website, password and
// notes. Object names such as "draft_url" are what input() searches for.
void SmartPasteDraftCard::build_body(QVBoxLayout& column) {
  const auto& texts = *context_.texts;
  const auto& scale = context_.scale;
  const auto& colors = ds::zelvi(parentWidget());
  QPointer<SmartPasteDraftCard> guard(this);
  if (draft_.already_in_vault)
    column.addWidget(new ds::HintCard({.icon = ds::ZelviIcons::duplicate,
                                       .tone = ds::HintTone::warning,
                                       .title = std::nullopt,
                                       .body = qtext(texts.smart_paste_review_duplicate_hint()),
                                       .compact = true},
                                      scale, this));

  // Makes an input for a plain string field of the draft. A change is stored in the draft and then
  // refreshes the header, since title, SSID and user name can appear there and the URL decides
  // whether the website hint shows.
  auto text_input = [&](const char* name, std::string& target, bool mono, ds::InputKind kind,
                        std::optional<QString> placeholder) {
    ds::ZelviInputOptions options;
    options.initial_text = QString::fromStdString(target);
    options.monospace = mono;
    options.keyboard_type = kind;
    options.placeholder = std::move(placeholder);
    options.bare = true;
    options.on_changed = [guard, &target](const QString& text) {
      target = text.toStdString();
      if (guard) guard->refresh_lines();
    };
    // An input takes its colours from the parent it is made with.
    auto* input = new ds::ZelviInput(std::move(options), scale, this);
    input->setObjectName(QString::fromLatin1(name));
    return input;
  };
  auto cell = [&](std::string_view name, QWidget* child, QWidget* trailing = nullptr,
                  std::optional<QString> help = std::nullopt) {
    return new ds::ZelviFieldCell(
        {.label = qtext(name), .child = child, .trailing = trailing, .help = std::move(help), .error = std::nullopt},
        scale, this);
  };
  std::vector<QWidget*> cells;
  cells.push_back(cell(texts.smart_paste_review_field_title(),
                       text_input("draft_title", draft_.title, false, ds::InputKind::text, std::nullopt)));
  if (draft_.is_wifi) {
    cells.push_back(cell(texts.smart_paste_review_field_ssid(),
                         text_input("draft_ssid", draft_.ssid, true, ds::InputKind::text, std::nullopt)));
  } else {
    cells.push_back(cell(texts.smart_paste_review_field_username(),
                         text_input("draft_username", draft_.username, false, ds::InputKind::email, std::nullopt)));
    cells.push_back(
        cell(texts.smart_paste_review_field_website(),
             text_input("draft_url", draft_.url, false, ds::InputKind::url, QStringLiteral("https://example.com"))));
  }

  ds::ZelviInputOptions secret;
  secret.initial_text = qtext(draft_.password.view());
  secret.monospace = true;
  secret.obscure = !draft_.reveal_password;
  secret.bare = true;
  // Unlike the plain fields, this needs no refresh_lines(): the password appears in neither header
  // line. The same holds for the notes below.
  secret.on_changed = [guard](const QString& text) {
    if (guard) guard->draft_.password = base::SecretString(text.toStdString());
  };
  auto* password = new ds::ZelviInput(std::move(secret), scale, this);
  password->setObjectName(QStringLiteral("draft_password"));
  const bool shown = draft_.reveal_password;
  // The button reflects the state at build time. Pressing it flips reveal_password on the draft,
  // and the rebuild makes a new input with the other obscure setting; the typed password survives
  // because it is already in the draft.
  auto* eye = new ds::ZelviIconButton(
      {.icon = shown ? ds::ZelviIcons::eye_off : ds::ZelviIcons::eye,
       .on_pressed = actions_.toggle_reveal,
       .tooltip = qtext(shown ? texts.smart_paste_review_hide_password() : texts.smart_paste_review_show_password()),
       .size = 28,
       .active = false,
       .destructive = false},
      scale, this);
  eye->setObjectName(QStringLiteral("draft_reveal"));
  eye->setAccessibleName(eye->options().tooltip);
  // The help text appears only when the password was guessed from the pasted text, so the user
  // knows to check it.
  cells.push_back(
      cell(texts.smart_paste_review_field_password(), password, eye,
           draft_.password_guessed ? std::optional(qtext(texts.smart_paste_review_password_guessed())) : std::nullopt));

  ds::ZelviInputOptions notes;
  notes.initial_text = qtext(draft_.notes.view());
  notes.min_lines = 1;
  notes.max_lines = 4;
  notes.bare = true;
  notes.on_changed = [guard](const QString& text) {
    if (guard) guard->draft_.notes = base::SecretString(text.toStdString());
  };
  auto* notes_input = new ds::ZelviInput(std::move(notes), scale, this);
  notes_input->setObjectName(QStringLiteral("draft_notes"));
  cells.push_back(cell(texts.smart_paste_review_field_notes(), notes_input));
  column.addWidget(new ds::ZelviFieldGroup(std::move(cells), scale, this));

  // Wi-Fi drafts have no address field, so the hint is not made for them and refresh_lines() has
  // to allow for a null pointer.
  if (!draft_.is_wifi) {
    website_hint_ = label(qtext(texts.smart_paste_review_no_website()), ds::ZelviText::caption(colors), scale, this);
    website_hint_->setObjectName(QStringLiteral("draft_no_website"));
    column.addWidget(website_hint_);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(scale.px(8));
  // The first card comes without a merge action because there is no draft above it. The stretch
  // after this block keeps the remove button at the far end with or without the merge button.
  if (actions_.merge_up) {
    merge_ = button(qtext(texts.smart_paste_review_merge_up()), actions_.merge_up, ds::ZelviButtonVariant::ghost,
                    ds::ZelviButtonSize::sm, ds::ZelviIcons::chevron_up, scale, this);
    merge_->setObjectName(QStringLiteral("draft_merge_up"));
    buttons->addWidget(merge_);
  }
  buttons->addStretch(1);
  ds::ZelviButtonOptions remove;
  remove.label = qtext(texts.smart_paste_review_remove());
  remove.on_pressed = actions_.remove;
  remove.variant = ds::ZelviButtonVariant::ghost;
  remove.size = ds::ZelviButtonSize::sm;
  remove.icon = ds::ZelviIcons::trash;
  remove.destructive = true;
  remove_ = new ds::ZelviButton(std::move(remove), scale, this);
  remove_->setObjectName(QStringLiteral("draft_remove"));
  buttons->addWidget(remove_);
  column.addLayout(buttons);
}

// Finds an input by its object name. The result is null when the card is collapsed or the field is
// not part of this kind of draft, for example "draft_ssid" on a login.
ds::ZelviInput* SmartPasteDraftCard::input(const char* name) const {
  return findChild<ds::ZelviInput*>(QString::fromLatin1(name));
}

// Recomputes the header from the draft's current values without rebuilding the card, so the input
// being typed in keeps its focus and cursor. An absent second line is hidden rather than just
// emptied, so it takes no space in the header.
void SmartPasteDraftCard::refresh_lines() {
  first_->setText(QString::fromStdString(draft_.first_line(*context_.texts)));
  const auto second = draft_.second_line();
  second_->setText(second ? QString::fromStdString(*second) : QString());
  second_->setVisible(second.has_value());
  // The address is trimmed first, so one made only of spaces still counts as missing: "  " shows
  // the hint, "example.com" hides it.
  if (website_hint_ != nullptr) website_hint_->setVisible(app_core::text::trim_ui_space(draft_.url).empty());
}

// Expands or collapses the card on a left click in the header. The press is consumed without
// acting and the release does the toggle; other buttons and clicks on the checkbox go on to normal
// handling. The checkbox is a child of the header, so its geometry and the mouse position share
// the same coordinates.
bool SmartPasteDraftCard::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  if (watched == header_ && (press || event->type() == QEvent::MouseButtonRelease)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The checkbox answers its own clicks.
    if (mouse->button() == Qt::LeftButton && !checkbox_->geometry().contains(mouse->position().toPoint())) {
      // The toggle rebuilds the cards and so discards this one. The members are still valid when
      // the call returns because rebuild() deletes cards with deleteLater().
      if (!press && actions_.toggle_expanded) actions_.toggle_expanded();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SmartPasteDraftCard::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  const auto& scale = context_.scale;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The lower bound of 1 keeps the outline visible when a small scale would round it to 0. The
  // value is a double so that halving a width of 1 gives 0.5, not 0.
  const double border = std::max(1, scale.px(draft_.ticked ? 2 : 1));
  // A pen draws half its width on either side of the path, so the box is inset by that half to
  // keep the outline inside the widget. With a border of 2, a 100 by 40 card gives a 98 by 38 box,
  // and the stroke covers the outer 2 pixels.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath path;
  path.addRoundedRect(box, scale.px(10), scale.px(10));
  painter.fillPath(path, ds::to_qcolor(colors.surface));
  painter.setPen(QPen(ds::to_qcolor(draft_.ticked ? colors.border_strong : colors.border), border));
  painter.drawPath(path);
}

// ---------------------------------------------------------------- dialog

SmartPasteReviewDialog::SmartPasteReviewDialog(settings::DialogFrame& frame, const settings::DialogContext& context,
                                               const std::vector<svc::SmartPastePrefill>& groups,
                                               std::function<void(std::optional<int>)> done)
    : QWidget(&frame.panel()), frame_(frame), context_(context), done_(std::move(done)) {
  // The dialog widget itself stays hidden: the visible parts are placed in the frame's content and
  // action layouts. As a child of the frame's panel it lives as long as the panel and holds the
  // model and the callbacks' state.
  setObjectName(QStringLiteral("smart_paste_review"));
  hide();
  // Without a scope or a vault service the list stays empty, so no draft is marked as already
  // saved.
  app_core::models::ItemList items;
  if (context.scope != nullptr)
    if (auto vault = context.scope->read(svc::vault_service_provider); vault && *vault) items = (*vault)->items();
  model_ = std::make_unique<SmartPasteReviewModel>(groups, items);

  QPointer<SmartPasteReviewDialog> guard(this);
  // The edits live only in the model and are lost when the review closes, so a click outside the
  // panel does not close it.
  frame.set_dismiss_outside(false);
  // Closing is refused while a save is running, so the review is still there to receive the
  // outcome.
  frame.set_may_close([guard] { return guard && !guard->model_->saving(); });
  // Covers closings that do not go through close_with(). The caller still gets an answer, which is
  // the count from an earlier partial save if there was one; answered_ prevents a second answer
  // after close_with().
  frame.on_closed([guard] {
    if (guard && !guard->answered_) {
      guard->answered_ = true;
      guard->done_(guard->model_->result_on_close());
    }
  });

  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(context.host);
  auto* body = frame.content().parentWidget();
  title_ = label({}, ds::ZelviText::card_title(colors), scale, body);
  title_->setObjectName(QStringLiteral("smart_paste_review_title"));
  frame.content().addWidget(title_);
  frame.content().addWidget(
      label(qtext(texts.smart_paste_review_intro()), ds::ZelviText::row_subtitle(colors), scale, body));
  cards_box_ = new QWidget(body);
  cards_column_ = new QVBoxLayout(cards_box_);
  cards_column_->setContentsMargins(0, 0, 0, 0);
  cards_column_->setSpacing(scale.px(8));
  frame.content().addWidget(cards_box_);

  // The buttons are made with the frame as parent, not this dialog, so their handlers check the
  // guard before using it. The label is empty here because refresh_actions() fills it in during
  // the rebuild() below.
  save_ = button(
      {},
      [guard] {
        if (guard) guard->save();
      },
      ds::ZelviButtonVariant::primary, ds::ZelviButtonSize::md, ds::ZelviIcons::check, scale, &frame);
  save_->setObjectName(QStringLiteral("smart_paste_review_save"));
  cancel_ = button(
      qtext(texts.smart_paste_review_cancel()),
      [guard] {
        if (guard) guard->cancel();
      },
      ds::ZelviButtonVariant::ghost, ds::ZelviButtonSize::md, std::nullopt, scale, &frame);
  cancel_->setObjectName(QStringLiteral("smart_paste_review_cancel"));
  frame.actions().addWidget(save_);
  frame.actions().addWidget(cancel_);
  rebuild();
}

SmartPasteReviewDialog::~SmartPasteReviewDialog() = default;

// Replaces all cards with new ones made from the model's current drafts. It must run after a
// change to the drafts' order, number or flags, since cards refer to elements of the vector and
// read the flags only when built.
void SmartPasteReviewDialog::rebuild() {
  for (auto* card : cards_) {
    // This often runs inside a click handler of one of these cards, so deleting the card directly
    // would destroy the object whose code is still running. deleteLater() waits for the event
    // loop, and hiding keeps the old cards from showing next to the new ones until then.
    card->hide();
    card->deleteLater();
  }
  cards_.clear();
  auto& drafts = model_->drafts();
  QPointer<SmartPasteReviewDialog> guard(this);
  for (std::size_t at = 0; at < drafts.size(); ++at) {
    auto& draft = drafts[at];
    SmartPasteDraftCard::Actions actions;
    const std::uint64_t serial = draft.serial;
    // Cards name their draft by serial: positions move when drafts leave.
    auto with_draft = [guard, serial](auto change) {
      return [guard, serial, change] {
        if (!guard) return;
        auto& all = guard->model_->drafts();
        for (std::size_t i = 0; i < all.size(); ++i)
          if (all[i].serial == serial) return change(*guard, i);
      };
    };
    actions.toggle_ticked = with_draft([](SmartPasteReviewDialog& dialog, std::size_t i) {
      auto& d = dialog.model_->drafts()[i];
      d.ticked = !d.ticked;
      dialog.rebuild();
    });
    actions.toggle_expanded = with_draft([](SmartPasteReviewDialog& dialog, std::size_t i) {
      auto& d = dialog.model_->drafts()[i];
      d.expanded = !d.expanded;
      dialog.rebuild();
    });
    actions.toggle_reveal = with_draft([](SmartPasteReviewDialog& dialog, std::size_t i) {
      auto& d = dialog.model_->drafts()[i];
      d.reveal_password = !d.reveal_password;
      dialog.rebuild();
    });
    actions.remove = with_draft([](SmartPasteReviewDialog& dialog, std::size_t i) { dialog.remove(i); });
    // SmartPasteReviewModel::merge_up() needs an index of at least 1, so the first card gets no
    // such action and shows no merge button.
    if (at > 0)
      actions.merge_up = with_draft([](SmartPasteReviewDialog& dialog, std::size_t i) { dialog.merge_up(i); });
    auto* card = new SmartPasteDraftCard(draft, context_, std::move(actions), cards_box_);
    cards_column_->addWidget(card);
    cards_.push_back(card);
  }
  refresh_actions();
}

// Brings the title and both buttons in line with the model. With three drafts of which two are
// ticked, the title is made for 3 and the save label for 2. The options are copied, changed and
// set back, so the handlers, icons and sizes given at creation are kept.
void SmartPasteReviewDialog::refresh_actions() {
  const auto& texts = *context_.texts;
  title_->setText(qtext(texts.smart_paste_review_title(static_cast<std::int64_t>(model_->drafts().size()))));
  const bool saving = model_->saving();
  auto save = save_->options();
  save.label = qtext(texts.smart_paste_review_save(static_cast<std::int64_t>(model_->ticked_count())));
  save.loading = saving;
  save.disabled = saving;
  save_->set_options(save);
  auto cancel = cancel_->options();
  cancel.disabled = saving;
  cancel_->set_options(cancel);
}

// Closes the frame and hands over the result, at most once. answered_ is set before finish() so
// that the frame's closed handler does not answer as well. The callback is copied to a local
// first, so the last call uses no member of the dialog after the frame has finished.
void SmartPasteReviewDialog::close_with(std::optional<int> result) {
  if (answered_) return;
  answered_ = true;
  auto done = done_;
  frame_.finish();
  done(result);
}

void SmartPasteReviewDialog::cancel() {
  // The cancel button is disabled during a save, but the check here keeps the rule for any other
  // caller.
  if (model_->saving()) return;
  close_with(model_->result_on_close());
}

void SmartPasteReviewDialog::remove(std::size_t index) {
  // False means the last draft has just been removed, so there is nothing left to review. The
  // answer is then the number of items stored by an earlier partial save, or nothing.
  if (!model_->remove(index)) {
    close_with(model_->result_on_close());
    return;
  }
  rebuild();
}

void SmartPasteReviewDialog::merge_up(std::size_t index) {
  // Merging takes a draft out of the vector, so the existing cards' references no longer match
  // their drafts until the rebuild.
  model_->merge_up(index);
  rebuild();
}

// Starts the model's save and handles its outcome later. It does nothing while another save is
// running or when there is no vault service to save to.
void SmartPasteReviewDialog::save() {
  if (model_->saving() || context_.scope == nullptr) return;
  auto vault = context_.scope->read(svc::vault_service_provider);
  if (!vault || !*vault) return;
  // The model works on a plain reference to the service, so the shared pointer is also captured by
  // the callback below to hold the service until the outcome arrives.
  std::shared_ptr<svc::VaultService> service = *vault;
  auto saved = model_->save(*service);
  // Called right after the start so that the buttons show the loading state and are disabled while
  // saving() is true.
  refresh_actions();
  QPointer<SmartPasteReviewDialog> guard(this);
  saved.then(this, [guard, service](svc::Task<SmartPasteSaveOutcome>::Result outcome) {
    if (!guard || !outcome) return;
    auto& dialog = *guard;
    const auto& texts = *dialog.context_.texts;
    using Kind = SmartPasteSaveOutcome::Kind;
    switch (outcome->kind) {
      case Kind::busy: return;
      case Kind::nothing_ticked:
        if (dialog.context_.toasts != nullptr)
          dialog.context_.toasts->show_info(std::string(texts.smart_paste_review_nothing_ticked()),
                                            std::chrono::milliseconds(2500));
        return;
      case Kind::failed:
        // The drafts stored before the failure have left the model, so their cards must go and the
        // others need new references. The rebuild also refreshes the buttons, so the user can
        // correct the remaining drafts and save again.
        dialog.rebuild();
        if (dialog.context_.toasts != nullptr && outcome->failure)
          dialog.context_.toasts->show_error(utils::friendly_error(
              utils::failure_of(*outcome->failure),
              {.context = texts.smart_paste_review_save_operation(), .table = dialog.context_.texts}));
        return;
      case Kind::saved:
        // The first new item is selected before closing, so the selection is already in place when
        // the caller receives its answer.
        if (outcome->first_id)
          dialog.context_.scope->set(svc::selected_item_id_provider, std::optional<std::string>(*outcome->first_id));
        // The total spans all saves of this review: if the first attempt stored 2 drafts and
        // failed on the third, and the second attempt stores that one, the answer is 3.
        dialog.close_with(outcome->total_saved);
        return;
    }
  });
}

// Opens the review and returns a future with the number of items saved, or nothing if the user
// leaves without saving any. No groups or no host widget gives an empty answer at once, with no
// dialog. context.texts must be set because it is used unchecked, while scope and toasts may be
// null.
svc::Task<std::optional<int>> review_and_save_smart_paste_groups(const settings::DialogContext& context,
                                                                 std::vector<svc::SmartPastePrefill> groups) {
  using Answer = std::optional<int>;
  if (groups.empty() || context.host == nullptr) return svc::Task<Answer>::ready(std::nullopt);
  auto promise = std::make_shared<app_core::async::Promise<Answer, svc::ServiceError>>();
  auto* frame = new settings::DialogFrame(*context.host, smart_paste_review_max_width, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("smart_paste_review_dialog"));
  // The new dialog is not stored because it makes itself a child of the frame's panel, and Qt
  // deletes it with its parent. The callback shares ownership of the promise, which therefore
  // outlives this function.
  new SmartPasteReviewDialog(*frame, context, groups, [promise](Answer answer) { promise->complete(answer); });
  frame->open();
  return promise->future();
}

}  // namespace vault_ui::vault
