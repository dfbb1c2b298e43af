/*
 * Builds the project section as five stacked hosts (repository, chips, environment, header, rows)
 * and refills their bodies from the controller's drafts whenever something changes. The inputs are
 * bound directly to the text controllers inside those drafts, so typing needs no save step here.
 * The shared state is the selected index, from which the stage name is derived; that name decides
 * which value a row shows, which group it falls into and what the menu offers. Changes reach the
 * screen through the controller's changed signal or through a direct call to rebuild or
 * rebuild_dependents. Rows and menus hold plain pointers to drafts, so the rows have to be rebuilt
 * after drafts are replaced.
 */
#include "vault_ui/vault/project_editor.hpp"

#include <algorithm>
#include <set>

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/dot_env.hpp"
#include "app_core/text/ui_space.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/shell/section_label.hpp"
#include "vault_ui/vault/project_widgets.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace vault_ui::vault {

namespace {

namespace ds = design_system;
namespace models = app_core::models;

// Compared with the widget's width as it is, without the scale: 479 gives the narrow layout, 480
// the wide one.
constexpr int editor_breakpoint = 480;

// Returns a string of its own, so the result does not depend on the temporary that toStdString
// makes. Stage names and descriptions are read through here, so a name of blanks counts as empty.
std::string trimmed_utf8(const ds::TextController& controller) {
  return std::string(app_core::text::trim_ui_space(controller.text().toStdString()));
}

// The "not set" value cell: a box with a chevron that adds a value.
class PickerBox final : public QWidget {
 public:
  // A disabled box keeps the normal cursor and takes no focus, so in read-only mode Tab passes it
  // by.
  PickerBox(const QString& text, std::function<void()> on_tap, bool enabled, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), on_tap_(std::move(on_tap)), scale_(scale) {
    setObjectName(QStringLiteral("project_not_set"));
    setEnabled(enabled);
    if (enabled) setCursor(Qt::PointingHandCursor);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setFixedHeight(scale.px(38));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(scale.margins(12, 0, 12, 0));
    row->addWidget(styled_label(text, ds::ZelviText::row_subtitle(ds::zelvi(parent)), scale, this), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ds::to_qcolor(hasFocus() ? colors.brand : colors.border), hasFocus() ? 2 : 1));
    painter.setBrush(ds::to_qcolor(colors.fill));
    // The half-pixel inset puts the centre of a one-pixel pen on pixel centres, which keeps the
    // thin border sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), scale_.px(8), scale_.px(8));
    const double icon = scale_.px(12);
    ds::paint_icon(painter, ds::ZelviIcons::chevron_down,
                   QRectF(width() - icon - scale_.px(12), (height() - icon) / 2, icon, icon),
                   ds::to_qcolor(colors.text_tertiary));
  }
  // QWidget ignores a press by default, and the release would then go to the parent. Accepting it
  // makes this box receive the matching release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the box cancels the tap, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
  }
  // Reached by Tab from the name: Enter or Space adds the value.
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && on_tap_) {
      // Accepted before the callback runs, because the callback rebuilds the rows this box belongs
      // to; nothing after it touches the box.
      event->accept();
      return on_tap_();
    }
    QWidget::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    // The border's colour and width depend on the focus, so both focus events ask for a repaint.
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }

 private:
  std::function<void()> on_tap_;
  ds::Scale scale_;
};

QHBoxLayout* bare_row(QWidget* host, int spacing) {
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

}  // namespace

// Looks for the stage's own value first and falls back to the value without a stage. With values
// dev=1 and shared=2, stage dev gives 1 (not inherited), stage prod gives 2 (inherited), and no
// stage gives 2 (not inherited). A variable that has only a dev value gives nothing for prod. The
// returned pointer belongs to the draft and is valid only while that value stays in it.
std::optional<ShownValue> shown_value(const VarDraft& variable, const std::optional<std::string>& stage) {
  if (stage) {
    for (const auto& value : variable.values)
      if (value->stage && same_stage(value->stage, stage)) return ShownValue{false, value.get()};
  }
  for (const auto& value : variable.values)
    if (!value->stage) return ShownValue{stage.has_value(), value.get()};
  return std::nullopt;
}

// The strings "secret", "desc", "share", "own", "clear" and "delete" are the keys that choose()
// compares, so both places must change together. Share and own exclude each other: the first needs
// a value of the stage itself, the second an inherited one. A variable with no value for the stage
// gets just secret, description and delete.
std::vector<ds::ZelviMenuItem> variable_menu_entries(const app_core::l10n::AppLocalizations& table,
                                                     const VarDraft& variable,
                                                     const std::optional<std::string>& stage) {
  const auto shown = shown_value(variable, stage);
  const bool own = shown && !shown->inherited;
  const bool inherited = shown && shown->inherited;
  std::vector<ds::ZelviMenuItem> entries;
  entries.push_back({"secret", project_qtext(table.project_menu_secret()), ds::ZelviIcons::lock, false});
  entries.push_back({"desc", project_qtext(table.project_menu_description()), ds::ZelviIcons::edit, false});
  if (stage && own) entries.push_back({"share", project_qtext(table.project_menu_share()), std::nullopt, true});
  if (stage && inherited) entries.push_back({"own", project_qtext(table.project_menu_own()), std::nullopt, true});
  // Not offered for an inherited value: clearing it from one environment would remove it for the
  // others that fall back to it. With no stage selected the shared value counts as own and can be
  // cleared.
  if (own) entries.push_back({"clear", project_qtext(table.project_menu_clear()), std::nullopt, false});
  entries.push_back({"delete", project_qtext(table.project_menu_delete()), ds::ZelviIcons::trash, true});
  return entries;
}

ProjectEditor::ProjectEditor(ProjectScreenServices services, ProjectEditorController* controller,
                             std::optional<std::string> initial_stage, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), initial_stage_(std::move(initial_stage)) {
  setObjectName(QStringLiteral("project_editor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The order of this list is the order on screen. The hosts stay for the editor's lifetime and
  // only their bodies are replaced, so one part can be redrawn without moving the others.
  for (auto** host : {&repository_host_, &chips_host_, &environment_host_, &header_host_, &rows_host_}) {
    *host = body_host(this);
    column->addWidget(*host);
  }
  column->addStretch(1);
  // Set before set_controller, whose rebuild already picks a layout from it.
  narrow_ = width() < editor_breakpoint;
  set_controller(controller);
}

// Drops the old connection first, so a controller that was left behind can no longer redraw this
// editor. Null is accepted: the builders then return early and leave their bodies empty.
void ProjectEditor::set_controller(ProjectEditorController* controller) {
  if (listening_) disconnect(listening_);
  controller_ = controller;
  if (controller_)
    listening_ = connect(controller_, &ProjectEditorController::changed, this, [this] {
      // The dialog's input may hold a draft that is gone now.
      if (description_dialog_) description_dialog_->reject();
      apply_initial_stage();
      rebuild();
    });
  apply_initial_stage();
  rebuild();
}

void ProjectEditor::set_read_only(bool read_only) {
  // An unchanged mode must not rebuild, since that would replace the inputs and take the focus
  // from the one in use.
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  rebuild();
}

// Runs on each controller change until there is at least one environment, then never again, so a
// later load does not override the user's choice. The flag is set even when no name matches; the
// selection then stays where it was.
void ProjectEditor::apply_initial_stage() {
  if (initial_stage_applied_ || !controller_ || controller_->environments().empty()) return;
  initial_stage_applied_ = true;
  const std::string wanted = models::lower_text(app_core::text::trim_ui_space(initial_stage_.value_or("")));
  if (wanted.empty()) return;
  const auto& environments = controller_->environments();
  for (std::size_t i = 0; i < environments.size(); ++i) {
    // Both sides are trimmed and lowercased, so a wanted " Dev " finds an environment named "dev".
    // The first match wins.
    if (models::lower_text(trimmed_utf8(environments[i]->name)) == wanted) {
      selected_ = static_cast<int>(i);
      return;
    }
  }
}

// Not const, because it writes the clamped index back: with selected_ at 2 and two environments
// left it becomes 1. With no environments the index is returned unchanged and points at nothing,
// so callers check for an empty list.
int ProjectEditor::selected_index() {
  const int count = controller_ ? static_cast<int>(controller_->environments().size()) : 0;
  if (count > 0 && selected_ > count - 1) selected_ = count - 1;
  return selected_;
}

EnvDraft* ProjectEditor::selected_environment() {
  if (!controller_ || controller_->environments().empty()) return nullptr;
  return controller_->environments()[static_cast<std::size_t>(selected_index())].get();
}

// Gives no stage both when there is no environment and when the selected one has a blank name. The
// header, rows and actions then work on the shared values.
std::optional<std::string> ProjectEditor::stage() {
  const auto* environment = selected_environment();
  if (!environment) return std::nullopt;
  auto name = trimmed_utf8(environment->name);
  if (name.empty()) return std::nullopt;
  return name;
}

// Compares the address without reading the draft, so a pointer to a draft that is gone is a valid
// question. The answer is null when the draft has no row or its input has been destroyed.
ds::ZelviInput* ProjectEditor::key_input(const VarDraft* variable) const {
  const auto found = key_inputs_.find(variable);
  return found == key_inputs_.end() ? nullptr : found->second.data();
}

// Replaces all five bodies, including the input being typed in. Use rebuild_dependents when the
// repository and environment inputs must survive.
void ProjectEditor::rebuild() {
  build_repository(*replace_body(*repository_host_, repository_body_));
  // Qt does not show a child added to an already visible parent by itself, so each new body needs
  // an explicit show.
  repository_body_->show();
  build_environment(*replace_body(*environment_host_, environment_body_));
  environment_body_->show();
  rebuild_dependents();
}

// What follows the selected environment's name: the chips, the header and the rows.
void ProjectEditor::rebuild_dependents() {
  build_chips(*replace_body(*chips_host_, chips_body_));
  chips_body_->show();
  build_header(*replace_body(*header_host_, header_body_));
  header_body_->show();
  build_rows(*replace_body(*rows_host_, rows_body_));
  rows_body_->show();
}

void ProjectEditor::build_repository(QVBoxLayout& column) {
  if (!controller_) return;
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  ds::ZelviInputOptions options;
  options.controller = &controller_->repository();
  options.monospace = true;
  options.read_only = read_only_;
  options.placeholder = project_qtext(table.project_repository_placeholder());
  auto* input = new ds::ZelviInput(std::move(options), scale, this);
  input->setObjectName(QStringLiteral("project_repository"));
  column.addWidget(new shell::LabeledInput(project_qtext(table.project_repository()), input, scale, this));
  column.addSpacing(scale.px(4));
  column.addWidget(styled_label(project_qtext(table.project_repository_hint()), ds::ZelviText::caption(ds::zelvi(this)),
                                scale, nullptr, true));
  column.addSpacing(scale.px(16));
}

void ProjectEditor::build_chips(QVBoxLayout& column) {
  if (!controller_) return;
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  column.addWidget(styled_label(project_qtext(table.project_environments()), ds::ZelviText::section(ds::zelvi(this)),
                                scale, nullptr));
  column.addSpacing(scale.px(6));
  auto* chips = new WrapRow(8, scale, this);
  const int selected = selected_index();
  const auto& environments = controller_->environments();
  for (std::size_t i = 0; i < environments.size(); ++i) {
    const auto name = trimmed_utf8(environments[i]->name);
    StageChipOptions chip;
    // A blank name is shown by position, counted from one: the environment at index 0 becomes
    // number 1.
    chip.label = name.empty() ? project_qtext(table.project_environment_n(static_cast<std::int64_t>(i + 1)))
                              : project_qtext(name);
    chip.selected = static_cast<int>(i) == selected;
    // The index is captured by value and holds only for the list as it is now; the chips have to
    // be rebuilt when environments are added or removed.
    chip.on_tap = [this, i] { select_environment(static_cast<int>(i)); };
    chips->add(new StageChip(std::move(chip), scale, this));
  }
  // Read-only mode drops just the add chip. The others still switch the environment, which edits
  // nothing.
  if (!read_only_) {
    StageChipOptions add;
    add.label = project_qtext(table.project_add_environment());
    add.icon = ds::ZelviIcons::plus;
    add.on_tap = [this] { add_environment(); };
    auto* add_chip = new StageChip(std::move(add), scale, this);
    add_chip->setObjectName(QStringLiteral("project_add_environment"));
    chips->add(add_chip);
  }
  column.addWidget(chips);
  column.addSpacing(scale.px(10));
}

void ProjectEditor::build_environment(QVBoxLayout& column) {
  if (!controller_) return;
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  auto* environment = selected_environment();
  if (!environment) {
    column.addWidget(styled_label(project_qtext(table.project_no_environments()),
                                  ds::ZelviText::row_subtitle(ds::zelvi(this)), scale, nullptr, true));
    column.addSpacing(scale.px(12));
    return;
  }
  ds::ZelviInputOptions name_options;
  // The input works on the draft's own controller, so the draft must outlive this body.
  name_options.controller = &environment->name;
  name_options.monospace = true;
  name_options.read_only = read_only_;
  name_options.placeholder = project_qtext(table.project_environment_name_placeholder());
  // Waits for the event loop so that the input finishes handling the key first. Only the
  // dependents are rebuilt: a full rebuild would replace this very input and lose the focus and
  // cursor on every letter.
  name_options.on_changed = [this](const QString&) {
    // The chip label, the header and the rows follow the name as it is typed.
    QTimer::singleShot(0, this, [this] { rebuild_dependents(); });
  };
  auto* name = new ds::ZelviInput(std::move(name_options), scale, this);
  name->setObjectName(QStringLiteral("project_environment_name"));
  auto* labelled_name = new shell::LabeledInput(project_qtext(table.project_environment_name()), name, scale, this);
  ds::ZelviInputOptions url_options;
  url_options.controller = &environment->base_url;
  url_options.icon = ds::ZelviIcons::globe;
  url_options.keyboard_type = ds::InputKind::url;
  url_options.read_only = read_only_;
  url_options.placeholder = project_qtext(table.project_base_url_placeholder());
  auto* url = new ds::ZelviInput(std::move(url_options), scale, this);
  url->setObjectName(QStringLiteral("project_base_url"));
  auto* labelled_url = new shell::LabeledInput(project_qtext(table.project_base_url()), url, scale, this);
  ds::ZelviIconButtonOptions delete_options;
  delete_options.icon = ds::ZelviIcons::trash;
  delete_options.on_pressed = [this] { delete_environment(); };
  delete_options.tooltip = project_qtext(table.project_delete_environment());
  auto* remove = new ds::ZelviIconButton(std::move(delete_options), scale, this);
  remove->setObjectName(QStringLiteral("project_delete_environment"));
  remove->setVisible(!read_only_);
  auto* first = new QWidget(this);
  auto* row = bare_row(first, scale.px(8));
  row->addWidget(labelled_name, 1);
  if (!narrow_) row->addWidget(labelled_url, 2);
  // Bottom alignment puts the button level with the input rather than with the label above it.
  row->addWidget(remove, 0, Qt::AlignBottom);
  column.addWidget(first);
  if (narrow_) {
    column.addSpacing(scale.px(8));
    column.addWidget(labelled_url);
  }
  column.addSpacing(scale.px(16));
}

void ProjectEditor::build_header(QVBoxLayout& column) {
  if (!controller_) return;
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  const auto current = stage();
  auto* title =
      styled_label(project_qtext(current ? table.project_variables_of(*current) : table.project_variables_shared()),
                   ds::ZelviText::section(ds::zelvi(this)), scale, nullptr);
  title->setObjectName(QStringLiteral("project_variables_title"));
  auto* toggle = new ds::ZelviButton(
      small_button(project_qtext(show_values_ ? table.project_hide_values() : table.project_show_values()),
                   show_values_ ? ds::ZelviIcons::eye_off : ds::ZelviIcons::eye, [this] { toggle_values(); }),
      scale, this);
  toggle->setObjectName(QStringLiteral("project_toggle_values"));
  auto* paste = new ds::ZelviButton(
      small_button(project_qtext(table.project_paste_dotenv()), ds::ZelviIcons::paste, [this] { paste_env(); }), scale,
      this);
  paste->setObjectName(QStringLiteral("project_paste_env"));
  auto* add = new ds::ZelviButton(small_button(
                                      project_qtext(table.project_add()), ds::ZelviIcons::plus,
                                      [this] { add_variable(); }, ds::ZelviButtonVariant::soft),
                                  scale, this);
  add->setObjectName(QStringLiteral("project_add_variable"));
  // Hidden rather than left out, so the layout code below is the same in both modes. The toggle
  // stays visible because showing values is not an edit.
  paste->setVisible(!read_only_);
  add->setVisible(!read_only_);
  auto* top = new QWidget(this);
  auto* row = bare_row(top, scale.px(4));
  row->addWidget(title, 1);
  if (narrow_) {
    row->addWidget(add);
    column.addWidget(top);
    auto* second = new QWidget(this);
    auto* below = bare_row(second, scale.px(4));
    below->addWidget(toggle);
    below->addWidget(paste);
    below->addStretch(1);
    column.addWidget(second);
  } else {
    row->addWidget(toggle);
    row->addWidget(paste);
    row->addWidget(add);
    column.addWidget(top);
  }
  column.addSpacing(scale.px(8));
}

void ProjectEditor::build_rows(QVBoxLayout& column) {
  // Cleared before the early returns: the keys are addresses of drafts that may be gone, and a
  // stale entry could match a new draft at the same address.
  key_inputs_.clear();
  if (!controller_) return;
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  const auto& colors = ds::zelvi(this);
  const auto& variables = controller_->variables();
  if (variables.empty()) {
    column.addWidget(styled_label(project_qtext(table.project_no_variables()), ds::ZelviText::row_subtitle(colors),
                                  scale, nullptr, true));
    return;
  }
  const auto current = stage();
  std::vector<VarDraft*> own;
  std::vector<VarDraft*> shared;
  for (const auto& variable : variables) {
    // Only an inherited value goes to the shared group; a variable with nothing to show counts as
    // own. For stage dev, A with a dev value and C with only a prod value land in own, B with only
    // a shared value in shared. With no stage everything lands in own.
    const auto shown = shown_value(*variable, current);
    (current && shown && shown->inherited ? shared : own).push_back(variable.get());
  }
  auto add_group = [&](const std::vector<VarDraft*>& group, std::optional<std::string_view> heading) {
    if (group.empty()) return;
    if (heading) {
      auto* label = styled_label(project_qtext(*heading), ds::ZelviText::section(colors), scale, nullptr);
      label->setObjectName(QStringLiteral("project_group_heading"));
      column.addWidget(label);
      column.addSpacing(scale.px(6));
    }
    for (auto* variable : group) {
      column.addWidget(variable_row(*variable));
      column.addSpacing(scale.px(8));
    }
  };
  // The own group gets a heading only when there is a shared group to tell it from. The shared
  // group gets one whenever it has rows, since it fills only while a stage is selected.
  const bool both = !own.empty() && !shared.empty();
  add_group(own, both ? std::optional(table.project_this_environment()) : std::nullopt);
  add_group(shared, current ? std::optional(table.project_shared_group()) : std::nullopt);
}

QWidget* ProjectEditor::variable_row(VarDraft& variable) {
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("project_variable_row"));
  ds::ZelviInputOptions key_options;
  key_options.controller = &variable.key;
  key_options.monospace = true;
  key_options.read_only = read_only_;
  key_options.placeholder = project_qtext(table.project_key_placeholder());
  auto* key = new ds::ZelviInput(std::move(key_options), scale, this);
  key->setObjectName(QStringLiteral("project_variable_key"));
  const auto description = trimmed_utf8(variable.description);
  if (!description.empty()) key->setToolTip(project_qtext(description));
  // Lets add_variable find the name input of a new row by its draft.
  key_inputs_[&variable] = key;
  // Made in the order Tab takes: the name, its value, then the row's menu.
  auto* cell = value_cell(variable);
  ds::ZelviIconButtonOptions more_options;
  more_options.icon = ds::ZelviIcons::dots;
  more_options.tooltip = project_qtext(table.project_more());
  auto* more = new ds::ZelviIconButton(std::move(more_options), scale, this);
  more->setObjectName(QStringLiteral("project_variable_more"));
  more->setVisible(!read_only_);
  // The callback needs the button itself as the menu's anchor, so it can be set only once the
  // button exists.
  ds::ZelviIconButtonOptions bound = more->options();
  bound.on_pressed = [this, &variable, more] { open_menu(variable, *more); };
  more->set_options(std::move(bound));
  if (narrow_) {
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scale.px(6));
    column->addWidget(key);
    auto* below = new QHBoxLayout();
    below->setSpacing(scale.px(6));
    below->addWidget(cell, 1);
    below->addWidget(more);
    column->addLayout(below);
  } else {
    auto* line = bare_row(row, scale.px(6));
    line->addWidget(key, 1);
    line->addWidget(cell, 1);
    line->addWidget(more);
  }
  return row;
}

// Gives an input bound to the shown value, or a "not set" box if there is none. For an inherited
// value the input edits the shared draft itself, so typing here changes every environment without
// a value of its own; the menu's "own" entry makes a separate copy first.
QWidget* ProjectEditor::value_cell(VarDraft& variable) {
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  const auto shown = shown_value(variable, stage());
  if (!shown)
    return new PickerBox(
        project_qtext(table.project_not_set()), [this, &variable] { set_value(variable); }, !read_only_, scale,
        nullptr);
  ds::ZelviInputOptions options;
  options.controller = &shown->value->text;
  options.monospace = true;
  options.read_only = read_only_;
  // Only secret variables are hidden, and the toggle reveals them all together.
  options.obscure = variable.secret && !show_values_;
  options.placeholder = project_qtext(table.project_value_placeholder());
  auto* input = new ds::ZelviInput(std::move(options), scale, this);
  input->setObjectName(QStringLiteral("project_variable_value"));
  return input;
}

void ProjectEditor::open_menu(VarDraft& variable, QWidget& anchor) {
  ds::ZelviMenuOptions options;
  options.min_width = 200;
  // Puts the check mark on the secret entry, which works as a toggle.
  if (variable.secret) options.checked_values = std::set<QString>{QStringLiteral("secret")};
  QPointer<ProjectEditor> self(this);
  ds::show_zelvi_menu(anchor, variable_menu_entries(*services_.table, variable, stage()), std::move(options),
                      services_.scale)
      .then(this, [self, target = &variable](std::expected<std::optional<QString>, std::monostate> chosen) {
        // A failed or dismissed menu changes nothing. The editor and its controller may also have
        // gone while the menu was open.
        if (!self || !chosen || !*chosen || !self->controller_) return;
        // A load while the menu was open may have replaced the drafts.
        const auto& variables = self->controller_->variables();
        // Compares addresses only, so target is not read until it is known to be in the list.
        const bool still_there = std::any_of(variables.begin(), variables.end(),
                                             [target](const auto& held) { return held.get() == target; });
        if (still_there) self->choose(*target, **chosen);
      });
}

// Looks up the shown value again rather than trusting what the menu was built from. The value
// entries do nothing but redraw when there is no value to act on.
void ProjectEditor::choose(VarDraft& variable, const QString& entry) {
  const auto current = stage();
  const auto shown = shown_value(variable, current);
  if (entry == QLatin1String("secret")) {
    variable.secret = !variable.secret;
  } else if (entry == QLatin1String("share") && shown) {
    ValueDraft* kept = shown->value;
    // Removes the old shared value before the kept one loses its stage, so that just one shared
    // value remains. With dev=1 and shared=2, sharing from dev drops the 2 and makes 1 shared:
    // prod now shows 1 unless it has its own value, and values of other stages stay.
    std::erase_if(variable.values,
                  [kept](const std::unique_ptr<ValueDraft>& value) { return !value->stage && value.get() != kept; });
    kept->stage.reset();
  } else if (entry == QLatin1String("own") && shown) {
    // The new stage value starts with the shared text, and the shared value is left in place for
    // the other environments.
    const QString copied = shown->value->text.text();
    variable.add_value(current).text.set_text(copied);
  } else if (entry == QLatin1String("clear") && shown) {
    // The row then falls back: with dev=1 and shared=2, clearing dev shows 2 in the shared group.
    // Without a shared value the row shows "not set".
    variable.remove_value(shown->value);
  } else if (entry == QLatin1String("delete")) {
    // The controller's notification redraws.
    controller_->remove_variable(&variable);
    // Leaves before the lines below, which would use the removed variable.
    return;
  }
  rebuild();
  // Opened after the rebuild, so the dialog comes up over rows that are already current.
  if (entry == QLatin1String("desc")) edit_description(variable);
}

// Edits the draft's description in place, so every way of closing the dialog keeps what was typed;
// there is no copy to go back to. It opens without blocking, and the function returns while it is
// still up.
void ProjectEditor::edit_description(VarDraft& variable) {
  const auto& table = *services_.table;
  const auto& scale = services_.scale;
  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("project_description_dialog"));
  dialog->setWindowTitle(project_qtext(table.project_description_title()));
  // The dialog deletes itself when closed, by accept or reject alike, and the QPointer in
  // description_dialog_ then becomes null.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setMaximumWidth(scale.px(380));
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(styled_label(project_qtext(table.project_description_title()),
                                 ds::ZelviText::nav_title(ds::zelvi(this)), scale, dialog));
  ds::ZelviInputOptions options;
  options.controller = &variable.description;
  options.placeholder = project_qtext(table.project_description_placeholder());
  options.capitalization = ds::TextCapitalization::sentences;
  options.autofocus = true;
  options.on_submitted = [dialog](const QString&) { dialog->accept(); };
  column->addWidget(new ds::ZelviInput(std::move(options), scale, dialog));
  column->addWidget(new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions done;
        done.label = project_qtext(table.project_description_done());
        done.on_pressed = [dialog] { dialog->accept(); };
        return done;
      }(),
      scale, dialog));
  // The rebuild refreshes the name input's tooltip, which shows the description. It runs for
  // accept and reject, including the reject from a controller change.
  connect(dialog, &QDialog::finished, this, [this] { rebuild(); });
  description_dialog_ = dialog;
  dialog->open();
}

// Takes the index without a check; one past the end is pulled back to the last environment by
// selected_index.
void ProjectEditor::select_environment(int index) {
  selected_ = index;
  rebuild();
}

void ProjectEditor::add_environment() {
  if (!controller_) return;
  controller_->add_environment();
  // Set after the controller has added the environment, because the size then includes it: with
  // two before, the index becomes 2. The rebuild that follows is the one that shows the new
  // selection.
  selected_ = static_cast<int>(controller_->environments().size()) - 1;
  rebuild();
}

void ProjectEditor::delete_environment() {
  auto* environment = selected_environment();
  if (!environment) return;
  // Moved before the removal, whose notification redraws with this index. Deleting index 1 of
  // three selects index 0; deleting index 0 keeps 0, so the next environment takes its place. The
  // environment pointer was fetched above, so the move does not change which one is removed.
  if (selected_ > 0) --selected_;
  controller_->remove_environment(environment);
}

void ProjectEditor::toggle_values() {
  show_values_ = !show_values_;
  // The repository and environment inputs hold no hidden values, so they are left alone and keep
  // their text cursor.
  rebuild_dependents();
}

void ProjectEditor::add_variable() {
  if (!controller_) return;
  VarDraft* added = &controller_->add_variable_at_end(stage());
  QPointer<ProjectEditor> self(this);
  // The row has to be built before its input can take the focus, so this waits for the event loop.
  // The draft serves only as a lookup key, and if it has no row by then nothing happens.
  QTimer::singleShot(0, this, [self, added] {
    if (!self) return;
    if (auto* input = self->key_input(added); input && input->editor()) input->editor()->setFocus();
  });
}

void ProjectEditor::paste_env() {
  if (!controller_ || !services_.clipboard) return;
  const QString text = services_.clipboard->text();
  const auto parsed = app_core::services::parse_dot_env(text.toStdString());
  const auto& table = *services_.table;
  // Text with nothing to take from it changes no draft and just shows a message.
  if (!parsed) {
    services_.toasts->show(std::string(table.project_paste_none()));
    return;
  }
  // Read once, so the variables and the message name the same target. With no environment or a
  // blank name the values go in as shared ones.
  const auto current = stage();
  const int count = controller_->add_variables_from_env(parsed->variables, current);
  services_.toasts->show(current ? table.project_paste_stage(count, *current) : table.project_paste_shared(count));
}

// Called by the "not set" box. The value is added on the draft itself and not through the
// controller, so the redraw is started here.
void ProjectEditor::set_value(VarDraft& variable) {
  variable.add_value(stage());
  rebuild_dependents();
}

void ProjectEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = event->size().width() < editor_breakpoint;
  // Rebuilds only when the breakpoint is crossed: 500 to 470 does, 470 to 400 does not. Rebuilding
  // on every resize would take the focus from the input in use.
  if (narrow == narrow_) return;
  narrow_ = narrow;
  rebuild();
}

}  // namespace vault_ui::vault
