#!/usr/bin/env python3
"""Writes a one-page PDF of N glyphs whose fill colour changes at each glyph: a run and, with
"unique", a style class per glyph (with "cycle", 997 colours in turn). Memory and time of loading
it should grow with N as the text does, a few hundred bytes a glyph at most.

Usage: bench/colour_runs_pdf.py N OUT.pdf [unique|cycle]
then:  bench/pdf_peers.sh build OUT.pdf   (CPU time and peak memory beside pdftotext)
"""
import sys
import zlib


def main():
    count, out = int(sys.argv[1]), sys.argv[2]
    mode = sys.argv[3] if len(sys.argv) > 3 else "unique"
    words = [b"alpha", b"beta", b"gamma", b"delta"]
    parts = [b"BT /F1 10 Tf 1 0 0 1 20 780 Tm 12 TL "]
    shown = line = 0
    while shown < count:
        word = words[line % 4]
        for i in range(60):
            if mode == "cycle":
                colour = b"%.3f 0 0 rg" % ((shown % 997) / 997.0)
            else:
                colour = b"%.4f %.4f %.4f rg" % ((shown & 255) / 255, ((shown >> 8) & 255) / 255,
                                                 ((shown >> 16) & 255) / 255)
            parts.append(colour + b" (" + word[i % len(word):i % len(word) + 1] + b") Tj ")
            shown += 1
            if shown >= count:
                break
        parts.append(b"T* ")
        line += 1
    parts.append(b"ET")
    data = zlib.compress(b"".join(parts), 9)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    pdf = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        pdf += b"%010d 00000 n \n" % offset
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(out, "wb") as f:
        f.write(pdf)


if __name__ == "__main__":
    main()
