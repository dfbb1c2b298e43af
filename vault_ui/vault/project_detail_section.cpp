/*
 * Shows a project's repository and stage chips in one host widget and the selected stage's
 * variables, linked items and usage lines in another. ProjectStageSelection holds which stage is
 * selected and what is resolved; the requests it returns go through resolve() to the vault
 * service, and an answer that is still wanted leads back to rebuild(). That method makes both
 * bodies anew from item_, selection_ and linked_, so a change of item or stage must update these
 * first and rebuild last.
 */
#include "vault_ui/vault/project_detail_section.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"
#include "vault_ui/vault/detail/item_fields_view.hpp"
#include "vault_ui/vault/project_editor_controller.hpp"
#include "vault_ui/vault/project_widgets.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace vault_ui::vault {

namespace {

namespace ds = design_system;
namespace models = app_core::models;

// Compared with the widget's own width, without the scale: at 479 the buttons of the variables
// header go under the title, at 480 beside it.
constexpr int section_breakpoint = 480;
constexpr auto stage_fade = std::chrono::milliseconds(150);

// The field's own texts in the UI's language.
// The detail's strings in the UI's language, with the project's own wording
// for copying and showing.
ds::SecureFieldStrings field_strings(const app_core::l10n::AppLocalizations& table) {
  ds::SecureFieldStrings strings = detail::secure_field_strings(table);
  strings.copy = project_qtext(table.project_copy());
  strings.copied = project_qtext(table.project_copied());
  strings.show = project_qtext(table.project_field_show());
  strings.hide = project_qtext(table.project_field_hide());
  return strings;
}

bool has_any_value(const std::optional<models::ResolvedStage>& stage) {
  // No resolution and a resolution whose variables all lack values count alike; an empty value
  // that is present counts as a value.
  if (!stage) return false;
  return std::any_of(stage->variables.begin(), stage->variables.end(),
                     [](const models::ResolvedVariable& variable) { return variable.value.has_value(); });
}

}  // namespace

QuietCopyRow::QuietCopyRow(const QString& label, const QString& text, bool monospace,
                           std::function<void(const QString&)> on_copy, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), text_(text), on_copy_(std::move(on_copy)), scale_(scale) {
  setObjectName(QStringLiteral("quiet_copy_row"));
  setCursor(Qt::PointingHandCursor);
  const auto& colors = ds::zelvi(parent);
  auto* column = new QVBoxLayout(this);
  // The right margin of 22 keeps the text clear of the hover icon, which paintEvent draws 14 wide
  // and 4 from the edge, so 18 are taken and 4 stay free.
  column->setContentsMargins(scale.margins(4, 6, 22, 6));
  column->setSpacing(scale.px(2));
  column->addWidget(styled_label(label, ds::ZelviFieldMetrics::label_style(colors), scale, this, true));
  ds::TextStyle body{12, 400, std::nullopt, 1.45, colors.text_secondary};
  body.monospace = monospace;
  auto* shown = styled_label(text, body, scale, this, true);
  shown->setObjectName(QStringLiteral("quiet_copy_text"));
  column->addWidget(shown);
}

void QuietCopyRow::tap() {
  if (on_copy_) on_copy_(text_);
}

void QuietCopyRow::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ds::to_qcolor(colors.hover));
  painter.drawRoundedRect(rect(), scale_.px(6), scale_.px(6));
  const double icon = scale_.px(14);
  ds::paint_icon(painter, ds::ZelviIcons::copy,
                 QRectF(width() - icon - scale_.px(4), (height() - icon) / 2, icon, icon),
                 ds::to_qcolor(colors.text_tertiary));
}

void QuietCopyRow::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void QuietCopyRow::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void QuietCopyRow::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release inside the row, so dragging off it before letting go cancels the copy.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

ProjectDetailSection::ProjectDetailSection(ProjectScreenServices services, models::VaultItemPtr item, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), item_(std::move(item)) {
  setObjectName(QStringLiteral("project_detail_section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  top_ = body_host(this);
  stage_ = body_host(this);
  stage_->setObjectName(QStringLiteral("project_stage_content"));
  column->addWidget(top_);
  column->addWidget(stage_);
  column->addStretch(1);
  // Read before the first rebuild, which lays out the header by it; later changes come through
  // resizeEvent.
  narrow_ = width() < section_breakpoint;
  resolve(selection_.show(*item_));
  after_selection();
}

ProjectDetailSection::~ProjectDetailSection() = default;

void ProjectDetailSection::set_item(models::VaultItemPtr item) {
  const bool new_version = item->id != item_->id || item->version != item_->version;
  item_ = std::move(item);
  // Linked items are fetched again for each project version; an answer to an earlier fetch that
  // finds no slot is dropped.
  if (new_version) linked_.clear();
  // A copy, not a reference, because show() may overwrite the selection it is compared with.
  const auto before = selection_.selected();
  const auto request = selection_.show(*item_);
  resolve(request);
  // The same version with its stage still present rebuilds nothing, so values already revealed
  // stay so.
  if (request || selection_.selected() != before || new_version) after_selection();
}

void ProjectDetailSection::select_stage(const std::string& stage) {
  // select() also hides revealed values, so a stage opens masked.
  resolve(selection_.select(stage));
  after_selection();
}

void ProjectDetailSection::toggle_values() {
  selection_.toggle_values();
  rebuild();
}

utils::ActionView ProjectDetailSection::action_view() {
  return utils::ActionView{
      .view = this, .table = services_.table, .toasts = services_.toasts, .scope = services_.scope};
}

void ProjectDetailSection::resolve(std::optional<ProjectStageSelection::Request> request) {
  // No request means the answer is cached, on its way or not needed, so results of show() and
  // select() can be passed in as they are.
  if (!request) return;
  // Needs a scope. The callback is bound to this section and carries its own copy of the request,
  // whose generation lets take() refuse an answer for an earlier version.
  app_core::state::collaborator(*services_.scope, app_core::services::vault_service_provider)
      ->resolve_project_stage(item_->id, request->stage)
      .then(this, [this, request = *request](
                      std::expected<std::optional<models::ResolvedStage>, app_core::services::ServiceError> result) {
        // Any failure reads as no resolution.
        if (selection_.take(request, result ? std::move(*result) : std::nullopt)) rebuild();
      });
}

// Publishes the viewed stage after this frame, then shows the selection.
void ProjectDetailSection::after_selection() {
  if (const auto& stage = selection_.selected()) {
    QPointer<ProjectDetailSection> self(this);
    // Listeners of the provider run from the event loop, not inside the constructor or click
    // handler that led here. The lambda holds its own copy of the stage, as the selection may move
    // on before it runs.
    QTimer::singleShot(0, this, [self, stage = *stage] {
      if (!self || !self->services_.scope) return;
      self->services_.scope->set(project_view_stage_provider,
                                 std::optional<ProjectViewStage>(ProjectViewStage{self->item_->id, stage}));
    });
  }
  rebuild();
}

// Points into item_, so it must not be kept past set_item(). Null without a project, without a
// selection or when no environment has the selected stage.
const models::ProjectEnvironment* ProjectDetailSection::selected_environment() const {
  if (!item_->project || !selection_.selected()) return nullptr;
  for (const auto& environment : item_->project->environments)
    if (environment.stage == *selection_.selected()) return &environment;
  return nullptr;
}

void ProjectDetailSection::rebuild() {
  build_top(*replace_body(*top_, top_body_));
  // Qt does not show a child added to a visible parent by itself, so each new body is shown
  // explicitly.
  top_body_->show();
  const auto key = selection_.content_key();
  auto* timers = ds::AnimationScope::timers_for(this);
  // Only a changed key fades: dev#dev to prod#prod does, while toggled values or a crossed
  // breakpoint swap at once. The first build has no earlier content to fade from.
  const bool fades = timers && key != shown_key_ && !shown_key_.empty() && isVisible();
  if (fades) {
    fade_ = std::make_unique<ds::SnapshotTransition>(*stage_, *timers, stage_fade);
    // begin() comes while the old body is still in place and play() after the new one is shown;
    // the order must hold for the two to cross-fade.
    fade_->begin();
  }
  shown_key_ = key;
  build_stage(*replace_body(*stage_, stage_body_));
  stage_body_->show();
  if (fades) fade_->play();
}

void ProjectDetailSection::build_top(QVBoxLayout& column) {
  const auto& table = *services_.table;
  const auto& colors = ds::zelvi(this);
  const auto& scale = services_.scale;
  const std::string repo = item_->project ? item_->project->repo : std::string();
  if (!repo.empty()) {
    ds::SecureFieldOptions options;
    options.strings = field_strings(table);
    options.label = project_qtext(table.project_repository());
    options.value = base::SecretString(repo);
    options.monospace = true;
    options.on_copy = [this](const base::SecretString& value) { copy_plain(project_qtext(value.view()), false); };
    auto* field = new ds::SecureField(std::move(options), scale);
    column.addWidget(new ds::ZelviFieldGroup({field}, scale, top_));
  }
  column.addSpacing(scale.px(12));
  column.addWidget(
      styled_label(project_qtext(table.project_environments()), ds::ZelviText::section(colors), scale, top_));
  column.addSpacing(scale.px(6));
  if (!item_->project || item_->project->environments.empty()) {
    column.addWidget(styled_label(project_qtext(table.project_no_environments()), ds::ZelviText::row_subtitle(colors),
                                  scale, top_, true));
    return;
  }
  auto* chips = new WrapRow(8, scale, top_);
  for (const auto& environment : item_->project->environments) {
    // Copied for the tap handler, because environment belongs to item_, which set_item() replaces.
    const std::string stage = environment.stage;
    StageChipOptions chip;
    chip.label = project_qtext(stage);
    chip.selected = selection_.selected() == stage;
    chip.on_tap = [this, stage] { select_stage(stage); };
    chips->add(new StageChip(std::move(chip), scale));
  }
  column.addWidget(chips);
  column.addSpacing(scale.px(8));
}

void ProjectDetailSection::build_stage(QVBoxLayout& column) {
  const auto* environment = selected_environment();
  if (!environment) return;
  const auto& scale = services_.scale;
  const auto& colors = ds::zelvi(this);
  const auto& table = *services_.table;
  // Until the first answer a placeholder stands for the whole content, including the base URL and
  // usage lines that need no resolution.
  if (!selection_.loaded()) {
    column.addWidget(new ds::ZelviSkeleton(std::nullopt, 44, 6, scale, stage_));
    return;
  }
  // A base URL of blanks only gets no card; otherwise the card receives the text untrimmed.
  if (!models::trim_text(environment->base_url).empty()) {
    column.addWidget(base_url_card(environment->base_url));
    column.addSpacing(scale.px(12));
  }
  column.addWidget(variables_header());
  column.addSpacing(scale.px(8));
  if (!has_any_value(selection_.resolved()))
    column.addWidget(styled_label(project_qtext(table.project_no_variables()), ds::ZelviText::row_subtitle(colors),
                                  scale, stage_, true));
  else
    column.addWidget(variables_card());
  const auto& resolved = selection_.resolved();
  // Links are independent of the values: they show even under the text that says there are no
  // variables.
  if (resolved && !resolved->links.empty()) {
    column.addSpacing(scale.px(16));
    column.addWidget(
        styled_label(project_qtext(table.project_accounts_used()), ds::ZelviText::section(colors), scale, stage_));
    column.addSpacing(scale.px(6));
    for (const auto& link : resolved->links) {
      column.addWidget(linked_item_card(link));
      column.addSpacing(scale.px(8));
    }
  }
  column.addSpacing(scale.px(12));
  // Built from title and stage alone, so it appears even when the resolution failed.
  column.addWidget(usage_card(environment->stage));
}

QWidget* ProjectDetailSection::base_url_card(const std::string& base_url) {
  const auto& table = *services_.table;
  // The button keeps no URL: open_base_url() looks up the selected environment when pressed.
  auto* open = new ds::ZelviIconButton({.icon = ds::ZelviIcons::external,
                                        .on_pressed = [this] { open_base_url(); },
                                        .tooltip = project_qtext(table.project_open_in_browser())},
                                       services_.scale);
  open->setObjectName(QStringLiteral("open_base_url"));
  ds::SecureFieldOptions options;
  options.strings = field_strings(table);
  options.label = project_qtext(table.project_base_url());
  options.value = base::SecretString(base_url);
  options.trailing = open;
  options.on_copy = [this](const base::SecretString& value) {
    utils::copy_sensitive_with_toast(action_view(), std::string(services_.table->project_base_url()), value, item_->id);
  };
  return new ds::ZelviFieldGroup({new ds::SecureField(std::move(options), services_.scale)}, services_.scale, stage_);
}

QWidget* ProjectDetailSection::variables_header() {
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  auto* header = new QWidget(stage_);
  auto* title = styled_label(project_qtext(table.project_variables_of(selection_.selected().value_or(""))),
                             ds::ZelviText::section(ds::zelvi(this)), scale, header);
  title->setObjectName(QStringLiteral("project_variables_title"));
  // Without values there is nothing to reveal or copy, so the title stands alone.
  if (!has_any_value(selection_.resolved())) {
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(title);
    return header;
  }
  const bool shown = selection_.show_values();
  auto* toggle = new ds::ZelviButton(
      small_button(project_qtext(shown ? table.project_hide_values() : table.project_show_values()),
                   shown ? ds::ZelviIcons::eye_off : ds::ZelviIcons::eye, [this] { toggle_values(); }),
      scale);
  toggle->setObjectName(QStringLiteral("project_toggle_values"));
  auto* copy = new ds::ZelviButton(
      small_button(project_qtext(table.project_copy_dotenv()), ds::ZelviIcons::copy, [this] { copy_dotenv(); }), scale);
  copy->setObjectName(QStringLiteral("project_copy_dotenv"));
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(scale.px(4));
  buttons->addWidget(toggle);
  buttons->addWidget(copy);
  // The stretch keeps the buttons at the leading edge when stacked; side by side, the title's
  // stretch factor pushes them to the far edge.
  if (narrow_) {
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scale.px(4));
    column->addWidget(title);
    buttons->addStretch(1);
    column->addLayout(buttons);
  } else {
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(title, 1);
    row->addLayout(buttons);
  }
  return header;
}

QWidget* ProjectDetailSection::variables_card() {
  const auto& table = *services_.table;
  std::vector<QWidget*> rows;
  // Call this only when has_any_value() is true, since resolved() is dereferenced unchecked.
  for (const auto& variable : selection_.resolved()->variables) {
    if (!variable.value) continue;
    ds::SecureFieldOptions options;
    options.strings = field_strings(table);
    options.label = project_qtext(variable.key);
    options.value = *variable.value;
    options.monospace = true;
    // A secret variable is masked fully until values are shown, then secret becomes false and the
    // mask none; a variable that is not secret is never masked.
    options.secret = variable.secret && !selection_.show_values();
    options.mask = options.secret ? ds::SecureFieldMask::full : ds::SecureFieldMask::none;
    if (variable.description && !variable.description->empty()) options.note = project_qtext(*variable.description);
    options.on_copy = [this, key = variable.key](const base::SecretString& value) {
      utils::copy_sensitive_with_toast(action_view(), key, value, item_->id);
    };
    auto* field = new ds::SecureField(std::move(options), services_.scale);
    field->setObjectName(QStringLiteral("project_variable"));
    rows.push_back(field);
  }
  return new ds::ZelviFieldGroup(std::move(rows), services_.scale, stage_);
}

// Draws one of four states: a broken link with a badge, a fetch under way with a placeholder, a
// finished fetch without an item as the heading alone, or the item's rows. The state lives in
// linked_ under the item id, so rebuilds reuse the answer until a new project version clears it.
QWidget* ProjectDetailSection::linked_item_card(const models::ResolvedLink& link) {
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  const auto& colors = ds::zelvi(this);
  auto* head = new QWidget();
  auto* head_row = new QHBoxLayout(head);
  head_row->setContentsMargins(scale.margins(12, 10, 12, 10));
  head_row->setSpacing(scale.px(8));
  head_row->addWidget(
      new ds::CategoryIcon(project_qtext(link.category_key.value_or("secure_note")), 22, 6, scale, head));
  const std::string heading = link.title ? link.label + " · " + *link.title : link.label;
  head_row->addWidget(styled_label(project_qtext(heading), ds::ZelviText::nav_title(colors), scale, head), 1);
  std::vector<QWidget*> rows{head};
  // A link without a title counts as broken and returns before anything is fetched.
  if (!link.title) {
    ds::ZelviBadgeOptions broken;
    broken.label = project_qtext(table.project_broken_link());
    broken.tone = ds::ZelviBadgeTone::danger;
    auto* badge = new ds::ZelviBadge(std::move(broken), scale);
    badge->setObjectName(QStringLiteral("project_broken_link"));
    head_row->addWidget(badge);
    return new ds::ZelviFieldGroup(std::move(rows), scale, stage_);
  }
  auto found = linked_.find(link.item_id);
  if (found == linked_.end()) {
    // The slot is stored before the fetch starts, so a rebuild in the meantime finds it and does
    // not fetch again.
    linked_[link.item_id] = LinkedFetch{};
    if (auto vault = services_.scope->read(app_core::services::vault_service_provider)) {
      (*vault)
          ->fetch_detail(link.item_id)
          .then(this, [this, id = link.item_id](
                          std::expected<models::VaultItemPtr, app_core::services::ServiceError> fetched) {
            // Looked up afresh by id, since set_item() may have cleared the map and an iterator
            // kept from before would dangle.
            auto slot = linked_.find(id);
            if (slot == linked_.end()) return;  // an older version's fetch
            // A failure is stored as done with a null item, so it is not retried until the
            // project's version changes.
            slot->second = LinkedFetch{true, fetched ? *fetched : nullptr};
            rebuild();
          });
    } else {
      // Without a vault service no answer will come, so the slot is finished at once and the card
      // shows only its heading instead of an endless placeholder.
      linked_[link.item_id].done = true;
    }
    // found still equals end() from the first lookup and must be renewed before use.
    found = linked_.find(link.item_id);
  }
  if (!found->second.done) {
    auto* loading = new QWidget();
    auto* pad = new QVBoxLayout(loading);
    pad->setContentsMargins(scale.margins(12, 0, 12, 10));
    pad->addWidget(new ds::ZelviSkeleton(std::nullopt, 40, 6, scale, loading));
    rows.push_back(loading);
  } else if (const auto& item = found->second.item) {
    for (auto& row : linked_item_rows(table, *item, selection_.show_values())) {
      ds::SecureFieldOptions options;
      options.strings = field_strings(table);
      options.label = project_qtext(row.label);
      options.value = row.value;
      options.mask = row.mask;
      // Any mask, partial ones included, makes the field secret; with values shown the rows arrive
      // with none.
      options.secret = row.mask != ds::SecureFieldMask::none;
      options.monospace = row.monospace;
      // The id is the linked item's, not the project's; label and id are copied because row ends
      // with this loop pass.
      options.on_copy = [this, label = row.label, id = item->id](const base::SecretString& value) {
        utils::copy_sensitive_with_toast(action_view(), label, value, id);
      };
      auto* field = new ds::SecureField(std::move(options), scale);
      field->setObjectName(QStringLiteral("project_linked_field"));
      rows.push_back(field);
    }
  }
  return new ds::ZelviFieldGroup(std::move(rows), scale, stage_);
}

QWidget* ProjectDetailSection::usage_card(const std::string& stage) {
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  // QuietCopyRow gives no feedback of its own, so these copies ask for the toast.
  auto copy = [this](const QString& text) { copy_plain(text, true); };
  auto* command =
      new QuietCopyRow(project_qtext(table.project_usage_command_label()),
                       project_qtext(usage_command_line(table, item_->title, stage)), true, copy, scale, stage_);
  command->setObjectName(QStringLiteral("project_usage_command"));
  auto* sentence =
      new QuietCopyRow(project_qtext(table.project_usage_ai_label()),
                       project_qtext(usage_ai_sentence(table, item_->title, stage)), false, copy, scale, stage_);
  sentence->setObjectName(QStringLiteral("project_usage_sentence"));
  auto* card = new QWidget(stage_);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(scale.margins(8, 6, 8, 6));
  column->setSpacing(scale.px(2));
  column->addWidget(command);
  column->addWidget(sentence);
  return new ds::ZelviFieldGroup({card}, scale, stage_);
}

// Serves the repository and the usage lines; variables, linked fields, base URL and .env text go
// through copy_sensitive_with_toast instead.
void ProjectDetailSection::copy_plain(const QString& text, bool toast) {
  if (services_.clipboard) services_.clipboard->set_text(text);
  if (toast && services_.toasts) services_.toasts->show(std::string(services_.table->project_copied()));
}

void ProjectDetailSection::copy_dotenv() {
  const auto& resolved = selection_.resolved();
  if (!has_any_value(resolved)) return;
  // Copies the real values even while they are masked on screen, and the label names the stage
  // they were resolved for.
  utils::copy_sensitive_with_toast(action_view(), services_.table->project_dotenv_label(resolved->stage),
                                   dotenv_text(*resolved), item_->id);
}

void ProjectDetailSection::open_base_url() {
  const auto* environment = selected_environment();
  if (!environment || !services_.launcher) return;
  // Only web addresses leave for the browser; anything else does nothing.
  if (const auto url = base_url_to_open(environment->base_url)) services_.launcher->open_external(*url);
}

void ProjectDetailSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = event->size().width() < section_breakpoint;
  // Rebuilds only when the breakpoint is crossed: 600 to 500 does nothing, 500 to 470 does.
  if (narrow == narrow_) return;
  narrow_ = narrow;
  rebuild();
}

}  // namespace vault_ui::vault
