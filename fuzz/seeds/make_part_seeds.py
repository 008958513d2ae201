#!/usr/bin/env python3
"""Writes the text seeds of the docx and epub fuzz targets: small documents whose parts are
joined by "\\n--\\n" in the order the targets cut them into a package of their own.
docx: body, styles, numbering, comments, header, footer, settings, theme, font table, core properties.
epub: container, package document, chapter 1, chapter 2, navigation document, NCX, style sheet.
A piece left empty leaves its part out of the package."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
W = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
     'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" '
     'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
     'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')
DOCX_PARTS = ["document", "styles", "numbering", "comments", "header", "footer", "settings", "theme",
              "fontTable", "core"]
EPUB_PARTS = ["container", "opf", "ch1", "ch2", "nav", "ncx", "css"]


def write(folder, name, order, parts):
    unknown = set(parts) - set(order)
    assert not unknown, unknown
    text = "\n--\n".join(parts.get(key, "") for key in order)
    with open(os.path.join(HERE, folder, name), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def document(body, sect=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document %s><w:body>%s%s</w:body>'
            '</w:document>' % (W, body, sect))


def p(text, ppr="", rpr=""):
    return '<w:p>%s<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r></w:p>' % (
        "<w:pPr>%s</w:pPr>" % ppr if ppr else "", "<w:rPr>%s</w:rPr>" % rpr if rpr else "", text)


def item(text, num, level=0):
    return p(text, '<w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="%d"/><w:numId w:val="%d"/>'
                   '</w:numPr>' % (level, num))


STYLES = ('<w:styles %s><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" '
          'w:hAnsiTheme="minorHAnsi"/><w:sz w:val="22"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>'
          '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>'
          '</w:docDefaults>'
          '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
          '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>'
          '<w:next w:val="Normal"/><w:link w:val="Heading1Char"/><w:pPr><w:keepNext/><w:spacing w:before="240"/>'
          '<w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:asciiTheme="majorHAnsi"/><w:color w:val="2F5496"/>'
          '<w:sz w:val="32"/></w:rPr></w:style>'
          '<w:style w:type="character" w:styleId="Heading1Char"><w:name w:val="Heading 1 Char"/>'
          '<w:link w:val="Heading1"/><w:rPr><w:sz w:val="32"/></w:rPr></w:style>'
          '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:basedOn w:val="Normal"/><w:pPr>'
          '<w:ind w:left="720"/><w:contextualSpacing/></w:pPr></w:style>'
          '<w:style w:type="paragraph" w:styleId="TOC1"><w:basedOn w:val="Normal"/><w:pPr><w:tabs>'
          '<w:tab w:val="right" w:leader="dot" w:pos="9350"/></w:tabs></w:pPr></w:style>'
          '<w:style w:type="character" w:styleId="Hyperlink"><w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/>'
          '</w:rPr></w:style>'
          '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>'
          '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr>'
          '</w:style>'
          '<w:style w:type="table" w:styleId="TableGrid"><w:basedOn w:val="TableNormal"/><w:tblPr><w:tblBorders>'
          '<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4"/>'
          '</w:tblBorders></w:tblPr><w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr><w:tcPr>'
          '<w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"/></w:tcPr></w:tblStylePr>'
          '<w:tblStylePr w:type="band1Horz"><w:tcPr><w:shd w:fill="F2F2F2"/></w:tcPr></w:tblStylePr></w:style>'
          '</w:styles>' % W)

NUMBERING = ('<w:numbering %s>'
             '<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>'
             '<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="\u2022"/>'
             '<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr><w:rPr>'
             '<w:rFonts w:ascii="Symbol" w:hAnsi="Symbol" w:hint="default"/></w:rPr></w:lvl>'
             '<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/>'
             '<w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum>'
             '<w:abstractNum w:abstractNumId="1"><w:multiLevelType w:val="multilevel"/>'
             '<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%%1."/></w:lvl>'
             '<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%%1.%%2"/>'
             '<w:lvlRestart w:val="0"/></w:lvl>'
             '<w:lvl w:ilvl="2"><w:start w:val="4"/><w:numFmt w:val="lowerRoman"/><w:lvlText w:val="(%%3)"/></w:lvl>'
             '</w:abstractNum>'
             '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
             '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>'
             '<w:num w:numId="3"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/>'
             '</w:lvlOverride></w:num></w:numbering>' % W)

SECT = ('<w:sectPr><w:headerReference w:type="default" r:id="rId6"/><w:footerReference w:type="default" '
        'r:id="rId7"/><w:headerReference w:type="first" r:id="rId6"/><w:pgSz w:w="11906" w:h="16838"/>'
        '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" '
        'w:gutter="0"/><w:cols w:space="708"/><w:titlePg/></w:sectPr>')

HEADER = ('<w:hdr %s><w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:t>Quarterly report</w:t></w:r>'
          '<w:r><w:drawing><wp:inline><wp:extent cx="9525" cy="9525"/><a:graphic><a:graphicData><a:blip '
          'r:embed="rId1"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p></w:hdr>' % W)
FOOTER = ('<w:ftr %s><w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/>'
          '</w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r><w:r><w:fldChar '
          'w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>'
          '</w:p></w:ftr>' % W)
SETTINGS = ('<w:settings %s><w:zoom w:percent="100"/><w:defaultTabStop w:val="720"/><w:evenAndOddHeaders/>'
            '<w:characterSpacingControl w:val="doNotCompress"/><w:compat><w:compatSetting w:name="compatibilityMode" '
            'w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>' % W)
THEME = ('<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">'
         '<a:themeElements><a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>'
         '<a:accent1><a:srgbClr val="4472C4"/></a:accent1></a:clrScheme><a:fontScheme name="Office"><a:majorFont>'
         '<a:latin typeface="Calibri Light"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/>'
         '</a:minorFont></a:fontScheme></a:themeElements></a:theme>')
FONTS = ('<w:fonts %s><w:font w:name="Calibri"><w:panose1 w:val="020F0502020204030204"/><w:charset w:val="00"/>'
         '<w:family w:val="swiss"/></w:font><w:font w:name="Quill"><w:embedRegular r:id="rId1" '
         'w:fontKey="{00112233-4455-6677-8899-AABBCCDDEEFF}"/></w:font></w:fonts>' % W)
CORE = ('<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">'
        '<dc:title>Quarterly report</dc:title><dc:creator>R. Alder</dc:creator><cp:keywords>sales, north</cp:keywords>'
        '<cp:lastModifiedBy>M. Ibe</cp:lastModifiedBy><dcterms:created>2021-03-04T09:15:00Z</dcterms:created>'
        '<dcterms:modified>2021-03-05T17:40:12Z</dcterms:modified></cp:coreProperties>')


def docx():
    runs = document(
        '<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:bookmarkStart w:id="0" w:name="_Toc1"/><w:r>'
        '<w:t>Summary</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>'
        '<w:p><w:r><w:t xml:space="preserve">Sales rose by </w:t></w:r><w:r><w:rPr><w:b/><w:color w:val="C00000"/>'
        '</w:rPr><w:t>twelve</w:t></w:r><w:r><w:t xml:space="preserve"> per cent in the </w:t></w:r><w:r><w:rPr>'
        '<w:i/><w:u w:val="single"/></w:rPr><w:t>northern</w:t></w:r><w:r><w:t xml:space="preserve"> region'
        '</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:t>1</w:t></w:r><w:r><w:t>.'
        '</w:t></w:r></w:p>'
        '<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>See the</w:t></w:r><w:r><w:tab/></w:r><w:hyperlink '
        'r:id="rId2" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>figures online</w:t></w:r>'
        '</w:hyperlink><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r><w:r><w:br/>'
        '<w:t>and</w:t><w:cr/><w:t>below</w:t><w:sym w:font="Wingdings" w:char="F0E0"/></w:r></w:p>'
        '<w:p><w:pPr><w:jc w:val="center"/><w:spacing w:before="120" w:after="0"/><w:ind w:firstLine="360"/>'
        '</w:pPr><w:r><w:rPr><w:caps/><w:sz w:val="18"/><w:highlight w:val="yellow"/></w:rPr><w:t>draft only</w:t>'
        '</w:r><w:ins w:id="1" w:author="M"><w:r><w:t> inserted</w:t></w:r></w:ins><w:del w:id="2" w:author="M">'
        '<w:r><w:delText> removed</w:delText></w:r></w:del></w:p>'
        '<w:p><w:r><w:br w:type="page"/></w:r></w:p>', SECT)
    comments = ('<w:comments %s><w:comment w:id="0" w:author="M. Ibe" w:date="2021-03-05T10:00:00Z" w:initials="MI">'
                '<w:p><w:r><w:t>Which figures?</w:t></w:r></w:p></w:comment></w:comments>' % W)
    write("docx", "text-report.txt", DOCX_PARTS,
          {"document": runs, "styles": STYLES, "comments": comments, "header": HEADER, "footer": FOOTER,
           "settings": SETTINGS, "theme": THEME, "fontTable": FONTS, "core": CORE})

    table = document(
        p("Prices", '<w:pStyle w:val="Heading1"/>') +
        '<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="5000" w:type="pct"/><w:tblLook '
        'w:val="04A0" w:firstRow="1" w:lastRow="0" w:noHBand="0"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
        '<w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>'
        '<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>'
        + p("Item") + '</w:tc><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr>' + p("Notes") + '</w:tc></w:tr>'
        '<w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/><w:vAlign w:val="center"/></w:tcPr>' + p("Tea") +
        '</w:tc><w:tc>' + item("green", 1) + item("black", 1) + item("smoked", 1, 1) + '</w:tc><w:tc><w:tcPr>'
        '<w:shd w:val="clear" w:fill="FFF2CC"/><w:tcBorders><w:left w:val="double" w:sz="6"/></w:tcBorders>'
        '</w:tcPr>' + item("first", 2) + item("second", 2) + '</w:tc></w:tr>'
        '<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr>'
        '<w:tbl><w:tr><w:tc>' + p("inner") + '</w:tc></w:tr></w:tbl>' + p("after the inner table") +
        '</w:tc></w:tr></w:tbl>' + item("after the table", 1), SECT)
    write("docx", "table-list.txt", DOCX_PARTS,
          {"document": table, "styles": STYLES, "numbering": NUMBERING, "header": HEADER, "footer": FOOTER})

    numbered = document(
        '<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val="Table of Contents"/></w:docPartObj></w:sdtPr>'
        '<w:sdtContent><w:p><w:pPr><w:pStyle w:val="TOC1"/></w:pPr><w:r><w:fldChar w:fldCharType="begin"/></w:r>'
        '<w:r><w:instrText xml:space="preserve"> TOC \\o "1-3" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar '
        'w:fldCharType="separate"/></w:r><w:hyperlink w:anchor="_Toc1"><w:r><w:t>Aims</w:t></w:r><w:r><w:tab/>'
        '</w:r><w:r><w:t>1</w:t></w:r></w:hyperlink></w:p><w:p><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>'
        '</w:sdtContent></w:sdt>' +
        '<w:p><w:pPr><w:pStyle w:val="Heading1"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr>'
        '</w:pPr><w:bookmarkStart w:id="0" w:name="_Toc1"/><w:r><w:t>Aims</w:t></w:r><w:bookmarkEnd w:id="0"/>'
        '</w:p>' + item("scope", 2, 1) + item("limits", 2, 1) + item("detail", 2, 2) + item("more detail", 2, 2) +
        item("Methods", 2) + item("restarted", 3) + item("again", 3) + item("bullet", 1) +
        '<w:p><w:r><w:t xml:space="preserve">Cited in </w:t></w:r><w:fldSimple w:instr=" HYPERLINK &quot;'
        'https://example.org/paper&quot; \\o &quot;the paper&quot; "><w:r><w:t>the paper</w:t></w:r></w:fldSimple>'
        '<w:r><w:footnoteReference w:id="1"/></w:r></w:p>'
        '<w:p><m:oMathPara><m:oMath><m:sSup><m:e><m:r><m:t>x</m:t></m:r></m:e><m:sup><m:r><m:t>2</m:t></m:r>'
        '</m:sup></m:sSup><m:r><m:t>+</m:t></m:r><m:f><m:num><m:r><m:t>1</m:t></m:r></m:num><m:den><m:r><m:t>n'
        '</m:t></m:r></m:den></m:f></m:oMath></m:oMathPara></w:p>', SECT)
    write("docx", "numbering-toc.txt", DOCX_PARTS,
          {"document": numbered, "styles": STYLES, "numbering": NUMBERING, "settings": SETTINGS, "core": CORE})

    pictures = document(
        '<w:p><w:r><w:drawing><wp:anchor behindDoc="0"><wp:positionH relativeFrom="column"><wp:posOffset>0'
        '</wp:posOffset></wp:positionH><wp:extent cx="952500" cy="476250"/><wp:docPr id="1" name="Picture 1" '
        'descr="chart"/><a:graphic><a:graphicData><a:blip r:embed="rId1"/></a:graphicData></a:graphic>'
        '</wp:anchor></w:drawing></w:r></w:p>'
        '<w:p><w:r><w:object w:dxaOrig="1440" w:dyaOrig="720"><v:shape id="o1" style="width:72pt;height:36pt">'
        '<v:imagedata r:id="rId11" o:title=""/></v:shape></w:object></w:r><w:r><w:pict><v:shape '
        'style="position:absolute;width:10pt"><v:imagedata r:id="rId1"/></v:shape></w:pict></w:r></w:p>'
        '<w:p><w:pPr><w:framePr w:w="2000" w:h="400" w:hSpace="180" w:wrap="around" w:vAnchor="text" '
        'w:hAnchor="page" w:x="1000" w:y="200"/><w:pBdr><w:top w:val="single" w:sz="8" w:space="1" '
        'w:color="4472C4"/><w:bottom w:val="dashed" w:sz="4"/></w:pBdr><w:shd w:fill="E7E6E6"/></w:pPr>'
        '<w:r><w:t>Framed</w:t></w:r></w:p>'
        '<mc:AlternateContent><mc:Choice Requires="wps"><w:p><w:r><w:t>choice</w:t></w:r></w:p></mc:Choice>'
        '<mc:Fallback><w:p><w:r><w:t>fallback</w:t></w:r></w:p></mc:Fallback></mc:AlternateContent>'
        '<w:p><w:r><w:rPr><w:rFonts w:ascii="Quill"/></w:rPr><w:t>embedded font</w:t></w:r><w:r><w:checkBox>'
        '<w:checked/></w:checkBox></w:r></w:p>'
        '<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="720" w:left="720"/>'
        '<w:cols w:num="2"/></w:sectPr>', "")
    write("docx", "pictures-frames.txt", DOCX_PARTS,
          {"document": pictures, "styles": STYLES, "theme": THEME, "fontTable": FONTS})


def xhtml(title, body, head=""):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE html>\n<html xmlns="http://www.w3.org/1999/xhtml" '
            'xmlns:epub="http://www.idpf.org/2007/ops" xml:lang="en"><head><title>%s</title>'
            '<link rel="stylesheet" type="text/css" href="../Styles/style.css"/>%s</head><body>%s</body></html>'
            % (title, head, body))


CONTAINER = ('<?xml version="1.0"?>\n<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:'
             'container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package'
             '+xml"/></rootfiles></container>')
MANIFEST = ('<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
            '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
            '<item id="ch1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>'
            '<item id="ch2" href="Text/ch%32.xhtml#start" media-type="application/xhtml+xml"/>'
            '<item id="css" href="Styles/style.css" media-type="text/css"/>'
            '<item id="img" href="Images/a.png" media-type="image/png"/>'
            '<item id="cover" href="cover.jpg" media-type="image/jpeg" properties="cover-image"/>'
            '<item id="font" href="Fonts/f.ttf" media-type="font/ttf"/></manifest>')
NAV = xhtml("Contents", '<nav epub:type="toc" id="toc"><h1>Contents</h1><ol><li><a href="Text/ch1.xhtml">'
            'The harbour</a></li><li><a href="Text/ch2.xhtml#start">The lighthouse</a><ol><li><a '
            'href="Text/ch2.xhtml#keeper">The keeper</a></li></ol></li></ol></nav><nav epub:type="landmarks" '
            'hidden=""><ol><li><a epub:type="bodymatter" href="Text/ch1.xhtml">Start</a></li></ol></nav>')
NCX = ('<?xml version="1.0" encoding="UTF-8"?>\n<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">'
       '<head><meta name="dtb:uid" content="urn:uuid:1"/><meta name="dtb:depth" content="2"/></head>'
       '<docTitle><text>Harbour Lights</text></docTitle><navMap><navPoint id="n1" playOrder="1"><navLabel><text>'
       'The harbour</text></navLabel><content src="Text/ch1.xhtml"/></navPoint><navPoint id="n2" playOrder="2">'
       '<navLabel><text>The lighthouse</text></navLabel><content src="Text/ch2.xhtml#start"/><navPoint id="n3" '
       'playOrder="3"><navLabel><text>The keeper</text></navLabel><content src="Text/ch2.xhtml#keeper"/>'
       '</navPoint></navPoint></navMap></ncx>')
CSS = ('@charset "utf-8";\n@font-face {\n  font-family: "Quill";\n  font-style: normal;\n  src: url("../Fonts/f.ttf") '
       'format("truetype");\n}\n@font-face { font-family: Other; src: local("Other"), url(../Fonts/missing.woff) }\n'
       'body { font-family: "Quill", serif; margin: 0 5%; }\nh1 { text-align: center; /* } in a comment */ }\n'
       'p.first::first-letter { font-size: 2em; }\n')


def epub():
    opf = ('<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
           'unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="uid">'
           'urn:uuid:1</dc:identifier><dc:title>Harbour Lights</dc:title><dc:creator>Ada Brook</dc:creator>'
           '<dc:creator>Tom Reed</dc:creator><dc:language>en</dc:language><meta property="dcterms:modified">'
           '2020-01-01T00:00:00Z</meta><meta name="cover" content="cover"/></metadata>' + MANIFEST +
           '<spine toc="ncx"><itemref idref="nav" linear="no"/><itemref idref="ch1"/><itemref idref="ch2"/>'
           '<itemref idref="img"/><itemref idref="gone"/></spine><guide><reference type="text" href="Text/ch1.xhtml"/>'
           '</guide></package>')
    ch1 = xhtml("The harbour",
                '<section epub:type="chapter"><h1>The harbour</h1><p class="first">Boats came in at dusk, '
                '<em>slowly</em>, one by one.</p><p>The quay smelt of <b>tar</b> &amp; salt.<br/>Gulls called.</p>'
                '<figure><img src="../Images/a.png" alt="the quay"/><figcaption>The quay</figcaption></figure>'
                '<p><a href="ch2.xhtml#keeper">On to the keeper</a><sup><a epub:type="noteref" href="#n1">1</a>'
                '</sup></p><aside epub:type="footnote" id="n1"><p>Built in 1820.</p></aside></section>')
    ch2 = xhtml("The lighthouse",
                '<section id="start"><h1>The lighthouse</h1><table><thead><tr><th>Year</th><th>Keeper</th></tr>'
                '</thead><tbody><tr><td>1820</td><td><ul><li>J. Hale</li><li>M. Hale</li></ul></td></tr><tr>'
                '<td colspan="2">unknown</td></tr></tbody></table><h2 id="keeper">The keeper</h2><ol start="3">'
                '<li>lamp</li><li>log</li></ol><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.'
                'org/1999/xlink"><image width="10" height="10" xlink:href="../Images/a.png"/></svg><p><img '
                'src="data:image/png;base64,iVBORw0KGgo="/><img src="../Images/none.png"/></p></section>',
                '<style>td { border: 1px solid }</style>')
    write("epub", "two-chapters.txt", EPUB_PARTS,
          {"container": CONTAINER, "opf": opf, "ch1": ch1, "ch2": ch2, "nav": NAV, "ncx": NCX, "css": CSS})

    # An EPUB 2 book without a container (the default package path) whose package document uses a prefix.
    opf2 = ('<?xml version="1.0" encoding="UTF-8"?>\n<opf:package xmlns:opf="http://www.idpf.org/2007/opf" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" version="2.0"><opf:metadata><dc:title>Notes</dc:title>'
            '<dc:creator opf:role="aut">Lee Park</dc:creator></opf:metadata><opf:manifest><opf:item id="ncx" '
            'href="toc.ncx" media-type="application/x-dtbncx+xml"/><opf:item id="c1" href="./Text/../Text/ch1.xhtml" '
            'media-type="application/xhtml+xml"/><opf:item id="c2" href="/OEBPS/Text/ch2.xhtml" '
            'media-type="text/html"/><opf:item id="s" href="Styles/style.css" media-type="text/css"/>'
            '</opf:manifest><opf:spine toc="ncx"><opf:itemref idref="c1"/><opf:itemref idref="c2"/><opf:itemref '
            'idref="c1"/></opf:spine></opf:package>')
    ch1 = ('<html><head><title>One</title></head><body><h2>Notes &#8212; one</h2><p>First&nbsp;note with an '
           '<a href="ch2.xhtml">onward link</a>.</p><pre>  kept   spacing\n  here</pre></body></html>')
    ch2 = ('\ufeff<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml"><body><p>Second '
           'note<![CDATA[ with <raw> text ]]></p><!-- a comment --><div><p>nested <span>span</span></p></div>'
           '</body></html>')
    write("epub", "epub2-default-path.txt", EPUB_PARTS, {"opf": opf2, "ch1": ch1, "ch2": ch2, "ncx": NCX,
                                                         "css": "p { margin: 0 }"})


def reuse():
    """Seeds that use one piece of data many times: a picture part and a style named by many
    elements, a chapter the spine names again and again, a style sheet every chapter links."""
    obj = ('<w:p><w:r><w:object><v:shape style="width:10pt;height:10pt"><v:imagedata r:id="rId1"/>'
           '</v:shape></w:object></w:r></w:p>')
    styles = ('<w:styles ' + W + '><w:style w:type="table" w:styleId="T"><w:tblStylePr w:type="band1Horz">'
              '<w:rPr><w:b/></w:rPr></w:tblStylePr></w:style></w:styles>')
    rows = '<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>' * 40
    body = obj * 40 + '<w:tbl><w:tblPr><w:tblStyle w:val="T"/></w:tblPr>' + rows + '</w:tbl>'
    write("docx", "reuse-part-and-style.txt", DOCX_PARTS, {"document": document(body), "styles": styles})
    opf = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata '
           'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Again</dc:title></metadata><manifest>'
           '<item id="c1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/><item id="s" '
           'href="Styles/style.css" media-type="text/css"/></manifest><spine>' + '<itemref idref="c1"/>' * 40 +
           '</spine></package>')
    ch1 = ('<html><head><link rel="stylesheet" href="../Styles/style.css"/></head><body>' + '<p>x</p>' * 200 +
           '</body></html>')
    write("epub", "reuse-chapter.txt", EPUB_PARTS, {"container": CONTAINER, "opf": opf, "ch1": ch1,
                                                     "css": "p { margin: 0 }"})


docx()
epub()
reuse()
