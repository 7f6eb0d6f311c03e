#!/usr/bin/env python3
"""Reads Tessarin's accessibility tree over AT-SPI, as a screen reader does, and checks
every control's name (Chinese, from the program's table) and the clock's text.
    atspi_names.py    (the program runs with the accessibility bus up)"""
import re
import sys
import time

import tessarin_atspi
from tessarin_atspi import Atspi

EXPECTED = {  # role: names that must all be there
    "push button": {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "清除", "归零", "加", "减",
                    "乘", "除", "正负号", "小数点", "退格", "等于", "表达式计算器"},
    "text": {"显示"},
}
ENGLISH = re.compile(r"^(One|Two|Add|Display|Clock|Banner|Calculator|Expression.*)$")


def wait_for_app():
    for _ in range(100):
        app = tessarin_atspi.find_app()
        if app is not None:
            return app
        time.sleep(0.1)
    sys.exit("FAIL: Tessarin not on the accessibility bus")


def main():
    app = wait_for_app()
    time.sleep(1.5)  # the clock's first tick
    found, problems = {}, []
    top_levels = [(app.get_child_at_index(i).get_role_name(), app.get_child_at_index(i).get_name())
                  for i in range(app.get_child_count())]
    if top_levels != [("frame", "Tessarin")]:
        problems.append(f"top-level windows {top_levels}, expected only the main window as a frame")
    display = None
    clock = None
    for node in tessarin_atspi.walk(app):
        role, name = node.get_role_name(), node.get_name() or ""
        found.setdefault(role, set()).add(name)
        if ENGLISH.match(name):
            problems.append(f"English name {name!r} ({role})")
        if role == "label" and node.get_description() == "时钟":
            clock = name
        if role == "text" and name == "显示":
            display = node
    for role, names in EXPECTED.items():
        missing = names - found.get(role, set())
        if missing:
            problems.append(f"{role}: missing {sorted(missing)}; found {sorted(found.get(role, []))}")
    if display is not None:
        value = Atspi.Text.get_text(display, 0, Atspi.Text.get_character_count(display))
        if value != "0":
            problems.append(f"display's text reads {value!r}, expected '0'")
        if display.get_description():
            problems.append(f"display's description {display.get_description()!r} repeats what it shows")
    if clock is None or not re.search(r"\d{1,2}:\d{2}:\d{2}", clock):
        problems.append(f"clock text not readable: {clock!r}")
    if problems:
        sys.exit("FAIL: " + "; ".join(problems))
    print(f"accessible names ok; the clock reads {clock!r}")


main()
