#!/usr/bin/env python3
"""Where the close button of Tessarin's main window is on weston's output, from a
screenshot of it (binary PPM on standard input). Qt draws the title bar itself on weston
(its "bradient" decoration: 30 px above the window, 3 px at the sides, the close button
18 px wide, 8 px from the right edge). The window is found by its cream client area.
    import -window WESTON -depth 8 ppm:- | wayland_close_button.py     ->  "X Y"
"""
import sys

CREAM = bytes((255, 251, 240))
CLIENT_WIDTH = 260


def read_ppm(data):
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("wayland_close_button: not an 8-bit binary PPM")
    return int(fields[1]), int(fields[2]), data[at + 1:]


width, height, pixels = read_ppm(sys.stdin.buffer.read())
row_bytes = width * 3
run = CREAM * (CLIENT_WIDTH // 2)
for y in range(height):
    row = pixels[y * row_bytes:(y + 1) * row_bytes]
    at = row.find(run)
    while at >= 0 and at % 3:
        at = row.find(run, at + 1)
    if at >= 0:
        left, top = at // 3, y
        frame_left, frame_top = left - 3, top - 30
        print(frame_left + 3 + CLIENT_WIDTH + 3 - 8 - 9, frame_top + 6 + 9)
        sys.exit(0)
sys.exit("wayland_close_button: no Tessarin window on the screenshot")
