// The project body and the records nested in it: stages with their links,
// and environment variables whose values are literals or references to a
// field of another item.
#pragma once

#include <variant>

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
