#!/usr/bin/env python3
"""Prints babel's medium dates for the date formatting tests, one per line.

Arguments: a locale ("en" or "zh"), then "instant:<unix ms>" (local time of
the TZ environment, with " HH:mm") or "date:<y>-<m>-<d>" items.
"""
import datetime
import sys

from babel.dates import format_date


def main(argv):
    locale = argv[1]
    for item in argv[2:]:
        kind, value = item.split(":", 1)
        if kind == "instant":
            moment = datetime.datetime.fromtimestamp(int(value) / 1000)
            print(format_date(moment.date(), format="medium", locale=locale) + moment.strftime(" %H:%M"))
        else:
            year, month, day = (int(part) for part in value.split("-"))
            print(format_date(datetime.date(year, month, day), format="medium", locale=locale))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
