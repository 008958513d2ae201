#!/usr/bin/env python3
"""Writes seeds of work that writes nothing: a stack of graphics states that only grows, a page
whose contents name one stream many times, outline entries that look names up in a name tree, and
slide frames that all show one embedded object. Each is a few kilobytes; a mutation that makes a
reader copy, decode or search again and again runs past the work meter of a fuzzed input, which
the targets check."""
import io
import os
import struct
import zipfile
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def write(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data)


# ---- PDF

def pdf(objects, trailer=b"/Root 1 0 R"):
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    xref = len(out)
    size = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer, xref)
    return bytes(out)


def stream(data):
    packed = zlib.compress(data, 9)
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed + b"\nendstream"


FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
TEXT = b"BT /F1 12 Tf 72 720 Td (A line of the page) Tj ET\n"


def page(contents, extra=b""):
    return (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R"
            b" >> >> /Contents " + contents + extra + b" >>")


def catalog(extra=b""):
    return b"<< /Type /Catalog /Pages 2 0 R" + extra + b" >>"


PAGES = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"

# Graphics states saved and never restored, after the text and around a dash array.
write("pdf", "work-deep-q.pdf", pdf({
    1: catalog(), 2: PAGES, 3: page(b"5 0 R"), 4: FONT,
    5: stream(TEXT + b"[" + b"3 " * 200 + b"] 0 d " + b"q " * 3000)}))

# One stream of 8 KB of path operators named 48 times by the page's contents.
write("pdf", "work-repeated-contents.pdf", pdf({
    1: catalog(), 2: PAGES, 3: page(b"[" + b"5 0 R " * 48 + b"]"), 4: FONT,
    5: stream(TEXT + b"0 0 m\n" * 1365)}))

# Outline entries whose destinations are names missing from a two-level name tree of long keys.
keys = [b"(%s%04d)" % (b"k" * 60, i) for i in range(200)]
leaves = []
objects = {1: catalog(b" /Names << /Dests 6 0 R >> /Outlines 7 0 R"), 2: PAGES, 3: page(b"5 0 R"),
           4: FONT, 5: stream(TEXT)}
for leaf in range(4):
    number = 10 + leaf
    names = b" ".join(key + b" [3 0 R /Fit]" for key in keys[leaf * 50:(leaf + 1) * 50])
    objects[number] = b"<< /Names [" + names + b"] /Limits [" + keys[leaf * 50] + b" " + \
        keys[leaf * 50 + 49] + b"] >>"
    leaves.append(b"%d 0 R" % number)
objects[6] = b"<< /Kids [" + b" ".join(leaves) + b"] >>"
entries = 100
first = 100
for i in range(entries):
    links = b""
    if i > 0: links += b" /Prev %d 0 R" % (first + i - 1)
    if i + 1 < entries: links += b" /Next %d 0 R" % (first + i + 1)
    objects[first + i] = (b"<< /Title (Entry %d) /Parent 7 0 R /Dest (%s%04d)" %
                          (i, b"m" * 60, i) + links + b" >>")
objects[7] = b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (
    first, first + entries - 1, entries)
write("pdf", "work-name-tree.pdf", pdf(objects))


# ---- PPTX: graphic frames that all show one embedded object without a picture of their own.

def compound_file(name, data):
    """A compound file of 4096-byte sectors: the FAT, one directory sector, one stream."""
    end, free, fat_sector, none = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF
    size = 4096
    sectors = (len(data) + size - 1) // size
    fats = 1
    while fats + 1 + sectors > fats * (size // 4):
        fats += 1
    fat = [fat_sector] * fats + [end]
    start = fats + 1
    fat += [start + i + 1 if i + 1 < sectors else end for i in range(sectors)]
    fat += [free] * (fats * (size // 4) - len(fat))
    header = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(16)
    header += struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) + bytes(6)
    header += struct.pack("<9I", 1, fats, fats, 0, 4096, end, 0, end, 0)
    header += struct.pack("<109I", *(list(range(fats)) + [free] * (109 - fats)))

    def entry(entry_name, kind, child, first, length):
        encoded = entry_name.encode("utf-16-le") + b"\0\0" if entry_name else b""
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1 if kind else 0)
                + struct.pack("<III", none, none, child) + bytes(36) + struct.pack("<IQ", first, length))

    directory = entry("Root Entry", 5, 1, end, 0) + entry(name, 2, none, start, len(data))
    directory += entry("", 0, none, 0, 0) * (size // 128 - 2)
    return (header.ljust(size, b"\0") + struct.pack("<%dI" % len(fat), *fat) + directory +
            data.ljust(sectors * size, b"\0"))


NS = (b'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      b'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      b'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def rels(*items):
    return (b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            b"".join(b'<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, REL + t, b"", target)
                     for i, t, target in items) + b"</Relationships>")


TREE = b'<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
FRAME = (b'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="%d" name="Object"/><p:cNvGraphicFramePr/>'
         b'<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/>'
         b'</p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/'
         b'ole"><p:oleObj name="Object" r:id="rId9" progId="Package"><p:embed/></p:oleObj>'
         b'</a:graphicData></a:graphic></p:graphicFrame>')
TEXT_SHAPE = (b'<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
              b'<p:txBody><a:bodyPr/><a:p><a:r><a:t>The slide says this</a:t></a:r></a:p></p:txBody></p:sp>')
slide = (b"<p:sld " + NS + b"><p:cSld><p:spTree>" + TREE + TEXT_SHAPE +
         b"".join(FRAME % (10 + i) for i in range(40)) + b"</p:spTree></p:cSld></p:sld>")
empty = lambda root: b"<" + root + b" " + NS + b"><p:cSld><p:spTree>" + TREE + b"</p:spTree></p:cSld></" + root + b">"
package = io.BytesIO()
with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
               b'content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr("_rels/.rels", rels((b"rId1", b"officeDocument", b"ppt/presentation.xml")))
    z.writestr("ppt/presentation.xml", b"<p:presentation " + NS + b'><p:sldMasterIdLst>'
               b'<p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>'
               b'<p:sldId id="256" r:id="rId2"/></p:sldIdLst></p:presentation>')
    z.writestr("ppt/_rels/presentation.xml.rels",
               rels((b"rId1", b"slideMaster", b"slideMasters/slideMaster1.xml"),
                    (b"rId2", b"slide", b"slides/slide1.xml")))
    z.writestr("ppt/slides/slide1.xml", slide)
    z.writestr("ppt/slides/_rels/slide1.xml.rels",
               rels((b"rId1", b"slideLayout", b"../slideLayouts/slideLayout1.xml"),
                    (b"rId9", b"oleObject", b"../embeddings/oleObject1.bin")))
    z.writestr("ppt/slideLayouts/slideLayout1.xml", empty(b"p:sldLayout"))
    z.writestr("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
               rels((b"rId1", b"slideMaster", b"../slideMasters/slideMaster1.xml")))
    z.writestr("ppt/slideMasters/slideMaster1.xml", empty(b"p:sldMaster"))
    z.writestr("ppt/embeddings/oleObject1.bin", compound_file("\x02OlePres000", bytes(1 << 20)))
write("pptx", "work-frames-one-part.pptx", package.getvalue())
