#!/usr/bin/env python3
"""Presses and releases keys through XTest by their keycodes, found from the keysym each
key carries at its first level, so that the X server's own Num Lock state decides what the
key gives (xdotool instead toggles modifiers to reach the keysym it was asked for).
    xkeys.py KP_End KP_Add Num_Lock 5 ...
A key written KEY@SECONDS is held down that long, for the server to repeat it; keys
written A+B are a chord: A held while B is pressed.
    xkeys.py --gap 0.1 KP_1 KP_2 ...   one key every 0.1 s (held for a third of it)
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("xkeys: cannot open the display")
keys = sys.argv[1:]
gap = None
if keys[:1] == ["--gap"]:
    gap = float(keys[1])
    keys = keys[2:]


def keycode_of(name):
    keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    if keycode == 0:
        sys.exit(f"xkeys: no key for {name}")
    return keycode


def chord(names):
    codes = [keycode_of(n) for n in names]
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x11.XFlush(display)
        time.sleep(0.06)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XFlush(display)
        time.sleep(0.03)
    time.sleep(0.12)


for key in keys:
    if "+" in key.strip("+"):
        chord(key.split("+"))
        continue
    name, _, held = key.partition("@")
    keycode = keycode_of(name)
    if gap is not None:
        for down, pause in ((1, gap / 3), (0, gap - gap / 3)):
            xtst.XTestFakeKeyEvent(display, keycode, down, 0)
            x11.XFlush(display)
            time.sleep(pause)
        continue
    for down in (1, 0):
        xtst.XTestFakeKeyEvent(display, keycode, down, 0)
        x11.XFlush(display)
        time.sleep(float(held) if down and held else 0.06)
    time.sleep(0.12)
