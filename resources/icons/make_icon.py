#!/usr/bin/env python3
"""Draws the Sintaro application icon: sintaro.svg and sintaro.png (256x256).

The picture is a converter box with a PROFIBUS plug (violet) on the left, a
Modbus plug (orange) on the right and data flowing both ways between them.
Both files are drawn from the one list of shapes below. Run it in this
folder after changing the drawing; the files are kept in the repository,
so a build needs no Python.
"""
import struct
import zlib

SIZE = 256
SUPER = 4  # samples per pixel along each axis

BLUE = (31, 79, 150)
WHITE = (255, 255, 255)
VIOLET = (123, 45, 142)
ORANGE = (224, 123, 26)
GREEN = (46, 174, 82)
SHADOW = (20, 52, 100)

# Painted in order; each: kind, geometry, colour.
SHAPES = [
    ("rect", (0, 0, 256, 256, 48), BLUE),
    ("rect", (60, 78, 200, 190, 16), SHADOW),        # the box's shadow
    ("rect", (56, 70, 200, 182, 16), WHITE),         # the converter
    ("rect", (24, 102, 66, 150, 8), VIOLET),         # PROFIBUS plug
    ("rect", (190, 102, 232, 150, 8), ORANGE),       # Modbus plug
    ("rect", (98, 120, 158, 132, 0), BLUE),          # the arrows' shaft
    ("poly", [(76, 126), (102, 106), (102, 146)], BLUE),
    ("poly", [(180, 126), (154, 106), (154, 146)], BLUE),
    ("circle", (182, 88, 7), GREEN),                 # the run light
]


def inside(shape, x, y):
    kind, g, _ = shape
    if kind == "rect":
        x0, y0, x1, y1, r = g
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        # Distance into a rounded corner.
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "circle":
        cx, cy, r = g
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "poly":
        hit = False
        n = len(g)
        for i in range(n):
            (xa, ya), (xb, yb) = g[i], g[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                hit = not hit
        return hit
    raise ValueError(kind)


def render_png(path):
    rows = bytearray()
    step = 1.0 / SUPER
    for py in range(SIZE):
        rows.append(0)  # filter: none
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    x = px + (sx + 0.5) * step
                    y = py + (sy + 0.5) * step
                    colour = None
                    for shape in SHAPES:
                        if inside(shape, x, y):
                            colour = shape[2]
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                rows += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / SUPER ** 2)))
            else:
                rows += b"\0\0\0\0"

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render_svg(path):
    def fill(c):
        return "#%02x%02x%02x" % c

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (SIZE, SIZE, SIZE, SIZE), "<title>Sintaro</title>"]
    for kind, g, colour in SHAPES:
        if kind == "rect":
            x0, y0, x1, y1, r = g
            out.append('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                       % (x0, y0, x1 - x0, y1 - y0, r, fill(colour)))
        elif kind == "circle":
            out.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (g[0], g[1], g[2], fill(colour)))
        else:
            points = " ".join("%g,%g" % p for p in g)
            out.append('<polygon points="%s" fill="%s"/>' % (points, fill(colour)))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    render_svg("sintaro.svg")
    render_png("sintaro.png")
