#!/usr/bin/env python3
"""Generates the PDF reader's data tables from public data installed by Debian packages.

Run by resources/CMakeLists.txt when the build is configured; nothing it writes is committed.

  make_pdf_tables.py OUTDIR [--poppler-data DIR] [--aglfn DIR] [--afm DIR]

Sources (see resources/SOURCES.md):
  * poppler-data  cMap/Adobe-*/*     Adobe's text CMap resources, BSD-3-Clause (Adobe).
                  Only the cMap/ tree is read; cidToUnicode/ is never opened.
  * aglfn         glyphlist.txt, zapfdingbats.txt, aglfn.txt: Adobe Glyph List, BSD-3-Clause (Adobe).
  * fonts-urw-base35  *.afm: only the numbers (advance widths, codes) and glyph names are taken.

Outputs in OUTDIR, with MANIFEST listing "resource-name<TAB>file" per line:
  cmaps/C<NAME>.bcmap  one predefined CMap in the compact binary form read by pdf/CMap.cpp
  GB2312.bin           (CID, Unicode) pairs, 32-bit little-endian, from Adobe-GB1-UCS2
  ADOBEGLYPH.txt       "name;XXXX" lines, the first code of each glyph list entry
  DINGBATS.txt         "CC<TAB>XXXX" lines, ZapfDingbats code to Unicode
  STD14WIDTHS.bin      eight tables of 226 signed 16-bit little-endian widths for codes 30..255

Only the standard library is used. Files are rewritten only when their content changes, so a
reconfigure rebuilds nothing.
"""

import argparse
import os
import re
import struct
import sys

# The predefined CMaps the reader offers, by the name a PDF gives them (looked up without regard
# to case among the poppler-data files).
PREDEFINED = """
78-EUC-H 78-EUC-V 78-H 78-RKSJ-H 78-RKSJ-V 78-V 78MS-RKSJ-H 78MS-RKSJ-V 83PV-RKSJ-H 90MS-RKSJ-H
90MS-RKSJ-V 90MSP-RKSJ-H 90MSP-RKSJ-V 90PV-RKSJ-H 90PV-RKSJ-V ADD-H ADD-RKSJ-H ADD-RKSJ-V ADD-V
ADOBE-CNS1-0 ADOBE-CNS1-1 ADOBE-CNS1-2 ADOBE-CNS1-3 ADOBE-CNS1-4 ADOBE-CNS1-5 ADOBE-CNS1-6
ADOBE-CNS1-UCS2 ADOBE-GB1-0 ADOBE-GB1-1 ADOBE-GB1-2 ADOBE-GB1-3 ADOBE-GB1-4 ADOBE-GB1-5
ADOBE-GB1-UCS2 ADOBE-JAPAN1-0 ADOBE-JAPAN1-1 ADOBE-JAPAN1-2 ADOBE-JAPAN1-3 ADOBE-JAPAN1-4
ADOBE-JAPAN1-5 ADOBE-JAPAN1-6 ADOBE-JAPAN1-UCS2 ADOBE-KOREA1-0 ADOBE-KOREA1-1 ADOBE-KOREA1-2
ADOBE-KOREA1-UCS2 B5-H B5-V B5PC-H B5PC-V CNS-EUC-H CNS-EUC-V CNS1-H CNS1-V CNS2-H CNS2-V
ETEN-B5-H ETEN-B5-V ETENMS-B5-H ETENMS-B5-V ETHK-B5-H ETHK-B5-V EUC-H EUC-V EXT-H EXT-RKSJ-H
EXT-RKSJ-V EXT-V GB-EUC-H GB-H GB-V GBK-EUC-H GBK-EUC-V GBK2K-H GBK2K-V GBKP-EUC-H GBKP-EUC-V
GBPC-EUC-H GBPC-EUC-V GBT-EUC-H GBT-EUC-V GBT-H GBT-V GBTPC-EUC-H GBTPC-EUC-V H HANKAKU HIRAGANA
HKDLA-B5-H HKDLA-B5-V HKDLB-B5-H HKDLB-B5-V HKGCCS-B5-H HKGCCS-B5-V HKM314-B5-H HKM314-B5-V
HKM471-B5-H HKM471-B5-V HKSCS-B5-H HKSCS-B5-V KATAKANA KSC-EUC-H KSC-EUC-V KSC-H KSC-JOHAB-H
KSC-JOHAB-V KSC-V KSCMS-UHC-H KSCMS-UHC-HW-H KSCMS-UHC-HW-V KSCMS-UHC-V KSCPC-EUC-H KSCPC-EUC-V
NWP-H NWP-V RKSJ-H RKSJ-V ROMAN UNICNS-UCS2-H UNICNS-UCS2-V UNICNS-UTF16-H UNICNS-UTF16-V
UNICNS-UTF32-H UNICNS-UTF32-V UNICNS-UTF8-H UNICNS-UTF8-V UNIGB-UCS2-H UNIGB-UCS2-V
UNIGB-UTF16-H UNIGB-UTF16-V UNIGB-UTF32-H UNIGB-UTF32-V UNIGB-UTF8-H UNIGB-UTF8-V
UNIJIS-UCS2-H UNIJIS-UCS2-HW-H UNIJIS-UCS2-HW-V UNIJIS-UCS2-V UNIJIS-UTF16-H UNIJIS-UTF16-V
UNIJIS-UTF32-H UNIJIS-UTF32-V UNIJIS-UTF8-H UNIJIS-UTF8-V UNIJIS2004-UTF16-H UNIJIS2004-UTF16-V
UNIJIS2004-UTF32-H UNIJIS2004-UTF32-V UNIJIS2004-UTF8-H UNIJIS2004-UTF8-V UNIJISPRO-UCS2-HW-V
UNIJISPRO-UCS2-V UNIJISPRO-UTF8-V UNIJISX0213-UTF32-H UNIJISX0213-UTF32-V
UNIJISX02132004-UTF32-H UNIJISX02132004-UTF32-V UNIKS-UCS2-H UNIKS-UCS2-V UNIKS-UTF16-H
UNIKS-UTF16-V UNIKS-UTF32-H UNIKS-UTF32-V UNIKS-UTF8-H UNIKS-UTF8-V V WP-SYMBOL
""".split()

CMAP_LICENCE = "poppler-data cMap/, BSD-3-Clause, Copyright Adobe"

# Record types of the binary form.
T_CODESPACE, T_NOTDEF, T_CIDCHAR, T_CIDRANGE, T_UNICHAR, T_UNIRANGE = range(6)


def write_if_changed(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


# ---------------------------------------------------------------------------------------------
# Text CMaps

TOKEN = re.compile(rb"<[0-9A-Fa-f\s]*>|\[|\]|/[^\s/<>\[\]()%]*|\([^)]*\)|[^\s/<>\[\]()%]+")


def tokens(data):
    data = re.sub(rb"%[^\r\n]*", b"", data)
    return TOKEN.findall(data)


def hexbytes(tok):
    return bytes.fromhex(re.sub(rb"\s", b"", tok[1:-1]).decode("ascii"))


def first_code_point(units):
    """The first code point of UTF-16BE bytes (a surrogate pair gives its combined value)."""
    if len(units) < 2:
        return units[0] if units else 0
    u = (units[0] << 8) | units[1]
    if 0xD800 <= u <= 0xDBFF and len(units) >= 4:
        low = (units[2] << 8) | units[3]
        if 0xDC00 <= low <= 0xDFFF:
            return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)
    return u


class TextCMap:
    def __init__(self, path):
        self.codespace = []  # (nbytes, lo, hi)
        self.entries = []  # (type, nbytes, lo, hi, value) in file order
        self.usecmap = None
        self.wmode = 0
        self.cmaptype = 1
        toks = tokens(open(path, "rb").read())
        i = 0
        n = len(toks)

        def code(tok):
            b = hexbytes(tok)
            return len(b), int.from_bytes(b, "big") if b else 0

        while i < n:
            t = toks[i]
            if t == b"usecmap" and i > 0 and toks[i - 1].startswith(b"/"):
                self.usecmap = toks[i - 1][1:].decode("ascii")
            elif t == b"/WMode" and i + 1 < n:
                self.wmode = int(toks[i + 1])
            elif t == b"/CMapType" and i + 1 < n:
                self.cmaptype = int(toks[i + 1])
            elif t == b"begincodespacerange":
                i += 1
                while toks[i] != b"endcodespacerange":
                    nb, lo = code(toks[i])
                    _, hi = code(toks[i + 1])
                    self.codespace.append((nb, lo, hi))
                    i += 2
            elif t in (b"begincidrange", b"beginnotdefrange"):
                kind = T_CIDRANGE if t == b"begincidrange" else T_NOTDEF
                end = b"endcidrange" if kind == T_CIDRANGE else b"endnotdefrange"
                i += 1
                while toks[i] != end:
                    nb, lo = code(toks[i])
                    _, hi = code(toks[i + 1])
                    self.entries.append((kind, nb, lo, hi, int(toks[i + 2])))
                    i += 3
            elif t == b"begincidchar":
                i += 1
                while toks[i] != b"endcidchar":
                    nb, c = code(toks[i])
                    self.entries.append((T_CIDCHAR, nb, c, c, int(toks[i + 1])))
                    i += 2
            elif t == b"beginbfchar":
                i += 1
                while toks[i] != b"endbfchar":
                    nb, c = code(toks[i])
                    dst = hexbytes(toks[i + 1])
                    v = first_code_point(dst)
                    if v != 0xFFFD:
                        self.entries.append((T_UNICHAR, nb, c, c, v))
                    i += 2
            elif t == b"beginbfrange":
                i += 1
                while toks[i] != b"endbfrange":
                    nb, lo = code(toks[i])
                    _, hi = code(toks[i + 1])
                    if toks[i + 2] == b"[":
                        j = i + 3
                        c = lo
                        while toks[j] != b"]":
                            v = first_code_point(hexbytes(toks[j]))
                            if v != 0xFFFD:
                                self.entries.append((T_UNICHAR, nb, c, c, v))
                            c += 1
                            j += 1
                        i = j + 1
                    else:
                        dst = hexbytes(toks[i + 2])
                        v = first_code_point(dst)
                        if len(dst) > 4 or (len(dst) == 4 and v <= 0xFFFF):
                            # Several characters per code: keep the first, which does not rise.
                            for c in range(lo, hi + 1):
                                self.entries.append((T_UNICHAR, nb, c, c, v))
                        elif v != 0xFFFD:
                            self.entries.append((T_UNIRANGE, nb, lo, hi, v))
                        i += 3
            i += 1


# ---------------------------------------------------------------------------------------------
# The binary form

def number(v):
    assert v >= 0, v
    groups = [v & 0x7F]
    v >>= 7
    while v:
        groups.append(v & 0x7F)
        v >>= 7
    groups.reverse()
    return bytes([g | 0x80 for g in groups[:-1]] + [groups[-1]])


def signed(v):
    return number(2 * v if v >= 0 else -2 * v - 1)


def value_bytes(v, d):
    return v.to_bytes(d, "big")


def value_size(v):
    return 1 if v <= 0xFF else 2 if v <= 0xFFFF else 3 if v <= 0xFFFFFF else 4


def encode_records(kind, items):
    """Records of one type for items (nbytes, lo, hi, value), greedily grouped into runs that share
    the data size and ascend; the sequence flag is set for runs whose entries follow one another."""
    out = bytearray()
    i = 0
    while i < len(items):
        nb, lo, hi, val = items[i]
        if kind in (T_UNICHAR, T_UNIRANGE):
            d = max(2, value_size(val))
        else:
            d = nb
        run = [items[i]]
        seq = None
        j = i + 1
        while j < len(items):
            nb2, lo2, hi2, val2 = items[j]
            prev = run[-1]
            if kind in (T_UNICHAR, T_UNIRANGE):
                if kind == T_UNIRANGE and value_size(val2) > d:
                    break
            elif nb2 != nb:
                break
            if lo2 <= prev[2]:
                break
            if kind == T_CODESPACE or kind == T_NOTDEF:
                pass
            else:
                contiguous = lo2 == prev[2] + 1
                if seq is None:
                    seq = contiguous
                elif seq != contiguous:
                    break
            run.append(items[j])
            j += 1
        s = 1 if seq else 0
        out.append((kind << 5) | (s << 4) | (d - 1))
        out += number(len(run))
        prev = None
        for (nb2, lo2, hi2, val2) in run:
            if kind == T_CODESPACE:
                out += value_bytes(lo2, d) if prev is None else number(lo2 - prev[2] - 1)
                out += number(hi2 - lo2)
            elif kind == T_NOTDEF:
                out += value_bytes(lo2, d) if prev is None else number(lo2 - prev[2] - 1)
                out += number(hi2 - lo2) + number(val2)
            elif kind == T_CIDCHAR:
                if prev is None:
                    out += value_bytes(lo2, d) + number(val2)
                else:
                    if not s:
                        out += number(lo2 - prev[2] - 1)
                    out += signed(val2 - prev[3] - 1)
            elif kind == T_CIDRANGE:
                if prev is None:
                    out += value_bytes(lo2, d)
                elif not s:
                    out += number(lo2 - prev[2] - 1)
                out += number(hi2 - lo2) + number(val2)
            elif kind == T_UNICHAR:
                if prev is None:
                    out += value_bytes(lo2, 2) + value_bytes(val2, d)
                else:
                    if not s:
                        out += number(lo2 - prev[2] - 1)
                    out += signed(val2 - prev[3] - 1)
            elif kind == T_UNIRANGE:
                if prev is None:
                    out += value_bytes(lo2, 2)
                elif not s:
                    out += number(lo2 - prev[2] - 1)
                out += number(hi2 - lo2) + value_bytes(val2, d)
            prev = (nb2, lo2, hi2, val2)
        i = j
    return bytes(out)


def binary_cmap(cmap, source_name):
    cid_to_unicode = cmap.cmaptype == 2
    out = bytearray([(4 if cid_to_unicode else 2 + cmap.wmode)])
    comment = ("%s from %s" % (source_name, CMAP_LICENCE)).encode("ascii")
    out += b"\xe0" + number(len(comment)) + comment
    if cmap.usecmap:
        name = cmap.usecmap.encode("ascii")
        out += b"\xe1" + number(len(name)) + name
    out += encode_records(T_CODESPACE, [(nb, lo, hi, 0) for nb, lo, hi in cmap.codespace])
    # Consecutive entries of one type form the runs; the order of the file is kept otherwise.
    k = 0
    entries = cmap.entries
    while k < len(entries):
        kind = entries[k][0]
        m = k
        while m < len(entries) and entries[m][0] == kind:
            m += 1
        items = [e[1:] for e in entries[k:m]]
        if kind in (T_UNICHAR, T_UNIRANGE):
            assert all(e[2] <= 0xFFFF for e in items), source_name
        out += encode_records(kind, items)
        k = m
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# Glyph list, dingbats and widths

def read_glyphlist(path):
    names = {}
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, codes = line.split(";")
        names.setdefault(name, int(codes.split()[0], 16))
    return names


def read_afm(path):
    """(code, width, name) per character metric line of an AFM file."""
    rows = []
    for line in open(path, encoding="latin-1"):
        if not line.startswith("C "):
            continue
        fields = {}
        for part in line.split(";"):
            words = part.split()
            if len(words) >= 2:
                fields[words[0]] = words[1]
        rows.append((int(fields["C"]), int(float(fields["WX"])), fields.get("N", "")))
    return rows


def aglfn_names(path):
    """Unicode value -> the one glyph name the list for new fonts gives it."""
    names = {}
    for line in open(path, encoding="ascii"):
        if line.startswith("#") or not line.strip():
            continue
        code, name, _ = line.strip().split(";", 2)
        names[int(code, 16)] = name
    return names


WIDTH_FONTS = [  # table order of STD14WIDTHS
    ("NimbusSans-Regular", "helvetica"), ("NimbusSans-Bold", "helvetica"),
    ("NimbusRoman-Regular", "times"), ("NimbusRoman-Italic", "times"),
    ("NimbusRoman-Bold", "times"), ("NimbusRoman-BoldItalic", "times"),
    ("StandardSymbolsPS", "builtin"), ("D050000L", "builtin"),
]
# Codes 30 and 31 of the text fonts hold these two values.
LOW_CODES = {"helvetica": (905, -212), "times": (891, -216), "builtin": (0, 0)}
WINANSI_UNUSED = {127, 129, 141, 143, 144, 157, 160, 173}


def width_by_unicode(by_name, agl_names, glyphs, u):
    """The advance of the glyph for Unicode value u: under its name in the list for new fonts when
    the font has it, else under another glyph list name of that value."""
    name = agl_names.get(u)
    if name in by_name:
        return by_name[name]
    for other, v in glyphs.items():
        if v == u and other in by_name:
            return by_name[other]
    raise KeyError("no glyph for U+%04X" % u)


def widths(afm_dir, agl_names, glyphs):
    out = bytearray()
    for font, family in WIDTH_FONTS:
        rows = read_afm(os.path.join(afm_dir, font + ".afm"))
        by_name = {name: wx for _, wx, name in rows}
        by_code = {c: wx for c, wx, _ in rows if c >= 0}
        table = list(LOW_CODES[family])
        for code in range(32, 256):
            if family == "builtin":
                w = by_code.get(code, 0)
            elif code in WINANSI_UNUSED:
                w = 0
            else:
                w = width_by_unicode(by_name, agl_names, glyphs, ord(bytes([code]).decode("cp1252")))
            table.append(w)
        out += struct.pack("<226h", *table)
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--poppler-data", default="/usr/share/poppler")
    ap.add_argument("--aglfn", default="/usr/share/aglfn")
    ap.add_argument("--afm", default="/usr/share/fonts/type1/urw-base35")
    args = ap.parse_args()
    out = args.outdir
    manifest = []

    cmap_root = os.path.join(args.poppler_data, "cMap")
    files = {}
    for ordering in sorted(os.listdir(cmap_root)):
        if not ordering.startswith("Adobe-"):
            continue
        for name in sorted(os.listdir(os.path.join(cmap_root, ordering))):
            files.setdefault(name.upper(), (ordering, name))
    missing = [n for n in PREDEFINED if n not in files]
    if missing:
        sys.exit("make_pdf_tables: CMaps missing from %s: %s" % (cmap_root, " ".join(missing)))
    for upper in PREDEFINED:
        ordering, name = files[upper]
        cmap = TextCMap(os.path.join(cmap_root, ordering, name))
        rel = os.path.join("cmaps", "C" + upper + ".bcmap")
        write_if_changed(os.path.join(out, rel), binary_cmap(cmap, ordering + "/" + name))
        manifest.append(("C" + upper, rel))

    gb = TextCMap(os.path.join(cmap_root, "Adobe-GB1", "Adobe-GB1-UCS2"))
    pairs = {}
    for kind, _, lo, hi, v in gb.entries:
        for cid in range(lo, hi + 1):
            pairs.setdefault(cid, v + (cid - lo if kind == T_UNIRANGE else 0))
    gbdata = b"".join(struct.pack("<II", cid, pairs[cid]) for cid in sorted(pairs) if cid > 0)
    write_if_changed(os.path.join(out, "GB2312.bin"), gbdata)
    manifest.append(("GB2312", "GB2312.bin"))

    glyphs = read_glyphlist(os.path.join(args.aglfn, "glyphlist.txt"))
    text = "".join("%s;%04X\n" % (name, v) for name, v in glyphs.items())
    write_if_changed(os.path.join(out, "ADOBEGLYPH.txt"), text.encode("ascii"))
    manifest.append(("ADOBEGLYPH", "ADOBEGLYPH.txt"))

    dingbat_names = read_glyphlist(os.path.join(args.aglfn, "zapfdingbats.txt"))
    lines = []
    for code, _, name in read_afm(os.path.join(args.afm, "D050000L.afm")):
        if 0 <= code <= 255:
            v = dingbat_names.get(name, glyphs.get(name))
            if v is not None:
                lines.append("%02X\t%04X\n" % (code, v))
    write_if_changed(os.path.join(out, "DINGBATS.txt"), "".join(lines).encode("ascii"))
    manifest.append(("DINGBATS", "DINGBATS.txt"))

    agl_names = aglfn_names(os.path.join(args.aglfn, "aglfn.txt"))
    write_if_changed(os.path.join(out, "STD14WIDTHS.bin"), widths(args.afm, agl_names, glyphs))
    manifest.append(("STD14WIDTHS", "STD14WIDTHS.bin"))

    write_if_changed(os.path.join(out, "MANIFEST"),
                     "".join("%s\t%s\n" % row for row in manifest).encode("ascii"))


if __name__ == "__main__":
    main()
