#!/usr/bin/env python3
"""Prints babel's CLDR skeleton formatting of dates, one per line.

Arguments: a locale ("en" or "zh"), then "<skeleton>:<y>-<m>-<d>" items.
babel's skeleton matcher does not widen fields the way ICU's pattern
generator does ("EEEE" finds the "E" pattern and prints "Sun"), so the
wide stand-alone forms ("EEEE", "MMMM") are printed with CLDR's
stand-alone pattern letters ("cccc", "LLLL"), which is what the pattern
generator resolves them to.
"""
import datetime
import sys

from babel.dates import format_date, format_skeleton

WIDE = {"EEEE": "cccc", "MMMM": "LLLL"}


def main(argv):
    locale = argv[1]
    for item in argv[2:]:
        skeleton, value = item.split(":", 1)
        year, month, day = (int(part) for part in value.split("-"))
        date = datetime.date(year, month, day)
        if skeleton in WIDE:
            print(format_date(date, format=WIDE[skeleton], locale=locale))
        else:
            print(format_skeleton(skeleton, date, locale=locale))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
