"""Test-only code for one side: the encoders and decoders that side does not
need in production (so every type can round-trip on its own), random values
of every type, and a list of all types to run a test over."""

from __future__ import annotations

from .cpp import GENERATED_NOTE, Cpp, includes, namespace_block
from .definition import Enum, Record, TypeExpr, Union

PRIMITIVE_FILLS = """\
template <class Int>
void fill_integer(Random& rng, Int& v) {
  // A quarter of the draws are the edges of the range, where width and sign bugs show.
  switch (rng.below(8)) {
    case 0:
      v = std::numeric_limits<Int>::min();
      return;
    case 1:
      v = std::numeric_limits<Int>::max();
      return;
    default:
      v = static_cast<Int>(rng.next());
  }
}
[[maybe_unused]] void fill_prim_bool(Random& rng, bool& v) { v = rng.coin(); }
[[maybe_unused]] void fill_prim_u8(Random& rng, std::uint8_t& v) { fill_integer(rng, v); }
[[maybe_unused]] void fill_prim_u16(Random& rng, std::uint16_t& v) { fill_integer(rng, v); }
[[maybe_unused]] void fill_prim_u32(Random& rng, std::uint32_t& v) { fill_integer(rng, v); }
[[maybe_unused]] void fill_prim_u64(Random& rng, std::uint64_t& v) { fill_integer(rng, v); }
[[maybe_unused]] void fill_prim_i32(Random& rng, std::int32_t& v) { fill_integer(rng, v); }
[[maybe_unused]] void fill_prim_i64(Random& rng, std::int64_t& v) { fill_integer(rng, v); }
[[maybe_unused]] void fill_prim_f64(Random& rng, double& v) {
  // Any finite value (NaN never equals itself, so it cannot show a round trip).
  do {
    v = std::bit_cast<double>(rng.next());
  } while (!std::isfinite(v));
}
// Texts mix one-, two-, three- and four-byte characters, so counts in bytes
// and in characters differ.
[[maybe_unused]] std::string random_text(Random& rng) {
  static constexpr std::string_view pieces[] = {"a", "Z", "0", " ", "-", "\\n", "\\xC3\\xA9", "\\xE4\\xB8\\xAD",
                                                "\\xF0\\x9F\\x98\\x80", "\\x7F"};
  std::string text;
  const auto length = rng.below(9);
  for (std::uint64_t i = 0; i < length; ++i) text += pieces[rng.below(std::size(pieces))];
  return text;
}
[[maybe_unused]] void fill_prim_text(Random& rng, std::string& v) { v = random_text(rng); }
[[maybe_unused]] void fill_prim_secret_text(Random& rng, ::base::SecretString& v) { v = random_text(rng); }
[[maybe_unused]] void fill_prim_bytes(Random& rng, std::vector<std::uint8_t>& v) {
  v.assign(rng.below(13), 0);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng.next());
}
[[maybe_unused]] void fill_prim_secret_bytes(Random& rng, ::base::SecretBytes& v) {
  v.assign(rng.below(13), 0);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng.next());
}
"""

RANDOM_CLASS = """\
// A seeded source of test values; the same seed gives the same values.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t next() { return engine_(); }
  std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
  bool coin() { return (next() & 1U) != 0; }

 private:
  std::mt19937_64 engine_;
};
"""


def fill_statement(c: Cpp, expr: TypeExpr, target: str) -> str:
    if expr.kind == "primitive":
        return f"fill_prim_{expr.name}(rng, {target});"
    if expr.kind == "named":
        return f"fill_random(rng, {target});"
    return f"fill_{expr.mangled()}(rng, {target});"


def fill_helper(c: Cpp, expr: TypeExpr) -> str:
    t = c.cpp(expr)
    head = f"[[maybe_unused]] void fill_{expr.mangled()}(Random& rng, {t}& v) {{\n"
    if expr.kind == "opt":
        inner = expr.args[0]
        return head + (f"  if (!rng.coin()) {{\n    v.reset();\n    return;\n  }}\n"
                       f"  {c.cpp(inner)} x{{}};\n  {fill_statement(c, inner, 'x')}\n  v = std::move(x);\n}}\n")
    if expr.kind == "list":
        inner = expr.args[0]
        return head + ("  v.clear();\n  const auto count = rng.below(4);\n"
                       "  for (std::uint64_t i = 0; i < count; ++i) {\n"
                       f"    {c.cpp(inner)} x{{}};\n    {fill_statement(c, inner, 'x')}\n"
                       "    v.push_back(std::move(x));\n  }\n}\n")
    first, second = expr.args
    return head + (f"  {fill_statement(c, first, 'v.first')}\n  {fill_statement(c, second, 'v.second')}\n}}\n")


def fill_body(c: Cpp, t) -> str:
    if isinstance(t, Enum):
        return f"  v = static_cast<{c.type_name(t.name)}>(rng.below({len(t.variants)}));\n"
    if isinstance(t, Record):
        return "".join(f"  {fill_statement(c, fl.type, 'v.' + fl.name)}\n" for fl in t.fields)
    lines = [f"  switch (rng.below({len(t.variants)})) {{\n"]
    for index, variant in enumerate(t.variants):
        default = "    default:\n" if index == len(t.variants) - 1 else ""
        lines.append(f"{default}    case {index}: {{\n      {c.qualified_variant(t, variant.name)} x;\n")
        for fl in variant.fields:
            lines.append(f"      {fill_statement(c, fl.type, 'x.' + fl.name)}\n")
        lines.append("      v = std::move(x);\n      return;\n    }\n")
    lines.append("  }\n")
    return "".join(lines)


def test_support_files(c: Cpp, header_path: str, source_path: str, encode: set[str],
                       decode: set[str]) -> dict[str, str]:
    from .core import helpers_for  # the codec's helper selection, shared

    d = c.d
    own = [t for t in d.all_types() if not getattr(t, "handwritten", False)]
    ns = c.side.codec_namespace

    visits = "".join(f"  visit.template operator()<{c.type_name(t.name)}>(std::string_view(\"{t.name}\"));\n"
                     for t in own)
    fills = "".join(f"void fill_random(Random& rng, {c.type_name(t.name)}& v);\n" for t in own)
    header_body = (RANDOM_CLASS + "\n// Fills a value with random content in every field.\n" + fills
                   + "\n// Calls visit.template operator()<T>(name) for every transfer type of this side.\n"
                   "template <class Visit>\nvoid for_each_type(Visit&& visit) {\n" + visits + "}\n")
    header = (GENERATED_NOTE + f"// Test support for the {c.side.name} side's transfer records.\n#pragma once\n\n"
              + includes([c.side.codec_header], ("cstdint", "random", "string_view")) + "\n"
              + namespace_block(ns, header_body))

    # Encoders and decoders production leaves out, so each type round-trips.
    complement_encode = {t.name for t in own} - encode
    complement_decode = {t.name for t in own} - decode
    out = ["namespace {\n\n", PRIMITIVE_FILLS, "\n"]
    for expr in helpers_for(c, [e for t in own if t.name in complement_encode for e in c.field_types(t)]):
        out.append(c.encode_helper(expr))
    for expr in helpers_for(c, [e for t in own if t.name in complement_decode for e in c.field_types(t)]):
        out.append(c.decode_helper(expr))
    for expr in helpers_for(c, [e for t in own for e in c.field_types(t)]):
        if expr.kind != "named":
            out.append(fill_helper(c, expr))
    out.append("\n}  // namespace\n\n")
    for t in own:
        name = c.type_name(t.name)
        if t.name in complement_encode:
            out.append(f"void encode(Writer& w, {c.parameter(TypeExpr('named', t.name))} v) {{\n"
                       f"{c.encode_body(t)}}}\n\n")
        if t.name in complement_decode:
            out.append(f"void decode(Reader& r, {name}& v) {{\n{c.decode_body(t)}}}\n\n")
        out.append(f"void fill_random(Random& rng, {name}& v) {{\n{fill_body(c, t)}}}\n\n")
    source = (GENERATED_NOTE + f'#include "{header_path.removeprefix("include/")}"\n\n'
              + includes([], ("bit", "cmath", "cstdint", "iterator", "limits", "optional", "string",
                              "string_view", "type_traits", "utility", "variant", "vector"))
              + "\n" + namespace_block(ns, "".join(out)))
    return {header_path: header, source_path: source}
