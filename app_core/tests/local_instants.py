#!/usr/bin/env python3
"""Prints the Unix milliseconds of local wall times in the zone named by TZ.

Each argument is "Y-M-D-h-m". A wall time that a daylight-saving change
skips or repeats is read with fold=0: the offset from before the change,
which for a skipped midnight is the first instant of that day.
"""
import os
import sys
from datetime import datetime
from zoneinfo import ZoneInfo

zone = ZoneInfo(os.environ["TZ"])
for arg in sys.argv[1:]:
    y, mo, d, h, mi = (int(p) for p in arg.split("-"))
    print(int(datetime(y, mo, d, h, mi, tzinfo=zone).timestamp() * 1000))
