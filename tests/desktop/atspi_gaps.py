#!/usr/bin/env python3
"""Asks Tessarin's display for its text over AT-SPI every 50 ms for a while, as a screen
reader keeps asking, and prints the longest time between two answers in milliseconds:
    atspi_gaps.py SECONDS        ->  "longest 74 answers 95"
The display is found first (up to 20 s); each question goes over D-Bus (text is not
cached), so a window that stops answering shows as a long gap."""
import sys
import time

import gi
from tessarin_atspi import Atspi, find_text

display = None
give_up = time.monotonic() + 20
while display is None and time.monotonic() < give_up:
    try:
        display = find_text("显示")
    except gi.repository.GLib.Error:
        pass
    if display is None:
        time.sleep(0.2)
if display is None:
    sys.exit("atspi_gaps: no display found")
print("found", flush=True)

longest = 0.0
answers = 0
last = time.monotonic()
end = last + float(sys.argv[1])
while time.monotonic() < end:
    Atspi.Text.get_text(display, 0, -1)
    now = time.monotonic()
    longest = max(longest, now - last)
    last = now
    answers += 1
    time.sleep(0.05)
print(f"longest {longest * 1000:.0f} answers {answers}", flush=True)
