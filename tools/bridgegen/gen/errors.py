"""The error table both sides share: the causes an error carries beyond its
variant and the variants of the error union, as one header with no code to
link, so every component (the sync engine below the core, the UI's services
above it) names a cause by the same enumerator."""

from __future__ import annotations

from .cpp import GENERATED_NOTE, cpp_string_literal
from .definition import Definition, lower_camel, upper_camel

ERROR_TABLE_HEADER = "base/error_table.hpp"
ERROR_KIND_HEADER = "app_core/services/error_kind.hpp"


CORE_VARIANTS_HEADER = "safecore/ffi_error_variants.hpp"


def error_files(d: Definition) -> dict[str, str]:
    return {f"include/{ERROR_TABLE_HEADER}": error_table_header(d),
            f"include/{ERROR_KIND_HEADER}": error_kind_header(d),
            f"include/{CORE_VARIANTS_HEADER}": core_variants_header(d)}


def wrapped_comment(text: str, indent: str) -> str:
    """A comment of lines within 120 columns."""
    words = text.split()
    lines, line = [], ""
    for word in words:
        if line and len(indent) + 3 + len(line) + 1 + len(word) > 118:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    if line:
        lines.append(line)
    return "".join(f"{indent}// {ln}\n" for ln in lines)


def core_variants_header(d: Definition) -> str:
    """The core's FfiError variants, one struct each, with the core's field
    names; the hand-written FfiError derives from them."""
    error = d.unions["FfiError"]
    structs = ""
    for v in error.variants:
        name = upper_camel(v.name)
        if v.doc:
            structs += wrapped_comment(v.doc, "  ")
        fields = ""
        for fl in v.fields:
            cpp_type = _field_type(fl)
            default = " = 0" if cpp_type.startswith("std::uint") else ""
            note = f"  // {fl.doc}" if fl.doc else ""
            fields += f"    {cpp_type} {fl.core_name or fl.name}{default};{note}\n"
        structs += (f"  struct {name} {{\n{fields}"
                    f"    friend bool operator==(const {name}&, const {name}&) = default;\n  }};\n")
    names = ", ".join(upper_camel(v.name) for v in error.variants)
    body = ("// The variants of the core's FfiError, in tag order: a variant's position\n"
            "// is its tag wherever the error is encoded.\n"
            "struct FfiErrorVariants {\n" + structs + "\n"
            f"  using Variant = std::variant<{names}>;\n}};\n")
    return (GENERATED_NOTE + "// The core's error variants.\n#pragma once\n\n"
            "#include <cstdint>\n#include <string>\n#include <variant>\n#include <vector>\n\n"
            "namespace safecore {\n\n" + body + "\n}  // namespace safecore\n")


def error_kind_header(d: Definition) -> str:
    """The UI services' error kind: the error union's variants at their tags,
    then the UI's own failures."""
    error = d.unions["FfiError"]
    names = [upper_camel(v.name) for v in error.variants] + [upper_camel(k) for k in error.ui_kinds]
    body = ("// The core's error variants first, in tag order (a variant's tag is its\n"
            "// kind's position), then the failures of the UI's own layers.\n"
            "enum class ErrorKind : std::uint8_t {\n" + "".join(f"  {n},\n" for n in names) + "};\n"
            f"inline constexpr std::size_t core_error_kind_count = {len(error.variants)};\n"
            "\n"
            "constexpr bool is_core_error(ErrorKind kind) noexcept {\n"
            "  return static_cast<std::size_t>(kind) < core_error_kind_count;\n}\n\n"
            "// The kind of a core error's variant.\n"
            "constexpr ErrorKind error_kind_of(::base::FfiErrorKind variant) noexcept {\n"
            "  return static_cast<ErrorKind>(variant);\n}\n")
    return (GENERATED_NOTE + "// The kind of the UI services' errors.\n#pragma once\n\n"
            "#include <cstddef>\n#include <cstdint>\n\n"
            f'#include "generated/{ERROR_TABLE_HEADER}"\n\n'
            "namespace app_core::services {\n\n" + body + "\n}  // namespace app_core::services\n")


def named_enum(type_name: str, names: list[str], what: str) -> str:
    """An enumeration in the table's order, with each enumerator's table name
    and the lookup back from a name (the form stored records keep)."""
    enumerators = "".join(f"  {upper_camel(n)},\n" for n in names)
    texts = "".join(f"    {cpp_string_literal(n)},\n" for n in names)
    snake = "".join("_" + c.lower() if c.isupper() else c for c in type_name).lstrip("_")
    return (f"enum class {type_name} : std::uint8_t {{\n{enumerators}}};\n"
            f"inline constexpr std::size_t {snake}_count = {len(names)};\n\n"
            f"inline constexpr std::array<std::string_view, {snake}_count> {snake}_names{{{{\n{texts}}}}};\n\n"
            f"// The {what}'s name in the table.\n"
            f"constexpr std::string_view {snake}_name({type_name} value) noexcept {{\n"
            f"  const auto at = static_cast<std::size_t>(value);\n"
            f"  return at < {snake}_count ? {snake}_names[at] : std::string_view();\n}}\n\n"
            f"// The {what} of a position read from the wire; none outside the table.\n"
            f"constexpr std::optional<{type_name}> {snake}_at(std::size_t at) noexcept {{\n"
            f"  if (at >= {snake}_count) return std::nullopt;\n"
            f"  return static_cast<{type_name}>(at);\n}}\n\n"
            f"// The {what} a stored name names; none for a name the table lacks.\n"
            f"constexpr std::optional<{type_name}> {snake}_named(std::string_view name) noexcept {{\n"
            f"  for (std::size_t at = 0; at < {snake}_count; ++at)\n"
            f"    if ({snake}_names[at] == name) return static_cast<{type_name}>(at);\n"
            f"  return std::nullopt;\n}}\n")


def error_table_header(d: Definition) -> str:
    error = d.unions["FfiError"]
    causes = [c.name for c in d.error_causes]
    ui_causes = [upper_camel(c.name) for c in d.error_causes if c.ui_only]
    ui_only = "".join(f"    case ErrorCause::{n}:\n" for n in ui_causes)
    type_names = "".join(f"    {cpp_string_literal(upper_camel(v.name))},\n" for v in error.variants)
    body = ("// The variants of the error every fallible bridge function returns, in tag\n"
            "// order: a variant's position is its tag on the wire.\n"
            + named_enum("FfiErrorKind", [v.name for v in error.variants], "variant")
            + "\n// The variant's type name (\"NotUnlocked\"), as the core's diagnostics name it.\n"
            "inline constexpr std::array<std::string_view, ffi_error_kind_count> ffi_error_kind_type_names{{\n"
            + type_names + "}};\n"
            + "\n// What an error names beyond its variant. The core sets it where the error\n"
            "// is made; it travels beside the variant's fields; the screens decide by it.\n"
            "// An error's text is for people and may be reworded freely.\n"
            + named_enum("ErrorCause", causes, "cause")
            + "\n// Whether only the UI's own services give this cause.\n"
            "constexpr bool is_ui_only_cause(ErrorCause cause) noexcept {\n"
            "  switch (cause) {\n" + ui_only + "      return true;\n"
            "    default: return false;\n  }\n}\n")
    return (GENERATED_NOTE + "// The error table shared by the core and the UI.\n#pragma once\n\n"
            "#include <array>\n#include <cstddef>\n#include <cstdint>\n#include <optional>\n#include <string_view>\n\n"
            "namespace base {\n\n" + body + "\n}  // namespace base\n")


# ---------------------------------------------------------------------------
# The UI's FfiError: one struct per variant, the union with its cause, the
# visitor by callbacks, the text form, the hash and the decoder.

UI_ERROR_HEADER = "apps/orbalen/bridge/generated/ffi_error.hpp"
UI_ERROR_SOURCE = "src/apps/orbalen/bridge/generated/ffi_error.cpp"

UI_FIELD_TYPES = {"u16": "std::uint16_t", "u32": "std::uint32_t", "u64": "std::uint64_t", "text": "std::string",
                  "list<text>": "std::vector<std::string>"}
UI_FIELD_READERS = {"u16": "reader.read_u16()", "u32": "reader.read_u32()", "u64": "reader.read_u64()",
                    "text": "reader.read_text()",
                    "list<text>": "safecore::bridge::read_list(reader, [](safecore::bridge::Reader& in) "
                                  "{ return in.read_text(); })"}


def ui_error_files(d: Definition) -> dict[str, str]:
    return {f"include/{UI_ERROR_HEADER}": ui_error_header(d), UI_ERROR_SOURCE: ui_error_source(d)}


def _field_type(field) -> str:
    wire = field.type.wire()
    if wire not in UI_FIELD_TYPES:
        raise ValueError(f"FfiError field type {wire} has no UI form")
    return UI_FIELD_TYPES[wire]


def _struct(v) -> str:
    name = f"FfiError_{upper_camel(v.name)}"
    fields = ""
    for fl in v.fields:
        cpp_type = _field_type(fl)
        default = " = 0" if cpp_type.startswith("std::uint") else ""
        note = f"  // {fl.doc}" if fl.doc else ""
        fields += f"  {cpp_type} {fl.name}{default};{note}\n"
    return f"struct {name} {{\n{fields}  friend bool operator==(const {name}&, const {name}&) = default;\n}};\n"


def ui_error_header(d: Definition) -> str:
    error = d.unions["FfiError"]
    names = [f"FfiError_{upper_camel(v.name)}" for v in error.variants]
    structs = "".join(_struct(v) for v in error.variants)
    types = [f"class {upper_camel(v.name)}F" for v in error.variants]
    params = [f"{upper_camel(v.name)}F&& {lower_camel(v.name)}" for v in error.variants]
    branches = []
    for index, v in enumerate(error.variants):
        args = ", ".join(f"v.{fl.name}" for fl in v.fields)
        call = f"return {lower_camel(v.name)}({args});"
        if index == len(error.variants) - 1:
            branches.append(f"          else\n            {call}\n")
        else:
            keyword = "if" if index == 0 else "else if"
            branches.append(f"          {keyword} constexpr (std::is_same_v<V, {names[index]}>)\n            {call}\n")
    order = ", ".join(lower_camel(v.name) + (f"({', '.join(fl.name for fl in v.fields)})" if v.fields else "")
                      for v in error.variants)
    body = (structs + "\n"
            "class FfiError {\n public:\n"
            f"  using Variant = std::variant<{', '.join(names)}>;\n"
            "  static constexpr std::int32_t variant_count = static_cast<std::int32_t>(std::variant_size_v<Variant>);\n\n"
            "  template <class V>\n    requires std::is_constructible_v<Variant, V&&>\n"
            "  FfiError(V&& variant) : value_(std::forward<V>(variant)) {}\n\n"
            "  std::int32_t tag() const noexcept { return static_cast<std::int32_t>(value_.index()); }\n"
            "  const Variant& value() const noexcept { return value_; }\n"
            "  template <class V>\n  bool is() const noexcept {\n    return std::holds_alternative<V>(value_);\n  }\n"
            "  template <class V>\n  const V* get_if() const noexcept {\n    return std::get_if<V>(&value_);\n  }\n\n"
            "  // \"FfiError.<variant in lowerCamelCase>(<fields as name: value>)\".\n"
            "  std::string to_string() const;\n"
            "  // Agrees with equality: the variant and its fields in order.\n"
            "  std::size_t hash() const noexcept;\n\n"
            "  // Calls the callback of this error's variant with its fields and returns\n"
            "  // its result. Every callback must be given, in tag order:\n"
            f"  // {order}.\n"
            f"  template <{', '.join(types)}>\n"
            f"  auto when({', '.join(params)}) const {{\n"
            f"    using Result = std::invoke_result_t<{upper_camel(error.variants[0].name)}F&>;\n"
            "    return std::visit(\n        [&](const auto& v) -> Result {\n"
            "          using V = std::decay_t<decltype(v)>;\n" + "".join(branches) +
            "        },\n        value_);\n  }\n\n"
            "  // What the core's error names beyond its variant (read from the wire after\n"
            "  // the variant's fields): the services decide by it, never by a text.\n"
            "  ::base::ErrorCause cause() const noexcept { return cause_; }\n"
            "  FfiError&& with_cause(::base::ErrorCause cause) && noexcept {\n"
            "    cause_ = cause;\n    return std::move(*this);\n  }\n\n"
            "  // By variant and fields, as the core's error compares.\n"
            "  friend bool operator==(const FfiError& a, const FfiError& b) { return a.value_ == b.value_; }\n\n"
            " private:\n  Variant value_;\n  ::base::ErrorCause cause_ = ::base::ErrorCause::None;\n};\n\n"
            f"// Reads an FfiError from a reply reader positioned after the reply kind. A\n"
            f"// tag outside 0-{len(error.variants) - 1}, or a cause outside the error table, leaves the reader\n"
            "// failed with an Unimplemented error of empty message (and returns the\n"
            "// first variant, which the caller must not use).\n"
            "FfiError decode_ffi_error(safecore::bridge::Reader& reader);\n")
    return (GENERATED_NOTE + "// The UI's record of FfiError, the one error that crosses from the core:\n"
            "// one type per variant, in tag order, compared by variant and fields. The\n"
            "// textual form (\"FfiError.notFound()\", \"FfiError.io(field0: x)\") is for logs\n"
            "// and for messages nothing else explains: the services hand the variant on\n"
            "// as a typed kind, and its cause beside it.\n"
            "#pragma once\n\n"
            "#include <cstddef>\n#include <cstdint>\n#include <functional>\n#include <string>\n"
            "#include <type_traits>\n#include <utility>\n#include <variant>\n#include <vector>\n\n"
            f'#include "generated/{ERROR_TABLE_HEADER}"\n#include "safecore/bridge/wire.hpp"\n\n'
            "namespace apps::orbalen::bridge {\n\n" + body + "\n}  // namespace apps::orbalen::bridge\n\n"
            "template <>\nstruct std::hash<apps::orbalen::bridge::FfiError> {\n"
            "  std::size_t operator()(const apps::orbalen::bridge::FfiError& error) const noexcept "
            "{ return error.hash(); }\n};\n")


def _text_of(v) -> str:
    head = f"FfiError.{lower_camel(v.name)}("
    if not v.fields:
        return f'[](const FfiError_{upper_camel(v.name)}&) -> std::string {{ return "{head})"; }}'
    parts = []
    for index, fl in enumerate(v.fields):
        label = ("" if index == 0 else ", ") + f"{fl.name}: "
        if index == 0:
            label = head + label
        wire = fl.type.wire()
        if wire == "text":
            value = f"e.{fl.name}"
        elif wire == "list<text>":
            # The count only: the titles are for the notice, not for texts that reach a log.
            value = f'std::to_string(e.{fl.name}.size()) + " titles"'
        else:
            value = f"std::to_string(e.{fl.name})"
        parts.append(f'std::string("{label}") + {value}')
    joined = " + ".join(parts)
    return f'[](const FfiError_{upper_camel(v.name)}& e) -> std::string {{ return {joined} + ")"; }}'


def _hash_of(v) -> str:
    steps = "  std::size_t h = seed;\n"
    for fl in v.fields:
        wire = fl.type.wire()
        if wire == "list<text>":
            steps += (f"  h = combine(h, e.{fl.name}.size());\n"
                      f"  for (const auto& title : e.{fl.name}) h = combine(h, std::hash<std::string>{{}}(title));\n")
        elif wire == "text":
            steps += f"  h = combine(h, std::hash<std::string>{{}}(e.{fl.name}));\n"
        else:
            steps += f"  h = combine(h, std::hash<{UI_FIELD_TYPES[wire]}>{{}}(e.{fl.name}));\n"
    return (f"std::size_t hash_of(std::size_t seed, const FfiError_{upper_camel(v.name)}& e) noexcept {{\n"
            + steps + "  return h;\n}\n")


def ui_error_source(d: Definition) -> str:
    error = d.unions["FfiError"]
    with_fields = [v for v in error.variants if v.fields]
    texts = "".join(f"          {_text_of(v)},\n" for v in error.variants)
    hashes = "\n".join(_hash_of(v) for v in with_fields)
    cases = ""
    for index, v in enumerate(error.variants):
        name = f"FfiError_{upper_camel(v.name)}"
        if not v.fields:
            cases += f"    case {index}: return {name}{{}};\n"
        elif len(v.fields) == 1:
            cases += f"    case {index}: return {name}{{{UI_FIELD_READERS[v.fields[0].type.wire()]}}};\n"
        else:
            reads = "".join(f"      auto {fl.name} = {UI_FIELD_READERS[fl.type.wire()]};\n" for fl in v.fields)
            moved = ", ".join(f"std::move({fl.name})" for fl in v.fields)
            cases += f"    case {index}: {{\n{reads}      return {name}{{{moved}}};\n    }}\n"
    first = f"FfiError_{upper_camel(error.variants[0].name)}"
    body = ("namespace {\n\n"
            "std::size_t combine(std::size_t seed, std::size_t value) noexcept {\n"
            "  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));\n}\n\n"
            + hashes + "\n"
            "FfiError decode_variant(safecore::bridge::Reader& reader) {\n"
            '  switch (reader.read_union_tag("FfiError", FfiError::variant_count)) {\n' + cases +
            f"    default: return {first}{{}};  // a bad tag has failed the reader already\n  }}\n}}\n\n"
            "}  // namespace\n\n"
            "std::string FfiError::to_string() const {\n"
            "  return std::visit(\n      base::Overloaded{\n" + texts + "      },\n      value_);\n}\n\n"
            "std::size_t FfiError::hash() const noexcept {\n"
            "  const std::size_t seed = std::hash<std::int32_t>{}(tag());\n"
            "  return std::visit(base::Overloaded{\n"
            + "".join(f"                        [&](const FfiError_{upper_camel(v.name)}& e) {{ return hash_of(seed, e); }},\n"
                      for v in with_fields)
            + "                        [&](const auto&) { return seed; },\n"
            "                    },\n                    value_);\n}\n\n"
            "FfiError decode_ffi_error(safecore::bridge::Reader& reader) {\n"
            "  FfiError error = decode_variant(reader);\n"
            "  if (!reader.ok()) return error;\n"
            "  const auto cause = ::base::error_cause_at(reader.read_u8());\n"
            "  if (!reader.ok()) return error;\n"
            "  if (!cause) {\n"
            "    reader.fail(safecore::bridge::WireErrorKind::Unimplemented, \"\");\n"
            "    return error;\n  }\n"
            "  return std::move(error).with_cause(*cause);\n}\n")
    return (GENERATED_NOTE + f'#include "{UI_ERROR_HEADER}"\n\n#include <string>\n#include <utility>\n\n'
            '#include "base/overloaded.hpp"\n\n'
            "namespace apps::orbalen::bridge {\n\n" + body + "\n}  // namespace apps::orbalen::bridge\n")
