#!/usr/bin/env python3
"""A screen reader that is slow to answer: registers a synchronous AT-SPI key listener
that takes `delay` seconds over every key, as a busy Orca does, and passes every key on.
Runs until killed; prints "listening" once registered.
    slow_reader.py DELAY_SECONDS"""
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

delay = float(sys.argv[1])
heard = 0


def on_key(event):
    global heard
    heard += 1
    time.sleep(delay)
    return False  # not consumed: the application gets the key


listener = Atspi.DeviceListener.new(on_key)
# Every modifier combination, as Orca registers: Num Lock on is a modifier too.
for modifiers in range(256):
    Atspi.register_keystroke_listener(
        listener, None, modifiers,
        (1 << Atspi.EventType.KEY_PRESSED_EVENT) | (1 << Atspi.EventType.KEY_RELEASED_EVENT),
        Atspi.KeyListenerSyncType.SYNCHRONOUS)
# Qt forwards keys to listeners only once a screen reader follows its events, as Orca does.
events = Atspi.EventListener.new(lambda event: None)
for kind in ("object:state-changed:focused", "window:activate", "object:text-changed"):
    events.register(kind)
print("listening", flush=True)
GLib.timeout_add(1000, lambda: (print(f"heard {heard}", file=sys.stderr, flush=True), True)[1])
Atspi.event_main()
