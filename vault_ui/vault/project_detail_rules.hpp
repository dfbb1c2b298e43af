// The rules of a project's detail section apart from its widgets: how a
// resolved stage is written as .env text and how a title is quoted for the
// shell, the two usage lines, which base URLs open, how a linked item's
// fields are shown, and the per-stage selection with its cache of the
// core's resolutions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

#include "app_core/models/vault_item.hpp"
#include "base/secret.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

// One value as .env text that stays inert when a shell sources the file:
// `""` when empty; bare when made only of [A-Za-z0-9_./:@%+,=-]; in single
// quotes when it holds no single quote, backslash or line break; else in double
// quotes with \, ", $, `, LF (as \n) and CR (as \r) escaped.
base::SecretString dotenv_quote(std::string_view value);
// "KEY=value" lines (no line feed after the last) of the variables that
// have a value, in order.
base::SecretString dotenv_text(const app_core::models::ResolvedStage& stage);

// Bare when made of ASCII letters, digits and "_./-"; otherwise in single
// quotes with each ' written as '\''.
std::string shell_quote(std::string_view text);

std::string usage_command_line(const app_core::l10n::AppLocalizations& table, std::string_view title,
                               std::string_view stage);
std::string usage_ai_sentence(const app_core::l10n::AppLocalizations& table, std::string_view title,
                              std::string_view stage);

// The address "Open in browser" hands the launcher: the base URL trimmed,
// "https://" put in front when it names no scheme; only http and https
// with a host, none for anything else.
std::optional<QUrl> base_url_to_open(std::string_view base_url);

struct LinkedFieldRow {
  std::string label{};
  base::SecretString value{};
  design_system::SecureFieldMask mask = design_system::SecureFieldMask::none;
  bool monospace = false;
  friend bool operator==(const LinkedFieldRow&, const LinkedFieldRow&) = default;
};

// A linked item's rows: its username, password, kind fields and websites
// with a value. Unless `show_values`, a kind field is masked as its kind's
// own table says (a secret field fully), else by its key, so every secret
// stays masked.
std::vector<LinkedFieldRow> linked_item_rows(const app_core::l10n::AppLocalizations& table,
                                             const app_core::models::VaultItem& item, bool show_values);

// The selected stage, whether secret values show, and the core's
// resolutions cached per stage for one version of one item. Each stage is
// asked for once per item version; a result for a stage no longer
// selected (or of an earlier version) is only cached (or dropped).
class ProjectStageSelection {
 public:
  struct Request {
    std::uint64_t generation = 0;
    std::string stage{};
  };

  // The item shown first or again; a request when a stage must be resolved.
  std::optional<Request> show(const app_core::models::VaultItem& item);
  // Selects a stage (none: no environment); a request unless cached or asked for already.
  std::optional<Request> select(std::optional<std::string> stage, bool refresh = false);
  // A resolution arrived; true when it is what the section shows now.
  bool take(const Request& request, std::optional<app_core::models::ResolvedStage> result);

  void toggle_values() noexcept { show_values_ = !show_values_; }
  bool show_values() const noexcept { return show_values_; }
  const std::optional<std::string>& selected() const noexcept { return selected_; }
  const std::optional<app_core::models::ResolvedStage>& resolved() const noexcept { return resolved_; }
  bool loaded() const noexcept { return loaded_; }
  // Changes whenever the stage content should cross-fade.
  std::string content_key() const;

 private:
  std::optional<std::string> item_id_{};
  std::int64_t item_version_ = 0;
  std::vector<std::string> stage_names_{};
  std::optional<std::string> selected_{};
  bool show_values_ = false;
  std::map<std::string, std::optional<app_core::models::ResolvedStage>> cache_{};
  std::vector<std::string> asked_{};
  std::uint64_t generation_ = 0;
  std::optional<app_core::models::ResolvedStage> resolved_{};
  bool loaded_ = false;
};

}  // namespace vault_ui::vault
