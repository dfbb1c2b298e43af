"""The bridge definition: reading bridge.toml, checking it, and its content hash.

Everything the two sides agree on comes from here. A definition that fails a
check is refused as a whole, with every problem listed, so a broken table
never produces code.
"""

from __future__ import annotations

import hashlib
import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

LOWEST_NUMBER = 1
HIGHEST_NUMBER = 214

PRIMITIVES = ("bool", "u8", "u16", "u32", "u64", "i32", "i64", "f64", "text", "bytes", "secret_text",
              "secret_bytes")
# The wiping forms travel exactly like their plain forms.
WIRE_FORM = {"secret_text": "text", "secret_bytes": "bytes"}
INTEGER_RANGES = {
    "u8": (0, 2**8 - 1),
    "u16": (0, 2**16 - 1),
    "u32": (0, 2**32 - 1),
    "u64": (0, 2**64 - 1),
    "i32": (-(2**31), 2**31 - 1),
    "i64": (-(2**63), 2**63 - 1),
}

BODIES = ("core", "bridge")
UI_KINDS = ("named", "method", "none")

CPP_KEYWORDS = frozenset("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template
this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t
while xor xor_eq
""".split())

SNAKE_NAME = re.compile(r"^[a-z][a-z0-9_]*$")
TYPE_NAME = re.compile(r"^[A-Z][A-Za-z0-9]*$")


class DefinitionError(Exception):
    """The table was refused; `problems` lists every reason."""

    def __init__(self, problems: list[str]):
        super().__init__("bridge definition refused:\n" + "\n".join("  - " + p for p in problems))
        self.problems = problems


# ---------------------------------------------------------------------------
# Type expressions: a primitive, a named type, opt<T>, list<T> or pair<A,B>.

@dataclass(frozen=True)
class TypeExpr:
    kind: str  # "primitive", "named", "opt", "list", "pair", "unit"
    name: str = ""
    args: tuple["TypeExpr", ...] = ()

    def __str__(self) -> str:
        if self.kind in ("primitive", "named"):
            return self.name
        if self.kind == "unit":
            return "unit"
        return f"{self.kind}<{','.join(str(a) for a in self.args)}>"

    def wire(self) -> str:
        """The form as it travels: the wiping primitives read as their plain ones."""
        if self.kind == "primitive":
            return WIRE_FORM.get(self.name, self.name)
        if self.kind in ("named", "unit"):
            return str(self)
        return f"{self.kind}<{','.join(a.wire() for a in self.args)}>"

    def walk(self):
        yield self
        for a in self.args:
            yield from a.walk()

    def mangled(self) -> str:
        """An identifier fragment naming this expression (for helper functions)."""
        if self.kind in ("primitive", "named", "unit"):
            return self.name or "unit"
        return self.kind + "_" + "_".join(a.mangled() for a in self.args)


UNIT = TypeExpr("unit")


def parse_type(text: str) -> TypeExpr:
    text = text.replace(" ", "")
    expr, rest = _parse_type(text)
    if rest:
        raise ValueError(f"unexpected '{rest}' after type")
    return expr


def _parse_type(text: str) -> tuple[TypeExpr, str]:
    match = re.match(r"^[A-Za-z_][A-Za-z0-9_]*", text)
    if not match:
        raise ValueError(f"expected a type at '{text}'")
    word, rest = match.group(0), text[match.end():]
    if word in ("opt", "list", "pair") and rest.startswith("<"):
        args = []
        rest = rest[1:]
        while True:
            arg, rest = _parse_type(rest)
            args.append(arg)
            if rest.startswith(","):
                rest = rest[1:]
                continue
            if rest.startswith(">"):
                rest = rest[1:]
                break
            raise ValueError(f"expected ',' or '>' at '{rest}'")
        want = 2 if word == "pair" else 1
        if len(args) != want:
            raise ValueError(f"{word} takes {want} type argument(s), got {len(args)}")
        return TypeExpr(word, args=tuple(args)), rest
    if word in PRIMITIVES:
        return TypeExpr("primitive", word), rest
    if word == "unit":
        return UNIT, rest
    if word in ("opt", "list", "pair"):
        raise ValueError(f"{word} needs type arguments")
    return TypeExpr("named", word), rest


# ---------------------------------------------------------------------------
# The model.

@dataclass
class Field:
    name: str
    type: TypeExpr
    # The error union's fields only: the core's own name for it, and what it holds.
    core_name: str | None = None
    doc: str | None = None


@dataclass
class Record:
    name: str
    module: str
    fields: list[Field]


@dataclass
class Enum:
    name: str
    module: str
    variants: list[str]


@dataclass
class Variant:
    name: str
    fields: list[Field]
    doc: str | None = None  # what the variant means, for the generated error types


@dataclass
class Union:
    name: str
    module: str
    variants: list[Variant]
    # Written by hand on both sides (the error record); checked and hashed, not generated.
    handwritten: bool = False
    # The error union only: the UI services' own failures, after its variants in their kind.
    ui_kinds: list[str] = field(default_factory=list)


@dataclass
class ErrorCauseEntry:
    name: str
    ui_only: bool = False  # given only by the UI's own services, never by the core


@dataclass
class Argument:
    name: str
    type: TypeExpr
    fixed: Any = None          # the value the UI always sends, or None
    fixed_absent: bool = False  # the UI always sends this optional absent
    absent_fields: list[str] = field(default_factory=list)

    @property
    def ui_parameter(self) -> bool:
        return self.fixed is None and not self.fixed_absent


@dataclass
class Function:
    number: int
    module: str
    name: str
    args: list[Argument]
    result: TypeExpr
    fallible: bool
    body: str
    ui: str
    subsystem: str
    landed: bool
    value: Any = None         # a bridge body that only returns this value
    wire: str | None = None   # a hand-written wire function that serves this number
    in_turn: bool = False     # runs after every in-turn call asked before it has answered
    behind: bool = False      # runs on the workers that stand back for the window's thread

    @property
    def qualified(self) -> str:
        return f"api::{self.module}::{self.name}"

    @property
    def is_default(self) -> bool:
        return self.name.endswith("::default")

    @property
    def cpp_name(self) -> str:
        """The function's C++ name: a record's default function is <record>_default."""
        if self.is_default:
            return snake_case(self.name[: -len("::default")]) + "_default"
        return self.name

    @property
    def sort_key(self) -> bytes:
        return self.cpp_name.encode("utf-8")


@dataclass
class Definition:
    functions: list[Function]
    records: dict[str, Record]
    enums: dict[str, Enum]
    unions: dict[str, Union]
    unassigned: list[int]
    handwritten_header: str | None = None
    # The causes an error carries beyond its variant, in wire order ("none" first).
    error_causes: list[ErrorCauseEntry] = field(default_factory=list)

    def type_module(self, name: str) -> str:
        for table in (self.records, self.enums, self.unions):
            if name in table:
                return table[name].module
        raise KeyError(name)

    def named(self, name: str):
        return self.records.get(name) or self.enums.get(name) or self.unions.get(name)

    def modules(self) -> list[str]:
        names = {f.module for f in self.functions}
        names |= {t.module for t in self.all_types() if not getattr(t, "handwritten", False)}
        return sorted(names)

    def all_types(self):
        yield from self.records.values()
        yield from self.enums.values()
        yield from self.unions.values()


def snake_case(name: str) -> str:
    return re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", name).lower()


def lower_camel(name: str) -> str:
    parts = name.split("_")
    return parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:] if p)


def upper_camel(name: str) -> str:
    return "".join(p[:1].upper() + p[1:] for p in name.split("_") if p)


# ---------------------------------------------------------------------------
# Reading and checking.

FUNCTION_KEYS = {"number", "module", "name", "args", "result", "fallible", "body", "ui", "subsystem", "landed",
                 "value", "wire", "in_turn", "behind"}
ARGUMENT_KEYS = {"name", "type", "fixed", "fixed_absent", "absent_fields"}
RECORD_KEYS = {"module", "fields"}
ENUM_KEYS = {"module", "variants"}
UNION_KEYS = {"module", "variant", "handwritten", "ui_kinds"}
VARIANT_KEYS = {"name", "fields", "doc"}
FIELD_KEYS = {"name", "type"}
# The error union's fields may name the core's spelling and say what they hold.
ERROR_FIELD_KEYS = FIELD_KEYS | {"core_name", "doc"}
ERROR_CAUSE_KEYS = {"name", "ui_only"}
TOP_KEYS = {"unassigned", "function", "record", "enum", "union", "handwritten_header", "error_cause"}


def load(path: Path) -> Definition:
    with open(path, "rb") as handle:
        try:
            raw = tomllib.load(handle)
        except tomllib.TOMLDecodeError as error:
            raise DefinitionError([f"{path}: {error}"]) from None
    return parse(raw)


def loads(text: str) -> Definition:
    try:
        raw = tomllib.loads(text)
    except tomllib.TOMLDecodeError as error:
        raise DefinitionError([str(error)]) from None
    return parse(raw)


class _Checker:
    def __init__(self) -> None:
        self.problems: list[str] = []

    def fail(self, message: str) -> None:
        self.problems.append(message)

    def keys(self, where: str, table: dict, allowed: set[str], required: set[str]) -> None:
        for key in sorted(set(table) - allowed):
            self.fail(f"{where}: unknown key '{key}'")
        for key in sorted(required - set(table)):
            self.fail(f"{where}: missing '{key}'")

    def type(self, where: str, text: Any) -> TypeExpr | None:
        if not isinstance(text, str):
            self.fail(f"{where}: type must be a string")
            return None
        try:
            return parse_type(text)
        except ValueError as error:
            self.fail(f"{where}: bad type '{text}': {error}")
            return None

    def identifier(self, where: str, name: Any, pattern: re.Pattern = SNAKE_NAME) -> bool:
        if not isinstance(name, str) or not pattern.match(name):
            self.fail(f"{where}: '{name}' is not a valid name")
            return False
        if name in CPP_KEYWORDS:
            self.fail(f"{where}: '{name}' is a C++ keyword")
            return False
        return True

    def named_tables(self, owner: str, word: str, raw: Any, allowed: set[str], required: set[str],
                     seen: set[str] | None = None):
        """The entries of a list of tables whose names are unique in it (fields, variants, arguments,
        causes): yields each table with where it stands and its name, its keys and its name checked.
        `seen` gathers the valid names."""
        seen = set() if seen is None else seen
        for index, entry in enumerate(raw):
            here = f"{owner} {word} {index + 1}" if word else f"{owner} {index + 1}"
            if not isinstance(entry, dict):
                self.fail(f"{here}: must be a table")
                continue
            self.keys(here, entry, allowed, required)
            name = entry.get("name")
            if self.identifier(here, name):
                if name in seen:
                    self.fail(f"{owner}: duplicate {word + ' ' if word else ''}name '{name}'")
                seen.add(name)
            yield here, entry, name

    def flag(self, where: str, table: dict, key: str) -> bool:
        """An optional true-or-false key, false when absent."""
        value = table.get(key, False)
        if not isinstance(value, bool):
            self.fail(f"{where}: {key} must be true or false")
            return False
        return value


def _fields(check: _Checker, where: str, raw: Any, allowed: set[str] = FIELD_KEYS) -> list[Field]:
    fields: list[Field] = []
    if raw is None:
        return fields
    if not isinstance(raw, list):
        check.fail(f"{where}: fields must be a list")
        return fields
    for here, entry, name in check.named_tables(where, "field", raw, allowed, FIELD_KEYS):
        expr = check.type(f"{where}.{name}", entry.get("type"))
        core_name = entry.get("core_name")
        if core_name is not None:
            check.identifier(f"{here} core_name", core_name)
        doc = entry.get("doc")
        if doc is not None and not isinstance(doc, str):
            check.fail(f"{here}: doc must be a text")
            doc = None
        if expr is not None and isinstance(name, str):
            fields.append(Field(name, expr, core_name if isinstance(core_name, str) else None, doc))
    return fields


def parse(raw: dict) -> Definition:
    check = _Checker()
    for key in sorted(set(raw) - TOP_KEYS):
        check.fail(f"unknown top-level key '{key}'")

    records: dict[str, Record] = {}
    enums: dict[str, Enum] = {}
    unions: dict[str, Union] = {}
    type_names: set[str] = set()

    def claim_type_name(kind: str, name: str) -> bool:
        if not TYPE_NAME.match(name):
            check.fail(f"{kind} '{name}': type names are UpperCamelCase")
            return False
        if name in type_names:
            check.fail(f"duplicate type name '{name}'")
            return False
        type_names.add(name)
        return True

    for name, table in (raw.get("record") or {}).items():
        where = f"record {name}"
        if not isinstance(table, dict):
            check.fail(f"{where}: must be a table")
            continue
        check.keys(where, table, RECORD_KEYS, RECORD_KEYS)
        check.identifier(where + " module", table.get("module"))
        fields = _fields(check, where, table.get("fields"))
        if claim_type_name("record", name):
            records[name] = Record(name, str(table.get("module")), fields)

    for name, table in (raw.get("enum") or {}).items():
        where = f"enum {name}"
        if not isinstance(table, dict):
            check.fail(f"{where}: must be a table")
            continue
        check.keys(where, table, ENUM_KEYS, ENUM_KEYS)
        check.identifier(where + " module", table.get("module"))
        variants = table.get("variants")
        if not isinstance(variants, list) or not variants:
            check.fail(f"{where}: variants must be a non-empty list")
            variants = []
        for v in variants:
            check.identifier(where, v)
        if len(set(variants)) != len(variants):
            check.fail(f"{where}: duplicate variant name")
        if claim_type_name("enum", name):
            enums[name] = Enum(name, str(table.get("module")), [str(v) for v in variants])

    for name, table in (raw.get("union") or {}).items():
        where = f"union {name}"
        if not isinstance(table, dict):
            check.fail(f"{where}: must be a table")
            continue
        check.keys(where, table, UNION_KEYS, {"module", "variant"})
        check.identifier(where + " module", table.get("module"))
        variants: list[Variant] = []
        seen: set[str] = set()
        for here, entry, vname in check.named_tables(where, "variant", table.get("variant") or [], VARIANT_KEYS,
                                                     {"name"}, seen):
            doc = entry.get("doc")
            if doc is not None and not isinstance(doc, str):
                check.fail(f"{here}: doc must be a text")
                doc = None
            allowed = ERROR_FIELD_KEYS if name == "FfiError" else FIELD_KEYS
            variants.append(Variant(str(vname), _fields(check, f"{where}.{vname}", entry.get("fields"), allowed), doc))
        if not variants:
            check.fail(f"{where}: no variants")
        handwritten = check.flag(where, table, "handwritten")
        ui_kinds = table.get("ui_kinds", [])
        if not isinstance(ui_kinds, list) or not all(isinstance(k, str) for k in ui_kinds):
            check.fail(f"{where}: ui_kinds must be a list of names")
            ui_kinds = []
        for kind in ui_kinds:
            check.identifier(f"{where} ui_kinds", kind)
            if kind in seen:
                check.fail(f"{where}: ui kind '{kind}' is also a variant")
        if claim_type_name("union", name):
            unions[name] = Union(name, str(table.get("module")), variants, handwritten, list(ui_kinds))

    if "FfiError" not in unions:
        check.fail("the error union FfiError is not defined")

    functions = _functions(check, raw.get("function") or [])
    unassigned = raw.get("unassigned", [])
    if not isinstance(unassigned, list) or not all(isinstance(n, int) for n in unassigned):
        check.fail("unassigned must be a list of numbers")
        unassigned = []
    handwritten_header = raw.get("handwritten_header")
    if handwritten_header is not None and not isinstance(handwritten_header, str):
        check.fail("handwritten_header must be a path")
        handwritten_header = None

    # A table without causes has the one every error has.
    error_causes = _error_causes(check, raw.get("error_cause") or [{"name": "none"}])

    definition = Definition(functions, records, enums, unions, sorted(unassigned), handwritten_header,
                            error_causes)
    _check_numbers(check, definition)
    _check_names(check, definition)
    _check_types(check, definition)
    _check_constants(check, definition)
    if check.problems:
        raise DefinitionError(check.problems)
    return definition


def _error_causes(check: _Checker, raw: Any) -> list[ErrorCauseEntry]:
    causes: list[ErrorCauseEntry] = []
    if not isinstance(raw, list):
        check.fail("error_cause must be an array of tables")
        return causes
    for where, entry, name in check.named_tables("error_cause", "", raw, ERROR_CAUSE_KEYS, {"name"}):
        causes.append(ErrorCauseEntry(str(name), check.flag(where, entry, "ui_only")))
    if not causes or causes[0].name != "none":
        check.fail("error_cause: the first cause must be 'none'")
    if len(causes) > 255:
        check.fail("error_cause: more causes than a byte holds")
    return causes


def _functions(check: _Checker, raw: Any) -> list[Function]:
    functions: list[Function] = []
    if not isinstance(raw, list):
        check.fail("function must be an array of tables")
        return functions
    for index, table in enumerate(raw):
        where = f"function {table.get('number', '?')} ({table.get('name', 'entry ' + str(index + 1))})"
        check.keys(where, table, FUNCTION_KEYS,
                   {"number", "module", "name", "result", "fallible", "body", "ui", "subsystem", "landed"})
        number = table.get("number")
        if not isinstance(number, int) or isinstance(number, bool):
            check.fail(f"{where}: number must be an integer")
            number = -1
        name = table.get("name")
        if not isinstance(name, str):
            check.fail(f"{where}: name must be a string")
            name = "?"
        elif name.endswith("::default"):
            if not TYPE_NAME.match(name[: -len("::default")]):
                check.fail(f"{where}: '{name}' must name a record's default as <Type>::default")
        else:
            check.identifier(where, name)
        check.identifier(where + " module", table.get("module"))
        args: list[Argument] = []
        for here, entry, aname in check.named_tables(where, "argument", table.get("args") or [], ARGUMENT_KEYS,
                                                     {"name", "type"}):
            expr = check.type(f"{where}.{aname}", entry.get("type"))
            fixed_absent = check.flag(here, entry, "fixed_absent")
            absent_fields = entry.get("absent_fields", [])
            if not isinstance(absent_fields, list) or not all(isinstance(f, str) for f in absent_fields):
                check.fail(f"{here}: absent_fields must be a list of field names")
                absent_fields = []
            if "fixed" in entry and fixed_absent:
                check.fail(f"{here}: fixed and fixed_absent exclude each other")
            if expr is not None:
                args.append(Argument(str(aname), expr, entry.get("fixed"), fixed_absent, list(absent_fields)))
        result = check.type(where + " result", table.get("result")) or UNIT
        values = {}
        for key, allowed in (("body", BODIES), ("ui", UI_KINDS)):
            values[key] = table.get(key)
            if values[key] not in allowed:
                check.fail(f"{where}: {key} must be one of {', '.join(allowed)}")
        for key in ("fallible", "landed"):
            if not isinstance(table.get(key), bool):
                check.fail(f"{where}: {key} must be true or false")
        in_turn = check.flag(where, table, "in_turn")
        behind = check.flag(where, table, "behind")
        if in_turn and behind:
            check.fail(f"{where}: a call in turn cannot run behind")
        subsystem = table.get("subsystem")
        if not isinstance(subsystem, str) or not SNAKE_NAME.match(subsystem):
            check.fail(f"{where}: subsystem must be a snake_case name")
        wire = table.get("wire")
        if wire is not None and (not isinstance(wire, str) or not re.match(r"^[A-Za-z_][A-Za-z0-9_:]*$", wire)):
            check.fail(f"{where}: wire must name a C++ function")
        functions.append(Function(number, str(table.get("module")), name, args, result,
                                  bool(table.get("fallible")), str(values["body"]), str(values["ui"]),
                                  str(subsystem), bool(table.get("landed")), table.get("value"), wire,
                                  in_turn is True, behind is True))
    return functions


def _check_numbers(check: _Checker, d: Definition) -> None:
    numbers: dict[int, Function] = {}
    for f in d.functions:
        if not LOWEST_NUMBER <= f.number <= HIGHEST_NUMBER:
            check.fail(f"function {f.qualified}: number {f.number} is outside {LOWEST_NUMBER}..{HIGHEST_NUMBER}")
            continue
        if f.number in numbers:
            check.fail(f"function number {f.number} is used twice ({numbers[f.number].qualified}, {f.qualified})")
        if f.number in d.unassigned:
            check.fail(f"function {f.qualified}: number {f.number} is listed as unassigned")
        numbers[f.number] = f
    for n in d.unassigned:
        if not LOWEST_NUMBER <= n <= HIGHEST_NUMBER:
            check.fail(f"unassigned number {n} is outside {LOWEST_NUMBER}..{HIGHEST_NUMBER}")
    missing = [n for n in range(LOWEST_NUMBER, HIGHEST_NUMBER + 1) if n not in numbers and n not in d.unassigned]
    if missing:
        check.fail("numbers neither assigned nor listed as unassigned: " + ", ".join(map(str, missing)))

    # The numbering rule: numbers ascend in byte order of the function's own
    # name. A number that breaks the order is misnumbered; name the entries
    # that are out of place relative to their neighbours by name.
    ordered = sorted((f for f in d.functions if f.number in numbers), key=lambda f: f.sort_key)
    for before, after in zip(ordered, ordered[1:]):
        if before.sort_key == after.sort_key:
            continue  # reported as a duplicate name
        if before.number >= after.number:
            check.fail(f"misnumbered: {before.qualified} is {before.number} but {after.qualified}, "
                       f"which sorts after it by name, is {after.number}")


def _check_names(check: _Checker, d: Definition) -> None:
    by_name: dict[str, Function] = {}
    for f in d.functions:
        if f.cpp_name in by_name:
            check.fail(f"duplicate function name '{f.cpp_name}' ({by_name[f.cpp_name].qualified}, {f.qualified})")
        by_name[f.cpp_name] = f
        if f.body == "core" and f.value is not None:
            check.fail(f"function {f.qualified}: only a bridge body can be a plain value")
        if f.body == "core" and f.wire is not None:
            # A core function is reached through its generated wire function;
            # a hand-written one would bypass the core function it names.
            check.fail(f"function {f.qualified}: only a bridge body can have a hand-written wire function")
        if f.value is not None and f.args:
            check.fail(f"function {f.qualified}: a value body takes no arguments")
        if f.wire is not None and f.value is not None:
            check.fail(f"function {f.qualified}: wire and value exclude each other")
        if f.wire is not None and d.handwritten_header is None:
            check.fail(f"function {f.qualified}: a hand-written wire function needs handwritten_header")
        if f.is_default and (f.result.kind != "named" or f.result.name != f.name[: -len("::default")]):
            check.fail(f"function {f.qualified}: a default function must return {f.name[:-9]}")
    # A variant's C++ type name must not clash with its union's other names.
    for u in d.unions.values():
        camels = [upper_camel(v.name) for v in u.variants]
        if len(set(camels)) != len(camels):
            check.fail(f"union {u.name}: variant names collide once written in UpperCamelCase")


def _check_types(check: _Checker, d: Definition) -> None:
    def visit(where: str, expr: TypeExpr) -> None:
        for part in expr.walk():
            if part.kind == "named" and d.named(part.name) is None:
                check.fail(f"{where}: undefined type '{part.name}'")
            if part.kind == "list" and part.args[0].kind == "primitive" and part.args[0].name == "u8":
                check.fail(f"{where}: list<u8> is spelt bytes")
            if part.kind == "unit" and part is not expr:
                check.fail(f"{where}: unit can only be a result")

    for f in d.functions:
        for a in f.args:
            visit(f"function {f.qualified} argument {a.name}", a.type)
            if a.type.kind == "unit":
                check.fail(f"function {f.qualified}: argument {a.name} cannot be unit")
        visit(f"function {f.qualified} result", f.result)
    for r in d.records.values():
        for fl in r.fields:
            visit(f"record {r.name}.{fl.name}", fl.type)
    for u in d.unions.values():
        for v in u.variants:
            for fl in v.fields:
                visit(f"union {u.name}.{v.name}.{fl.name}", fl.type)

    # Records may not contain themselves (a value type could never be built).
    def contains(name: str, target: str, seen: set[str]) -> bool:
        t = d.named(name)
        if t is None or name in seen:
            return False
        seen.add(name)
        inner: list[TypeExpr] = []
        if isinstance(t, Record):
            inner = [fl.type for fl in t.fields]
        elif isinstance(t, Union):
            inner = [fl.type for v in t.variants for fl in v.fields]
        for expr in inner:
            for part in expr.walk():
                if part.kind == "named" and (part.name == target or contains(part.name, target, seen)):
                    return True
        return False

    for t in d.all_types():
        if contains(t.name, t.name, set()):
            check.fail(f"type {t.name} contains itself")

    used = reachable_types(d)
    for t in d.all_types():
        if t.name not in used:
            check.fail(f"unused type '{t.name}': no function carries it")


def reachable_types(d: Definition, directions: tuple[str, ...] = ("to_core", "to_ui")) -> set[str]:
    """Names of the types that some function sends in one of the given
    directions: to_core (arguments) and to_ui (results and the error)."""
    roots: list[TypeExpr] = []
    for f in d.functions:
        if "to_core" in directions:
            roots.extend(a.type for a in f.args)
        if "to_ui" in directions:
            roots.append(f.result)
    if "to_ui" in directions and any(f.fallible for f in d.functions):
        roots.append(TypeExpr("named", "FfiError"))
    found: set[str] = set()
    stack = list(roots)
    while stack:
        expr = stack.pop()
        for part in expr.walk():
            if part.kind != "named" or part.name in found:
                continue
            t = d.named(part.name)
            if t is None:
                continue
            found.add(part.name)
            if isinstance(t, Record):
                stack.extend(fl.type for fl in t.fields)
            elif isinstance(t, Union):
                stack.extend(fl.type for v in t.variants for fl in v.fields)
    return found


def check_value(d: Definition, expr: TypeExpr, value: Any, where: str, problems: list[str]) -> None:
    """Checks that a constant from the table fits a wire type."""
    def bad(message: str) -> None:
        problems.append(f"{where}: {message}")

    if expr.kind == "primitive":
        name = expr.name
        if name == "bool":
            if not isinstance(value, bool):
                bad(f"{value!r} is not a bool")
        elif name in INTEGER_RANGES:
            low, high = INTEGER_RANGES[name]
            if not isinstance(value, int) or isinstance(value, bool):
                bad(f"{value!r} is not an integer")
            elif not low <= value <= high:
                bad(f"{value} does not fit {name}")
        elif name == "f64":
            if not isinstance(value, (int, float)) or isinstance(value, bool):
                bad(f"{value!r} is not a number")
        elif name in ("text", "secret_text"):
            if not isinstance(value, str):
                bad(f"{value!r} is not a text")
        else:
            if not isinstance(value, list) or not all(isinstance(b, int) and 0 <= b <= 255 for b in value):
                bad(f"{value!r} is not a list of bytes")
    elif expr.kind == "opt":
        # A present optional; absence is written as an omitted field or fixed_absent.
        check_value(d, expr.args[0], value, where, problems)
    elif expr.kind == "list":
        if not isinstance(value, list):
            bad(f"{value!r} is not a list")
        else:
            for i, element in enumerate(value):
                check_value(d, expr.args[0], element, f"{where}[{i}]", problems)
    elif expr.kind == "pair":
        if not isinstance(value, list) or len(value) != 2:
            bad(f"{value!r} is not a pair")
        else:
            for i, element in enumerate(value):
                check_value(d, expr.args[i], element, f"{where}[{i}]", problems)
    elif expr.kind == "named":
        t = d.named(expr.name)
        if isinstance(t, Enum):
            if value not in t.variants:
                bad(f"{value!r} is not a variant of {t.name}")
        elif isinstance(t, Record):
            if not isinstance(value, dict):
                bad(f"{value!r} is not a {t.name} table")
                return
            names = {fl.name for fl in t.fields}
            for key in sorted(set(value) - names):
                bad(f"{t.name} has no field '{key}'")
            for fl in t.fields:
                if fl.name in value:
                    check_value(d, fl.type, value[fl.name], f"{where}.{fl.name}", problems)
                elif fl.type.kind != "opt":
                    bad(f"{t.name}.{fl.name} is required")
        else:
            bad(f"a constant of {expr.name} is not supported")
    else:
        bad("a unit has no value")


def _check_constants(check: _Checker, d: Definition) -> None:
    for f in d.functions:
        for a in f.args:
            where = f"function {f.qualified} argument {a.name}"
            if a.fixed is not None:
                if f.ui == "none":
                    check.fail(f"{where}: a constant for a function the UI never calls")
                check_value(d, a.type, a.fixed, where, check.problems)
            if a.fixed_absent and a.type.kind != "opt":
                check.fail(f"{where}: only an optional can be fixed absent")
            if a.absent_fields:
                t = d.named(a.type.name) if a.type.kind == "named" else None
                if not isinstance(t, Record):
                    check.fail(f"{where}: absent_fields needs a record argument")
                    continue
                kinds = {fl.name: fl.type.kind for fl in t.fields}
                for name in a.absent_fields:
                    if name not in kinds:
                        check.fail(f"{where}: {t.name} has no field '{name}'")
                    elif kinds[name] != "opt":
                        check.fail(f"{where}: {t.name}.{name} is not optional")
        if f.value is not None:
            check_value(d, f.result, f.value, f"function {f.qualified} value", check.problems)


# ---------------------------------------------------------------------------
# Content hash.

def canonical_text(d: Definition) -> str:
    """Everything that decides the bytes on the wire and their meaning, in a
    fixed order: function numbers with their argument and result types,
    whether they can fail, and every type's fields or variants. UI wrappers,
    constants, owners and landed flags are left out: they do not change what
    either side reads or writes."""
    lines = []
    for f in sorted(d.functions, key=lambda f: f.number):
        args = ", ".join(f"{a.name}: {a.type.wire()}" for a in f.args)
        lines.append(f"fn {f.number} {f.qualified}({args}) -> {f.result.wire()}"
                     f"{' fallible' if f.fallible else ''}")
    for name in sorted(d.records):
        r = d.records[name]
        lines.append(f"record {name} {{{', '.join(f'{fl.name}: {fl.type.wire()}' for fl in r.fields)}}}")
    for name in sorted(d.enums):
        lines.append(f"enum {name} {{{', '.join(d.enums[name].variants)}}}")
    for name in sorted(d.unions):
        u = d.unions[name]
        parts = []
        for v in u.variants:
            parts.append(f"{v.name}({', '.join(f'{fl.name}: {fl.type.wire()}' for fl in v.fields)})")
        lines.append(f"union {name} {{{', '.join(parts)}}}")
    # The error's cause follows its variant's fields on the wire, by position.
    lines.append(f"error_cause {{{', '.join(c.name for c in d.error_causes)}}}")
    return "\n".join(lines) + "\n"


def content_hash(d: Definition) -> int:
    """A signed 32-bit value that changes whenever the wire definition does:
    the first four bytes of the SHA-256 of the canonical text, little-endian."""
    digest = hashlib.sha256(canonical_text(d).encode("utf-8")).digest()
    return int.from_bytes(digest[:4], "little", signed=True)
