#!/usr/bin/env python3
"""Draws the demo's art and writes it as PNG files under demo/art/.

The pictures are made here from shapes, so they can be regenerated at any
time:  python3 tools/makeDemoArt.py
Only the standard library is used (zlib and struct write the PNG).
"""

import math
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


def write_png(path, pixels, channels=4):
    """Writes RGBA pixels; channels 3 drops the alpha, 1 keeps the red as grey."""
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for pixel in row:
            raw.extend(pixel[:channels])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    kind = {4: 6, 3: 2, 1: 0}[channels]  # 8-bit RGBA, RGB or grey
    header = struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)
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


def strip(cells, separator=SEPARATOR):
    """One row of cells between separator lines, from column 0 on (a row of
    cells starts where that column leaves the separator colour) with a
    separator column after each; shorter cells are padded below."""
    width = sum(len(cell[0]) + 1 for cell in cells) - 1
    height = max(len(cell) for cell in cells) + 2
    pixels = [[separator] * width for _ in range(height)]
    left = 0
    for cell in cells:
        for y, row in enumerate(cell):
            for x, colour in enumerate(row):
                pixels[1 + y][left + x] = colour
        left += len(cell[0]) + 1
    return pixels


def flat(width, height, colour):
    return [[colour + (255,)] * width for _ in range(height)]


def plate(width, height, top, bottom, edge=PANEL_EDGE[:3]):
    """A flat plate shaded from top to bottom with a one-pixel edge."""
    pixels = []
    for y in range(height):
        t = y / float(max(1, height - 1))
        colour = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
        row = []
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                row.append(edge + (255,))
            else:
                row.append(colour + (255,))
        pixels.append(row)
    return pixels


def sign(pixels, points, colour):
    """Draws an anti-aliased polygon over the cell."""
    for y in range(len(pixels)):
        for x in range(len(pixels[0])):
            amount = coverage(points, x, y)
            if amount > 0.0:
                pixels[y][x] = over(pixels[y][x], colour + (int(255 * amount),))
    return pixels


# Drop-down menu skin (48 cells): 39-41 the arrow (normal, under the mouse,
# pressed), 47 the margin right of it; the other cells are unused filler.
POPUP_ARROW = 16
POPUP_STATES = [((84, 124, 186), (46, 76, 130), (236, 240, 250)),
                ((110, 150, 210), (60, 96, 156), (255, 236, 180)),
                ((232, 162, 52), (176, 104, 20), (255, 255, 255))]


def draw_popup():
    cells = [flat(4, 4, (40, 52, 80)) for _ in range(48)]
    for state, (top, bottom, colour) in enumerate(POPUP_STATES):
        arrow = plate(POPUP_ARROW, POPUP_ARROW, top, bottom)
        cells[39 + state] = sign(arrow, [(4, 6), (12, 6), (8, 11)], colour)
    cells[47] = flat(8, 4, (40, 52, 80))
    return strip(cells)


# Window skin (23 cells): close, maximise, restore and minimise buttons
# (normal, pressed, inactive each, 16 x 16), the focused and the other title
# (left end, right end, middle; 22 high), then the left and right borders and
# the bottom-left corner, bottom edge and bottom-right corner.
WINDOW_BUTTON = 16
WINDOW_TITLE = 22
WINDOW_BORDER = 4
WINDOW_FRAME = (34, 56, 98)
WINDOW_TITLES = [((84, 124, 186), (46, 76, 130)), ((92, 96, 108), (64, 68, 80))]
WINDOW_SIGNS = {
    "close": [[(4, 5), (5, 4), (12, 11), (11, 12)], [(11, 4), (12, 5), (5, 12), (4, 11)]],
    "maximise": [[(4, 4), (12, 4), (12, 12), (4, 12), (4, 6), (10.5, 6), (10.5, 10.5), (5.5, 10.5),
                  (5.5, 6), (4, 6)]],
    "restore": [[(5, 7), (11, 7), (11, 12), (5, 12)]],
    "minimise": [[(4, 10), (12, 10), (12, 12), (4, 12)]],
}


def window_button(kind, state):
    top, bottom = [((58, 92, 146), (34, 56, 98)), ((232, 162, 52), (176, 104, 20)),
                   ((92, 96, 108), (64, 68, 80))][state]
    pixels = plate(WINDOW_BUTTON, WINDOW_BUTTON, top, bottom)
    for points in WINDOW_SIGNS[kind]:
        sign(pixels, points, (236, 240, 250) if state < 2 else (150, 154, 166))
    return pixels


def draw_window():
    cells = []
    for kind in ("close", "maximise", "restore", "minimise"):
        cells += [window_button(kind, state) for state in range(3)]
    for top, bottom in WINDOW_TITLES:
        for width in (8, 8, 16):
            title = []
            for y in range(WINDOW_TITLE):
                t = y / float(WINDOW_TITLE - 1)
                colour = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
                if y == 0:
                    colour = tuple(min(255, int(c * 1.3)) for c in colour)
                title.append([colour + (255,)] * width)
            cells.append(title)
    cells.append(flat(WINDOW_BORDER, 16, WINDOW_FRAME))
    cells.append(flat(WINDOW_BORDER, 16, WINDOW_FRAME))
    cells.append(flat(WINDOW_BORDER, WINDOW_BORDER, WINDOW_FRAME))
    cells.append(flat(16, WINDOW_BORDER, WINDOW_FRAME))
    cells.append(flat(WINDOW_BORDER, WINDOW_BORDER, WINDOW_FRAME))
    assert len(cells) == 23
    return strip(cells)


# Tab book skin (3 cells, stretched over each tab): the active tab, the
# others, the one under the mouse.
TAB_STATES = [((84, 124, 186), (52, 70, 104)), ((40, 52, 80), (30, 40, 64)), ((66, 96, 146), (44, 62, 100))]


def draw_tabs():
    # Tabs are stretched whole: filtering blends in the separator at their
    # edges, so it is one step from the plates' dark edge colour.
    separator = (PANEL_EDGE[0], PANEL_EDGE[1], PANEL_EDGE[2] + 1, 255)
    return strip([plate(24, 22, top, bottom) for top, bottom in TAB_STATES], separator)


# Tab page background, tiled: a flat fill with a faint grid line.
PAGE_FILL = (34, 46, 74)


def draw_page():
    line = tuple(c + 6 for c in PAGE_FILL) + (255,)
    return [[line if x == 0 or y == 0 else PAGE_FILL + (255,) for x in range(32)] for y in range(32)]

# Slider skin (5 cells): the bar's left end, middle (stretched) and right end,
# 10 high, then the 8 x 20 knob and the knob under the mouse.
SLIDER_BAR = ((24, 34, 56), (40, 56, 90))
SLIDER_KNOBS = [((232, 162, 52), (176, 104, 20)), ((255, 214, 110), (214, 142, 36))]


def draw_slider():
    top, bottom = SLIDER_BAR
    cells = [plate(4, 10, top, bottom), plate(8, 10, top, bottom), plate(4, 10, top, bottom)]
    cells[1][0] = [PANEL_EDGE] * 8
    cells[1][9] = [PANEL_EDGE] * 8
    for y in range(1, 9):
        cells[1][y][0] = cells[1][y][1]
        cells[1][y][7] = cells[1][y][1]
    cells += [plate(8, 20, top_k, bottom_k) for top_k, bottom_k in SLIDER_KNOBS]
    return strip(cells)


# Splash picture (400 x 300, stretched over the window): a dusk sky with a sun
# over two ranges of hills and a lake that mirrors the sky.
SPLASH_SIZE = (400, 300)
SPLASH_SKY = ((18, 26, 60), (120, 70, 110), (250, 170, 90))
SPLASH_SUN = (270.0, 96.0, 30.0, (255, 226, 150))
SPLASH_HORIZON = 200
SPLASH_HILLS = [
    ([(0, 170), (60, 140), (130, 160), (210, 120), (290, 150), (350, 130), (400, 150)], (58, 44, 86)),
    ([(0, 190), (80, 168), (150, 186), (240, 160), (320, 182), (400, 172)], (30, 26, 54)),
]


def sky_colour(t):
    """Top (0) to horizon (1) through the middle colour."""
    top, middle, low = SPLASH_SKY
    if t < 0.5:
        a, b, u = top, middle, t * 2.0
    else:
        a, b, u = middle, low, (t - 0.5) * 2.0
    return tuple(int(a[k] + (b[k] - a[k]) * u) for k in range(3))


def hill_height(points, x):
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= x <= x1:
            u = (x - x0) / float(x1 - x0)
            # Smooth step between the points, so the ridges are rounded.
            u = u * u * (3.0 - 2.0 * u)
            return y0 + (y1 - y0) * u
    return points[-1][1]


def draw_splash():
    width, height = SPLASH_SIZE
    cx, cy, radius, sun = SPLASH_SUN
    pixels = []
    for y in range(height):
        row = []
        # Below the horizon the lake shows the sky upside down, darker.
        mirror = y >= SPLASH_HORIZON
        sy = 2 * SPLASH_HORIZON - y if mirror else y
        for x in range(width):
            colour = sky_colour(min(1.0, sy / float(SPLASH_HORIZON))) + (255,)
            distance = ((x + 0.5 - cx) ** 2 + (sy + 0.5 - cy) ** 2) ** 0.5
            # The disc, then a halo fading out over 60 pixels.
            if distance <= radius:
                amount = 1.0
            else:
                amount = 0.35 * max(0.0, 1.0 - (distance - radius) / 60.0)
            colour = over(colour, sun + (int(255 * amount),))
            for points, hill in SPLASH_HILLS:
                if sy + 0.5 > hill_height(points, x + 0.5):
                    colour = hill + (255,)
            if mirror:
                ripple = 0.75 if (y // 3) % 4 == 0 else 0.62
                colour = tuple(int(c * ripple) for c in colour[:3]) + (255,)
            row.append(colour)
        pixels.append(row)
    return pixels


# Progress bar skin (3 cells, 14 high): the left end, the middle (stretched;
# its side columns are never drawn) and the right end, golden.
PROGRESS_BAR = ((255, 214, 110), (214, 142, 36))


def draw_progress():
    top, bottom = PROGRESS_BAR
    cells = [plate(6, 14, top, bottom), plate(8, 14, top, bottom), plate(6, 14, top, bottom)]
    return strip(cells)


# The launcher's install folder: data/images/ of demo/launcher, 640 x 480.
LAUNCHER_IMAGES = os.path.join(HERE, "..", "demo", "launcher", "data", "images")
LAUNCHER_SKY_TOP = (18, 36, 74)
LAUNCHER_SKY_BOTTOM = (64, 118, 170)
LAUNCHER_GROUND = (34, 86, 58)
LAUNCHER_BOX = (22, 34, 60)
LAUNCHER_BOX_EDGE = (120, 170, 220)


def draw_launcher_background():
    """Sky shading into rolling hills, a band for the version text on top."""
    width, height = 640, 480
    pixels = []
    for y in range(height):
        t = y / float(height - 1)
        sky = tuple(int(LAUNCHER_SKY_TOP[k] + (LAUNCHER_SKY_BOTTOM[k] - LAUNCHER_SKY_TOP[k]) * t) for k in range(3))
        row = []
        for x in range(width):
            hill = 380 + 26 * math.sin(x / 70.0) + 14 * math.sin(x / 23.0 + 1.3)
            if y < 22:
                row.append((10, 18, 36, 255))
            elif y >= hill:
                shade = 1.0 - 0.35 * (y - hill) / 120.0
                row.append(tuple(max(0, int(c * shade)) for c in LAUNCHER_GROUND) + (255,))
            else:
                row.append(sky + (255,))
        pixels.append(row)
    return pixels


def framed_box(width, height, fill, edge, alpha=235, border=2):
    """A filled box with a border, the rest of the picture see-through."""
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            if x < border or y < border or x >= width - border or y >= height - border:
                row.append(edge + (255,))
            else:
                row.append(fill + (alpha,))
        pixels.append(row)
    return pixels


def draw_dialog_box():
    """640 x 480, see-through but for the dialog box in the middle."""
    pixels = [[(0, 0, 0, 0)] * 640 for _ in range(480)]
    box = framed_box(380, 210, LAUNCHER_BOX, LAUNCHER_BOX_EDGE)
    for y, row in enumerate(box):
        pixels[180 + y][130:130 + 380] = row
    return pixels


def draw_login_box():
    """The login panel (618 x 259) with wells behind the two fields."""
    pixels = framed_box(618, 259, LAUNCHER_BOX, LAUNCHER_BOX_EDGE)
    for top in (30, 78):
        well = framed_box(195, 34, (236, 240, 248), (60, 90, 130), alpha=255, border=1)
        for y, row in enumerate(well):
            pixels[top + y][394:394 + 195] = row
    return pixels


def scaled(points, sx, sy, dx=0.0, dy=0.0):
    return [(dx + x * sx, dy + y * sy) for x, y in points]


# Signs of the launcher buttons, drawn in a 34 x 34 box.
CROSS = [(6, 9), (9, 6), (17, 14), (25, 6), (28, 9), (20, 17), (28, 25), (25, 28), (17, 20), (9, 28), (6, 25),
         (14, 17)]
CHECK = [(5, 17), (9, 13), (14, 18), (26, 6), (30, 10), (14, 26)]
PLAY = [(10, 6), (28, 17), (10, 28)]
ARROW_RIGHT = [(5, 13), (18, 13), (18, 6), (30, 17), (18, 28), (18, 21), (5, 21)]
PLUS = [(14, 5), (20, 5), (20, 14), (29, 14), (29, 20), (20, 20), (20, 29), (14, 29), (14, 20), (5, 20), (5, 14),
        (14, 14)]
RETRY = [(6, 17), (17, 6), (17, 12), (28, 12), (28, 22), (17, 22), (17, 28)]
QUESTION = [(8, 8), (26, 8), (26, 18), (20, 18), (20, 23), (14, 23), (14, 14), (20, 14), (20, 12), (8, 12)]

BUTTON_STATES = {
    "_n": ((58, 92, 146), (34, 56, 98)),
    "_h": ((84, 124, 186), (46, 76, 130)),
    "_d": ((232, 162, 52), (176, 104, 20)),
}


def draw_button(width, height, shape, state):
    top, bottom = BUTTON_STATES[state]
    pixels = plate(width, height, top, bottom)
    scale = (height - 8) / 34.0
    left = (width - 34 * scale) / 2.0
    return sign(pixels, scaled(shape, scale, scale, left, 4), (250, 250, 250))


def draw_launcher_icon(badge, shape):
    """75 x 60: a badge with a sign, on a see-through ground."""
    pixels = [[(0, 0, 0, 0)] * 75 for _ in range(60)]
    disc = [(37.5 + 26 * math.cos(a * math.pi / 16), 30 + 26 * math.sin(a * math.pi / 16)) for a in range(32)]
    sign(pixels, disc, badge)
    return sign(pixels, scaled(shape, 1.2, 1.2, 17, 10), (250, 250, 250))


def draw_launcher():
    pictures = [("background.png", draw_launcher_background()), ("dialogBox.png", draw_dialog_box()),
                ("loginBox.png", draw_login_box()), ("arrow.png", draw_arrow())]
    buttons = [("largeLogin", 202, 42, ARROW_RIGHT), ("largeExit", 202, 42, CROSS),
               ("largeRemindMe", 202, 42, QUESTION), ("largeSignup", 202, 42, PLUS),
               ("exit", 85, 34, CROSS), ("cancel", 85, 34, CROSS), ("accept", 85, 34, CHECK),
               ("OK", 85, 34, CHECK), ("tryAgain", 85, 34, RETRY), ("launch", 85, 34, PLAY)]
    for name, width, height, shape in buttons:
        for state in sorted(BUTTON_STATES):
            pictures.append((name + state + ".png", draw_button(width, height, shape, state)))
    pictures.append(("iconInfo.png", draw_launcher_icon((40, 150, 160), [(14, 8), (20, 8), (20, 28), (14, 28)])))
    pictures.append(("iconWarning.png", draw_launcher_icon((214, 150, 30), [(14, 4), (20, 4), (19, 20), (15, 20)])))
    pictures.append(("iconStop.png", draw_launcher_icon((200, 56, 50), CROSS)))
    pictures.append(("progressBG.png", framed_box(233, 24, (14, 22, 40), (90, 130, 180), alpha=255, border=1)))
    pictures.append(("progressBar.png", draw_progress()))
    pictures.append(("textInput.png", framed_box(201, 41, (236, 240, 248), (60, 90, 130), alpha=255, border=2)))
    return pictures


# ---- the 3D scene (demo/ui/scene.cs) ---------------------------------------------------
# Textures of the terrain, the sky box and its cloud layer, the water and the
# sign; art/scene/sky.dml lists the sky's materials. The sign's shape file
# (sign.dts) is written by the makeDemoShape tool (tools/makeDemoShape.cpp).
SCENE = os.path.join(ART, "scene")
SCENE_SKY_TOP = (84, 136, 214)
SCENE_SKY_HORIZON = (176, 206, 238)
SCENE_GRASS = (70, 150, 54)
SCENE_WATER = (22, 64, 150)
SCENE_POST = (150, 96, 46)
SCENE_BLOCK = (236, 150, 30)


def noise(x, y, seed):
    """A repeatable value in 0..1 for the pixel (integer hash)."""
    n = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def smooth_noise(x, y, cell, size, seed):
    """Value noise that tiles over size pixels: cells of cell pixels."""
    cells = size // cell
    gx, gy = x / float(cell), y / float(cell)
    x0, y0 = int(gx), int(gy)
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def at(i, j):
        return noise(i % cells, j % cells, seed)
    top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx
    bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def shade(colour, amount):
    return tuple(max(0, min(255, int(round(c * amount)))) for c in colour)


def draw_grass(size=128):
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            amount = 0.8 + 0.25 * smooth_noise(x, y, 16, size, 1) + 0.12 * noise(x, y, 2)
            row.append(shade(SCENE_GRASS, amount) + (255,))
        pixels.append(row)
    return pixels


def draw_water(size=64):
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            ripple = 0.5 + 0.5 * math.sin(2 * math.pi * (x + 6 * math.sin(2 * math.pi * y / size)) / 16.0)
            row.append(shade(SCENE_WATER, 0.9 + 0.2 * ripple) + (255,))
        pixels.append(row)
    return pixels


def draw_sky_side(size=64):
    """A side of the sky box: deep blue at the top, pale at the horizon."""
    pixels = []
    for y in range(size):
        t = y / float(size - 1)
        colour = tuple(int(round(SCENE_SKY_TOP[k] + (SCENE_SKY_HORIZON[k] - SCENE_SKY_TOP[k]) * t * t))
                       for k in range(3))
        pixels.append([colour + (255,)] * size)
    return pixels


def draw_clouds(size=128):
    """The cloud layer: soft white patches on a see-through ground."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            v = 0.65 * smooth_noise(x, y, 32, size, 3) + 0.35 * smooth_noise(x, y, 16, size, 4)
            alpha = max(0.0, min(1.0, (v - 0.55) * 4.0))
            row.append((250, 250, 252, int(round(alpha * 200))))
        pixels.append(row)
    return pixels


def draw_sign_post(size=32):
    """Wood: vertical grain in brown."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            grain = 0.85 + 0.2 * smooth_noise(x, y // 8, 4, size, 5)
            row.append(shade(SCENE_POST, grain) + (255,))
        pixels.append(row)
    return pixels


def draw_sign_block(size=64):
    """An orange plate with a dark rim and a white question mark."""
    pixels = plate(size, size, shade(SCENE_BLOCK, 1.1), shade(SCENE_BLOCK, 0.85), edge=(90, 50, 10))
    mark = scaled(QUESTION, size / 34.0, size / 34.0)
    sign(pixels, mark, (255, 255, 255))
    dot = [(14, 26), (20, 26), (20, 31), (14, 31)]
    return sign(pixels, scaled(dot, size / 34.0, size / 34.0), (255, 255, 255))


def draw_scene():
    return [("grass.png", draw_grass()), ("water.png", draw_water()), ("skySide.png", draw_sky_side()),
            ("skyTop.png", flat(16, 16, SCENE_SKY_TOP)), ("skyBottom.png", flat(16, 16, SCENE_SKY_HORIZON)),
            ("skyEnv.png", flat(16, 16, SCENE_SKY_HORIZON)), ("clouds.png", draw_clouds()),
            ("signPost.png", draw_sign_post()), ("signBlock.png", draw_sign_block())]


SCENE_STONE = (124, 108, 86)
SCENE_MORTAR = (90, 78, 64)
SCENE_ROOF = (96, 52, 40)
SCENE_DOOR = (96, 60, 28)


def draw_building_wall(size=64):
    """Stone blocks in rows of 16 pixels, every other row shifted by half a block."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            shift = 16 if (y // 16) % 2 else 0
            joint = y % 16 == 15 or (x + shift) % 32 == 31
            colour = SCENE_MORTAR if joint else shade(SCENE_STONE, 0.9 + 0.15 * smooth_noise(x, y, 8, size, 6))
            row.append(colour + (255,))
        pixels.append(row)
    return pixels


def draw_building_roof(size=32):
    """Roof tiles: rows with a dark lower edge."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            amount = 0.7 if y % 8 == 7 else 1.0 - 0.03 * (y % 8) + 0.08 * noise(x // 4, y // 8, 7)
            row.append(shade(SCENE_ROOF, amount) + (255,))
        pixels.append(row)
    return pixels


def draw_building_door(size=32):
    """Planks side by side with a dark seam between them."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            amount = 0.6 if x % 8 == 0 else 0.9 + 0.15 * smooth_noise(x // 8, y // 4, 4, size, 8)
            row.append(shade(SCENE_DOOR, amount) + (255,))
        pixels.append(row)
    return pixels


def draw_building():
    return [("buildingWall.png", draw_building_wall()), ("buildingRoof.png", draw_building_roof()),
            ("buildingDoor.png", draw_building_door())]


# Textures the interior drawing looks for under common/lighting/ (the file
# name, the pixels and the channels written).
LIGHTING = os.path.join(HERE, "..", "demo", "common", "lighting")


def draw_light_falloff(size=64):
    """Brightness falling from the centre to nothing at the edge, squared."""
    pixels = []
    centre = (size - 1) / 2.0
    for y in range(size):
        row = []
        for x in range(size):
            d = min(1.0, math.hypot(x - centre, y - centre) / centre)
            v = int(round(255 * (1.0 - d) * (1.0 - d)))
            row.append((v, v, v, 255))
        pixels.append(row)
    return pixels


def draw_lighting():
    return [("whiteAlpha255.png", [[(255, 255, 255, 255)] * 16 for _ in range(16)], 4),
            ("whiteNoAlpha.png", [[(255, 255, 255, 255)] * 16 for _ in range(16)], 3),
            ("lightFalloffMono.png", draw_light_falloff(), 1)]


SCENE_SLATE = (128, 118, 138)


def draw_tower_stone(size=64):
    """Slate blocks in rows of 16 pixels for the scene's .map structure."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            shift = 8 if (y // 16) % 2 else 0
            joint = y % 16 == 15 or (x + shift) % 16 == 15
            colour = shade(SCENE_SLATE, 0.7 if joint else 0.92 + 0.12 * smooth_noise(x, y, 8, size, 9))
            row.append(colour + (255,))
        pixels.append(row)
    return pixels


def write_wav(path, samples, rate=22050):
    """Writes 16-bit mono samples (-1..1) as a PCM wave file."""
    data = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 32767))) for v in samples)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16))
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def make_hum(rate=22050, seconds=2.0):
    """The house's ambient hum: two low tones beating slowly; whole cycles, so it loops cleanly."""
    n = int(rate * seconds)
    return [0.25 * math.sin(2 * math.pi * 110 * i / rate) + 0.2 * math.sin(2 * math.pi * 110.5 * i / rate)
            for i in range(n)]


def make_chime(rate=22050, seconds=1.2):
    """A bell-like chime: a few partials dying away."""
    n = int(rate * seconds)
    out = []
    for i in range(n):
        t = i / float(rate)
        decay = math.exp(-4.0 * t)
        v = sum(a * math.sin(2 * math.pi * f * t) for f, a in ((880, 0.5), (1320, 0.25), (2210, 0.12)))
        out.append(decay * v * min(1.0, t * 200))
    return out


def draw_sounds():
    return [("hum.wav", make_hum()), ("chime.wav", make_chime())]


# ---- what stands and happens in the 3D scene (demo/ui/sceneActors.cs) ---------------------
# The runner's, the gem's and the gun's textures (their shapes come from
# tools/makeDemoPlayer.cpp), the flares of the placed light and of the sun,
# the grass tufts the foliage replicator scatters, the snow flakes and the
# sparks and shards of the explosion.
ACTOR_SHIRT = (214, 44, 40)
ACTOR_TROUSERS = (40, 62, 176)
ACTOR_SKIN = (238, 198, 158)
ACTOR_GEM = (196, 64, 236)
ACTOR_GUN = (64, 68, 80)
ACTOR_TUFT = (150, 210, 36)


def glow(size, core, edge, rays=0, ring=None):
    """A round glow: core colour in the middle fading to edge colour and
    nothing at the rim; rays adds that many soft spikes, ring (radius,
    width, strength) a faint circle."""
    pixels = []
    half = size / 2.0
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5 - half) / half, (y + 0.5 - half) / half
            r = math.sqrt(dx * dx + dy * dy)
            a = max(0.0, 1.0 - r) ** 2
            if rays:
                angle = math.atan2(dy, dx)
                a += 0.35 * max(0.0, 1.0 - r) * abs(math.cos(angle * rays / 2.0)) ** 16
            if ring:
                a += ring[2] * max(0.0, 1.0 - abs(r - ring[0]) / ring[1])
            a = min(1.0, a)
            t = min(1.0, r * 1.6)
            colour = tuple(int(core[k] + (edge[k] - core[k]) * t) for k in range(3))
            row.append(colour + (int(round(a * 255)),))
        pixels.append(row)
    return pixels


def draw_tuft(width=32, height=64):
    """Blades of grass from the bottom middle, on a clear background."""
    pixels = [[ACTOR_TUFT + (0,)] * width for _ in range(height)]
    blades = [(-9, 0.95), (-5, 1.0), (-2, 0.85), (2, 1.0), (6, 0.9), (10, 0.8), (0, 0.7), (-12, 0.6), (13, 0.65)]
    for lean, tall in blades:
        for y in range(height):
            up = (height - 1 - y) / float(height - 1)
            if up > tall:
                continue
            centre = width / 2.0 + lean * up
            half = 1.6 * (1.0 - up / tall) + 0.4
            for x in range(width):
                cover = max(0.0, min(1.0, half - abs(x + 0.5 - centre) + 0.5))
                if cover > 0.0:
                    colour = shade(ACTOR_TUFT, 0.75 + 0.35 * up)
                    pixels[y][x] = over(pixels[y][x], colour + (int(255 * cover),))
    return pixels


def draw_snow():
    """Sixteen flakes of a few sizes in a 4 x 4 grid of 16-pixel cells, the
    cells a drop picks from; bluish so that they stay sky-coloured."""
    pixels = [[(0, 0, 0, 0)] * 64 for _ in range(64)]
    for cell in range(16):
        size = (16, 12, 10, 14)[cell % 4]
        flake = glow(size, (214, 230, 255), (186, 208, 255))
        left = (cell % 4) * 16 + (16 - size) // 2
        top = (cell // 4) * 16 + (16 - size) // 2
        for y, row in enumerate(flake):
            for x, colour in enumerate(row):
                pixels[top + y][left + x] = colour
    return pixels


def draw_scene_actors():
    return [("runnerShirt.png", flat(16, 16, ACTOR_SHIRT)), ("runnerTrousers.png", flat(16, 16, ACTOR_TROUSERS)),
            ("runnerSkin.png", flat(16, 16, ACTOR_SKIN)), ("gem.png", flat(16, 16, ACTOR_GEM)),
            ("gunMetal.png", flat(16, 16, ACTOR_GUN)),
            ("flare.png", glow(64, (255, 250, 230), (255, 170, 60), rays=6)),
            ("sunFlare.png", glow(128, (255, 255, 240), (255, 214, 140), rays=8, ring=(0.7, 0.08, 0.25))),
            ("tuft.png", draw_tuft()), ("snow.png", draw_snow()),
            ("spark.png", glow(32, (255, 240, 170), (255, 120, 30))),
            ("shard.png", glow(16, (120, 90, 60), (70, 50, 30)))] + draw_car()


# The car's textures (its shapes come from tools/makeDemoCar.cpp): yellow
# paint with a darker band along the sides, tinted glass with a frame, and
# a tyre of dark rubber with a lighter hub in the middle of its sides.
CAR_PAINT = (236, 186, 28)
CAR_BAND = (150, 92, 18)
CAR_GLASS = (70, 104, 136)
CAR_FRAME = (40, 44, 52)
CAR_RUBBER = (34, 34, 38)
CAR_HUB = (170, 172, 178)


def draw_car(size=32):
    paint = [[CAR_BAND + (255,) if 20 <= y < 24 else CAR_PAINT + (255,) for x in range(size)]
             for y in range(size)]
    glass = [[CAR_FRAME + (255,) if min(x, y, size - 1 - x, size - 1 - y) < 3 else CAR_GLASS + (255,)
              for x in range(size)] for y in range(size)]
    half = size / 2.0
    tyre = [[CAR_HUB + (255,) if math.hypot(x + 0.5 - half, y + 0.5 - half) < size * 0.22 else CAR_RUBBER + (255,)
             for x in range(size)] for y in range(size)]
    return [("carBody.png", paint), ("carCabin.png", glass), ("carTyre.png", tyre)]


def write_scene_actors():
    for name, pixels in draw_scene_actors():
        path = os.path.normpath(os.path.join(SCENE, name))
        write_png(path, pixels)
        print("wrote " + path)


# Sides, top, bottom and the environment map, then one cloud layer.
SCENE_SKY_LIST = ["skySide", "skySide", "skySide", "skySide", "skyTop", "skyBottom", "skyEnv", "clouds"]


# The world editor's cursors (24 x 24, hot spot in the middle) and the
# handle icons drawn over every object (default white, selected yellow,
# locked red).
EDITOR_CURSOR = 24


def draw_sign_cursor(signs):
    size = EDITOR_CURSOR
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            for rgba, test in signs:
                hits = sum(1 for sy in range(4) for sx in range(4)
                           if test(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                if hits:
                    pixels[y][x] = over(pixels[y][x], rgba[:3] + (int(rgba[3] * hits / 16.0),))
    return pixels


def draw_editor():
    dark, light = (16, 22, 38, 255), (250, 250, 250, 255)
    cross = [bar(3, 12, 21, 12, 1.6), bar(12, 3, 12, 21, 1.6)]
    hand = draw_sign_cursor([(dark, circle(12, 12, 7)), (light, circle(12, 12, 5.5))])
    rotate = draw_sign_cursor([(dark, ring(12, 12, 9, 5)), (light, ring(12, 12, 8, 6))])
    move = draw_sign_cursor([(dark, test) for test in cross] +
                            [(dark, polygon(p)) for p in ([(12, 0), (7, 6), (17, 6)], [(12, 24), (7, 18), (17, 18)],
                                                          [(0, 12), (6, 7), (6, 17)], [(24, 12), (18, 7), (18, 17)])])
    handles = [("handleDefault.png", (250, 250, 250)), ("handleSelect.png", (255, 214, 0)),
               ("handleLocked.png", (214, 48, 40))]
    pictures = [("editor/hand.png", hand), ("editor/rotate.png", rotate), ("editor/move.png", move)]
    for name, colour in handles:
        pixels = [[(16, 22, 38, 255)] * 8 for _ in range(8)]
        for y in range(1, 7):
            for x in range(1, 7):
                pixels[y][x] = colour + (255,)
        pictures.append(("editor/" + name, pixels))
    return pictures


# The 3D scene's crosshair (24 x 24, its centre on the view's centre): four
# light arms with dark edges around a gap and a dot, seen on sky and grass.
def draw_crosshair():
    dark, light = (16, 22, 38, 220), (250, 250, 250, 255)
    arms = [(12, 2, 12, 8), (12, 16, 12, 22), (2, 12, 8, 12), (16, 12, 22, 12)]
    signs = [(dark, bar(x0, y0, x1, y1, 1.9)) for x0, y0, x1, y1 in arms] + [(dark, circle(12, 12, 2.2))]
    signs += [(light, bar(x0, y0, x1, y1, 0.8)) for x0, y0, x1, y1 in arms] + [(light, circle(12, 12, 1.1))]
    return draw_sign_cursor(signs)


def main():
    os.makedirs(ART, exist_ok=True)
    os.makedirs(os.path.join(ART, "editor"), exist_ok=True)
    pictures = [("arrow.png", draw_arrow()), ("skin.png", draw_skin())]
    for suffix, (top, bottom) in sorted(PANEL_STATES.items()):
        pictures.append(("panel" + suffix + ".png", draw_panel(top, bottom)))
    pictures.extend(draw_icons())
    pictures.append(("iconNews.png", draw_small_icon()))
    pictures.append(("scroll.png", draw_scroll()))
    pictures.append(("popup.png", draw_popup()))
    pictures.append(("window.png", draw_window()))
    pictures.append(("tabs.png", draw_tabs()))
    pictures.append(("slider.png", draw_slider()))
    pictures.append(("page.png", draw_page()))
    pictures.append(("splash.png", draw_splash()))
    pictures.append(("progress.png", draw_progress()))
    pictures.extend(draw_editor())
    pictures.append(("crosshair.png", draw_crosshair()))
    for name, pixels in pictures:
        path = os.path.normpath(os.path.join(ART, name))
        write_png(path, pixels)
        print("wrote " + path)
    os.makedirs(SCENE, exist_ok=True)
    for name, pixels in draw_scene():
        path = os.path.normpath(os.path.join(SCENE, name))
        write_png(path, pixels)
        print("wrote " + path)
    write_png(os.path.normpath(os.path.join(SCENE, "towerStone.png")), draw_tower_stone())
    print("wrote " + os.path.normpath(os.path.join(SCENE, "towerStone.png")))
    for name, samples in draw_sounds():
        path = os.path.normpath(os.path.join(SCENE, name))
        write_wav(path, samples)
        print("wrote " + path)
    for name, pixels in draw_building():
        path = os.path.normpath(os.path.join(SCENE, name))
        write_png(path, pixels)
        print("wrote " + path)
    os.makedirs(LIGHTING, exist_ok=True)
    for name, pixels, channels in draw_lighting():
        path = os.path.normpath(os.path.join(LIGHTING, name))
        write_png(path, pixels, channels)
        print("wrote " + path)
    write_scene_actors()
    path = os.path.normpath(os.path.join(SCENE, "sky.dml"))
    with open(path, "w") as out:
        out.write("\n".join(SCENE_SKY_LIST) + "\n")
    print("wrote " + path)
    os.makedirs(LAUNCHER_IMAGES, exist_ok=True)
    for name, pixels in draw_launcher():
        path = os.path.normpath(os.path.join(LAUNCHER_IMAGES, name))
        write_png(path, pixels)
        print("wrote " + path)


if __name__ == "__main__":
    main()
