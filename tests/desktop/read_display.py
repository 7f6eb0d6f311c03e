#!/usr/bin/env python3
"""Prints what Tessarin's display ("显示") shows, read over AT-SPI; or another text field,
named by the first argument."""
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
import sys


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and "tessarin" in (app.get_name() or "").lower():
        for node in walk(app):
            if node.get_role_name() == "text" and node.get_name() == (sys.argv[1] if len(sys.argv) > 1 else "显示"):
                print(Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)))
                raise SystemExit(0)
print("")
