#!/usr/bin/env python3
"""Generates both sides of the UI bridge from bridge.toml.

  bridgegen.py --table bridge.toml --out DIR      write the generated files
  bridgegen.py --table bridge.toml --list         print their paths, one a line
  bridgegen.py --table bridge.toml --check        only check the table
  bridgegen.py --table bridge.toml --hash         print the content hash

Files are rewritten only when their content changes, so an unchanged table
rebuilds nothing. The output depends on the table alone.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from gen.core import core_files  # noqa: E402
from gen.definition import DefinitionError, content_hash, load  # noqa: E402
from gen.ui import ui_files  # noqa: E402


def generate(table: Path) -> dict[str, str]:
    definition = load(table)
    value = content_hash(definition)
    files = core_files(definition, value)
    files.update(ui_files(definition, value))
    return dict(sorted(files.items()))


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
    args = parser.parse_args(argv)
    try:
        if args.check:
            load(args.table)
            return 0
        if args.hash:
            print(content_hash(load(args.table)))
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
