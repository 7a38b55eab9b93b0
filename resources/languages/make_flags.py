#!/usr/bin/env python3
"""Draws the flag pictures of the shipped languages as 24-bit BMP files.

Run it in this folder after changing a drawing; the BMP files are kept
beside the language files, so a build needs no Python.
"""
import math
import struct

W, H = 48, 32
BORDER = (90, 90, 90)


def write_bmp(path, pixel):
    """pixel(x, y) -> (r, g, b), y from the top."""
    row_size = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray()
        for x in range(W):
            if x in (0, W - 1) or y in (0, H - 1):
                r, g, b = BORDER
            else:
                r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def union_flag(x, y):
    blue, white, red = (1, 33, 105), (255, 255, 255), (200, 16, 46)
    cx, cy = x + 0.5 - W / 2, y + 0.5 - H / 2
    # Distance to the two diagonals, in pixels.
    n = math.hypot(W, H)
    d1 = (cx * H - cy * W) / n
    d2 = (cx * H + cy * W) / n
    if abs(cx) < 3 or abs(cy) < 3:
        return red
    if abs(cx) < 5.5 or abs(cy) < 5.5:
        return white
    # The red diagonals sit off-centre, as on the real flag.
    if (0 < d1 < 2 and cx * cy < 0) or (-2 < d1 < 0 and cx * cy > 0) or \
       (0 < d2 < 2 and cx * cy > 0) or (-2 < d2 < 0 and cx * cy < 0):
        return red
    if abs(d1) < 4 or abs(d2) < 4:
        return white
    return blue


def italian_flag(x, y):
    if x < W / 3:
        return (0, 146, 70)
    if x < 2 * W / 3:
        return (244, 245, 240)
    return (206, 43, 55)


def german_flag(x, y):
    if y < H / 3:
        return (20, 20, 20)
    if y < 2 * H / 3:
        return (221, 0, 0)
    return (255, 206, 0)


def default_flag(x, y):
    # A neutral flag: a globe on light grey.
    cx, cy = x + 0.5 - W / 2, y + 0.5 - H / 2
    r = math.hypot(cx, cy)
    line = (40, 90, 160)
    if abs(r - 11) < 0.8:
        return line
    if r < 11:
        if abs(cx) < 0.6 or abs(cy) < 0.6:
            return line
        # Two meridians: ellipses half as wide as the globe.
        if abs(math.hypot(cx / 0.5, cy) - 11) < 1.2:
            return line
        return (200, 225, 245)
    return (225, 225, 220)


if __name__ == "__main__":
    write_bmp("English.bmp", union_flag)
    write_bmp("Italiano.bmp", italian_flag)
    write_bmp("Deutsch.bmp", german_flag)
    write_bmp("DefaultFlag.bmp", default_flag)
