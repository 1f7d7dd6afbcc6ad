#!/usr/bin/env python3
# Draws the program's icon (a handheld whose screen shows two sync arrows) from one list of shapes,
# both as the SVG source data/icons/brisvel.svg and as the PNG files of the hicolor sizes under
# data/icons/hicolor/<N>x<N>/apps/brisvel.png, with a small rasteriser of its own (4 x 4 samples a
# pixel), so that nothing outside Python's standard library is needed. The outputs are committed;
# run this again after changing the shapes.
# Usage: scripts/make-icons.py [SOURCE_ROOT]
import math
import os
import struct
import sys
import zlib

VIEW = 256  # the design's square, in units
SIZES = [16, 32, 48, 64, 128, 256]
SAMPLES = 4  # per pixel and axis

BODY = (0x2C, 0x3E, 0x50)
EDGE = (0x1B, 0x26, 0x31)
SCREEN = (0xD6, 0xEE, 0xD8)
KEYS = (0x8F, 0xA3, 0xB1)
ORANGE = (0xF3, 0x8B, 0x12)
BLUE = (0x21, 0x7F, 0xD6)

CX, CY, R, W = 128, 100, 40, 14  # the arrows' circle on the screen, and their width


def arrow(start, end, colour):
    """An arc of the arrows' circle from angle start to end (degrees, clockwise on the screen, 0
    pointing right), its head at the end."""
    t = math.radians(end)
    base = (CX + R * math.cos(t), CY + R * math.sin(t))
    normal = (math.cos(t), math.sin(t))
    tangent = (-math.sin(t), math.cos(t))
    half, length = 17, 22
    head = [
        (base[0] + normal[0] * half, base[1] + normal[1] * half),
        (base[0] + tangent[0] * length, base[1] + tangent[1] * length),
        (base[0] - normal[0] * half, base[1] - normal[1] * half),
    ]
    return [("arc", (start, end), colour), ("polygon", head, colour)]


# Drawn in order, each over the ones before.
SHAPES = [
    ("rrect", (58, 16, 198, 240, 26), EDGE),
    ("rrect", (64, 22, 192, 234, 21), BODY),
    ("rrect", (80, 42, 176, 158, 8), SCREEN),
    ("circle", (98, 196, 13), KEYS),
    ("circle", (158, 196, 13), KEYS),
    ("rrect", (116, 186, 140, 206, 6), KEYS),
] + arrow(195, 320, ORANGE) + arrow(15, 140, BLUE)


def inside(shape, x, y):
    kind, g, _ = shape
    if kind == "rrect":
        x0, y0, x1, y1, r = g
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    if kind == "circle":
        cx, cy, r = g
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "arc":
        d = math.hypot(x - CX, y - CY)
        if abs(d - R) > W / 2:
            return False
        a = math.degrees(math.atan2(y - CY, x - CX)) % 360
        start, end = g
        return (a - start) % 360 <= (end - start) % 360
    if kind == "polygon":
        hit = False
        for i in range(len(g)):
            (ax, ay), (bx, by) = g[i], g[i - 1]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    raise ValueError(kind)


def bounds(shape):
    kind, g, _ = shape
    if kind == "rrect":
        return g[0], g[1], g[2], g[3]
    if kind == "circle":
        return g[0] - g[2], g[1] - g[2], g[0] + g[2], g[1] + g[2]
    if kind == "arc":
        return CX - R - W, CY - R - W, CX + R + W, CY + R + W
    xs, ys = [p[0] for p in g], [p[1] for p in g]
    return min(xs), min(ys), max(xs), max(ys)


def render(size):
    """RGBA rows of the icon at size x size pixels."""
    scale = VIEW / size
    rows = []
    boxes = [bounds(s) for s in SHAPES]
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    colour = None
                    for shape, (x0, y0, x1, y1) in zip(SHAPES, boxes):
                        if x0 <= x <= x1 and y0 <= y <= y1 and inside(shape, x, y):
                            colour = shape[2]
                    if colour is not None:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            n = SAMPLES * SAMPLES
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def hexcolour(c):
    return "#%02x%02x%02x" % c


def svg():
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (VIEW, VIEW, VIEW, VIEW),
           "  <title>Brisvel</title>"]
    for kind, g, colour in SHAPES:
        fill = hexcolour(colour)
        if kind == "rrect":
            x0, y0, x1, y1, r = g
            out.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                       % (x0, y0, x1 - x0, y1 - y0, r, fill))
        elif kind == "circle":
            out.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (g[0], g[1], g[2], fill))
        elif kind == "arc":
            (s, e) = (math.radians(g[0]), math.radians(g[1]))
            large = 1 if (g[1] - g[0]) % 360 > 180 else 0
            out.append('  <path d="M %.2f %.2f A %g %g 0 %d 1 %.2f %.2f" fill="none" stroke="%s" '
                       'stroke-width="%g"/>'
                       % (CX + R * math.cos(s), CY + R * math.sin(s), R, R, large,
                          CX + R * math.cos(e), CY + R * math.sin(e), fill, W))
        else:
            points = " ".join("%.2f,%.2f" % p for p in g)
            out.append('  <polygon points="%s" fill="%s"/>' % (points, fill))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    icons = os.path.join(root, "data", "icons")
    os.makedirs(icons, exist_ok=True)
    with open(os.path.join(icons, "brisvel.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        folder = os.path.join(icons, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "brisvel.png"), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
