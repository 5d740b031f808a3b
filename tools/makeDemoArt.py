#!/usr/bin/env python3
"""Draws the demo's art and writes it as PNG files under demo/art/.

The pictures are made here from shapes, so they can be regenerated at any
time:  python3 tools/makeDemoArt.py
Only the standard library is used (zlib and struct write the PNG).
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "..", "demo", "art")

# Mouse arrow: the tip is the hot spot (0, 0); corners in pixels.
ARROW = [(0.0, 0.0), (0.0, 19.0), (4.6, 15.0), (8.0, 22.6), (10.8, 21.4),
         (7.6, 14.0), (13.6, 14.0)]
ARROW_SIZE = (16, 24)
OUTLINE = (16, 22, 38, 255)
SHADOW = (0, 0, 0, 90)
FILL_TOP = (255, 255, 255)
FILL_BOTTOM = (184, 214, 240)


def inside(polygon, x, y):
    """Even-odd rule for the point (x, y)."""
    result = False
    j = len(polygon) - 1
    for i in range(len(polygon)):
        xi, yi = polygon[i]
        xj, yj = polygon[j]
        if (yi > y) != (yj > y):
            cross = xi + (y - yi) * (xj - xi) / (yj - yi)
            if x < cross:
                result = not result
        j = i
    return result


def coverage(polygon, px, py, samples=4):
    """Fraction of the pixel (px, py) covered, from samples x samples points."""
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            if inside(polygon, px + (sx + 0.5) / samples, py + (sy + 0.5) / samples):
                hits += 1
    return hits / float(samples * samples)


def body_coverage(polygon, px, py, samples=4, inset=1.2):
    """Coverage of the shape shrunk by inset pixels on every side: a sample
    counts when the points inset away in eight directions are all inside."""
    d = inset * 0.7071
    offsets = [(inset, 0), (-inset, 0), (0, inset), (0, -inset), (d, d), (d, -d), (-d, d), (-d, -d)]
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            x = px + (sx + 0.5) / samples
            y = py + (sy + 0.5) / samples
            if inside(polygon, x, y) and all(inside(polygon, x + ox, y + oy) for ox, oy in offsets):
                hits += 1
    return hits / float(samples * samples)


def over(dst, src):
    """Source-over blend of two RGBA tuples (0-255)."""
    sa = src[3] / 255.0
    da = dst[3] / 255.0
    oa = sa + da * (1.0 - sa)
    if oa <= 0.0:
        return (0, 0, 0, 0)
    rgb = [(src[k] * sa + dst[k] * da * (1.0 - sa)) / oa for k in range(3)]
    return tuple(int(round(c)) for c in rgb) + (int(round(oa * 255)),)


def draw_arrow():
    width, height = ARROW_SIZE
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    shadow = [(x + 1.5, y + 1.5) for x, y in ARROW]
    for y in range(height):
        t = y / float(height - 1)
        fill = tuple(int(FILL_TOP[k] + (FILL_BOTTOM[k] - FILL_TOP[k]) * t) for k in range(3))
        for x in range(width):
            layers = [
                (SHADOW, coverage(shadow, x, y)),
                (OUTLINE, coverage(ARROW, x, y)),
                (fill + (255,), body_coverage(ARROW, x, y)),
            ]
            colour = (0, 0, 0, 0)
            for rgba, amount in layers:
                if amount > 0.0:
                    colour = over(colour, rgba[:3] + (int(rgba[3] * amount),))
            pixels[y][x] = colour
    return pixels


# Panel skin: a bitmap array of three 16 x 16 cells (normal, highlighted,
# inactive) between one-pixel lines of the separator colour, which is also
# the colour of the top-left pixel.
SEPARATOR = (255, 0, 255, 255)
SKIN_CELL = 16
SKIN_COLOURS = [(46, 76, 124), (214, 142, 36), (80, 86, 100)]


def draw_skin():
    width = 1 + len(SKIN_COLOURS) * (SKIN_CELL + 1)
    height = SKIN_CELL + 2
    pixels = [[SEPARATOR] * width for _ in range(height)]
    for index, (r, g, b) in enumerate(SKIN_COLOURS):
        left = 1 + index * (SKIN_CELL + 1)
        for y in range(SKIN_CELL):
            for x in range(SKIN_CELL):
                # Light top-left edge, dark bottom-right edge, flat middle.
                if x == 0 or y == 0:
                    shade = 1.35
                elif x == SKIN_CELL - 1 or y == SKIN_CELL - 1:
                    shade = 0.55
                else:
                    shade = 1.0 - 0.15 * y / SKIN_CELL
                colour = tuple(min(255, int(c * shade)) for c in (r, g, b))
                pixels[1 + y][left + x] = colour + (255,)
    return pixels


def write_png(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw.extend((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def main():
    os.makedirs(ART, exist_ok=True)
    for name, pixels in (("arrow.png", draw_arrow()), ("skin.png", draw_skin())):
        path = os.path.normpath(os.path.join(ART, name))
        write_png(path, pixels)
        print("wrote " + path)


if __name__ == "__main__":
    main()
