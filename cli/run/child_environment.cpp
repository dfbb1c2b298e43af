#include <algorithm>

#include "cli/run/run_command.hpp"

namespace cli::run {

namespace {

std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool collected_later(const std::vector<InjectedVariable>& variables, std::size_t index) {
  for (std::size_t later = index + 1; later < variables.size(); ++later)
    if (variables[later].name == variables[index].name) return true;
  return false;
}

bool is_injected(const std::vector<InjectedVariable>& variables, std::string_view name) {
  return std::any_of(variables.begin(), variables.end(), [&](const auto& v) { return v.name == name; });
}

}  // namespace

std::expected<ChildEnvironment, std::string> ChildEnvironment::build(char* const* base,
                                                                     const std::vector<InjectedVariable>& variables) {
  for (const auto& variable : variables)
    if (variable.value.view().find('\0') != std::string_view::npos) return std::unexpected(variable.name);
  ChildEnvironment environment;
  for (char* const* entry = base; entry != nullptr && *entry != nullptr; ++entry)
    if (!is_injected(variables, entry_name(*entry))) environment.entries_.emplace_back(*entry);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (collected_later(variables, i)) continue;
    base::SecretString entry(variables[i].name);
    entry.append("=").append(variables[i].value.view());
    environment.entries_.push_back(std::move(entry));
  }
  for (auto& entry : environment.entries_) environment.pointers_.push_back(entry.data());
  environment.pointers_.push_back(nullptr);
  return environment;
}

void ChildEnvironment::wipe() noexcept {
  pointers_.clear();
  entries_.clear();
}

}  // namespace cli::run
