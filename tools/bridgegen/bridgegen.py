#!/usr/bin/env python3
"""Generates both sides of the UI bridge from bridge.toml.

  bridgegen.py --table bridge.toml --out DIR      write the generated files
  bridgegen.py --table bridge.toml --list         print their paths, one a line
  bridgegen.py --table bridge.toml --check        only check the table
  bridgegen.py --table bridge.toml --hash         print the content hash
  bridgegen.py --table bridge.toml --error-table DIR
                                                  write only the shared error table
                                                  (generated/base/error_table.hpp below DIR)

Files are rewritten only when their content changes, so an unchanged table
rebuilds nothing. The output depends on the table alone.
"""

from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from gen.core import core_files  # noqa: E402
from gen.definition import DefinitionError, content_hash, load  # noqa: E402
from gen.errors import error_files  # noqa: E402
from gen.ui import ui_files  # noqa: E402


# Generated headers sit under this folder of the include root, so that an
# include line shows that its file is made from the table.
GENERATED_ROOT = "generated/"
INCLUDE_LINE = re.compile(r'^#include "([^"]+)"$', re.MULTILINE)


def under_generated_root(files: dict[str, str]) -> dict[str, str]:
    """Moves every generated header under GENERATED_ROOT and rewrites the
    generated files' include lines that name one."""
    headers = {path.removeprefix("include/") for path in files if path.startswith("include/")}

    def include(match: re.Match) -> str:
        path = match.group(1)
        return f'#include "{GENERATED_ROOT}{path}"' if path in headers else match.group(0)

    moved = {}
    for path, text in files.items():
        if path.startswith("include/"):
            path = "include/" + GENERATED_ROOT + path.removeprefix("include/")
        moved[path] = INCLUDE_LINE.sub(include, text)
    return moved


def generate(table: Path) -> dict[str, str]:
    definition = load(table)
    value = content_hash(definition)
    files = core_files(definition, value)
    files.update(ui_files(definition, value))
    return dict(sorted(under_generated_root(files).items()))


def write(out: Path, files: dict[str, str]) -> int:
    changed = 0
    for relative, text in files.items():
        path = out / relative
        if path.is_file() and path.read_text(encoding="utf-8") == text:
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        temporary = path.with_name(path.name + ".tmp")
        temporary.write_text(text, encoding="utf-8")
        temporary.replace(path)
        changed += 1
    return changed


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", type=Path, required=True)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--out", type=Path)
    group.add_argument("--list", action="store_true")
    group.add_argument("--check", action="store_true")
    group.add_argument("--hash", action="store_true")
    group.add_argument("--error-table", type=Path)
    args = parser.parse_args(argv)
    try:
        if args.check:
            load(args.table)
            return 0
        if args.hash:
            print(content_hash(load(args.table)))
            return 0
        if args.error_table:
            table = under_generated_root(error_files(load(args.table)))
            write(args.error_table, {path.removeprefix("include/"): text for path, text in table.items()})
            return 0
        files = generate(args.table)
    except DefinitionError as error:
        print(f"bridgegen: {error}", file=sys.stderr)
        return 1
    if args.list:
        print("\n".join(files))
        return 0
    write(args.out, files)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
