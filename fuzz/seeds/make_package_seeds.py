#!/usr/bin/env python3
"""Writes the hand-made seeds of the docx and epub fuzz targets: small packages that reach the
style sheet (basedOn loops, linked styles, table conditions), numberings (overrides, shared
abstract definitions, levels out of range), relationships, embedded objects, and books with
nested package documents, prefixed metadata, style sheets with @font-face rules and chapters.
The docx folder also holds two test files of python-docx (MIT licence), copied unchanged."""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:v="urn:schemas-microsoft-com:vml"'


def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in entries:
            z.writestr(name, text)


FONT = open(os.path.join(HERE, "otf", "dejavu-subset.ttf"), "rb").read()


def obfuscated(font, key):
    data = bytearray(font)
    for j in range(min(32, len(data))):
        data[j] ^= key[15 - j % 16]
    return bytes(data)


def docx():
    body = ('<w:p><w:pPr><w:pStyle w:val="TOC1"/><w:numPr><w:ilvl w:val="1"/><w:numId w:val="3"/></w:numPr>'
            '</w:pPr><w:hyperlink w:anchor="x"><w:r><w:t>Entry</w:t></w:r></w:hyperlink></w:p>'
            '<w:p><w:r><w:object><v:shape style="position:absolute"><v:imagedata r:id="rId1"/></v:shape>'
            '</w:object></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl>'
            '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:left="1800" w:header="720"/>'
            '</w:sectPr>')
    styles = ('<w:styles %s><w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:line="276" w:lineRule="auto"/>'
              '</w:pPr></w:pPrDefault></w:docDefaults>'
              '<w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/><w:link w:val="C"/>'
              '<w:pPr><w:ind w:left="-720" w:hanging="360"/><w:pBdr><w:top w:val="single" w:sz="4"/></w:pBdr>'
              '</w:pPr></w:style><w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/>'
              '<w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/><w:sz w:val="21"/></w:rPr></w:style>'
              '<w:style w:type="character" w:styleId="C"><w:rPr><w:highlight w:val="yellow"/>'
              '<w:shd w:fill="FFFFFF"/></w:rPr></w:style><w:style w:type="table" w:default="1" w:styleId="T">'
              '<w:tblPr><w:tblCellMar><w:left w:w="108"/></w:tblCellMar></w:tblPr><w:tblStylePr w:type="firstRow">'
              '<w:rPr><w:b/></w:rPr><w:pPr><w:spacing w:line="300" w:lineRule="exact"/></w:pPr></w:tblStylePr>'
              '</w:style></w:styles>' % W)
    numbering = ('<w:numbering %s><w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="25"/>'
                 '<w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%%1."/></w:lvl><w:lvl w:ilvl="1">'
                 '<w:numFmt w:val="decimal"/><w:lvlText w:val="%%1.%%2)"/></w:lvl><w:lvl w:ilvl="40">'
                 '<w:numFmt w:val="decimal"/></w:lvl></w:abstractNum><w:num w:numId="3"><w:abstractNumId w:val="1"/>'
                 '</w:num><w:num w:numId="4"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0">'
                 '<w:numFmt w:val="upperRoman"/><w:lvlText w:val="(%%1)"/></w:lvl></w:lvlOverride></w:num>'
                 '</w:numbering>' % W)
    rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Target="media/image1.emf"/><Relationship Id="rId2" Target="/word/media/a.png"/>'
            '</Relationships>')
    core = ('<cp:coreProperties xmlns:cp="c" xmlns:dc="d" xmlns:dcterms="t"><dc:title>T</dc:title>'
            '<dc:creator>A</dc:creator><dcterms:created>2014-12-13T22:02:00Z</dcterms:created></cp:coreProperties>')
    write(os.path.join(HERE, "docx", "styles-numbering.docx"),
          [("word/document.xml", '<w:document %s><w:body>%s</w:body></w:document>' % (W, body)),
           ("word/styles.xml", styles), ("word/numbering.xml", numbering),
           ("word/_rels/document.xml.rels", rels), ("word/media/image1.emf", "EMF"), ("docProps/core.xml", core),
           ("word/fontTable.xml", '<w:fonts %s><w:font w:name="F"><w:embedRegular r:id="rId1" '
                                  'w:fontKey="{00112233-4455-6677-8899-AABBCCDDEEFF}"/></w:font></w:fonts>' % W),
           ("word/_rels/fontTable.xml.rels",
            '<Relationships><Relationship Id="rId1" Target="fonts/font1.odttf"/></Relationships>'),
           ("word/fonts/font1.odttf", obfuscated(FONT, bytes.fromhex("00112233445566778899AABBCCDDEEFF"))),
           ("word/comments.xml", '<w:comments %s><w:comment><w:p><w:r><w:t>c</w:t></w:r></w:p></w:comment>'
                                 '</w:comments>' % W)])


def epub():
    container = ('<container><rootfiles><rootfile full-path="OPS/book/content.opf"/></rootfiles></container>')
    opf = ('<opf:package xmlns:opf="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<opf:metadata><dc:title>T</dc:title><dc:creator>A</dc:creator></opf:metadata><opf:manifest>'
           '<opf:item id="c1" href="Text/ch%201.xhtml" media-type="application/xhtml+xml"/>'
           '<opf:item id="css" href="../css/s.css" media-type="text/css"/>'
           '<opf:item id="img" href="i.png" media-type="image/png"/></opf:manifest>'
           '<opf:spine><opf:itemref idref="c1"/><opf:itemref idref="img"/></opf:spine></opf:package>')
    css = ('@font-face {font-family: F; src: url(../fonts/f.ttf) format("truetype")}\n'
           '@font-face {font-family: G; src: local("G"), url("g.woff")}\np {margin: 0}')
    chapter = ('<html xmlns="http://www.w3.org/1999/xhtml"><head><title>x</title></head><body>'
               '<div class="chapter"><h1>One</h1><p>Text &nbsp;<img src="../i.png"/></p></div></body></html>')
    write(os.path.join(HERE, "epub", "nested.epub"),
          [("mimetype", "application/epub+zip"), ("META-INF/container.xml", container),
           ("OPS/book/content.opf", opf), ("OPS/book/Text/ch 1.xhtml", chapter), ("OPS/css/s.css", css),
           ("OPS/fonts/f.ttf", FONT), ("OPS/book/g.woff", "\x00\x01\x00\x00not a font"), ("OPS/book/i.png", "PNG")])
    write(os.path.join(HERE, "epub", "default-path.epub"),
          [("OEBPS/content.opf", '<package><metadata><dc:title>U</dc:title></metadata><manifest>'
                                 '<item id="a" href="a.html" media-type="text/html"/></manifest>'
                                 '<spine><itemref idref="a"/></spine></package>'),
           ("OEBPS/A.HTML", "<html><body><p>a</p></body></html>")])


docx()
epub()
