#!/usr/bin/env python3
"""Writes seeds that repeat: one part of a file named or used many times (a slide, a picture, a
style, a font name, a form, a nested metafile), each in the form its fuzz target reads (the cut
forms join a target's streams or parts with "\\n--\\n"). Each is a few kilobytes to a few dozen, so
that a mutation that makes a reader write every use again soon runs past the output budget of a
fuzzed input, which the targets check."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
CUT = b"\n--\n"


def write(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def u16(*v): return struct.pack("<%dH" % len(v), *v)
def u32(*v): return struct.pack("<%dI" % len(v), *v)
def i32(*v): return struct.pack("<%di" % len(v), *v)
def f32(*v): return struct.pack("<%df" % len(v), *v)


# ---- Metafiles: text records drawn again, and an EMF+ picture that draws a nested metafile many
# times.

def emf_record(kind, body):
    body += b"\0" * (-len(body) % 4)
    return u32(kind, 8 + len(body)) + body


def emf(records, bounds=(0, 0, 200, 100)):
    body = b"".join(records) + emf_record(14, u32(0, 0, 20))  # EMR_EOF
    header = (i32(*bounds) + i32(0, 0, 5000, 2500) + b" EMF" + u32(0x10000, 0, 0) +
              u16(1, 0) + u32(0, 0, 0) + i32(1024, 768, 320, 240))
    head = emf_record(1, header)
    total = len(head) + len(body)
    head = head[:48] + u32(total, 1 + len(records) + 1) + head[56:]
    return head + body


def ext_text_out(text, x, y):
    chars = text.encode("utf-16-le")
    # EMR_EXTTEXTOUTW: bounds, mode, scales, then the EMRTEXT with its string after it.
    offset = 8 + 16 + 4 + 8 + 40
    emrtext = i32(x, y) + u32(len(text), offset, 0) + i32(0, 0, 0, 0) + u32(0)
    return emf_record(84, i32(0, 0, 0, 0) + u32(1) + f32(1, 1) + emrtext + chars)


def emf_plus(records):
    """EMF+ records in one comment record."""
    data = b"".join(records)
    return emf_record(70, u32(len(data) + 4) + b"EMF+" + data)


def plus_record(kind, flags, body):
    return u16(kind, flags) + u32(12 + len(body), len(body)) + body


line = "a line of picture text said again and again "
text_emf = emf([ext_text_out(line * 4, 10, 10 + (i % 40) * 2) for i in range(120)])
write("metafile", "repeat-text.emf", text_emf)
nested = emf([ext_text_out(line * 8, 5, 5)])
plus = [plus_record(0x4001, 0, u32(0xDBC01002, 0, 96, 96)),
        # Object 0: an image that is a metafile (EMF).
        plus_record(0x4008, 0x0500, u32(0xDBC01002, 2, 3, len(nested)) + nested)]
plus += [plus_record(0x401B, 0x0000, u32(0, 2) + f32(0, 0, 200, 100) + u32(3) +
                     f32(0, 0, 200, 0, 0, 100)) for _ in range(200)]
plus += [plus_record(0x401A, 0x0000, u32(0, 2) + f32(0, 0, 200, 100) + f32(0, 0, 200, 100))
         for _ in range(50)]
write("metafile", "repeat-nested-picture.emf", emf([emf_plus(plus)]))


# ---- PICT: one long text drawn again and again.

def pict(ops):
    return u16(0) + b"\0\0\0\0\0\x64\0\xc8" + b"\x00\x11\x02\xff\x0c\x00" + bytes(24) + ops + b"\x00\xff"


text = b"repeated picture text " * 10
long_text = b"".join(b"\x00\x28" + struct.pack(">hh", 10 + i % 50, 10) + bytes([len(text[:250])]) +
                     text[:250] + (b"\0" if len(text[:250]) % 2 == 0 else b"") for i in range(200))
write("pict", "repeat-text.pict", pict(long_text))


# ---- RTF: a long font name used by every run, tab stops and a long row style inherited by every
# paragraph and row.

name = "Font " + "x" * 3000
runs = "".join("{\\f1 run %d }" % i for i in range(1500))
write("rtf", "repeat-font-name.rtf", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 %s;}}%s}" % (name, runs))
tabs = "".join("\\tx%d" % (100 + 10 * i) for i in range(400))
write("rtf", "repeat-tab-stops.rtf", "{\\rtf1\\pard%s text%s}" % (tabs, "\\par" * 3000))
cells = "".join("\\clbrdrt\\brdrs\\brdrw10\\clcbpat2\\cellx%d" % (200 * (i + 1)) for i in range(80))
row = "\\trowd%s" % cells + "\\intbl c\\cell" * 80 + "\\row"
write("rtf", "repeat-row.rtf", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red9\\green9\\blue9;}" +
      row + ("\\intbl x\\cell\\row" * 600) + "}")
# A wide row definition, each cell with its borders, shading and width, taken over by rows that
# define nothing; and rows whose cells lie at edges of their own, each row left of the one before.
wide = "".join("\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\clcbpat2\\clwWidth%d\\clftsWidth3\\cellx%d"
               % (100 + i, 150 * (i + 1)) for i in range(40))
write("rtf", "repeat-wide-row.rtf", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red9\\green9\\blue9;}"
      "\\trowd" + wide + "\\intbl a\\cell\\row" + "\\intbl x\\cell\\row" * 150 + "\\pard end}")
edges = "".join("\\trowd" + "".join("\\cellx%d" % ((r * 50 + k) * 45) for k in range(1, 51)) +
                "\\intbl r\\cell\\row" for r in range(49, -1, -1))
write("rtf", "rows-left-of-each-other.rtf", "{\\rtf1 " + edges + "\\pard end}")


# ---- Compound-file records of the PowerPoint and OfficeArt targets.

def rec(kind, body, vi=0): return struct.pack("<HHI", vi, kind, len(body)) + body
def cont(kind, kids, inst=0): return rec(kind, b"".join(kids), 0x000F | (inst << 4))
def chars(s): return rec(0x0FA0, s.encode("utf-16-le"))
def shape(i, kids): return cont(0xF004, [rec(0xF00A, u32(i, 0), 2)] + kids)
def text_box(records): return cont(0xF00D, records)


def properties(pairs):
    return rec(0xF00B, b"".join(u16(pid) + u32(value) for pid, value in pairs), 0x0003 | (len(pairs) << 4))


def slide(shapes, master=0):
    dg = cont(0xF002, [rec(0xF008, u32(1, 1)), cont(0xF003, shapes)])
    return cont(0x03EE, [rec(0x03EF, bytes(12) + u32(master, 0) + u16(1, 0), 2), cont(0x040C, [dg])])


def ppt_cut(objects, slide_list, master_list=()):
    """Current User, then a "PowerPoint Document" stream of the document and the objects, persist
    ids 1 (the document), 2, 3, ... in order, with one edit."""
    kids = [rec(0x03E9, u32(5760, 4320) + bytes(32), 1)]
    if master_list:
        kids.append(cont(0x0FF0, list(master_list), 1))
    kids.append(cont(0x0FF0, slide_list, 0))
    data = bytearray()
    offsets = []
    for record in [cont(0x03E8, kids)] + objects:
        offsets.append(len(data))
        data += record
    directory = len(data)
    data += rec(0x1772, u32(1 | (len(offsets) << 20), *offsets))
    edit = len(data)
    data += rec(0x0FF5, u32(0, 0, 0, directory, 1, len(offsets) + 1, 0))
    user = rec(0x0FF6, u32(20, 0xE391C05F, edit) + struct.pack("<HHBBH", 0, 0x3F4, 3, 0, 0))
    return user + CUT + bytes(data)


def persist(pid, slide_id): return rec(0x03F3, u32(pid, 0, 1, slide_id, 0))


big = chars(("slide text named again " * 100).strip())
write("ppt", "repeat-slide.cut",
      ppt_cut([slide([shape(2, [text_box([rec(0x0F9F, u32(1)), big])])])],
              [persist(2, 256 + i) for i in range(400)]))
vertices = b"".join(u16(i % 200, (i * 7) % 200) for i in range(2000))
freeform = shape(3, [properties([(0x0145, 0xC0000000 | 1), (0x0146, 0x80000000 | 2)]),
                     rec(0xF00B, u16(0xC145) + u32(len(vertices) + 6) + u16(2000, 2000, 4) + vertices,
                         0x0003 | (1 << 4))])
master = cont(0x03F8, [rec(0x03EF, bytes(12) + u32(0, 0) + u16(1, 0), 2),
                       cont(0x040C, [cont(0xF002, [rec(0xF008, u32(1, 1)), cont(0xF003, [freeform])])])])
write("ppt", "repeat-master-drawing.cut",
      ppt_cut([master] + [slide([shape(4, [text_box([chars("own %d" % i)])])], 0x80000000)
                          for i in range(300)],
              [persist(3 + i, 256 + i) for i in range(300)], [persist(2, 0x80000000)]))

# OfficeArt: one metafile picture (the owner's picture 0) named by every shape of a drawing.
shapes = [shape(10 + i, [properties([(0x0104, 0x4000 | 1), (0x0186, 1)])]) for i in range(400)]
drawing = rec(0xF008, u32(400, 1)) + cont(0xF003, shapes)
blip_body = b"\xab" * 16 + u32(len(text_emf), 0, 0, 100, 100, 914400, 457200, len(zlib.compress(text_emf)))
blip = rec(0xF01A, blip_body + b"\0\xfe" + zlib.compress(text_emf), 0x3D40)
fbse = bytes([3, 3]) + b"\xab" * 16 + u16(0xFF) + u32(len(blip), 1, 0) + bytes(4)
write("officeart_records", "repeat-picture.bin", drawing + CUT + fbse + blip)


# ---- Package parts of the DOCX, PPTX and EPUB targets (joined in the order each target cuts).

W = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:v="urn:schemas-microsoft-com:vml" '
     'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"')


def word(body):
    return '<w:document %s><w:body>%s</w:body></w:document>' % (W, body)


def docx(parts):
    """document, styles, numbering, comments, header, footer, settings, theme, font table, core."""
    order = ["document", "styles", "numbering", "comments", "header", "footer", "settings", "theme",
             "fontTable", "core"]
    return "\n--\n".join(parts.get(p, "") for p in order)


picture = ('<w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="457200"/><wp:docPr id="%d" name="p"/>'
           '<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rId12"/></pic:blipFill>'
           '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>')
write("docx", "repeat-picture.txt",
      docx({"document": word("".join("<w:p>%s</w:p>" % (picture % i) for i in range(150)))}))
style = ('<w:styles %s><w:style w:type="paragraph" w:styleId="Long"><w:pPr><w:tabs>%s</w:tabs></w:pPr>'
         '<w:rPr><w:rFonts w:ascii="%s"/></w:rPr></w:style></w:styles>' %
         (W, "".join('<w:tab w:val="left" w:pos="%d"/>' % (100 * i) for i in range(300)), "F" * 2000))
write("docx", "repeat-style.txt",
      docx({"document": word("".join('<w:p><w:pPr><w:pStyle w:val="Long"/></w:pPr><w:r><w:t>p%d</w:t>'
                                     '</w:r></w:p>' % i for i in range(400))),
            "styles": style}))
section = ('<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId6"/>'
           '<w:footerReference w:type="default" r:id="rId7"/></w:sectPr></w:pPr></w:p>')
header = '<w:hdr %s>%s</w:hdr>' % (W, "<w:p><w:r><w:t>%s</w:t></w:r></w:p>" % ("header text " * 100))
write("docx", "repeat-header.txt",
      docx({"document": word(section * 300), "header": header,
            "footer": header.replace("w:hdr", "w:ftr")}))

P = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')


def sp(body, ph=""):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr>%s</p:nvPr></p:nvSpPr><p:spPr/>'
            '<p:txBody><a:bodyPr/><a:lstStyle/>%s</p:txBody></p:sp>' % (ph, body))


def part(root, shapes, extra=""):
    return ('<%s %s><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>'
            '</p:nvGrpSpPr><p:grpSpPr/>%s</p:spTree></p:cSld>%s</%s>' % (root, P, shapes, extra, root))


def para(t): return "<a:p><a:r><a:t>%s</a:t></a:r></a:p>" % t


def pptx(parts):
    """presentation, slide, slide relationships, layout, master, theme, table styles, drawing."""
    order = ["presentation", "slide", "slideRels", "layout", "master", "theme", "tableStyles", "drawing"]
    return "\n--\n".join(parts.get(p, "") for p in order)


SLIDE_RELS = ('<Relationships><Relationship Id="rId1" Type="t/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>'
              '<Relationship Id="rId3" Type="t/image" Target="../media/image1.emf"/></Relationships>')
MASTER = part("p:sldMaster", "", '<p:clrMap bg1="lt1" tx1="dk1"/>')


def presentation(slides):
    return ('<p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="1" r:id="rId1"/></p:sldMasterIdLst>'
            '<p:sldIdLst>%s</p:sldIdLst></p:presentation>' %
            (P, "".join('<p:sldId id="%d" r:id="rId2"/>' % (256 + i) for i in range(slides))))


pic = ('<p:pic><p:nvPicPr><p:cNvPr id="%d" name="p"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
       '<p:blipFill><a:blip r:embed="rId3"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/>'
       '<a:ext cx="914400" cy="457200"/></a:xfrm></p:spPr></p:pic>')
write("pptx", "repeat-slide.txt",
      pptx({"presentation": presentation(400),
            "slide": part("p:sld", sp(para("slide text named again " * 60))),
            "slideRels": SLIDE_RELS, "layout": part("p:sldLayout", ""), "master": MASTER}))
write("pptx", "repeat-picture.txt",
      pptx({"presentation": presentation(2), "slide": part("p:sld", "".join(pic % (10 + i) for i in range(150))),
            "slideRels": SLIDE_RELS, "layout": part("p:sldLayout", ""), "master": MASTER}))
layout_shapes = "".join(sp(para("layout %d" % i), '<p:ph type="body" idx="%d"/>' % i) for i in range(100))
write("pptx", "repeat-layout.txt",
      pptx({"presentation": presentation(100),
            "slide": part("p:sld", "".join(sp(para("own %d" % i), '<p:ph type="body" idx="%d"/>' % i)
                                           for i in range(100))),
            "slideRels": SLIDE_RELS, "layout": part("p:sldLayout", layout_shapes), "master": MASTER}))
cells = "".join("<a:tc><a:txBody><a:bodyPr/>%s</a:txBody></a:tc>" % para("c") for _ in range(40))
table = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="t"/><p:cNvGraphicFramePr/><p:nvPr/>'
         '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="6096000" cy="741680"/></p:xfrm>'
         '<a:graphic><a:graphicData uri="table"><a:tbl><a:tblPr firstRow="1" bandRow="1">'
         '<a:tableStyleId>{S1}</a:tableStyleId></a:tblPr><a:tblGrid>%s</a:tblGrid>%s</a:tbl></a:graphicData>'
         '</a:graphic></p:graphicFrame>' % ('<a:gridCol w="152400"/>' * 40, ('<a:tr h="370840">%s</a:tr>' % cells) * 20))
styles = ('<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" def="{S1}">'
          '<a:tblStyle styleId="{S1}" styleName="s">%s<a:wholeTbl><a:tcStyle><a:fill><a:solidFill>'
          '<a:srgbClr val="FF0000"/></a:solidFill></a:fill></a:tcStyle></a:wholeTbl></a:tblStyle></a:tblStyleLst>' %
          ("<a:extLst/>" * 500))
write("pptx", "repeat-table-style.txt",
      pptx({"presentation": presentation(2), "slide": part("p:sld", table), "slideRels": SLIDE_RELS,
            "layout": part("p:sldLayout", ""), "master": MASTER, "tableStyles": styles}))

# EPUB: container, package document, two chapters, navigation, NCX, style sheet.
CONTAINER = ('<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')
opf = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata '
       'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Again</dc:title></metadata><manifest>'
       '<item id="c1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>'
       '<item id="c2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>'
       '<item id="css" href="Styles/style.css" media-type="text/css"/></manifest><spine>%s</spine></package>' %
       ('<itemref idref="c1"/><itemref idref="c2"/>' * 300))
chapter = ('<html xmlns="http://www.w3.org/1999/xhtml"><body>%s</body></html>' %
           "".join('<p class="long">chapter line %d said again</p>' % i for i in range(300)))
css = ".long {font-family: %s}\n" % ("Face" * 500) + "p {margin: 0}\n" * 200
write("epub", "repeat-spine-style.txt", "\n--\n".join([CONTAINER, opf, chapter, chapter, "", "", css]))


# ---- PDF: a form of many text runs drawn again and again, by the page and by another form.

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
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


FONT = b"/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
runs = b"BT /F1 9 Tf " + b"".join(b"1 0 0 1 %d %d Tm (r%d) Tj " % (10 + 7 * (i % 80), 10 + 9 * (i // 80), i)
                                   for i in range(400)) + b"ET"
objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
           2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>",
           4: stream(b"", b"/X1 Do\n" * 300),
           5: b"<< /Font << " + FONT + b" >> /XObject << /X0 6 0 R /X1 7 0 R >> >>",
           6: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 5 0 R", runs),
           7: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 5 0 R", b"/X0 Do /X0 Do")}
write("pdf", "repeat-form-runs.pdf", pdf(objects))


# ---- Word: one text named by many pieces, and one property page named by every entry of the bin
# table, its paragraphs' properties a long list of tab stops.

def word_cut(text, pieces, bin_entries, grpprl):
    """WordDocument and 1Table streams: a Word 97 FIB, the 8-bit text at 1024, pieces (start, count
    of characters, each from the text's start), a paragraph property page after the text named by
    `bin_entries` ranges of the text."""
    fib = bytearray(1024)
    struct.pack_into("<HHHH", fib, 0, 0xA5EC, 0x00C1, 0, 1033)
    struct.pack_into("<H", fib, 10, 0x0200)
    struct.pack_into("<H", fib, 32, 14)
    struct.pack_into("<H", fib, 62, 22)
    struct.pack_into("<H", fib, 152, 93)
    document = bytearray(fib) + text
    document += bytes(-len(document) % 512)
    page = len(document) // 512
    fkp = bytearray(512)
    struct.pack_into("<II", fkp, 0, 1024, 1024 + len(text))
    papx = bytes([(len(grpprl) + 2 + 1) // 2]) + u16(0) + grpprl
    at = (511 - len(papx)) & ~1
    fkp[at:at + len(papx)] = papx
    fkp[8] = at // 2
    fkp[511] = 1
    document += fkp
    table = bytearray()

    def add(pair, data):
        struct.pack_into("<II", document, 154 + 8 * pair, len(table), len(data))
        table.extend(data)

    plc = u32(*[cp for cp, _ in pieces] + [pieces[-1][0] + pieces[-1][1]])
    plc += b"".join(u16(0) + u32((1024 * 2) | 0x40000000) + u16(0) for _ in pieces)
    add(33, b"\x02" + u32(len(plc)) + plc)
    step = max(1, len(text) // len(bin_entries))
    fcs = [1024 + min(len(text), step * k) for k in range(len(bin_entries) + 1)]
    add(13, u32(*fcs) + u32(*[page] * len(bin_entries)))
    struct.pack_into("<i", document, 64 + 4 * 3, pieces[-1][0] + pieces[-1][1])
    return bytes(document) + CUT + bytes(table) + CUT


sentence = b"a paragraph said again and again\r"
tab_stops = u16(0xC60D) + bytes([1 + 1 + 40 * 3, 0, 40]) + u16(*range(100, 4100, 100)) + bytes(40)
write("doc", "repeat-pieces.cut",
      word_cut(sentence, [(len(sentence) * k, len(sentence)) for k in range(600)], [0], b""))
write("doc", "repeat-property-page.cut",
      word_cut(sentence * 200, [(0, len(sentence) * 200)], list(range(300)), tab_stops))
