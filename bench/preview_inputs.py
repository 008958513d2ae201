#!/usr/bin/env python3
"""Writes a DOCX or an EPUB of about 1 MB for the preview timing (bench/preview_docx_epub.sh),
with the standard library only. The DOCX is marked up as a word processor writes a long report:
paragraphs of several formatted runs with revision marks and language tags, headings, a style
part, a table now and then. The EPUB is a book of chapters of styled paragraphs with emphasis,
a style sheet with two embedded fonts (Debian's DejaVu, when installed) and a table of contents.
Usage: preview_inputs.py docx|epub OUT [SIZE_BYTES]"""
import os
import random
import sys
import zipfile

COMMON = ("the of and to in a is that for it as was with be by on not he this are or his from at "
          "which but have an they you were her she there been one all would their we him more when "
          "na\u00efve caf\u00e9 r\u00e9sum\u00e9 \u00fcber stra\u00dfe").split()


def vocabulary():
    # Common words and a few thousand made-up ones, drawn with falling frequency as a language's
    # words are, so that the text compresses about as real prose does.
    rng = random.Random(5)
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    made = ["".join(rng.choice(letters[:20 if k < 4 else 26]) for k in range(rng.randint(3, 10)))
            for _ in range(6000)]
    words = COMMON + made
    weights = [1.0 / (rank + 8) for rank in range(len(words))]
    return words, weights


WORDS, WEIGHTS = vocabulary()


def sentence(rng, low, high):
    words = rng.choices(WORDS, WEIGHTS, k=rng.randint(low, high))
    words[0] = words[0].capitalize()
    return " ".join(words) + rng.choice(".,;:.!?.")


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def docx_run(rng, text):
    props = ['<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Times New Roman"/>']
    kind = rng.randint(0, 9)
    if kind == 1: props.append("<w:b/><w:bCs/>")
    elif kind == 2: props.append("<w:i/><w:iCs/>")
    elif kind == 3: props.append('<w:color w:val="1F3864"/>')
    elif kind == 4: props.append('<w:u w:val="single"/>')
    props.append('<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-GB"/>')
    return ('<w:r w:rsidRPr="%08X"><w:rPr>%s</w:rPr><w:t xml:space="preserve">%s</w:t></w:r>'
            % (rng.randrange(1 << 32), "".join(props), escape(text)))


def docx_paragraph(rng, style=None, runs=None):
    ppr = '<w:pPr>%s<w:spacing w:after="120" w:line="276" w:lineRule="auto"/><w:jc w:val="both"/></w:pPr>' % (
        '<w:pStyle w:val="%s"/>' % style if style else "")
    count = runs if runs is not None else rng.randint(2, 7)
    body = "".join(docx_run(rng, sentence(rng, 4, 14) + " ") for _ in range(count))
    return '<w:p w:rsidR="%08X" w:rsidRDefault="%08X">%s%s</w:p>' % (
        rng.randrange(1 << 32), rng.randrange(1 << 32), ppr, body)


def docx_table(rng):
    border = "".join('<w:%s w:val="single" w:sz="4" w:space="0" w:color="auto"/>' % side
                     for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
    rows = []
    for _ in range(rng.randint(3, 8)):
        cells = "".join('<w:tc><w:tcPr><w:tcW w:w="2394" w:type="dxa"/></w:tcPr>%s</w:tc>'
                        % docx_paragraph(rng, runs=1) for _ in range(4))
        rows.append("<w:tr>%s</w:tr>" % cells)
    return ('<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/>'
            '<w:tblBorders>%s</w:tblBorders></w:tblPr><w:tblGrid>%s</w:tblGrid>%s</w:tbl>'
            % (border, '<w:gridCol w:w="2394"/>' * 4, "".join(rows)))


DOCX_STYLES = ('<w:styles %s><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" '
               'w:hAnsi="Calibri"/><w:sz w:val="22"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>'
               '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/>'
               '</w:pPr></w:pPrDefault></w:docDefaults>'
               '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
               '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>'
               '<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:pPr><w:keepNext/>'
               '<w:spacing w:before="240"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/>'
               '<w:sz w:val="32"/></w:rPr></w:style>'
               '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/>'
               '<w:basedOn w:val="Heading1"/><w:pPr><w:outlineLvl w:val="1"/></w:pPr><w:rPr>'
               '<w:sz w:val="26"/></w:rPr></w:style>'
               '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/></w:style>'
               '</w:styles>' % W)


def write_docx(out, size):
    rng = random.Random(11)
    blocks = []
    produced = 0
    # Compressed, XML of this kind takes about a sixth of its length.
    while produced < size * 6:
        n = len(blocks)
        if n % 40 == 0: block = docx_paragraph(rng, "Heading1", 1)
        elif n % 13 == 0: block = docx_paragraph(rng, "Heading2", 1)
        elif n % 97 == 0: block = docx_table(rng)
        else: block = docx_paragraph(rng)
        blocks.append(block)
        produced += len(block)
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s %s><w:body>%s'
                '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" '
                'w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>'
                '</w:body></w:document>' % (W, R, "".join(blocks)))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                   '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                   '</Relationships>')
        z.writestr("word/_rels/document.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
                   '</Relationships>')
        z.writestr("word/document.xml", document)
        z.writestr("word/styles.xml", DOCX_STYLES)


def epub_chapter(rng, number, length):
    parts = ['<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
             '<head><title>Chapter %d</title><link rel="stylesheet" type="text/css" href="style.css"/>'
             '</head><body class="calibre"><h2 class="chapter" id="c%d">Chapter %d</h2>\n'
             % (number, number, number)]
    produced = 0
    while produced < length:
        text = " ".join(sentence(rng, 6, 18) for _ in range(rng.randint(2, 6)))
        words = text.split(" ")
        if len(words) > 6 and rng.random() < 0.4:
            at = rng.randint(1, len(words) - 3)
            words[at] = "<em>" + words[at]
            words[at + 1] += "</em>"
        para = '<p class="calibre%d">%s</p>\n' % (rng.randint(1, 3), " ".join(words))
        parts.append(para)
        produced += len(para)
    parts.append("</body></html>")
    return "".join(parts)


# Books often carry their own fonts; Debian's DejaVu fonts stand in for them when installed.
FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"]


def write_epub(out, size):
    rng = random.Random(13)
    fonts = [f for f in FONTS if os.path.exists(f)]
    # Compressed, book text takes a little under half its length; the fonts take some 420 KB.
    chapters = 40
    text = size - 420000 if fonts else size
    per = text * 21 // 10 // chapters
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml",
                   '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
                   '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                   '</rootfiles></container>')
        items = "".join('<item id="c%d" href="chapter%02d.xhtml" media-type="application/xhtml+xml"/>' % (k, k)
                        for k in range(1, chapters + 1))
        items += "".join('<item id="font%d" href="fonts/font%d.ttf" media-type="application/x-font-truetype"/>'
                         % (k, k) for k in range(len(fonts)))
        spine = "".join('<itemref idref="c%d"/>' % k for k in range(1, chapters + 1))
        z.writestr("OEBPS/content.opf",
                   '<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">'
                   '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>A Long Book</dc:title>'
                   '<dc:creator>Some Author</dc:creator><dc:identifier id="id">x</dc:identifier></metadata>'
                   '<manifest><item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
                   '<item id="css" href="style.css" media-type="text/css"/>%s</manifest>'
                   '<spine toc="ncx">%s</spine></package>' % (items, spine))
        points = "".join('<navPoint id="n%d" playOrder="%d"><navLabel><text>Chapter %d</text></navLabel>'
                         '<content src="chapter%02d.xhtml"/></navPoint>' % (k, k, k, k)
                         for k in range(1, chapters + 1))
        z.writestr("OEBPS/toc.ncx",
                   '<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">'
                   '<navMap>%s</navMap></ncx>' % points)
        faces = "".join("@font-face {font-family: 'Book Serif'; font-weight: %s; src: url(fonts/font%d.ttf)}\n"
                        % ("bold" if k else "normal", k) for k in range(len(fonts)))
        for k, font in enumerate(fonts):
            z.write(font, "OEBPS/fonts/font%d.ttf" % k)
        z.writestr("OEBPS/style.css", faces +
                   ".calibre {display: block; font-family: 'Book Serif'; font-size: 1em; margin: 0 5pt}\n"
                   ".calibre1 {display: block; text-indent: 1.5em; margin: 0}\n"
                   ".calibre2 {display: block; margin: 1em 0}\n"
                   ".calibre3 {display: block; text-align: justify; margin: 0}\n"
                   ".chapter {font-size: 1.4em; font-weight: bold; margin: 2em 0 1em}\n")
        for k in range(1, chapters + 1):
            z.writestr("OEBPS/chapter%02d.xhtml" % k, epub_chapter(rng, k, per))


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("docx", "epub"):
        sys.exit(__doc__)
    size = int(sys.argv[3]) if len(sys.argv) == 4 else 1 << 20
    (write_docx if sys.argv[1] == "docx" else write_epub)(sys.argv[2], size)


if __name__ == "__main__":
    main()
