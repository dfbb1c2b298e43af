// The editor's tags: one closable badge per tag, then the add-tag chip,
// which turns into a small input until Enter adds the typed tag.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/item_edit_model.hpp"

namespace design_system {
class ZelviInput;
}

namespace vault_ui::vault {

// "Add tag", or while editing the input that takes the new tag.
class AddTagChip final : public QWidget {
 public:
  AddTagChip(const app_core::l10n::AppLocalizations& table, std::function<void(const std::string&)> on_add,
             const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  bool editing() const noexcept { return editing_; }
  void start_editing();
  // What Enter does with the input's text.
  void submit(const QString& text);
  design_system::ZelviInput* input() const noexcept { return input_; }

 private:
  void rebuild();

  const app_core::l10n::AppLocalizations& table_;
  std::function<void(const std::string&)> on_add_;
  design_system::Scale scale_;
  bool editing_ = false;
  QPointer<QWidget> body_;
  design_system::ZelviInput* input_ = nullptr;
};

class TagEditor final : public QWidget {
 public:
  // `on_changed` runs after a tag was added or removed.
  TagEditor(ItemEditModel& model, const app_core::l10n::AppLocalizations& table, std::function<void()> on_changed,
            const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  void rebuild();
  void remove_tag(const std::string& tag);
  void add_tag(const std::string& tag);
  AddTagChip* chip() const noexcept { return chip_; }
  std::vector<std::string> shown_tags() const;

 private:
  ItemEditModel& model_;
  const app_core::l10n::AppLocalizations& table_;
  std::function<void()> on_changed_;
  design_system::Scale scale_;
  AddTagChip* chip_ = nullptr;
};

}  // namespace vault_ui::vault
