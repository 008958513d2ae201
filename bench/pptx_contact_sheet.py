#!/usr/bin/env python3
"""A contact sheet of every preset geometry through the PPTX reader, beside LibreOffice's
rendering of the same deck. bench/pptx_shape_deck.py writes a deck of one preset per slide; the
reader's HTML for it (bench tool pptx_html) gives each slide's shape outline, drawn by
rsvg-convert; LibreOffice saves the deck as PDF and pdftoppm draws its pages. For each preset the
script prints how far the two drawings agree (1 is the same picture), once over all inked pixels
(the shape's area) and once over those darker than the fill's grey, 188 (its outline and inner
lines, even where anti-aliasing lightens them), and writes sheet.png: per preset, ours on the
left and LibreOffice's on the right.
Needs rsvg-convert (librsvg2-bin), soffice and pdftoppm. Standard library otherwise.
Usage: bench/pptx_contact_sheet.py [build folder] [output folder]"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCALE = 0.5  # slide pixels (960 x 720) to sheet pixels
W, H = int(960 * SCALE), int(720 * SCALE)


def read_png(path):
    """Grey levels (0..255, composited on white) of an 8-bit RGB or RGBA PNG, rows of bytes."""
    data = open(path, "rb").read()
    at, idat, width, height, kind = 8, b"", 0, 0, 6
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), "8-bit RGB(A) only"
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    bpp = 4 if kind == 6 else 3
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        filt, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if filt == 1: line[i] = (line[i] + a) & 255
            elif filt == 2: line[i] = (line[i] + b) & 255
            elif filt == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        grey = bytearray(width)
        for x in range(width):
            r, g, bl = line[x * bpp:x * bpp + 3]
            alpha = line[x * bpp + 3] if bpp == 4 else 255
            grey[x] = (((r * 299 + g * 587 + bl * 114) // 1000) * alpha + 255 * (255 - alpha)) // 255
        rows.append(grey)
    return rows


def read_pgm(path):
    data = open(path, "rb").read()
    fields = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    body = data[fields.end():]
    return [bytearray(body[y * width:(y + 1) * width]) for y in range(height)]


def write_png(path, rows):
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 0, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def ink(rows, darker=240):
    """Pixels darker than `darker`, one integer bit mask per row."""
    return [int("".join("1" if v < darker else "0" for v in row) or "0", 2) for row in rows]


def widened(masks, reach=2):
    """Every inked pixel grown by `reach` pixels across and down."""
    across = []
    for m in masks:
        grown = m
        for s in range(1, reach + 1):
            grown |= m << s | m >> s
        across.append(grown)
    return [_or(across[max(0, y - reach):y + reach + 1]) for y in range(len(across))]


def _or(rows):
    out = 0
    for r in rows:
        out |= r
    return out


def overlap(a, b, darker=240):
    """The share of both drawings' ink that the other drawing has within two pixels (1: the
    same picture; a line one pixel off still counts)."""
    ma, mb = ink(a, darker), ink(b, darker)
    wa, wb = widened(ma), widened(mb)
    total = sum(bin(m).count("1") for m in ma + mb)
    if total == 0:
        return 1.0
    near = sum(bin(x & y).count("1") for x, y in zip(ma, wb)) + sum(bin(x & y).count("1") for x, y in zip(mb, wa))
    return near / total


def outlines(html):
    """Per slide, the reader's shape outline as a stand-alone SVG of the whole slide."""
    out = []
    for slide in html.split('<div class="slide part"')[1:]:
        start = slide.find('class="oo-shape"')
        if start < 0:
            out.append(None)
            continue
        open_at = slide.rfind("<svg", 0, start)
        body_at = slide.find(">", start) + 1
        end = slide.find("</svg>", body_at)
        box = re.search(r"left:([-\d.]+)px;top:([-\d.]+)px", slide[:open_at])
        left, top = (float(box.group(1)), float(box.group(2))) if box else (0, 0)
        inner = re.sub(r"<foreignObject.*?</foreignObject>", "", slide[body_at:end], flags=re.S)
        out.append('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                   'width="960" height="720"><rect width="960" height="720" fill="white"/>'
                   f'<g transform="translate({left},{top})">{inner.replace("&nbsp;", "&#160;")}</g></svg>')
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build")
    outdir = sys.argv[2] if len(sys.argv) > 2 else "."
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="quorlin-contact-")
    deck = os.path.join(work, "presets.pptx")
    subprocess.run([sys.executable, os.path.join(TOP, "bench/pptx_shape_deck.py"), "presets", deck], check=True)
    html = subprocess.run([os.path.join(build, "bench/pptx_html"), deck], check=True, capture_output=True,
                          text=True).stdout
    names = []
    for slide in html.split('<div class="slide part"')[1:]:
        m = re.search(r'shape-type="([^"]+)"', slide)
        names.append(m.group(1) if m else None)
    svgs = outlines(html)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless", "--convert-to", "pdf",
                    "--outdir", work, deck], check=True, capture_output=True)
    subprocess.run(["pdftoppm", "-gray", "-r", str(int(96 * SCALE)), os.path.join(work, "presets.pdf"),
                    os.path.join(work, "lo")], check=True)
    pages = sorted(f for f in os.listdir(work) if f.startswith("lo-") and f.endswith(".pgm"))
    scores, cells = [], []
    for i, svg in enumerate(svgs):
        if svg is None:
            continue  # rect, ellipse and line are drawn by CSS and a plain path, not as outlines
        theirs = read_pgm(os.path.join(work, pages[i])) if i < len(pages) else [bytearray([255] * W)] * H
        path = os.path.join(work, f"ours-{i}")
        open(path + ".svg", "w").write(svg)
        subprocess.run(["rsvg-convert", "-w", str(W), "-h", str(H), "-o", path + ".png", path + ".svg"], check=True)
        ours = read_png(path + ".png")
        scores.append((min(overlap(ours, theirs), overlap(ours, theirs, 180)), overlap(ours, theirs),
                       overlap(ours, theirs, 180), names[i]))
        # A cell: the shape's box and its surroundings from both drawings, halved again, each
        # pixel the darkest of the four it stands for, so thin lines stay.
        def half(rows, y):
            return bytearray(min(rows[y][x], rows[y][x + 1], rows[y + 1][x], rows[y + 1][x + 1]) for x in range(40, 440, 2))
        cell = [half(ours, y) + bytearray([0, 0]) + half(theirs, y) + bytearray([0, 0]) for y in range(40, 260, 2)]
        cell.append(bytearray([0] * len(cell[0])))
        cells.append(cell)
    columns = 6
    sheet = []
    for r in range(0, len(cells), columns):
        group = cells[r:r + columns]
        while len(group) < columns:
            group.append([bytearray([255] * len(cells[0][0]))] * len(cells[0]))
        for y in range(len(group[0])):
            sheet.append(b"".join(bytes(c[y]) for c in group))
    write_png(os.path.join(outdir, "sheet.png"), sheet)
    shutil.rmtree(work)
    print("area  lines preset")
    for _, area, lines, name in sorted(scores):
        print(f"{area:.3f} {lines:.3f} {name}")
    for column, what in ((1, "area"), (2, "lines")):
        values = sorted(s[column] for s in scores)
        print(f"{what}: presets {len(values)}, median {values[len(values) // 2]:.3f}, "
              f"at least 0.95: {sum(v >= 0.95 for v in values)}, below 0.80: {sum(v < 0.80 for v in values)}")


if __name__ == "__main__":
    main()
