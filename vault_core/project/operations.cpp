/*
 * Finds, lists and edits project items through the vault manager. Each edit of a single project
 * follows one path: load_project fetches the payload and confirms that it holds a project, the
 * change is made to that copy in memory, and save_project hands the whole payload back with the
 * caller's expected version. Nothing is stored before that last call, so an early return leaves
 * the project as it was. Stage text given to link, unlink and edit calls is resolved against the
 * project's own environments.
 */
#include "vault_core/project/operations.hpp"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/project/environments.hpp"
#include "vault_core/project/project_links.hpp"
#include "vault_core/resolve/environment.hpp"
#include "vault_core/resolve/stage.hpp"

namespace vault_core::project {

namespace {

constexpr std::string_view project_name_empty = "project name is empty";
constexpr std::string_view link_label_empty = "link label is empty";
constexpr std::string_view self_link = "cannot link a project to itself";
constexpr std::string_view variable_key_empty = "variable key is empty";
constexpr std::string_view unknown_stage = "unknown stage for this project";
constexpr std::string_view bad_stage = "stage is empty or contains '/'";
constexpr std::string_view ambiguous_stage = "ambiguous stage for this project";

VaultError invalid(std::string_view text) { return VaultError::invalid_argument(std::string(text)); }

// Full Unicode lower-casing. Titles may be secrets, so the copy wipes itself;
// ICU's own working copy is short-lived.
Text lower_case(std::string_view text) {
  // ICU takes a 32-bit length, so a longer text is returned with its case unchanged.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return Text(text);
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  Text out;
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units, so the reserved space is enough and the text does not have to grow while it is written.
  out.reserve(static_cast<std::size_t>(unicode.length()) * 3);
  // Lets ICU write its output straight into the Text, piece by piece, without an ordinary string
  // in between that would keep a copy of the title.
  struct Sink final : icu::ByteSink {
    explicit Sink(Text& target) : out(target) {}
    void Append(const char* bytes, std::int32_t n) override {
      out.append(std::string_view(bytes, static_cast<std::size_t>(n)));
    }
    Text& out;
  } sink(out);
  unicode.toUTF8(sink);
  return out;
}

// Lower-cased, without spaces, "-" and "_"; neither trimmed nor tab-free.
Text compact_project_name(std::string_view text) {
  // "My-App_2" and "my app 2" both become "myapp2".
  const Text lower = lower_case(text);
  Text out;
  out.reserve(lower.size());
  for (char c : lower)
    if (c != ' ' && c != '-' && c != '_') out.push_back(c);
  return out;
}

// The common starting filter for name lookup and listing; inline_project_refs widens it to
// archived projects.
manager::ItemListFilter live_projects() {
  manager::ItemListFilter filter;
  filter.kinds = std::vector<ItemKind>{ItemKind::Project};
  return filter;
}

// The project item and its body, ready to be changed.
struct LoadedProject {
  ItemPayload payload;
  // Dereferences without a check, so it may be used only on a payload that load_project has
  // accepted. The reference points into this object and ends with it.
  ProjectBody& body() { return *payload.body.get_if<ProjectBody>(); }
};

VaultResult<LoadedProject> load_project(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& id) {
  auto payload = vault.get_item(keys, id);
  if (!payload) return std::unexpected(std::move(payload.error()));
  // This check is what makes body() valid; items of other kinds are refused here, before a caller
  // can change anything.
  if (payload->body.get_if<ProjectBody>() == nullptr) return std::unexpected(invalid(not_a_project));
  return LoadedProject{std::move(*payload)};
}

// The manager checks the version and the trash, and turns references into copies.
VaultResult<ItemRecord> save_project(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& id,
                                     LoadedProject project, std::uint32_t expected_version) {
  return vault.edits().update_item_inner(keys, id, std::move(project.payload), expected_version,
                                         manager::StoredSettings::keep);
}

// Keys are compared exactly, case included, so callers trim the key first. The pointer is
// invalidated when the variable list grows or shrinks.
ProjectVariable* variable_with_key(ProjectBody& body, std::string_view key) {
  for (auto& variable : body.variables)
    if (variable.key.view() == key) return &variable;
  return nullptr;
}

// The value an edit replaces: the one for the same stage, or the shared one.
VariableValue* value_to_replace(ProjectVariable& variable, const OptionalText& stage) {
  for (auto& value : variable.values) {
    // A shared value and a stage's value never replace each other: an edit without a stage leaves
    // the stage values alone, and an edit for one stage leaves the shared value.
    if (!stage && !value.stage) return &value;
    if (stage && value.stage && resolve::same_stage(value.stage->view(), stage->view())) return &value;
  }
  return nullptr;
}

// Keeps the elements for which keep() holds, in order; the others are
// released, which wipes their texts.
template <class T, class Keep>
std::size_t remove_unless(List<T>& list, Keep keep) {
  const auto before = list.size();
  // The count of removed elements lets callers tell that nothing matched and report not found
  // instead of saving an unchanged project.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const T& element) { return !keep(element); }), list.end());
  return before - list.size();
}

// Collects only the keys for which value_for_stage finds a value at this stage; the values
// themselves are not copied into the overview.
StageOverview overview_of(const ProjectEnvironment& environment, const ProjectBody& body) {
  StageOverview out{.stage = environment.stage, .keys = {}, .is_protected = environment.is_protected};
  for (const auto& variable : body.variables)
    if (resolve::value_for_stage(variable, environment.stage.view()) != nullptr) out.keys.push_back(variable.key);
  return out;
}

}  // namespace

ProjectNameResult<ItemMetadata> find_project_by_name(const VaultManager& vault, const VaultKeys& keys,
                                                     std::string_view name) {
  return find_project_by_name(vault, keys, name, [](const ItemMetadata&) { return true; });
}

// Tries three rules from strict to loose: equal title, title containing the name, then equal once
// spaces, hyphens and underscores are gone. A looser rule runs only when the stricter ones found
// nothing. The flag in the failure is true only for an ambiguous name, so callers can tell that
// case from other errors.
ProjectNameResult<ItemMetadata> find_project_by_name(const VaultManager& vault, const VaultKeys& keys,
                                                     std::string_view name,
                                                     const std::function<bool(const ItemMetadata&)>& eligible) {
  const auto failed = [](VaultError error) { return std::unexpected(ProjectNameFailure{false, std::move(error)}); };
  const auto trimmed = trim_white_space(name);
  if (trimmed.empty()) return failed(invalid(project_name_empty));
  const Text wanted = lower_case(trimmed);

  auto listed = vault.listing().list_items(keys, live_projects());
  if (!listed) return failed(std::move(listed.error()));
  auto& projects = *listed;
  // Ineligible projects go before any matching, so they can neither be returned nor make a name
  // ambiguous.
  std::erase_if(projects, [&](const ItemMetadata& project) { return !eligible(project); });

  // An equal title wins at once, so "shop" finds "Shop" even when "Shop Admin" exists too.
  for (auto& project : projects)
    if (lower_case(trim_white_space(project.title.view())) == wanted) return std::move(project);

  ItemMetadata* containing = nullptr;
  std::size_t contained = 0;
  // With "Shop Web" and "Shop Admin" and no plain "Shop", the name "shop" is contained twice and
  // is reported as ambiguous. The pointer stays valid because the list is not changed after this
  // point.
  for (auto& project : projects)
    if (lower_case(project.title.view()).view().find(wanted.view()) != std::string_view::npos) {
      if (containing == nullptr) containing = &project;
      ++contained;
    }
  if (contained > 1) return std::unexpected(ProjectNameFailure{true, invalid("ambiguous project name")});
  if (contained == 1) return std::move(*containing);

  // Reached when no title contains the name as typed: "my shop" is not part of "My-Shop", but both
  // compact to "myshop".
  const Text compact = compact_project_name(wanted.view());
  ItemMetadata* same = nullptr;
  std::size_t matching = 0;
  for (auto& project : projects)
    if (compact_project_name(project.title.view()) == compact) {
      same = &project;
      ++matching;
    }
  // Several matches under this loosest rule count as not found, not as ambiguous.
  if (matching != 1) return failed(VaultError::not_found());
  return std::move(*same);
}

VaultResult<std::vector<ProjectOverview>> list_projects(const VaultManager& vault, const VaultKeys& keys) {
  auto listed = vault.listing().list_items(keys, live_projects());
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<ProjectOverview> out;
  for (const auto& entry : *listed) {
    // The listing entry holds metadata only as far as it is used here; the repo, the environments
    // and the variables come from the full payload. One project that cannot be read fails the
    // whole call.
    auto payload = vault.get_item(keys, entry.id);
    if (!payload) return std::unexpected(std::move(payload.error()));
    const auto* project_body = payload->body.get_if<ProjectBody>();
    if (project_body == nullptr) continue;
    // The id and version come from the listing entry, the title and ai_readable flag from the
    // payload read after it.
    ProjectOverview overview{.id = entry.id,
                             .title = payload->title,
                             .repo = project_body->repo,
                             .version = entry.version,
                             .ai_readable = payload->ai_readable,
                             .stages = {}};
    for (const auto& environment : project_body->environments)
      overview.stages.push_back(overview_of(environment, *project_body));
    out.push_back(std::move(overview));
  }
  return out;
}

VaultResult<ItemRecord> link_item(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                  std::string_view stage, const base::Uuid& item_id, std::string_view label,
                                  std::uint32_t expected_version) {
  const auto trimmed_label = trim_white_space(label);
  if (trimmed_label.empty()) return std::unexpected(invalid(link_label_empty));
  // Checked before anything is loaded, as it needs only the two ids.
  if (item_id == project_id) return std::unexpected(invalid(self_link));

  auto manifest = vault.load_manifest(keys);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // The target must exist outside the trash at the time of linking. Its kind is not checked here,
  // so it may be another project.
  const ItemMetadata* entry = manifest->find(item_id);
  if (entry == nullptr || entry->is_trashed()) return std::unexpected(VaultError::not_found());

  auto project = load_project(vault, keys, project_id);
  if (!project) return std::unexpected(std::move(project.error()));
  auto& environments = project->body().environments;
  // The environment points into the loaded project, so changing it changes what save_project
  // stores. An unknown stage and an ambiguous one both end as not found.
  ProjectEnvironment* environment = environment_of(environments, match_stage(environments, stage));
  if (environment == nullptr) return std::unexpected(VaultError::not_found());

  // An item is linked at most once per environment by this call: linking it again replaces the
  // label and keeps its place in the list.
  auto existing = std::find_if(environment->links.begin(), environment->links.end(),
                               [&](const ProjectLink& link) { return link.item_id == item_id; });
  if (existing != environment->links.end())
    existing->label = trimmed_label;
  else
    environment->links.push_back(ProjectLink{item_id, Text(trimmed_label)});
  return save_project(vault, keys, project_id, std::move(*project), expected_version);
}

// Unlike link_item, this does not look the linked item up in the manifest, so a link can still be
// removed after its item was trashed or deleted.
VaultResult<ItemRecord> unlink_item(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                    std::string_view stage, const base::Uuid& item_id, std::uint32_t expected_version) {
  auto project = load_project(vault, keys, project_id);
  if (!project) return std::unexpected(std::move(project.error()));
  auto& environments = project->body().environments;
  ProjectEnvironment* environment = environment_of(environments, match_stage(environments, stage));
  if (environment == nullptr) return std::unexpected(VaultError::not_found());

  const auto removed =
      remove_unless(environment->links, [&](const ProjectLink& link) { return link.item_id != item_id; });
  if (removed == 0) return std::unexpected(VaultError::not_found());
  return save_project(vault, keys, project_id, std::move(*project), expected_version);
}

VaultResult<ItemRecord> edit_project(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                     VariableEdit edit, std::uint32_t expected_version) {
  // The trimmed key is copied into its own Text, which is then used both for the lookup and for a
  // new variable.
  const Text key(trim_white_space(edit.key.view()));
  if (key.empty()) return std::unexpected(invalid(variable_key_empty));

  auto project = load_project(vault, keys, project_id);
  if (!project) return std::unexpected(std::move(project.error()));
  auto& body = project->body();

  // Left empty when the edit names no stage, which makes the value the shared one.
  OptionalText stage;
  if (edit.stage) {
    const auto match = match_stage(body.environments, edit.stage->view());
    const auto* found = std::get_if<resolve::StageFound>(&match);
    // An ambiguous stage gets the same message as an unknown one. An edit does not create
    // environments; set_environment does.
    if (found == nullptr) return std::unexpected(invalid(unknown_stage));
    stage = found->stage;  // the environment's own form of the name
  }

  ProjectVariable* variable = variable_with_key(body, key.view());
  if (variable == nullptr) {
    // A new variable is secret unless the edit says otherwise.
    body.variables.push_back(
        ProjectVariable{.key = key, .secret = edit.secret.value_or(true), .description = std::nullopt, .values = {}});
    // Taken after push_back, since growing the list may move its elements.
    variable = &body.variables.back();
  }
  // For an existing variable, an absent flag or description means no change, so an edit that only
  // sets a value keeps both.
  if (edit.secret) variable->secret = *edit.secret;
  if (edit.description) variable->description = std::move(edit.description);

  VariableValue value{.stage = std::move(stage), .value = std::move(edit.source)};
  // The stage was moved into value above, so the lookup must read value.stage and not the emptied
  // local.
  if (VariableValue* old = value_to_replace(*variable, value.stage))
    *old = std::move(value);  // the old texts are wiped as they are replaced
  else
    variable->values.push_back(std::move(value));
  return save_project(vault, keys, project_id, std::move(*project), expected_version);
}

// Without a stage the whole variable goes. With one, only that stage's values go, and the variable
// follows when none are left: removing "prod" from a variable that also has a shared value keeps
// the variable, while removing its sole value drops it.
VaultResult<ItemRecord> remove_variable(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                        std::string_view key, std::optional<std::string_view> stage,
                                        std::uint32_t expected_version) {
  auto project = load_project(vault, keys, project_id);
  if (!project) return std::unexpected(std::move(project.error()));
  auto& body = project->body();

  const auto trimmed_key = trim_white_space(key);
  ProjectVariable* variable = trimmed_key.empty() ? nullptr : variable_with_key(body, trimmed_key);
  if (variable == nullptr) return std::unexpected(VaultError::not_found());

  bool remove_whole = !stage.has_value();
  if (stage) {
    // The stage is compared with the values' own stage texts, not with the environments, so a
    // value whose environment is gone can still be removed. Shared values have no stage and are
    // kept.
    const auto wanted = trim_white_space(*stage);
    const auto removed = remove_unless(variable->values, [&](const VariableValue& value) {
      return !(value.stage && resolve::same_stage(value.stage->view(), wanted));
    });
    if (removed == 0) return std::unexpected(VaultError::not_found());
    remove_whole = variable->values.empty();
  }
  if (remove_whole) {
    // The pointer is still valid here because only the variable's inner list has changed, and it
    // gives the index of the variable to erase.
    const auto position = variable - body.variables.data();
    body.variables.erase(body.variables.begin() + position);
  }
  return save_project(vault, keys, project_id, std::move(*project), expected_version);
}

// Creates the environment or updates the base URL of an existing one; links and the protected flag
// of an existing environment are left alone.
VaultResult<ItemRecord> set_environment(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                        std::string_view stage, std::optional<std::string_view> base_url,
                                        std::uint32_t expected_version) {
  const auto trimmed = trim_white_space(stage);
  if (trimmed.empty() || trimmed.find('/') != std::string_view::npos) return std::unexpected(invalid(bad_stage));

  auto project = load_project(vault, keys, project_id);
  if (!project) return std::unexpected(std::move(project.error()));
  auto& environments = project->body().environments;

  OptionalText url;
  // A blank URL is treated like an absent one, so for an existing environment it keeps the stored
  // URL and does not clear it.
  if (base_url && !is_blank(*base_url)) url = Text(trim_white_space(*base_url));

  const auto match = match_stage(environments, trimmed);
  // Must come before environment_of, which returns null for an ambiguous match as well; without
  // this check, the branch below would add yet another environment with a similar name.
  if (std::holds_alternative<resolve::StageAmbiguous>(match)) return std::unexpected(invalid(ambiguous_stage));
  if (ProjectEnvironment* environment = environment_of(environments, match)) {
    if (url) environment->base_url = std::move(url);
  } else {
    environments.push_back(
        ProjectEnvironment{.stage = Text(trimmed), .base_url = std::move(url), .links = {}, .is_protected = false});
  }
  return save_project(vault, keys, project_id, std::move(*project), expected_version);
}

// Saves each project that still has references once more, since saving replaces them with copies.
// Only a failed listing is returned as an error; a project that cannot be read or saved is skipped
// and not counted. Because it keeps its references, a later run picks it up again.
VaultResult<std::uint32_t> inline_project_refs(const VaultManager& vault, const VaultKeys& keys) {
  manager::ItemListFilter filter = live_projects();
  filter.include_archived = true;
  auto listed = vault.listing().list_items(keys, filter);
  if (!listed) return std::unexpected(std::move(listed.error()));

  std::uint32_t rewritten = 0;
  for (const auto& entry : *listed) {
    auto payload = vault.get_item(keys, entry.id);
    if (!payload) continue;
    const auto* project_body = payload->body.get_if<ProjectBody>();
    // Projects without references are not saved, so a repeated run does not rewrite what is
    // already done.
    if (project_body == nullptr || !has_references(*project_body)) continue;
    if (!project_links(vault, keys, payload->body)) continue;
    // Passes the version from the listing, so a project changed since then is refused by the
    // version check and not overwritten.
    if (vault.edits().update_item_inner(keys, entry.id, std::move(*payload), entry.version,
                                        manager::StoredSettings::keep))
      ++rewritten;
  }
  return rewritten;
}

}  // namespace vault_core::project
