#!/usr/bin/env python3
"""Checks that a PNG picture shows something: it decodes, and no single
colour covers more than 90% of it, and it holds at least 16 colours.
Prints the picture's size and colour count; exits with 1 when it is blank
or unreadable.

    python3 tools/checkPicture.py picture.png
"""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_rows(path):
    with open(path, "rb") as stream:
        data = stream.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if not header:
        raise ValueError("no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace:
        raise ValueError("only 8-bit, non-interlaced grey or RGB pictures are read")
    step = CHANNELS[colour]
    stride = width * step
    raw = zlib.decompress(idat)
    if len(raw) < (stride + 1) * height:
        raise ValueError("the picture's data is cut short")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                row[x] = (row[x] + paeth(left, up, corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, step, rows


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip())
        return 2
    try:
        width, height, step, rows = read_rows(sys.argv[1])
    except (OSError, ValueError, zlib.error) as error:
        print("%s: %s" % (sys.argv[1], error))
        return 1
    counts = {}
    for row in rows:
        for x in range(0, len(row), step):
            pixel = row[x:x + step]
            counts[pixel] = counts.get(pixel, 0) + 1
    most = max(counts.values()) if counts else 0
    print("%s: %dx%d, %d colours, the commonest covers %d%%" %
          (sys.argv[1], width, height, len(counts), 100 * most // max(1, width * height)))
    return 0 if len(counts) >= 16 and most * 10 <= width * height * 9 else 1


if __name__ == "__main__":
    sys.exit(main())
