"""The UI's side of the bridge: records, the codec the UI needs (encoding
arguments, decoding results), their text forms, the API object with one
method per function the UI calls, and the named wrappers."""

from __future__ import annotations

from .core import RECORD_SYSTEM_INCLUDES, codec_header, codec_source, content_hash_header, helpers_for
from .cpp import CORE, GENERATED_NOTE, UI, Cpp, includes, literal, namespace_block, record_definitions, \
    record_dependencies
from .definition import Definition, Enum, Function, Record, TypeExpr, Union, lower_camel, reachable_types
from .errors import ui_error_files
from .testsupport import test_support_files

API_HEADER = "apps/orbalen/bridge/zelvi_bridge_api.hpp"
FAKE_HEADER = "apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
NAMESPACE = "apps::orbalen::bridge"


def ui_files(d: Definition, content_hash: int) -> dict[str, str]:
    c = Cpp(d, UI)
    files: dict[str, str] = {}
    modules = [m for m in d.modules()
               if any(t.module == m and not getattr(t, "handwritten", False) for t in d.all_types())]
    for module in modules:
        files[f"include/{UI.record_header(module)}"] = records_header(c, module)
    files["include/apps/orbalen/bridge/generated/content_hash.hpp"] = content_hash_header(
        "apps::orbalen::bridge::generated", content_hash)
    files[f"include/{UI.codec_header}"] = codec_header(c)
    needed_encode = reachable_types(d, ("to_core",))
    needed_decode = reachable_types(d, ("to_ui",))
    files["src/apps/orbalen/bridge/generated/codec.cpp"] = codec_source(c, needed_encode, needed_decode)
    files["src/apps/orbalen/bridge/generated/text_forms.cpp"] = text_forms(c, modules)
    files.update(test_support_files(c, "include/apps/orbalen/bridge/generated/test_support.hpp",
                                    "src/apps/orbalen/bridge/generated/test_support.cpp", needed_encode,
                                    needed_decode))
    files["include/apps/orbalen/bridge/generated/cross_test_support.hpp"] = cross_test_support(d)
    files[f"include/{API_HEADER}"] = api_header(c)
    files["src/apps/orbalen/bridge/generated/zelvi_bridge_api.cpp"] = api_source(c, ui_functions(d))
    files["include/apps/orbalen/bridge/generated/arguments.hpp"] = arguments_header(c)
    files["src/apps/orbalen/bridge/generated/arguments.cpp"] = arguments_source(c)
    for module in sorted({f.module for f in d.functions if f.ui == "named"}):
        files[f"include/apps/orbalen/bridge/api/{module}.hpp"] = wrappers_header(c, module)
    files["src/apps/orbalen/bridge/generated/wrappers.cpp"] = wrappers_source(c)
    files[f"include/{FAKE_HEADER}"] = fake_header(c)
    files["src/apps/orbalen/bridge/generated/fake_zelvi_bridge_api.cpp"] = fake_source(c)
    files.update(ui_error_files(d))
    return files


def ui_functions(d: Definition) -> list[Function]:
    return [f for f in sorted(d.functions, key=lambda f: f.number) if f.ui != "none"]


# ---------------------------------------------------------------------------
# Records and their text forms.

def text_form_declarations(c: Cpp, module: str) -> str:
    out = []
    for t in c.d.all_types():
        if t.module != module or getattr(t, "handwritten", False):
            continue
        if isinstance(t, (Enum, Union)):
            out.append(f"std::string to_string({c.parameter(TypeExpr('named', t.name))} value);\n")
    if not out:
        return ""
    return ("\n// Text forms: \"<Type>.<variant in lowerCamelCase>\", and for a union the\n"
            "// variant's fields as name: value (secret fields show as \"<secret>\").\n" + "".join(out))


def records_header(c: Cpp, module: str) -> str:
    d = c.d
    deps = [UI.record_header(m) for m in sorted(record_dependencies(d, module))]
    if any(part.kind == "primitive" and part.name.startswith("secret_")
           for t in d.all_types() if t.module == module
           for expr in c.field_types(t) for part in expr.walk()):
        deps.append("base/secret.hpp")
    c = c.within(NAMESPACE)
    body = record_definitions(c, module) + text_form_declarations(c, module)
    return (GENERATED_NOTE + f"// The UI's transfer records of api::{module}.\n#pragma once\n\n"
            + includes(deps, RECORD_SYSTEM_INCLUDES) + "\n" + namespace_block(NAMESPACE, body))


def value_text(c: Cpp, expr: TypeExpr, value: str, secret_words=("secret_text", "secret_bytes")) -> str:
    """A C++ expression giving the text form of one field value."""
    if any(part.kind == "primitive" and part.name in secret_words for part in expr.walk()):
        return 'std::string("<secret>")'
    if expr.kind == "primitive":
        if expr.name == "text":
            return value
        if expr.name == "bool":
            return f'std::string({value} ? "true" : "false")'
        if expr.name == "bytes":
            return f"bytes_text({value})"
        if expr.name == "f64":
            return f"number_text({value})"
        return f"std::to_string({value})"
    if expr.kind == "named":
        if isinstance(c.d.named(expr.name), Record):
            return f"record_text({value})"
        return f"to_string({value})"
    if expr.kind == "opt":
        return f"({value} ? {value_text(c, expr.args[0], '(*' + value + ')')} : std::string(\"null\"))"
    if expr.kind == "list":
        inner = value_text(c, expr.args[0], "e")
        return (f"[&] {{ std::string s = \"[\"; bool first = true; for (const auto& e : {value}) "
                f"{{ if (!first) s += \", \"; first = false; s += {inner}; }} return s + \"]\"; }}()")
    first = value_text(c, expr.args[0], value + ".first")
    second = value_text(c, expr.args[1], value + ".second")
    return f'("(" + {first} + ", " + {second} + ")")'


def text_forms(c: Cpp, modules: list[str]) -> str:
    d = c.d
    c = c.within(NAMESPACE)
    out = ["namespace {\n\n",
           "[[maybe_unused]] std::string bytes_text(const std::vector<std::uint8_t>& bytes) {\n"
           "  return \"<\" + std::to_string(bytes.size()) + \" bytes>\";\n}\n",
           "[[maybe_unused]] std::string number_text(double value) {\n"
           "  std::ostringstream out;\n  out << value;\n  return out.str();\n}\n\n"]
    # Records have no text form of their own; inside a union's text they show
    # as their name and fields.
    shown = [t for t in d.all_types() if isinstance(t, Record) and t.module in modules
             and t.name in records_in_unions(d)]
    out.extend(f"std::string record_text(const {c.type_name(r.name)}& x);\n" for r in shown)
    for r in shown:
        parts = " + \", \" + ".join(f"\"{lower_camel(fl.name)}: \" + {value_text(c, fl.type, 'x.' + fl.name)}"
                                    for fl in r.fields) or '""'
        out.append(f"std::string record_text(const {c.type_name(r.name)}& x) {{\n"
                   f"  return std::string(\"{r.name}(\") + {parts} + \")\";\n}}\n")
    out.append("\n}  // namespace\n\n")
    for t in d.all_types():
        if getattr(t, "handwritten", False) or t.module not in modules:
            continue
        if isinstance(t, Enum):
            cases = "".join(f"    case {c.type_name(t.name)}::{v}:\n      return \"{t.name}.{lower_camel(v)}\";\n"
                            for v in t.variants)
            out.append(f"std::string to_string({c.type_name(t.name)} value) {{\n  switch (value) {{\n{cases}  }}\n"
                       f"  return \"{t.name}.\" + std::to_string(static_cast<std::int32_t>(value));\n}}\n\n")
        elif isinstance(t, Union):
            out.append(f"std::string to_string(const {c.type_name(t.name)}& value) {{\n"
                       "  return std::visit(\n      [](const auto& x) -> std::string {\n"
                       "        using V = std::decay_t<decltype(x)>;\n")
            for index, variant in enumerate(t.variants):
                keyword = "if constexpr" if index == 0 else "} else if constexpr"
                parts = " + \", \" + ".join(f"\"{lower_camel(fl.name)}: \" + {value_text(c, fl.type, 'x.' + fl.name)}"
                                            for fl in variant.fields) or '""'
                out.append(f"        {keyword} (std::is_same_v<V, {c.qualified_variant(t, variant.name)}>) {{\n")
                if not variant.fields:
                    out.append("          (void)x;\n")
                out.append(f"          return std::string(\"{t.name}.{lower_camel(variant.name)}(\") + {parts} + \")\";\n")
            out.append("        }\n      },\n      value.value());\n}\n\n")
    paths = [UI.record_header(m) for m in modules]
    return (GENERATED_NOTE + includes(paths, ("cstdint", "sstream", "string", "type_traits", "variant", "vector"))
            + "\n" + namespace_block(NAMESPACE, "".join(out)))


def records_in_unions(d: Definition) -> set[str]:
    found: set[str] = set()
    stack = [fl.type for u in d.unions.values() if not u.handwritten for v in u.variants for fl in v.fields]
    while stack:
        for part in stack.pop().walk():
            if part.kind == "named" and part.name not in found and isinstance(d.named(part.name), Record):
                found.add(part.name)
                stack.extend(fl.type for fl in d.records[part.name].fields)
    return found


def cross_test_support(d: Definition) -> str:
    core = Cpp(d, CORE)
    ui = Cpp(d, UI)
    visits = "".join(
        f"  visit.template operator()<{core.type_name(t.name)}, {ui.type_name(t.name)}>(std::string_view(\"{t.name}\"));\n"
        for t in d.all_types() if not getattr(t, "handwritten", False))
    body = ("// Calls visit.template operator()<CoreType, UiType>(name) for every transfer\n"
            "// type, pairing the core's record with the UI's record of the same name.\n"
            "template <class Visit>\nvoid for_each_type_pair(Visit&& visit) {\n" + visits + "}\n")
    return (GENERATED_NOTE + "#pragma once\n\n"
            + includes(["apps/orbalen/bridge/generated/test_support.hpp",
                        "safecore/bridge/generated/test_support.hpp"], ("string_view",))
            + "\n" + namespace_block("apps::orbalen::bridge::generated", body))


# ---------------------------------------------------------------------------
# The API object and the wrappers.

def result_type(c: Cpp, f: Function) -> str:
    return f"Future<{c.cpp(f.result)}>"


def ui_parameters(c: Cpp, f: Function) -> str:
    return ", ".join(f"{c.parameter(a.type)} {a.name}" for a in f.args if a.ui_parameter)


def forward_declarations(c: Cpp, functions: list[Function]) -> str:
    """Forward declarations of the records the signatures name, so that the
    API header does not pull in every record."""
    d = c.d
    names: set[str] = set()
    for f in functions:
        for expr in [a.type for a in f.args if a.ui_parameter] + [f.result]:
            for part in expr.walk():
                if part.kind == "named" and not getattr(d.named(part.name), "handwritten", False):
                    names.add(part.name)
    out = []
    for name in sorted(names):
        t = d.named(name)
        if isinstance(t, Enum):
            out.append(f"enum class {name} : std::int32_t;\n")
        elif isinstance(t, Union):
            out.append(f"class {name};\n")
        else:
            out.append(f"struct {name};\n")
    return "".join(out)


def signature_includes(c: Cpp, functions: list[Function]) -> tuple[list[str], list[str]]:
    local = ["apps/orbalen/bridge/future.hpp"]
    if any(part.kind == "primitive" and part.name.startswith("secret_")
           for f in functions for expr in [a.type for a in f.args] + [f.result] for part in expr.walk()):
        local.append("base/secret.hpp")
    return local, ["cstdint", "optional", "string", "utility", "vector"]


def api_header(c: Cpp) -> str:
    c = c.within(NAMESPACE)
    functions = ui_functions(c.d)
    local, system = signature_includes(c, functions)
    decls = []
    impl = []
    for f in functions:
        signature = f"{result_type(c, f)} {f.cpp_name}({ui_parameters(c, f)})"
        decls.append(f"  // {f.number} {f.qualified}{constants_note(c, f)}\n  virtual {signature} = 0;\n")
        impl.append(f"  {signature} override;\n")
    body = (forward_declarations(c, functions) + "\nclass BridgeClient;\n\n"
            "// One method per core function the UI calls, taking the arguments the UI\n"
            "// does not always send as constants. Services depend on this interface, so\n"
            "// that tests can stand in for the core.\n"
            "class ZelviBridgeApi {\n public:\n  virtual ~ZelviBridgeApi() = default;\n\n"
            + "".join(decls) + "};\n\n"
            "// Calls through one engine's bridge client: each method encodes its\n"
            "// arguments in wire order, dispatches the function's number and decodes\n"
            "// the reply (the FfiError too, for functions that can fail).\n"
            "class ZelviBridgeApiImpl final : public ZelviBridgeApi {\n public:\n"
            "  explicit ZelviBridgeApiImpl(BridgeClient& client) noexcept : client_(client) {}\n\n"
            + "".join(impl) + "\n private:\n  BridgeClient& client_;\n};\n")
    return (GENERATED_NOTE + "// The UI's API over the core's bridge functions.\n#pragma once\n\n"
            + includes(local, system) + "\n" + namespace_block(NAMESPACE, body))


def constants_note(c: Cpp, f: Function) -> str:
    """What the UI sends on its own, for the comment above a declaration."""
    parts = []
    for a in f.args:
        if a.fixed_absent:
            parts.append(f"{a.name} absent")
        elif a.fixed is not None:
            parts.append(f"a constant {a.name}")
        elif a.absent_fields:
            parts.append(f"{a.name} with {', '.join(a.absent_fields)} absent")
    return "; sends " + "; ".join(parts) if parts else ""


def argument_statement(c: Cpp, a) -> str:
    if a.fixed_absent:
        return "args.write_presence(false);"
    if a.fixed is not None:
        return c.encode_statement(a.type, "args", literal(c, a.type, a.fixed))
    if a.absent_fields:
        resets = " ".join(f"sent.{name}.reset();" for name in a.absent_fields)
        return f"{{ auto sent = {a.name}; {resets} {c.encode_statement(a.type, 'args', 'sent')} }}"
    return c.encode_statement(a.type, "args", a.name)


def arguments_header(c: Cpp) -> str:
    functions = ui_functions(c.d)
    local, system = signature_includes(c, functions)
    local = [p for p in local if p != "apps/orbalen/bridge/future.hpp"] + ["safecore/bridge/wire.hpp"]
    decls = "".join(f"// {f.number} {f.qualified}{constants_note(c, f)}\n"
                    f"void {f.cpp_name}({', '.join(['Writer& args'] + ([ui_parameters(c, f)] if ui_parameters(c, f) else []))});\n"
                    for f in functions)
    head = ("namespace apps::orbalen::bridge {\n" + forward_declarations(c, functions)
            + "}  // namespace apps::orbalen::bridge\n\n")
    body = ("using ::safecore::bridge::Writer;\n\n"
            "// Each writes one call's arguments in wire order, constants included:\n"
            "// exactly the bytes the UI hands to the dispatcher for that function.\n" + decls)
    return (GENERATED_NOTE + "// The argument writers of the UI's calls.\n#pragma once\n\n"
            + includes(local, system) + "\n" + head + namespace_block(f"{NAMESPACE}::generated::arguments", body))


def arguments_source(c: Cpp) -> str:
    d = c.d
    c = c.within(NAMESPACE)
    functions = ui_functions(d)
    helpers = [c.encode_helper(e) for e in helpers_for(c, [a.type for f in functions for a in f.args])
               if e.kind != "named"]
    writers = []
    for f in functions:
        params = ", ".join(["Writer& args"] + ([ui_parameters(c, f)] if ui_parameters(c, f) else []))
        statements = "".join(f"  {argument_statement(c, a)}\n" for a in f.args)
        if not f.args:
            params = "Writer& /*args*/" + params[len("Writer& args"):]
        writers.append(f"void {f.cpp_name}({params}) {{\n{statements}}}\n")
    modules = [m for m in d.modules()
               if any(t.module == m and not getattr(t, "handwritten", False) for t in d.all_types())]
    paths = ["apps/orbalen/bridge/generated/arguments.hpp", UI.codec_header] + [UI.record_header(m) for m in modules]
    body = ("using ::apps::orbalen::bridge::generated::encode;\n\nnamespace {\n\n" + "".join(helpers)
            + "\n}  // namespace\n\n" + "\n".join(writers))
    return (GENERATED_NOTE + includes(paths, ("cstdint", "optional", "string", "utility", "vector")) + "\n"
            + namespace_block(f"{NAMESPACE}::generated::arguments", body))


ARGUMENT_VIEW = """\
// One call's argument writer behind a plain function pointer, so that all
// calls with the same result type share one instantiation of
// BridgeClient::call (which keeps this file quick to compile).
class WriteArguments {
 public:
  template <class Write>
  explicit WriteArguments(const Write& write) noexcept
      : context_(&write), write_([](const void* context, Writer& args) { (*static_cast<const Write*>(context))(args); }) {}
  void operator()(Writer& args) const { write_(context_, args); }

 private:
  const void* context_;
  void (*write_)(const void* context, Writer& args);
};

[[maybe_unused]] void decode_nothing(Reader&) {}
"""


def api_source(c: Cpp, functions: list[Function]) -> str:
    d = c.d
    c = c.within(NAMESPACE)
    helpers = [c.decode_helper(e) for e in helpers_for(c, [f.result for f in functions if f.result.kind != "unit"])]
    for expr in {str(f.result): f.result for f in functions if f.result.kind == "primitive"}.values():
        helpers.append(f"[[maybe_unused]] {c.cpp(expr)} dec_{expr.mangled()}(Reader& r) {{ return "
                       f"{c.decode_expression(expr, 'r')}; }}\n")
    methods = []
    for f in functions:
        if not f.landed:
            # The core's dispatcher treats a number it does not serve as
            # fatal, so the call never leaves this side.
            unused = "".join(f"  (void){a.name};\n" for a in f.args if a.ui_parameter)
            methods.append(f"{result_type(c, f)} ZelviBridgeApiImpl::{f.cpp_name}({ui_parameters(c, f)}) {{\n"
                           f"{unused}"
                           f"  return {result_type(c, f)}::failed(CallError::ffi(FfiError_Unavailable{{"
                           f"\"{f.name} is not served by this core yet\"}}));\n}}\n")
            continue
        fallible = "Fallible::Yes" if f.fallible else "Fallible::No"
        names = ", ".join(["args"] + [a.name for a in f.args if a.ui_parameter])
        capture = "&" if any(a.ui_parameter for a in f.args) else ""
        decoder = "&decode_nothing" if f.result.kind == "unit" else f"&dec_{f.result.mangled()}"
        methods.append(f"{result_type(c, f)} ZelviBridgeApiImpl::{f.cpp_name}({ui_parameters(c, f)}) {{\n"
                       f"  const auto write = [{capture}](Writer& args) {{ generated::arguments::{f.cpp_name}({names}); }};\n"
                       f"  return client_.call<{c.cpp(f.result)}>({f.number}, {fallible}, WriteArguments(write), {decoder});\n}}\n")
    modules = [m for m in d.modules()
               if any(t.module == m and not getattr(t, "handwritten", False) for t in d.all_types())]
    paths = [API_HEADER, "apps/orbalen/bridge/bridge_client.hpp", "apps/orbalen/bridge/generated/arguments.hpp",
             UI.codec_header, UI.error_header]
    paths += [UI.record_header(m) for m in modules]
    body = ("using generated::decode;\n\nnamespace {\n\n" + ARGUMENT_VIEW + "\n" + "".join(helpers)
            + "\n}  // namespace\n\n" + "\n".join(methods))
    return (GENERATED_NOTE + includes(paths, ("cstdint", "optional", "string", "utility", "vector")) + "\n"
            + namespace_block(NAMESPACE, body))


def wrappers_header(c: Cpp, module: str) -> str:
    functions = [f for f in ui_functions(c.d) if f.module == module and f.ui == "named"]
    local, system = signature_includes(c, functions)
    decls = []
    for f in functions:
        params = ui_parameters(c, f)
        params = "BridgeClient& bridge" + (", " + params if params else "")
        decls.append(f"// {f.number}{constants_note(c, f)}\n{result_type(c, f)} {f.cpp_name}({params});\n")
    body = ("\n".join(decls))
    head = ("namespace apps::orbalen::bridge {\n" + forward_declarations(c, functions)
            + "class BridgeClient;\n}  // namespace apps::orbalen::bridge\n\n")
    inner = body
    return (GENERATED_NOTE + f"// The UI's wrappers of api::{module}: one per core function the UI calls\n"
            "// by name, each a call through the given engine's bridge client.\n#pragma once\n\n"
            + includes(local, system) + "\n" + head + namespace_block(f"{NAMESPACE}::api::{module}", inner))


def wrappers_source(c: Cpp) -> str:
    d = c.d
    functions = [f for f in ui_functions(d) if f.ui == "named"]
    by_module: dict[str, list[str]] = {}
    for f in functions:
        params = ui_parameters(c, f)
        names = ", ".join(a.name for a in f.args if a.ui_parameter)
        full = "BridgeClient& bridge" + (", " + params if params else "")
        by_module.setdefault(f.module, []).append(
            f"{result_type(c, f)} {f.cpp_name}({full}) {{\n"
            f"  return ZelviBridgeApiImpl(bridge).{f.cpp_name}({names});\n}}\n")
    modules = [m for m in d.modules()
               if any(t.module == m and not getattr(t, "handwritten", False) for t in d.all_types())]
    paths = [API_HEADER, "apps/orbalen/bridge/bridge_client.hpp"] + [UI.record_header(m) for m in modules]
    paths += [f"apps/orbalen/bridge/api/{m}.hpp" for m in by_module]
    blocks = [namespace_block(f"{NAMESPACE}::api::{m}", "\n".join(lines)) for m, lines in sorted(by_module.items())]
    return GENERATED_NOTE + includes(paths) + "\n" + "\n".join(blocks)


# ---------------------------------------------------------------------------
# The fake API for the services' tests.

def fake_method_type(c: Cpp, f: Function) -> str:
    types = [c.cpp(f.result)] + [c.cpp(a.type) for a in f.args if a.ui_parameter]
    return f"FakeMethod<{', '.join(types)}>"


def fake_header(c: Cpp) -> str:
    d = c.d
    c = c.within(NAMESPACE)
    functions = ui_functions(d)
    members = "".join(f"    {fake_method_type(c, f)} {f.cpp_name}{{\"{f.cpp_name}\"}};\n" for f in functions)
    overrides = "".join(f"  {result_type(c, f)} {f.cpp_name}({ui_parameters(c, f)}) override;\n" for f in functions)
    body = ("// Stands in for the core in the services' tests: each method records its\n"
            "// arguments in script.<method> and answers as the test scripted it there\n"
            "// (see fake_method.hpp), else fails with the \"not scripted\" error.\n"
            "class FakeZelviBridgeApi final : public ZelviBridgeApi {\n public:\n"
            "  struct Script {\n" + members + "  };\n\n  Script script;\n\n" + overrides + "};\n")
    modules = [m for m in d.modules()
               if any(t.module == m and not getattr(t, "handwritten", False) for t in d.all_types())]
    paths = [API_HEADER, "apps/orbalen/bridge/fake_method.hpp"] + [UI.record_header(m) for m in modules]
    return (GENERATED_NOTE + "// A scriptable fake of the UI's API over the core, for tests.\n#pragma once\n\n"
            + includes(paths, ("cstdint", "optional", "string", "utility", "vector")) + "\n"
            + namespace_block(NAMESPACE, body))


def fake_source(c: Cpp) -> str:
    d = c.d
    c = c.within(NAMESPACE)
    methods = []
    for f in ui_functions(d):
        names = ", ".join(a.name for a in f.args if a.ui_parameter)
        methods.append(f"{result_type(c, f)} FakeZelviBridgeApi::{f.cpp_name}({ui_parameters(c, f)}) {{\n"
                       f"  return script.{f.cpp_name}({names});\n}}\n")
    return GENERATED_NOTE + includes([FAKE_HEADER]) + "\n" + namespace_block(NAMESPACE, "\n".join(methods))
