#!/usr/bin/python3
"""Checks the font-program readers against fontTools on real fonts from Debian's font packages.

fontTools (Debian's python3-fonttools) reads TrueType fonts of fonts-dejavu-core, OpenType-CFF
and Type 1 fonts of fonts-urw-base35; this script writes what it finds (cmap look-ups, CFF glyph
names, Type 1 built-in encodings) to a file, runs the test binary's FontCrossCheck test over it,
and then reads the WOFF files the test wrote back with fontTools, table by table.

Usage: fonts_crosscheck.py <pdf unit test binary>. Exits 77 (skipped) when fontTools or the
fonts are missing.
"""
import os
import random
import subprocess
import sys
import tempfile

try:
    from fontTools.ttLib import TTFont
    from fontTools.t1Lib import T1Font
except ImportError as error:
    print("skipped:", error)
    sys.exit(77)

TTF = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"]
OTF = ["/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
       "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf"]
T1 = ["/usr/share/fonts/type1/urw-base35/D050000L.t1",
      "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1",
      "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1",
      "/usr/share/fonts/X11/Type1/D050000L.pfb",
      "/usr/share/fonts/X11/Type1/C059-Roman.pfb"]

missing = [p for p in TTF + OTF + T1 if not os.path.exists(p)]
if missing:
    print("skipped: missing", missing)
    sys.exit(77)

rng = random.Random(20261213)


def cmap_lines(path):
    font = TTFont(path)
    best = font.getBestCmap()
    order = font.getGlyphOrder()
    for code, name in sorted(best.items()):
        yield ["cmap", path, code, font.getGlyphID(name)]
    # Codes the font does not map.
    for code in rng.sample(range(0x30000), 200):
        if code not in best:
            yield ["cmap", path, code, 0]
    sub = font["cmap"].getcmap(3, 1)
    if sub is not None and sub.format == 4:
        for code, name in sorted(sub.cmap.items()):
            yield ["format4", path, code, order.index(name)]


def cff_lines(path):
    font = TTFont(path)
    for gid, name in enumerate(font.getGlyphOrder()):
        yield ["cffglyph", path, gid, name]
    yield from cmap_lines(path)


def t1_lines(path):
    font = T1Font(path)
    font.parse()
    raw = open(path, "rb").read()
    if b"/Encoding StandardEncoding def" in raw:
        yield ["t1named", path, "StandardEncoding", 0]
        return
    charstrings = font.font["CharStrings"]
    seen = set()
    count = 0
    for code, name in enumerate(font.font["Encoding"]):
        if name in charstrings and name not in seen:
            seen.add(name)
            yield ["t1glyph", path, code, name]
            count += 1
    yield ["t1count", path, count, 0]


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        expectations = os.path.join(tmp, "fonts.tsv")
        woffs = []
        with open(expectations, "w") as out:
            for path in TTF:
                for line in cmap_lines(path):
                    out.write("\t".join(map(str, line)) + "\n")
            for path in OTF:
                for line in cff_lines(path):
                    out.write("\t".join(map(str, line)) + "\n")
            for path in T1:
                for line in t1_lines(path):
                    out.write("\t".join(map(str, line)) + "\n")
            for path in TTF + OTF:
                woff = os.path.join(tmp, os.path.basename(path) + ".woff")
                woffs.append((path, woff))
                out.write("\t".join(["woff", path, woff, "0"]) + "\n")
        env = dict(os.environ, QUORLIN_FONT_EXPECTATIONS=expectations)
        result = subprocess.run([binary, "--gtest_filter=FontCrossCheck.*"], env=env)
        if result.returncode != 0:
            return result.returncode
        for source, woff in woffs:
            original, written = TTFont(source), TTFont(woff)
            assert written.flavor == "woff", woff
            tags = sorted(t for t in original.reader.keys() if t != "FFTM")
            assert sorted(written.reader.keys()) == tags, (source, tags)
            for tag in tags:
                assert written.reader[tag] == original.reader[tag], (source, tag)
            assert written.getBestCmap() == original.getBestCmap(), source
        print("fonts agree with fontTools:", len(TTF + OTF + T1), "fonts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
