"""The core's side of the bridge: records, core function declarations, the
codec the core needs (decoding arguments, encoding results), the bridge's
value bodies and the wire table of the landed functions."""

from __future__ import annotations

from .cpp import (CORE, GENERATED_NOTE, Cpp, includes, literal, namespace_block, record_definitions,
                  record_dependencies, union_member_definitions)
from .definition import Definition, Enum, Function, Record, TypeExpr, Union, reachable_types
from .testsupport import test_support_files

# The namespace (inside the wire table's anonymous one) of the generated wire functions.
GENERATED_WIRES = "generated_wires"

RECORD_SYSTEM_INCLUDES = ("cstdint", "optional", "string", "type_traits", "utility", "variant", "vector")


def core_files(d: Definition, content_hash: int) -> dict[str, str]:
    c = Cpp(d, CORE)
    files: dict[str, str] = {}
    for module in d.modules():
        if any(t.module == module and not getattr(t, "handwritten", False) for t in d.all_types()):
            files[f"include/{CORE.record_header(module)}"] = records_header(c, module)
        if any(f.module == module and declared(f) for f in d.functions):
            files[f"include/safecore/api/{module}/functions.hpp"] = functions_header(c, module)
    files["include/safecore/bridge/generated/content_hash.hpp"] = content_hash_header(
        "safecore::bridge::generated", content_hash)
    files[f"include/{CORE.codec_header}"] = codec_header(c)
    needed_decode = reachable_types(d, ("to_core",))
    needed_encode = reachable_types(d, ("to_ui",))
    files["src/safecore/bridge/generated/codec.cpp"] = codec_source(c, needed_encode, needed_decode)
    files["src/safecore/bridge/generated/value_bodies.cpp"] = value_bodies(c)
    files["src/safecore/bridge/generated/wire_table.cpp"] = wire_table(c)
    files.update(test_support_files(c, "include/safecore/bridge/generated/test_support.hpp",
                                    "src/safecore/bridge/generated/test_support.cpp", needed_encode, needed_decode))
    return files


def declared(f: Function) -> bool:
    """Functions that exist as C++ functions of the core (all but those a
    hand-written wire function serves)."""
    return f.wire is None


def records_header(c: Cpp, module: str) -> str:
    d = c.d
    deps = [CORE.record_header(m) for m in sorted(record_dependencies(d, module))]
    needs_secret = any(
        part.kind == "primitive" and part.name.startswith("secret_")
        for t in d.all_types() if t.module == module
        for expr in c.field_types(t) for part in expr.walk())
    if needs_secret:
        deps.append("base/secret.hpp")
    body = record_definitions(c.within(CORE.record_namespace(module)), module)
    return (GENERATED_NOTE + f"// Transfer records of api::{module}.\n#pragma once\n\n"
            + includes(deps, RECORD_SYSTEM_INCLUDES) + "\n"
            + namespace_block(CORE.record_namespace(module), body))


def return_type(c: Cpp, f: Function) -> str:
    value = c.cpp(f.result)
    return f"std::expected<{value}, ::safecore::FfiError>" if f.fallible else value


def parameters(c: Cpp, f: Function) -> str:
    return ", ".join(f"{c.cpp(a.type)} {a.name}" for a in f.args)


def functions_header(c: Cpp, module: str) -> str:
    d = c.d
    c = c.within(CORE.record_namespace(module))
    used_modules: set[str] = set()
    needs_secret = False
    for f in d.functions:
        if f.module != module or not declared(f):
            continue
        for expr in [a.type for a in f.args] + [f.result]:
            for part in expr.walk():
                if part.kind == "named" and not getattr(d.named(part.name), "handwritten", False):
                    used_modules.add(d.type_module(part.name))
                if part.kind == "primitive" and part.name.startswith("secret_"):
                    needs_secret = True
    paths = [CORE.record_header(m) for m in used_modules] + ["safecore/ffi_error.hpp"]
    if needs_secret:
        paths.append("base/secret.hpp")
    lines = []
    for f in sorted(d.functions, key=lambda f: f.number):
        if f.module != module or not declared(f):
            continue
        note = f"// {f.number}" + ("" if f.landed else ", not landed yet")
        if f.value is not None:
            note += "; the bridge's own value"
        lines.append(f"{note}\n{return_type(c, f)} {f.cpp_name}({parameters(c, f)});\n")
    return (GENERATED_NOTE + f"// The core functions of api::{module} that the bridge calls, with the\n"
            "// signatures the wire functions call them with. A body that is not landed\n"
            "// yet is declared only; its number stays unassigned until it lands.\n#pragma once\n\n"
            + includes(paths, ("cstdint", "expected", "optional", "string", "utility", "vector")) + "\n"
            + namespace_block(CORE.record_namespace(module), "\n".join(lines)))


def content_hash_header(namespace: str, value: int) -> str:
    return (GENERATED_NOTE + "// The content hash of the bridge definition this side was built from;\n"
            "// both sides carry the same value when built from the same table.\n#pragma once\n\n"
            "#include <cstdint>\n\n"
            + namespace_block(namespace, f"inline constexpr std::int32_t content_hash = {value};"))


def codec_header(c: Cpp) -> str:
    d = c.d
    decls = []
    for t in d.all_types():
        if getattr(t, "handwritten", False):
            continue
        name = c.type_name(t.name)
        decls.append(f"void encode(Writer& w, {c.parameter(TypeExpr('named', t.name))} v);\n"
                     f"void decode(Reader& r, {name}& v);\n")
    paths = [c.side.record_header(m) for m in d.modules()
             if any(t.module == m and not getattr(t, "handwritten", False) for t in d.all_types())]
    paths.append("safecore/bridge/wire.hpp")
    body = ("using ::safecore::bridge::Reader;\nusing ::safecore::bridge::Writer;\n\n"
            "// encode appends a value in the wire form; decode reads one, leaving the\n"
            "// reader after it (the reader's policy decides what a malformed value does).\n"
            + "".join(decls))
    return (GENERATED_NOTE + f"// Encoders and decoders of the transfer records ({c.side.name} side).\n#pragma once\n\n"
            + includes(paths) + "\n" + namespace_block(c.side.codec_namespace, body))


def codec_definitions(c: Cpp, encode: set[str], decode: set[str]) -> str:
    """Helper functions and encode/decode definitions for the given types."""
    d = c.d
    own = [t for t in d.all_types() if not getattr(t, "handwritten", False)]
    out = ["namespace {\n\n"]
    for expr in helpers_for(c, [e for t in own if t.name in encode for e in c.field_types(t)]):
        out.append(c.encode_helper(expr))
    for expr in helpers_for(c, [e for t in own if t.name in decode for e in c.field_types(t)]):
        out.append(c.decode_helper(expr))
    out.append("\n}  // namespace\n\n")
    for t in own:
        name = c.type_name(t.name)
        if t.name in encode:
            out.append(f"void encode(Writer& w, {c.parameter(TypeExpr('named', t.name))} v) {{\n"
                       f"{c.encode_body(t)}}}\n\n")
        if t.name in decode:
            out.append(f"void decode(Reader& r, {name}& v) {{\n{c.decode_body(t)}}}\n\n")
    return "".join(out)


def helpers_for(c: Cpp, roots: list[TypeExpr]) -> list[TypeExpr]:
    """Helper expressions for these roots, without the hand-written error."""
    return [e for e in c.helper_closure(roots)
            if not (e.kind == "named" and getattr(c.d.named(e.name), "handwritten", False))]


def codec_source(c: Cpp, encode: set[str], decode: set[str]) -> str:
    body = codec_definitions(c, encode, decode)
    return (GENERATED_NOTE + f'#include "{c.side.codec_header}"\n\n'
            + includes([c.side.error_header] if c.side.name == "ui" else [],
                       ("cstdint", "optional", "string", "type_traits", "utility", "variant", "vector"))
            + "\n" + namespace_block(c.side.codec_namespace, body)
            + "\n" + union_member_definitions(c))


def value_bodies(c: Cpp) -> str:
    d = c.d
    by_module: dict[str, list[str]] = {}
    for f in sorted(d.functions, key=lambda f: f.number):
        if f.value is None:
            continue
        c = c.within(CORE.record_namespace(f.module))
        by_module.setdefault(f.module, []).append(
            f"{c.cpp(f.result)} {f.cpp_name}() {{ return {literal(c, f.result, f.value)}; }}\n")
    parts = [namespace_block(CORE.record_namespace(m), "".join(lines)) for m, lines in sorted(by_module.items())]
    paths = [f"safecore/api/{m}/functions.hpp" for m in sorted(by_module)]
    return (GENERATED_NOTE + "// The bridge's own bodies that only return a fixed value.\n"
            + includes(paths) + "\n" + "\n".join(parts))


def wire_table(c: Cpp) -> str:
    """The wire function of every landed number, and the table that the
    dispatcher looks them up in."""
    d = c.d
    landed = [f for f in sorted(d.functions, key=lambda f: f.number) if f.landed]
    arg_helpers = helpers_for(c, [a.type for f in landed if f.wire is None for a in f.args])
    result_helpers = [e for e in helpers_for(c, [f.result for f in landed if f.wire is None])
                      if e.kind != "named"]
    functions = []
    entries = []
    modules: set[str] = set()
    for f in landed:
        if f.in_turn:
            entries.append(f"    built.in_turn[{f.number}] = true;\n")
        if f.behind:
            entries.append(f"    built.behind[{f.number}] = true;\n")
        if f.wire is not None:
            entries.append(f"    built.functions[{f.number}] = &{f.wire};  // {f.qualified}\n")
            continue
        modules.add(f.module)
        functions.append(wire_function(c, f))
        entries.append(f"    built.functions[{f.number}] = &{GENERATED_WIRES}::wire_{f.cpp_name};\n")
    paths = ["safecore/bridge/dispatch.hpp", "safecore/bridge/reply.hpp", c.side.codec_header,
             "safecore/bridge/generated/content_hash.hpp"]
    paths += [f"safecore/api/{m}/functions.hpp" for m in sorted(modules)]
    if any(f.wire for f in landed):
        paths.append(d.handwritten_header)
    helper_code = "".join(c.decode_helper(e) for e in arg_helpers)
    helper_code += "".join(c.encode_helper(e) for e in result_helpers)
    # The generated wire functions live in a namespace of their own, so that
    # none can collide with a hand-written one of the same name (the header
    # of those is included beside them).
    body = ("namespace {\n\nusing generated::decode;\nusing generated::encode;\n\n" + helper_code
            + ("\n" if helper_code else "") + f"namespace {GENERATED_WIRES} {{\n\n" + "\n".join(functions)
            + f"\n}}  // namespace {GENERATED_WIRES}\n\n}}  // namespace\n\n"
            # The table is sized by the hand-written bound: a number past it
            # would be written outside the table.
            f"static_assert(highest_function_number >= {max((f.number for f in landed), default=0)});\n\n"
            "const WireTable& wire_table() {\n  static const WireTable table = [] {\n    WireTable built;\n"
            "    built.content_hash = generated::content_hash;\n" + "".join(entries)
            + "    return built;\n  }();\n  return table;\n}\n")
    return (GENERATED_NOTE + "// The wire functions of the landed numbers. A number without an entry\n"
            "// stays as fatal as an unassigned one.\n"
            + includes(paths, ("cstdint", "memory", "optional", "string", "utility", "vector")) + "\n"
            + namespace_block("safecore::bridge", body))


def wire_function(c: Cpp, f: Function) -> str:
    lines = [f"// {f.number} {f.qualified}\n"]
    reader = "arguments" if f.args else "/*arguments*/"
    lines.append(f"std::unique_ptr<Job> wire_{f.cpp_name}(Reader& {reader}) {{\n")
    for a in f.args:
        lines.append(f"  auto a_{a.name} = {c.decode_expression(a.type, 'arguments')};\n")
    captures = ", ".join(f"a_{a.name} = std::move(a_{a.name})" for a in f.args)
    call = (f"::{CORE.record_namespace(f.module)}::{f.cpp_name}("
            + ", ".join(f"std::move(a_{a.name})" for a in f.args) + ")")
    mutable = " mutable" if f.args else ""
    lines.append(f"  return make_job([{captures}](Writer& reply){mutable} {{\n")
    if f.result.kind == "unit":
        if f.fallible:
            lines.append(f"    write_reply(reply, {call});\n")
        else:
            lines.append(f"    {call};\n    write_unit_reply(reply);\n")
    else:
        encoder = (f"[](Writer& w, const {c.cpp(f.result)}& v) {{ "
                   f"{c.encode_statement(f.result, 'w', 'v')} }}")
        if f.result.kind not in ("primitive", "named"):
            encoder = f"[](Writer& w, const {c.cpp(f.result)}& v) {{ enc_{f.result.mangled()}(w, v); }}"
        writer = "write_reply" if f.fallible else "write_value_reply"
        lines.append(f"    {writer}(reply, {call}, {encoder});\n")
    lines.append("  });\n}\n")
    return "".join(lines)
