/*
 * Builds the two history dialogs as stacks of rows in a DialogFrame. The version dialog is filled
 * at once from a timeline already in hand, comparing the chosen node with the front one, first by
 * fields and then by files. The field dialog opens with placeholder lines, loads the timeline and
 * then swaps in the value runs. Restore callbacks run after the building function has returned, so
 * they hold copies and guarded pointers rather than references to its arguments.
 */
#include "vault_ui/vault/history/history_dialogs.hpp"

#include <memory>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/detail/item_fields_view.hpp"
#include "vault_ui/vault/history/history_restore.hpp"
#include "vault_ui/vault/history/history_section_rules.hpp"
#include "vault_ui/vault/project_widgets.hpp"

namespace vault_ui::vault::history {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;

std::string dialog_time_text(const app_core::l10n::AppLocalizations& table, app_core::models::TimeMs time) {
  return l10n::format_instant(table, time);
}

// A value of an old or the current version: empty and not copyable when
// absent, fully hidden until revealed when secret.
ds::SecureField* value_row(const HistoryDialogContext& context, const std::string& label,
                           const std::optional<base::SecretString>& value, bool secret, bool monospace,
                           const std::string& copy_label, const std::string& item_id, QWidget* parent) {
  ds::SecureFieldOptions options;
  options.label = project_qtext(label);
  options.value = value.value_or(base::SecretString());
  // An absent value is not marked secret, so it shows as an empty row and not as a hidden one.
  options.secret = secret && value.has_value();
  options.monospace = monospace;
  options.copyable = value.has_value();
  options.strings = detail::secure_field_strings(*context.page.table);
  auto page = context.page;
  // The callback runs after this call has returned, so it copies the page, label and id; a copy
  // does nothing once the page is no longer mounted.
  options.on_copy = [page, copy_label, item_id](const base::SecretString& text) {
    if (page.mounted()) utils::copy_sensitive_with_toast(page, copy_label, text, item_id);
  };
  return new ds::SecureField(std::move(options), context.scale, parent);
}

QLabel* dialog_line(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  return styled_label(project_qtext(text), style, scale, parent, true);
}

// A label line ending in an accent link.
QWidget* label_with_link(const std::string& label, const std::string& link, std::function<void()> on_tap,
                         const ds::ZelviColorScheme& colors, const ds::Scale& scale, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(styled_label(project_qtext(label), ds::ZelviText::row_title(colors), scale, line), 1);
  auto* tap = new ds::ZelviTextLink(project_qtext(link), std::move(on_tap), ds::ZelviText::row_subtitle(colors),
                                    colors.brand, scale, line);
  tap->setObjectName(QStringLiteral("restore_link"));
  row->addWidget(tap);
  return line;
}

void add_close_button(settings::DialogFrame& frame, const app_core::l10n::AppLocalizations& table,
                      const ds::Scale& scale) {
  // A QPointer turns null when the frame is deleted, so a late tap does not reach a freed dialog.
  QPointer<settings::DialogFrame> guard(&frame);
  auto options = small_button(
      project_qtext(table.history_close()), ds::ZelviIcons::close,
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost);
  // small_button is given an icon, but this button shows text only, so the icon is taken out
  // again.
  options.icon.reset();
  auto* close = new ds::ZelviButton(std::move(options), scale, &frame.panel());
  close->setObjectName(QStringLiteral("dialog_close"));
  frame.actions().addWidget(close);
}

void add_differences(settings::DialogFrame& frame, const HistoryDialogContext& context,
                     const std::vector<HistoryChange>& differences, const HistoryNode& node,
                     const std::function<void(const HistoryChange&)>& restore_field) {
  const auto& table = *context.page.table;
  const auto& colors = ds::zelvi(context.host);
  auto* body = frame.content().parentWidget();
  if (differences.empty()) {
    frame.content().addWidget(dialog_line(std::string(table.history_same_as_now()), ds::ZelviText::row_subtitle(colors),
                                          context.scale, body));
    return;
  }
  for (const auto& change : differences) {
    // The link copies the change, since the vector being walked belongs to the caller and is gone
    // by the time of a tap.
    frame.content().addWidget(label_with_link(
        change.label, std::string(table.history_restore_field()), [restore_field, change] { restore_field(change); },
        colors, context.scale, body));
    // An absent side becomes an empty row that cannot be copied: a field added since that version
    // has no old_value, so its first row is empty and its second holds the present value.
    std::vector<QWidget*> rows{value_row(context, std::string(table.history_then()), change.old_value, change.secret,
                                         change.monospace, change.label, node.item->id, nullptr),
                               value_row(context, std::string(table.history_now()), change.new_value, change.secret,
                                         change.monospace, change.label, node.item->id, nullptr)};
    frame.content().addWidget(new ds::ZelviFieldGroup(rows, context.scale, body));
  }
}

// What a whole restore does to the files: those added since stay unless
// the user ticks the box, those removed since are listed again.
void add_file_changes(settings::DialogFrame& frame, const HistoryDialogContext& context,
                      const std::vector<HistoryFileChange>& files, const std::shared_ptr<bool>& drop_added) {
  if (files.empty()) return;
  const auto& table = *context.page.table;
  const auto& colors = ds::zelvi(context.host);
  auto* body = frame.content().parentWidget();
  frame.content().addWidget(
      new ds::ZelviFieldSectionHeader(project_qtext(table.history_files()), nullptr, context.scale, body));
  // The checkbox concerns only files added since, so a list made up of removed files gets none.
  bool any_added = false;
  for (const auto& file : files) {
    const bool added = file.kind == HistoryFileChangeKind::added_since;
    any_added = any_added || added;
    auto* line =
        dialog_line(added ? table.history_file_added_since(file.name) : table.history_file_removed_since(file.name),
                    ds::ZelviText::row_title(colors), context.scale, body);
    line->setObjectName(QStringLiteral("history_file_change"));
    frame.content().addWidget(line);
  }
  if (!any_added) return;
  // The callback is built before the checkbox exists, so it reaches the checkbox through this
  // shared holder, which is filled right after construction.
  auto box = std::make_shared<QPointer<ds::ZelviCheckbox>>();
  auto* drop = new ds::ZelviCheckbox(
      false,
      [drop_added, box](bool value) {
        *drop_added = value;
        // The flag set above is what the restore button reads when pressed; the tick also goes
        // back to the box, if it still exists.
        if (*box) (*box)->set_value(value);
      },
      project_qtext(table.history_drop_added_files()), ds::ZelviCheckboxSize::md, context.scale, body);
  *box = drop;
  drop->setObjectName(QStringLiteral("drop_added_files"));
  frame.content().addWidget(drop);
}

}  // namespace

// Returns the shown frame, or null without creating one when a needed item is missing. The caller
// must pass a context whose host is not null, as version_dialog_opener does.
settings::DialogFrame* show_version_dialog(const HistoryDialogContext& context, const Timeline& timeline,
                                           std::size_t index,
                                           const std::optional<std::vector<HistoryChange>>& this_save,
                                           std::function<void()> close_around) {
  // An empty timeline fails the first test whatever the index, so front() is reached only when
  // there is an element to return.
  if (index >= timeline.size() || !timeline[index].item || !timeline.front().item) return nullptr;
  const auto& table = *context.page.table;
  const auto& colors = ds::zelvi(context.host);
  const auto node = timeline[index];
  // The front node stands for now, which relies on the timeline being sorted newest first.
  const auto newest = timeline.front();
  auto* frame = new settings::DialogFrame(*context.host, version_dialog_width, context.scale, context.page.scope);
  frame->setObjectName(QStringLiteral("version_dialog"));
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(dialog_line(version_dialog_title(table, dialog_time_text(table, node.time)),
                                         ds::ZelviText::card_title(colors), context.scale, body));
  if (node.alt) {
    frame->content().addWidget(dialog_line(std::string(table.history_not_applied_note()),
                                           ds::ZelviText::row_subtitle(colors), context.scale, body));
  }
  if (this_save && !this_save->empty()) {
    frame->content().addWidget(
        new ds::ZelviFieldSectionHeader(project_qtext(table.history_this_save()), nullptr, context.scale, body));
    frame->content().addWidget(
        dialog_line(history_summary(table, *this_save), ds::ZelviText::row_title(colors), context.scale, body));
  }
  frame->content().addWidget(
      new ds::ZelviFieldSectionHeader(project_qtext(table.history_different_from_now()), nullptr, context.scale, body));

  // Both restores close the dialogs first, so the page shows the result.
  QPointer<settings::DialogFrame> guard(frame);
  // close_around is optional, and calling an empty std::function would throw, hence the test.
  auto close_all = [guard, close_around] {
    if (guard) guard->finish();
    if (close_around) close_around();
  };
  const auto page = context.page;
  // The stored version is the older side, so "added" means present now but absent from that
  // version. A title that was x then and is y now gives old_value x and new_value y.
  const auto differences = diff_history(table, *node.item, *newest.item);
  add_differences(*frame, context, differences, node, [close_all, page, node](const HistoryChange& change) {
    close_all();
    restore_history_field(page, node.item->id, change.key, change.label, node.item);
  });
  const auto files = history_file_changes(*node.item, *newest.item);
  // Shared by the checkbox and the restore button, whose callbacks both outlive this function.
  auto drop_added = std::make_shared<bool>(false);
  add_file_changes(*frame, context, files, drop_added);
  frame->content().addStretch(1);
  auto restore = small_button(
      project_qtext(table.history_restore_version()), ds::ZelviIcons::history,
      [close_all, page, node, newest_version = newest.version, files, drop_added] {
        // The ids are gathered at the press, so the last state of the box counts. With file a
        // added since, file b removed since and the box ticked, dropped holds just a; unticked, it
        // is empty.
        std::vector<std::string> dropped;
        if (*drop_added)
          for (const auto& file : files)
            if (file.kind == HistoryFileChangeKind::added_since) dropped.push_back(file.id);
        close_all();
        restore_history_version(page, node.item->id, node, newest_version, std::move(dropped));
      },
      ds::ZelviButtonVariant::primary);
  // One difference, in a field or in a file, is enough to enable the button.
  restore.disabled = differences.empty() && files.empty();
  auto* restore_button = new ds::ZelviButton(std::move(restore), context.scale, &frame->panel());
  restore_button->setObjectName(QStringLiteral("restore_version"));
  add_close_button(*frame, table, context.scale);
  frame->actions().addWidget(restore_button);
  frame->show();
  return frame;
}

// The returned callback keeps its own context, but host in it is a plain pointer, so the window
// must outlive the callback's use.
OpenVersion version_dialog_opener(HistoryDialogContext context, std::function<void()> close_around) {
  return [context, close_around](const Timeline& timeline, std::size_t node,
                                 const std::optional<std::vector<HistoryChange>>& changes) {
    // show_version_dialog dereferences the host, so a null one stops here and nothing opens.
    if (context.host != nullptr) show_version_dialog(context, timeline, node, changes, close_around);
  };
}

namespace {

void show_runs(settings::DialogFrame& frame, const HistoryDialogContext& context, const FieldHistoryRequest& request,
               const std::string& item_id, const std::vector<FieldHistoryRun>& runs) {
  const auto& table = *context.page.table;
  const auto& colors = ds::zelvi(context.host);
  auto* body = frame.content().parentWidget();
  // No runs, as after an empty timeline, and a single run, where the value was the same
  // throughout, both get the unchanged line.
  if (runs.size() < 2) {
    frame.content().addWidget(dialog_line(std::string(table.history_field_unchanged()),
                                          ds::ZelviText::row_subtitle(colors), context.scale, body));
    return;
  }
  QPointer<settings::DialogFrame> guard(&frame);
  const auto page = context.page;
  for (const auto& run : runs) {
    // run.time comes from the oldest version in the run, so the label tells since when the value
    // stood.
    const auto label = field_run_label(table, dialog_time_text(table, run.time), run.is_current);
    if (run.is_current) {
      frame.content().addWidget(
          dialog_line(label, ds::ZelviText::row_subtitle(colors).with_color(colors.brand), context.scale, body));
    } else {
      // run.item is the newest version within the run and serves as the restore's source: for a
      // run covering versions 3 and 2 that is version 3.
      frame.content().addWidget(label_with_link(
          label, std::string(table.history_restore()),
          [guard, page, request, item_id, source = run.item] {
            if (guard) guard->finish();
            restore_history_field(page, item_id, request.key, request.label, source);
          },
          colors, context.scale, body));
    }
    frame.content().addWidget(
        value_row(context, request.label, run.value, request.secret, request.monospace, request.label, item_id, body));
  }
}

}  // namespace

// Shows the dialog with placeholder lines first and fills it when the timeline arrives. Only the
// item's id is used, not its values. Returns null when the host or the item is missing.
settings::DialogFrame* show_field_history(const HistoryDialogContext& context, const FieldHistoryRequest& request,
                                          app_core::models::VaultItemPtr item) {
  if (context.host == nullptr || !item) return nullptr;
  const auto& table = *context.page.table;
  const auto& colors = ds::zelvi(context.host);
  auto* frame = new settings::DialogFrame(*context.host, field_history_dialog_width, context.scale, context.page.scope);
  frame->setObjectName(QStringLiteral("field_history_dialog"));
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(
      dialog_line(field_history_title(table, request.label), ds::ZelviText::card_title(colors), context.scale, body));
  auto* skeleton = new ds::ZelviSkeletonLines(3, context.scale, body);
  frame->content().addWidget(skeleton);
  add_close_button(*frame, table, context.scale);
  frame->show();

  auto vault = app_core::state::collaborator(*context.page.scope, svc::vault_service_provider);
  // Copies the context and request for the later call. frame and skeleton are plain pointers, so
  // this must not run after the frame is gone; the load passes the frame as its callback's
  // context.
  auto finish_load = [frame, skeleton, context, request, id = item->id](const Timeline& timeline) {
    // Deleting a widget also removes it from its layout, so no gap stays above the runs.
    delete skeleton;
    show_runs(*frame, context, request, id, field_history(*context.page.table, timeline, request.key));
    frame->content().addStretch(1);
  };
  load_history_timeline(vault, item->id).then(frame, [finish_load](std::expected<Timeline, svc::ServiceError> loaded) {
    // A failed load reads as a field that never changed.
    finish_load(loaded ? *loaded : Timeline{});
  });
  return frame;
}

}  // namespace vault_ui::vault::history
