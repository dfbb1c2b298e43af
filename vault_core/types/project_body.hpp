// The project body and the records nested in it: stages with their links,
// and environment variables whose values are literals or references to a
// field of another item.
#pragma once

#include <variant>

#include "base/json/descriptors.hpp"
#include "base/uuid.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace types {

struct ProjectLink {
  base::Uuid item_id{};
  Text label{};
  friend bool operator==(const ProjectLink&, const ProjectLink&) = default;
};

struct ProjectEnvironment {
  Text stage{};
  OptionalText base_url{};
  List<ProjectLink> links{};
  bool is_protected = false;  // written as "protected": AI clients may not open it for themselves
  friend bool operator==(const ProjectEnvironment&, const ProjectEnvironment&) = default;
};

// Member "literal" of a variable's source: the value itself.
struct LiteralSource {
  Text value{};
  friend bool operator==(const LiteralSource&, const LiteralSource&) = default;
};

// Member "ref" of a variable's source: a field of another vault item, read
// when the variable is resolved.
struct RefSource {
  base::Uuid item_id{};
  Text field{};
  friend bool operator==(const RefSource&, const RefSource&) = default;
};

// Tagged by "kind"; the member order (literal, ref) is the position a nested
// tag may also be given as.
using VariableSource = std::variant<LiteralSource, RefSource>;

struct VariableValue {
  OptionalText stage{};  // absent: shared by all stages
  VariableSource value{};
  friend bool operator==(const VariableValue&, const VariableValue&) = default;
};

struct ProjectVariable {
  Text key{};
  bool secret = false;
  OptionalText description{};
  List<VariableValue> values{};
  friend bool operator==(const ProjectVariable&, const ProjectVariable&) = default;
};

struct ProjectBody {
  OptionalText repo{};
  List<ProjectEnvironment> environments{};
  List<ProjectVariable> variables{};
  OptionalText notes{};
  friend bool operator==(const ProjectBody&, const ProjectBody&) = default;
};

}  // namespace types
}  // namespace vault_core

// Serialized forms: keys in field order, which is also the positional order.
template <>
struct base::json::Record<vault_core::ProjectLink> {
  using T = vault_core::ProjectLink;
  static constexpr std::string_view name = "ProjectLink";
  static constexpr auto fields = std::make_tuple(required("item_id", &T::item_id), defaulted("label", &T::label));
};

template <>
struct base::json::Record<vault_core::ProjectEnvironment> {
  using T = vault_core::ProjectEnvironment;
  static constexpr std::string_view name = "ProjectEnvironment";
  static constexpr auto fields =
      std::make_tuple(required("stage", &T::stage), optional("base_url", &T::base_url), defaulted("links", &T::links),
                      defaulted("protected", &T::is_protected));
};

template <>
struct base::json::Record<vault_core::LiteralSource> {
  using T = vault_core::LiteralSource;
  static constexpr std::string_view name = "LiteralSource";
  static constexpr auto fields = std::make_tuple(required("value", &T::value));
};

template <>
struct base::json::Record<vault_core::RefSource> {
  using T = vault_core::RefSource;
  static constexpr std::string_view name = "RefSource";
  static constexpr auto fields = std::make_tuple(required("item_id", &T::item_id), required("field", &T::field));
};

// Nested in a body, so the tag may also be the member's position.
template <>
struct base::json::Union<vault_core::VariableSource> {
  static constexpr std::string_view name = "VariableSource";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> members = {"literal", "ref"};
  static constexpr bool accepts_position = true;
};

template <>
struct base::json::Record<vault_core::VariableValue> {
  using T = vault_core::VariableValue;
  static constexpr std::string_view name = "VariableValue";
  static constexpr auto fields = std::make_tuple(optional("stage", &T::stage), required("value", &T::value));
};

template <>
struct base::json::Record<vault_core::ProjectVariable> {
  using T = vault_core::ProjectVariable;
  static constexpr std::string_view name = "ProjectVariable";
  static constexpr auto fields =
      std::make_tuple(required("key", &T::key), defaulted("secret", &T::secret),
                      optional("description", &T::description), defaulted("values", &T::values));
};

template <>
struct base::json::Record<vault_core::ProjectBody> {
  using T = vault_core::ProjectBody;
  static constexpr std::string_view name = "ProjectBody";
  static constexpr auto fields =
      std::make_tuple(optional("repo", &T::repo), defaulted("environments", &T::environments),
                      defaulted("variables", &T::variables), optional("notes", &T::notes));
};
