#!/usr/bin/env python3
"""Writes PDF seeds that use one piece of data many times: a form drawn again and again (by the
page and by another form), a /W array shared by several composite fonts, an unclosed string on
every line, a long TJ array. Small, so that mutations reach the budgets quickly."""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def pdf(objects):
    out = b"%PDF-1.4\n"
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
    return out + b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)


def stream(dictionary, data):
    packed = zlib.compress(data, 9)
    return b"<< " + dictionary + b" /Filter /FlateDecode /Length %d >>\nstream\n" % len(packed) + packed + b"\nendstream"


def page_objects(content, resources):
    return {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>",
            6: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>",
            4: stream(b"", content),
            5: resources}


def write(name, data):
    with open(os.path.join(HERE, "pdf", name), "wb") as f:
        f.write(data)


FONT = b"/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
objects = page_objects(b"/X0 Do\n" * 8 + b"BT /F1 12 Tf 72 700 Td (end) Tj ET",
                       b"<< /Font << " + FONT + b" >> /XObject << /X0 7 0 R /X1 8 0 R >> >>")
objects[7] = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 5 0 R",
                    b"BT /F1 12 Tf 1 0 0 rg 72 650 Td (" + b"form text " * 10 + b") Tj ET /X1 Do /X1 Do")
objects[8] = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 5 0 R", b"q 0 0 m 1 1 l S Q\n" * 10)
write("reuse-forms.pdf", pdf(objects))

cid = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
       b"/Ordering (Identity) /Supplement 0 >> /W 9 0 R >>")
fonts = b"".join(b"/G%d << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [8 0 R] >> "
                 % i for i in range(2))
content = (b"BT 72 700 Td " + b"".join(b"/G%d 12 Tf <00410042> Tj " % i for i in range(2)) +
           b"[" + b"".join(b"(w%d) -250 " % i for i in range(60)) + b"] TJ ET\n" + b"(\n" * 30 +
           b"BT /G0 12 Tf 72 600 Td (end) Tj ET")
objects = page_objects(content, b"<< /Font << " + fonts + b" >> >>")
objects[8] = cid
objects[9] = b"[0 65535 500 10 [600 700] 0 100 400 " + b"0 65535 500 " * 2 + b"]"
write("reuse-widths-strings.pdf", pdf(objects))

cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <00> <FF> "
        b"endcodespacerange\n2 beginbfrange\n<41> <43> <0061>\n<44> <44> [<0064> <0065>]\nendbfrange\n"
        b"endcmap end end")
simple = b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 68 /Widths 10 0 R /ToUnicode 9 0 R >>"
fonts = b"".join(b"/T%d %d 0 R " % (i, 11 + i) for i in range(3))
spaces = b"/A [/Separation /A /DeviceRGB 8 0 R] /B [/Separation /B /DeviceRGB 8 0 R]"
content = (b"BT 72 700 Td " + b"".join(b"/T%d 12 Tf /A cs 0.5 sc (ABCD) Tj /B cs 1 sc (DCBA) Tj " % i for i in range(3)) +
           b"ET")
objects = page_objects(content, b"<< /Font << " + fonts + b" >> /ColorSpace << " + spaces + b" >> >>")
objects[8] = stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", b"{ dup 0.5 mul exch dup }")
objects[9] = stream(b"", cmap)
objects[10] = b"[500 600 700 800]"
for i in range(3):
    objects[11 + i] = simple
write("reuse-font-data.pdf", pdf(objects))
