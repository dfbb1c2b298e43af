// The item edit page's layout: the 50-high header with the kind switcher,
// "Cancel" and the save button, and the scrolling form (at most 720 wide)
// with the head cell, the kind's fields, notes, tags, reminder,
// attachments and the trash button. It keeps no state: it shows the page's
// model and controllers and calls the page's operations.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace design_system {
class Animation;
class PasswordStrengthMeter;
class ZelviInput;
}  // namespace design_system

namespace vault_ui::vault {

class CustomFieldsEditor;
struct ItemFieldSpec;
class ItemEditPage;
class ProjectEditor;
class ReminderCells;
class TagEditor;

class ItemEditFormView final : public QWidget {
 public:
  ItemEditFormView(ItemEditPage& page, QWidget* parent = nullptr);
  ~ItemEditFormView() override;

  // The strength meter and its hint follow the page's score and password.
  void refresh_strength();
  // The errors under the title, the one-time code and the kind fields.
  void refresh_errors();
  void refresh_website_hint();
  // The project section edits only once the full item is there.
  void refresh_project_access();
  // After the page changed the model outside the inputs (the fetch).
  void refresh_lists();
  void refresh_reminder();
  // The head icon follows the stored site's icon and the typed title.
  void refresh_head_icon() { rebuild_head_icon(); }
  // Builds the main field group anew (a reveal or a picked date changed it).
  void rebuild_fields();

  QWidget* header() const noexcept { return header_; }
  QWidget* kind_switcher() const noexcept { return kind_switcher_; }
  QWidget* form_column() const noexcept { return column_host_; }
  QScrollArea* scroll_area() const noexcept { return scroll_; }
  CustomFieldsEditor* custom_fields() const noexcept { return custom_fields_; }
  TagEditor* tags() const noexcept { return tags_; }
  ProjectEditor* project_editor() const noexcept { return project_editor_; }
  QWidget* expiry_cell() const noexcept { return expiry_cell_; }
  QWidget* reminder_section() const noexcept { return reminder_section_; }
  design_system::ZelviInput* title_input() const noexcept { return title_input_; }
  // Scrolls `target` into view at 0.2 of the viewport over 300 ms, on the
  // page's timers.
  void scroll_to(QWidget* target);
  static constexpr int scroll_duration_ms = 300;

 private:
  QWidget* build_header();
  QWidget* build_kind_switcher(bool icon);
  QWidget* build_form();
  QWidget* head_cell();
  QWidget* fields_group();
  QWidget* username_cell(const QString& placeholder);
  QWidget* password_cell();
  QWidget* website_cell();
  QWidget* totp_cell();
  QWidget* notes_section();
  QWidget* tags_section();
  QWidget* reminder_block();
  QWidget* add_field_row();
  void extra_cells(std::vector<QWidget*>& cells);
  QWidget* date_cell(const ItemFieldSpec& spec);
  QWidget* month_year_cell(const ItemFieldSpec& spec);
  QWidget* text_cell(const ItemFieldSpec& spec);
  // The field's hint in the page's language, if it has one.
  std::optional<QString> spec_hint(const ItemFieldSpec& spec) const;
  // A picker's clear: empties `keys`, then builds the fields anew once the
  // press has been handled (the button goes with them).
  std::function<void()> clear_picked(std::vector<std::string> keys);
  void rebuild_head_icon();

  ItemEditPage& page_;
  QWidget* header_ = nullptr;
  QWidget* kind_switcher_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_host_ = nullptr;
  QVBoxLayout* fields_slot_ = nullptr;
  QPointer<QWidget> fields_;
  QLabel* title_subtitle_ = nullptr;
  QWidget* head_icon_slot_ = nullptr;
  QPointer<QWidget> head_icon_;
  QWidget* strength_box_ = nullptr;
  design_system::PasswordStrengthMeter* meter_ = nullptr;
  QLabel* strength_hint_ = nullptr;
  QLabel* website_hint_ = nullptr;
  QLabel* totp_note_ = nullptr;
  std::map<std::string, QLabel*> extra_errors_;
  design_system::ZelviInput* title_input_ = nullptr;
  CustomFieldsEditor* custom_fields_ = nullptr;
  QLabel* add_field_caption_ = nullptr;
  TagEditor* tags_ = nullptr;
  ProjectEditor* project_editor_ = nullptr;
  ReminderCells* reminder_cells_ = nullptr;
  QPointer<QWidget> expiry_cell_;
  QWidget* reminder_section_ = nullptr;
  std::unique_ptr<design_system::Animation> scroll_motion_;
};

}  // namespace vault_ui::vault
