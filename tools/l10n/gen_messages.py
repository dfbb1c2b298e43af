#!/ usr / bin / env python3
"""Generates a program's message table (one class, one accessor a row, in
English and Chinese) from its messages.tsv. Every program's table comes from
here, so each reads its texts the same way.

Each row: key, English, Chinese, English plural form (may be empty). A row
without both its English and its Chinese text stops the build. Texts may
hold "\\n" for a line break and placeholders: "{name}" (a text argument),
"{name:n}" (an integer printed in decimal) and "{name:row}" (an integer
rendered through the plural row "row"). A row with a plural form takes its
English singular text for a count of exactly 1 and the plural form for any
other count; the count is the argument "count".

Usage: gen_messages.py [--namespace NS] [--class NAME] [--include PATH]
                       messages.tsv out.hpp out.cpp
  --namespace  the table's namespace (default app_core::l10n)
  --class      the table's class (default AppLocalizations)
  --include    how the generated .cpp includes out.hpp
               (default generated/app_core/l10n/app_localizations.hpp)
  --origin     the table's path in the repository, for the banner
               (default app_core/l10n/messages.tsv)
"""

import argparse
import re
import sys

PLACEHOLDER = re.compile(r"\{([a-z_][a-z0-9_]*)(?::([a-z0-9_]+))?\}")
KEY = re.compile(r"^[a-z][a-z0-9_]*$")


class TableError(Exception):
    pass


def unescape(text):
    return text.replace("\\n", "\n")


def read_rows(path):
    rows = []
    seen = set()
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) < 3 or len(cells) > 4:
                raise TableError(f"{path}:{number}: expected 3 or 4 tab-separated cells, got {len(cells)}")
            key, english, chinese = cells[0], cells[1], cells[2]
            plural = cells[3] if len(cells) == 4 else ""
            if not KEY.match(key):
                raise TableError(f"{path}:{number}: key {key!r} is not a snake_case name")
            if key in seen:
                raise TableError(f"{path}:{number}: key {key!r} appears twice")
            if not english.strip():
                raise TableError(f"{path}:{number}: message {key!r} has no English text")
            if not chinese.strip():
                raise TableError(f"{path}:{number}: message {key!r} has no Chinese text")
            seen.add(key)
            rows.append({"key": key, "en": unescape(english), "zh": unescape(chinese),
                         "plural": unescape(plural), "line": number})
    return rows


def arguments_of(row, keys, plural_keys, path):
    """The row's arguments in order of first use: name -> 'text' or 'int'."""
    args = {}
    for text in (row["en"], row["plural"], row["zh"]):
        for match in PLACEHOLDER.finditer(text):
            name, how = match.group(1), match.group(2)
            kind = "text" if how is None else "int"
            if how not in (None, "n") and how not in plural_keys:
                raise TableError(f"{path}:{row['line']}: {{{name}:{how}}} names no plural row")
            if name in args and args[name] != kind:
                raise TableError(f"{path}:{row['line']}: argument {name!r} is used as text and as a number")
            args[name] = kind
    if row["plural"] and args.get("count") != "int":
        raise TableError(f"{path}:{row['line']}: plural row {row['key']!r} needs the number argument {{count:n}}")
    return args


def cpp_string(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif code < 0x20:
            raise TableError(f"control character U+{code:04X} in a message")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


class Shape:
    def __init__(self, namespace, name, include, origin):
        self.namespace, self.name, self.include, self.origin = namespace, name, include, origin


def generate(rows, path, shape):
    keys = {row["key"] for row in rows}
    plural_keys = {row["key"] for row in rows if row["plural"]}
    index = {row["key"]: i for i, row in enumerate(rows)}
    banner = f"// Generated from {shape.origin} by tools/l10n/gen_messages.py: do not edit."
    cls, ns = shape.name, shape.namespace
    hpp = [
        banner,
        "#pragma once",
        "",
        "#include <cstdint>",
        "#include <string>",
        "#include <string_view>",
        "",
        '#include "base/l10n/message_source.hpp"',
        "",
        f"namespace {ns} {{",
        "",
        "using base::l10n::Language;",
        "",
        "// One message table per language; immutable, shared by reference.",
        f"class {cls} {{",
        " public:",
        f"  static const {cls}& en() noexcept;",
        f"  static const {cls}& zh() noexcept;",
        f"  static const {cls}& of(Language language) noexcept;",
        f"  static const {cls}& of_chinese(bool chinese) noexcept {{ return chinese ? zh() : en(); }}",
        "",
        "  Language language() const noexcept { return language_; }",
        "  // \"en\" or \"zh\".",
        "  std::string_view locale_name() const noexcept { return language_ == Language::En ? \"en\" : \"zh\"; }",
        "  static constexpr std::size_t message_count = %d;" % len(rows),
        "  // Row `row` (below message_count, in table order) as the table holds it,",
        "  // its placeholders unfilled; a plural row in English in the form `count` takes.",
        "  std::string_view row_text(std::size_t row, std::int64_t count = 1) const noexcept {",
        "    return source().text(row, language_, count);",
        "  }",
        "",
    ]
    cpp = [
        banner,
        f'#include "{shape.include}"',
        "",
        f"namespace {ns} {{",
        "",
        "namespace {",
        "",
        "constexpr std::string_view generated_en_texts[] = {",
    ]
    for row in rows:
        cpp.append(f"    {cpp_string(row['en'])},")
    cpp += ["};", "", "constexpr std::string_view generated_zh_texts[] = {"]
    for row in rows:
        cpp.append(f"    {cpp_string(row['zh'])},")
    cpp += ["};", "", "constexpr std::string_view generated_plural_texts[] = {"]
    for row in rows:
        cpp.append(f"    {cpp_string(row['plural'])},")
    cpp += ["};", "", "constexpr std::string_view generated_keys[] = {"]
    for row in rows:
        cpp.append(f'    "{row["key"]}",')
    cpp += [
        "};",
        "",
        "const base::l10n::MessageSource generated_source{generated_en_texts, generated_zh_texts, generated_plural_texts,",
        "                                     generated_keys};",
        "",
        "}  // namespace",
        "",
        f"const {cls}& {cls}::en() noexcept {{",
        f"  static const {cls} table(Language::En);",
        "  return table;",
        "}",
        f"const {cls}& {cls}::zh() noexcept {{",
        f"  static const {cls} table(Language::Zh);",
        "  return table;",
        "}",
        f"const {cls}& {cls}::of(Language language) noexcept {{",
        "  return language == Language::En ? en() : zh();",
        "}",
        "",
    ]
    for row in rows:
        args = arguments_of(row, keys, plural_keys, path)
        i = index[row["key"]]
        if not args:
            hpp.append(f"  std::string_view {row['key']}() const noexcept;")
            cpp += [
                f"std::string_view {cls}::{row['key']}() const noexcept {{",
                f"  return generated_source.text({i}, language_, 1);",
                "}",
            ]
            continue
        params = ", ".join(("std::int64_t " if kind == "int" else "std::string_view ") + name
                           for name, kind in args.items())
        hpp.append(f"  std::string {row['key']}({params}) const;")
        arg_list = ", ".join(
            (f"base::l10n::MessageArg::number(\"{name}\", {name})" if kind == "int"
             else f"base::l10n::MessageArg::text(\"{name}\", {name})")
            for name, kind in args.items())
        count = "count" if "count" in args else "1"
        cpp += [
            f"std::string {cls}::{row['key']}({params}) const {{",
            f"  return generated_source.fill({i}, language_, {count}, {{{arg_list}}});",
            "}",
        ]
    cpp += [
        f"const base::l10n::MessageSource& {cls}::source() noexcept {{ return generated_source; }}",
    ]
    hpp += [
        "",
        " private:",
        "  static const base::l10n::MessageSource& source() noexcept;",
        f"  explicit {cls}(Language language) noexcept : language_(language) {{}}",
        "  Language language_;",
        "};",
        "",
        f"}}  // namespace {ns}",
        "",
    ]
    cpp += ["", f"}}  // namespace {ns}", ""]
    return "\n".join(hpp), "\n".join(cpp)


def main(argv):
    parser = argparse.ArgumentParser(prog="gen_messages.py", add_help=False)
    parser.add_argument("--namespace", default="app_core::l10n")
    parser.add_argument("--class", dest="name", default="AppLocalizations")
    parser.add_argument("--include", default="generated/app_core/l10n/app_localizations.hpp")
    parser.add_argument("--origin", default="app_core/l10n/messages.tsv")
    parser.add_argument("paths", nargs="*")
    options = parser.parse_args(argv[1:])
    if len(options.paths) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    table, out_hpp, out_cpp = options.paths
    shape = Shape(options.namespace, options.name, options.include, options.origin)
    try:
        rows = read_rows(table)
        hpp, cpp = generate(rows, table, shape)
    except TableError as error:
        print(f"gen_messages: {error}", file=sys.stderr)
        return 1
    for target, text in ((out_hpp, hpp), (out_cpp, cpp)):
        try:
            with open(target, encoding="utf-8") as existing:
                if existing.read() == text:
                    continue
        except OSError:
            pass
        with open(target, "w", encoding="utf-8") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
