#!/usr/bin/env python3
"""Prints what Tessarin's display ("显示") shows, read over AT-SPI; or another text field,
named by the first argument."""
import sys

from tessarin_atspi import Atspi, find_text

field = find_text(sys.argv[1] if len(sys.argv) > 1 else "显示")
print(Atspi.Text.get_text(field, 0, Atspi.Text.get_character_count(field)) if field is not None else "")
