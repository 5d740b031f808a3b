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


# Panel button states (320 x 76): a rounded plate with a light top edge and
# a darker bottom edge. "_n" normal, "_h" under the mouse, "_d" pressed or
# chosen; a missing "_i" falls back to the normal plate.
PANEL_SIZE = (320, 76)
PANEL_RADIUS = 10.0
PANEL_STATES = {
    "_n": ((58, 92, 146), (34, 56, 98)),
    "_h": ((84, 124, 186), (46, 76, 130)),
    "_d": ((232, 162, 52), (176, 104, 20)),
}
PANEL_EDGE = (12, 20, 36, 255)


def rounded_inside(x, y, width, height, radius):
    """True when the point lies inside the rounded rectangle."""
    cx = min(max(x, radius), width - radius)
    cy = min(max(y, radius), height - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def rounded_coverage(px, py, width, height, radius, inset=0.0, samples=3):
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            x = px + (sx + 0.5) / samples - inset
            y = py + (sy + 0.5) / samples - inset
            if rounded_inside(x, y, width - 2 * inset, height - 2 * inset, max(radius - inset, 1.0)):
                hits += 1
    return hits / float(samples * samples)


def draw_panel(top, bottom):
    width, height = PANEL_SIZE
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for y in range(height):
        t = y / float(height - 1)
        fill = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
        for x in range(width):
            outer = rounded_coverage(x, y, width, height, PANEL_RADIUS)
            if outer <= 0.0:
                continue
            body = rounded_coverage(x, y, width, height, PANEL_RADIUS, inset=2.0)
            colour = over((0, 0, 0, 0), PANEL_EDGE[:3] + (int(255 * outer),))
            shade = fill
            if body > 0.0 and y < 6:
                shade = tuple(min(255, int(c * 1.25)) for c in fill)
            colour = over(colour, shade + (int(255 * body),))
            pixels[y][x] = colour
    return pixels


# Icons (48 x 48): a round badge with a white sign on it.
ICON_SIZE = 48
ICON_WHITE = (250, 250, 250)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    return lambda x, y: inside(points, x, y)


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def bar(x0, y0, x1, y1, half):
    """A thick line segment from (x0, y0) to (x1, y1)."""
    def test(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return test


def draw_icon(badge, signs):
    size = ICON_SIZE
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    disc = circle(24, 24, 22.5)
    rim = circle(24, 24, 23.5)
    for y in range(size):
        for x in range(size):
            colour = (0, 0, 0, 0)
            layers = [((10, 16, 30, 255), rim), (badge + (255,), disc)] + [(ICON_WHITE + (255,), s) for s in signs]
            for rgba, test in layers:
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        if test(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4):
                            hits += 1
                if hits:
                    colour = over(colour, rgba[:3] + (int(rgba[3] * hits / 16.0),))
            pixels[y][x] = colour
    return pixels


def draw_icons():
    play = draw_icon((52, 168, 84), [polygon([(18, 13), (18, 35), (36, 24)])])
    options = draw_icon((60, 132, 214), [ring(24, 24, 13, 7)] +
                        [bar(24 + 10 * dx, 24 + 10 * dy, 24 + 16 * dx, 24 + 16 * dy, 3.2)
                         for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1),
                                        (0.7071, 0.7071), (-0.7071, 0.7071), (0.7071, -0.7071), (-0.7071, -0.7071))])
    quit_icon = draw_icon((206, 64, 56), [bar(15, 15, 33, 33, 3.6), bar(33, 15, 15, 33, 3.6)])
    return (("iconPlay.png", play), ("iconOptions.png", options), ("iconQuit.png", quit_icon))


# A 16-px badge for a line of markup text: an "i" on a teal disc.
SMALL_ICON = 16


def draw_small_icon():
    size = SMALL_ICON
    layers = [((10, 16, 30, 255), circle(8, 8, 7.5)), ((40, 150, 170, 255), circle(8, 8, 6.5)),
              (ICON_WHITE + (255,), circle(8, 4.6, 1.4)), (ICON_WHITE + (255,), bar(8, 7.4, 8, 11.8, 1.2))]
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            colour = (0, 0, 0, 0)
            for rgba, test in layers:
                hits = sum(1 for sy in range(4) for sx in range(4)
                           if test(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                if hits:
                    colour = over(colour, rgba[:3] + (int(rgba[3] * hits / 16.0),))
            pixels[y][x] = colour
    return pixels


# Scroll bar skin: 37 cells in one row, cut by the separator colour (the
# top-left pixel). Each part comes in three states, in the order the scroll
# control indexes them (normal, pressed, inactive): up arrow, down arrow,
# thumb top, thumb middle, thumb bottom, trough, then the same across for the
# horizontal bar (left, right, thumb left, middle, right, trough), then the
# corner. Cells shorter than the row are padded with separator below.
SCROLL_BAR = 16
SCROLL_CAP = 4
SCROLL_PLATES = [((84, 124, 186), (46, 76, 130)), ((232, 162, 52), (176, 104, 20)), ((92, 96, 108), (64, 68, 80))]
SCROLL_TROUGHS = [(24, 34, 56), (40, 56, 90), (36, 38, 46)]
SCROLL_EDGE = (12, 20, 36)
SCROLL_SIGNS = [ICON_WHITE, (255, 255, 255), (150, 154, 166)]


def scroll_plate(width, height, state, along_x, rounded_start, rounded_end):
    """A bar-wide plate; the colour runs across the bar so that cells
    stretched along it keep their pixels."""
    top, bottom = SCROLL_PLATES[state]
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            across, length, pos = (y, height, x) if along_x else (x, width, y)
            span = width if along_x else height
            t = across / float(length - 1)
            colour = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
            if across == 0:
                colour = tuple(min(255, int(c * 1.3)) for c in colour)
            if across == length - 1 or (rounded_start and pos == 0) or (rounded_end and pos == span - 1):
                colour = SCROLL_EDGE
            corner = (rounded_start and pos == 0 or rounded_end and pos == span - 1) and across in (0, length - 1)
            row.append((0, 0, 0, 0) if corner else colour + (255,))
        pixels.append(row)
    return pixels


def scroll_trough(state, along_x):
    base = SCROLL_TROUGHS[state]
    pixels = []
    for y in range(SCROLL_BAR):
        row = []
        for x in range(SCROLL_BAR):
            across = y if along_x else x
            shade = 0.6 if across in (0, SCROLL_BAR - 1) else 1.0
            row.append(tuple(int(c * shade) for c in base) + (255,))
        pixels.append(row)
    return pixels


def scroll_arrow(state, direction):
    """direction: "up", "down", "left" or "right"."""
    pixels = scroll_plate(SCROLL_BAR, SCROLL_BAR, state, False, True, True)
    points = {"up": [(4, 10.5), (12, 10.5), (8, 5)], "down": [(4, 5.5), (12, 5.5), (8, 11)],
              "left": [(10.5, 4), (10.5, 12), (5, 8)], "right": [(5.5, 4), (5.5, 12), (11, 8)]}[direction]
    sign = SCROLL_SIGNS[state] + (255,)
    for y in range(SCROLL_BAR):
        for x in range(SCROLL_BAR):
            amount = coverage(points, x, y)
            if amount > 0.0:
                pixels[y][x] = over(pixels[y][x], sign[:3] + (int(255 * amount),))
    return pixels


def draw_scroll():
    cells = []
    for direction in ("up", "down"):
        cells += [scroll_arrow(s, direction) for s in range(3)]
    for start, end, height in ((True, False, SCROLL_CAP), (False, False, SCROLL_BAR), (False, True, SCROLL_CAP)):
        cells += [scroll_plate(SCROLL_BAR, height, s, False, start, end) for s in range(3)]
    cells += [scroll_trough(s, False) for s in range(3)]
    for direction in ("left", "right"):
        cells += [scroll_arrow(s, direction) for s in range(3)]
    for start, end, width in ((True, False, SCROLL_CAP), (False, False, SCROLL_BAR), (False, True, SCROLL_CAP)):
        cells += [scroll_plate(width, SCROLL_BAR, s, True, start, end) for s in range(3)]
    cells += [scroll_trough(s, True) for s in range(3)]
    cells.append([[tuple(int(c * 0.8) for c in SCROLL_TROUGHS[0]) + (255,)] * SCROLL_BAR
                  for _ in range(SCROLL_BAR)])
    assert len(cells) == 37
    width = sum(len(cell[0]) + 1 for cell in cells) - 1
    height = SCROLL_BAR + 2
    pixels = [[SEPARATOR] * width for _ in range(height)]
    left = 0
    for cell in cells:
        for y, row in enumerate(cell):
            for x, colour in enumerate(row):
                pixels[1 + y][left + x] = colour
        left += len(cell[0]) + 1
    return pixels


def main():
    os.makedirs(ART, exist_ok=True)
    pictures = [("arrow.png", draw_arrow()), ("skin.png", draw_skin())]
    for suffix, (top, bottom) in sorted(PANEL_STATES.items()):
        pictures.append(("panel" + suffix + ".png", draw_panel(top, bottom)))
    pictures.extend(draw_icons())
    pictures.append(("iconNews.png", draw_small_icon()))
    pictures.append(("scroll.png", draw_scroll()))
    for name, pixels in pictures:
        path = os.path.normpath(os.path.join(ART, name))
        write_png(path, pixels)
        print("wrote " + path)


if __name__ == "__main__":
    main()
