#!/usr/bin/python3
"""Writes the hand-made seeds of fuzz/seeds/pdf_font: one-page PDFs whose font dictionaries take
the decoding paths of the PDF fonts (Differences, ToUnicode with ligatures, Type 3, predefined
CMaps, a font program that cannot be read, a ToUnicode map with gaps the glyph names fill, an
embedded TrueType program read through its own cmap with and without a glyph map). Run from the
repository root; the TrueType program is the DejaVu subset of fuzz/seeds/otf."""
import os
import zlib

CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
        b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        b"3 beginbfchar <0003> <0020> <0005> <00660069> <0006> <D835DC00> endbfchar\n"
        b"1 beginbfrange <0010> <0020> <0041> endbfrange\nendcmap end end\n")


def stream(data, entries=b"", deflate=False):
    if deflate:
        data = zlib.compress(data)
        entries += b" /Filter /FlateDecode"
    return b"<< /Length %d %s >>\nstream\n%s\nendstream" % (len(data), entries, data)


def pdf(objects):
    out = b"%PDF-1.4\n"
    offsets = {}
    objects = dict(objects)
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                  b" /Resources << /Font << /F1 10 0 R >> >> >>")
    objects[4] = stream(b"BT /F1 12 Tf 72 700 Td (ABC) Tj <00030005> Tj ET")
    size = max(objects) + 1
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return out


with open("fuzz/seeds/otf/dejavu-subset.ttf", "rb") as f:
    TRUETYPE = f.read()
GAPPED_CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /G def\n"
               b"1 begincodespacerange <00> <FF> endcodespacerange\n"
               b"1 beginbfchar <41> <0041> endbfchar\nendcmap end end\n")


def program_font(glyph_map):
    return {10: b"<< /Type /Font /Subtype /Type0 /BaseFont /Z /Encoding /Identity-H"
                b" /DescendantFonts [12 0 R] >>",
            12: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Z /DW 1000 /CIDToGIDMap " + glyph_map +
                b" /FontDescriptor 13 0 R >>",
            13: b"<< /Type /FontDescriptor /FontName /Z /Flags 4 /Ascent 800 /Descent -200 /FontFile2 15 0 R >>",
            14: stream(bytes([0, 0, 0, 3, 0, 5, 0, 1, 0xFF, 0xFF, 0, 2]), deflate=True),
            15: stream(TRUETYPE, b"/Length1 %d" % len(TRUETYPE), deflate=True)}


SEEDS = {
    "differences.pdf": {10: b"<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 0 /LastChar 255"
                            b" /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [5 /g123 /.notdef"
                            b" 65 /A 128 /A /Aring /f_f_i] >> /ToUnicode 11 0 R >>",
                        11: stream(CMAP, deflate=True)},
    "identity-tounicode.pdf": {10: b"<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding /Identity-H"
                                   b" /DescendantFonts [12 0 R] /ToUnicode 11 0 R >>",
                               11: stream(CMAP),
                               12: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Y /DW 1000"
                                   b" /W [1 [500 600] 10 12 700] /FontDescriptor 13 0 R >>",
                               13: b"<< /Type /FontDescriptor /FontName /Y /Flags 4 /Ascent 800"
                                   b" /Descent -200 /CIDSet 14 0 R /FontFile2 15 0 R >>",
                               14: stream(b"\xff\xf0"),
                               15: stream(b"\x00\x01\x00\x00\x00\x03broken")},
    "predefined.pdf": {10: b"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /GBK-EUC-V"
                           b" /DescendantFonts [12 0 R] >>",
                       12: b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light"
                           b" /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>"},
    "type3.pdf": {10: b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0]"
                      b" /CharProcs << /g1 11 0 R >> /Encoding << /Differences [65 /g1 /g2 /H] >>"
                      b" /FirstChar 65 /LastChar 67 /Widths [500 500 500] >>",
                  11: stream(b"500 0 d0")},
    "tounicode-gaps.pdf": {10: b"<< /Type /Font /Subtype /TrueType /BaseFont /W /FirstChar 0 /LastChar 255"
                               b" /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /uni1D44E /u1D44F"
                               b" /uniD835DC50 /ffi /g7 /uni00410042] >> /ToUnicode 11 0 R >>",
                           11: stream(GAPPED_CMAP)},
    "program-cmap.pdf": program_font(b"/Identity"),
    "program-cmap-glyph-map.pdf": program_font(b"14 0 R"),
    "standard-encoding.pdf": {10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman"
                                  b" /Encoding /StandardEncoding >>"},
}

os.makedirs("fuzz/seeds/pdf_font", exist_ok=True)
for name, objects in SEEDS.items():
    with open(os.path.join("fuzz/seeds/pdf_font", name), "wb") as f:
        f.write(pdf(objects))
