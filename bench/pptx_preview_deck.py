#!/usr/bin/env python3
"""Writes a presentation of ordinary slides, the deck the preview benchmark reads. Standard
library only; the same arguments give the same bytes.

  pptx_preview_deck.py OUT.pptx SLIDES

The master holds title, body, date, footer and slide-number placeholders with their text styles,
a drawn band and a colour map; one title-and-content layout inherits from it. Each slide fills
the title and body placeholders: a title and six bullet points (one or two sentences each, the
last words bold, words drawn from a fixed list by a seeded generator); every third slide also holds
a table of five rows and four columns with a table style, every fourth a group of three labelled
preset shapes (a rounded rectangle, an ellipse and an arrow), every fifth numbers its points.
"""
import random
import sys
import zipfile
from xml.sax.saxutils import escape

from pptx_shape_deck import CT, NS, rels

HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
STYLE_ID = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"

WORDS = ("the of and to in a is that for it as was with be by on not he this are or his from at "
         "which but have an they you were her she there been one all we their has would when if "
         "so no will can more other time some could them than first then into its only people "
         "new years also after two made way most many over such where before between through "
         "under market report growth results quarter budget customer service product design "
         "research team project plan review data system process quality figure table section "
         "summary analysis strategy revenue cost risk target goal schedule meeting training "
         "support network security release version feature update change issue decision").split()


def tree(root, shapes, tail=""):
    return (f'{HEAD}<{root} {NS}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>'
            '</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
            f'<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>{shapes}</p:spTree></p:cSld>{tail}</{root}>')


def xfrm(x, y, w, h):
    return f'<a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{w}" cy="{h}"/></a:xfrm>'


def placeholder(sid, name, ph, box, body, drawn=False):
    nv = '<p:nvPr userDrawn="1">' if drawn else '<p:nvPr>'
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{sid}" name="{name}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>'
            f'{nv}{ph}</p:nvPr></p:nvSpPr><p:spPr>{box}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>{body}'
            '</p:txBody></p:sp>')


def run(text, bold=False, size=None):
    attrs = ' lang="en-US"' + (f' sz="{size}"' if size else "") + (' b="1"' if bold else "")
    return f'<a:r><a:rPr{attrs}/><a:t>{escape(text)}</a:t></a:r>'


def sentence(rng, low=6, high=16):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(low, high))).capitalize() + "."


THEME = (f'{HEAD}<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office">'
         '<a:themeElements><a:clrScheme name="Office">'
         + "".join(f'<a:{n}><a:srgbClr val="{v}"/></a:{n}>' for n, v in [
             ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "44546A"), ("lt2", "E7E6E6"), ("accent1", "4472C4"),
             ("accent2", "ED7D31"), ("accent3", "A5A5A5"), ("accent4", "FFC000"), ("accent5", "5B9BD5"),
             ("accent6", "70AD47"), ("hlink", "0563C1"), ("folHlink", "954F72")])
         + '</a:clrScheme><a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Office"><a:fillStyleLst>'
         + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:fillStyleLst><a:lnStyleLst>'
         + '<a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>' * 3
         + '</a:lnStyleLst><a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3
         + '</a:effectStyleLst><a:bgFillStyleLst>' + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')

TABLE_STYLES = (f'{HEAD}<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" def="{STYLE_ID}">'
                f'<a:tblStyle styleId="{STYLE_ID}" styleName="Medium Style 2 - Accent 1">'
                '<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"/><a:schemeClr val="dk1"/></a:tcTxStyle><a:tcStyle>'
                '<a:tcBdr><a:left><a:ln w="12700"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill></a:ln></a:left>'
                '<a:top><a:ln w="12700"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill></a:ln></a:top></a:tcBdr>'
                '<a:fill><a:solidFill><a:schemeClr val="accent1"><a:tint val="20000"/></a:schemeClr></a:solidFill></a:fill>'
                '</a:tcStyle></a:wholeTbl><a:band1H><a:tcStyle><a:tcBdr/><a:fill><a:solidFill><a:schemeClr val="accent1">'
                '<a:tint val="40000"/></a:schemeClr></a:solidFill></a:fill></a:tcStyle></a:band1H>'
                '<a:firstRow><a:tcTxStyle b="on"><a:fontRef idx="minor"/><a:schemeClr val="lt1"/></a:tcTxStyle><a:tcStyle>'
                '<a:tcBdr/><a:fill><a:solidFill><a:schemeClr val="accent1"/></a:solidFill></a:fill></a:tcStyle></a:firstRow>'
                '</a:tblStyle></a:tblStyleLst>')


def level_styles(size):
    return "".join(f'<a:lvl{i}pPr marL="{228600 * i}" indent="-228600"><a:buFont typeface="Arial"/><a:buChar char="•"/>'
                   f'<a:defRPr sz="{size - 200 * (i - 1)}"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>'
                   '<a:latin typeface="+mn-lt"/></a:defRPr></a:lvl' f'{i}pPr>' for i in range(1, 6))


def master():
    shapes = (placeholder(2, "Title Placeholder 1", '<p:ph type="title"/>', xfrm(838200, 365125, 10515600, 1325563),
                          f'<a:p>{run("Click to edit Master title style")}</a:p>')
              + placeholder(3, "Text Placeholder 2", '<p:ph type="body" idx="1"/>',
                            xfrm(838200, 1825625, 10515600, 4351338), f'<a:p>{run("Edit Master text styles")}</a:p>')
              + placeholder(4, "Date Placeholder 3", '<p:ph type="dt" sz="half" idx="2"/>',
                            xfrm(838200, 6356350, 2743200, 365125), '<a:p><a:endParaRPr lang="en-US"/></a:p>')
              + placeholder(5, "Footer Placeholder 4", '<p:ph type="ftr" sz="quarter" idx="3"/>',
                            xfrm(4038600, 6356350, 4114800, 365125), '<a:p><a:endParaRPr lang="en-US"/></a:p>')
              + placeholder(6, "Slide Number Placeholder 5", '<p:ph type="sldNum" sz="quarter" idx="4"/>',
                            xfrm(8610600, 6356350, 2743200, 365125),
                            '<a:p><a:fld id="{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}" type="slidenum"><a:rPr lang="en-US"/>'
                            '<a:t>‹#›</a:t></a:fld></a:p>')
              + placeholder(7, "Band", "", xfrm(0, 6629400, 12192000, 228600)
                            + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val="accent1"/>'
                            '</a:solidFill>', f'<a:p>{run("Company confidential", size=1000)}</a:p>', drawn=True))
    tail = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
            'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
            '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>'
            '<p:txStyles><p:titleStyle><a:lvl1pPr algn="l"><a:defRPr sz="4400" kern="1200"><a:solidFill>'
            '<a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle>'
            f'<p:bodyStyle>{level_styles(2800)}</p:bodyStyle><p:otherStyle>{level_styles(1800)}</p:otherStyle></p:txStyles>')
    return tree("p:sldMaster", shapes, tail)


def layout():
    shapes = (placeholder(2, "Title 1", '<p:ph type="title"/>', "", '<a:p><a:r><a:rPr lang="en-US"/><a:t>Title</a:t></a:r></a:p>')
              + placeholder(3, "Content Placeholder 2", '<p:ph idx="1"/>', "",
                            '<a:p><a:r><a:rPr lang="en-US"/><a:t>Text</a:t></a:r></a:p>'))
    return tree("p:sldLayout", shapes).replace("<p:sldLayout ", '<p:sldLayout type="obj" preserve="1" ', 1)


def table(rng, sid):
    rows = ""
    for r in range(5):
        cells = "".join(
            f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>{run(sentence(rng, 1, 3))}</a:p></a:txBody><a:tcPr/></a:tc>'
            for _ in range(4))
        rows += f'<a:tr h="370840">{cells}</a:tr>'
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{sid}" name="Table {sid}"/><p:cNvGraphicFramePr>'
            '<a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
            '<p:xfrm><a:off x="838200" y="4800000"/><a:ext cx="10515600" cy="1854200"/></p:xfrm><a:graphic>'
            '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>'
            f'<a:tblPr firstRow="1" bandRow="1"><a:tableStyleId>{STYLE_ID}</a:tableStyleId></a:tblPr><a:tblGrid>'
            + '<a:gridCol w="2628900"/>' * 4 + f'</a:tblGrid>{rows}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>')


def group(rng, sid):
    shapes = ""
    for k, prst in enumerate(("roundRect", "ellipse", "rightArrow")):
        shapes += (f'<p:sp><p:nvSpPr><p:cNvPr id="{sid + k + 1}" name="Shape {sid + k + 1}"/><p:cNvSpPr/><p:nvPr/>'
                   f'</p:nvSpPr><p:spPr>{xfrm(838200 + k * 3600000, 4900000, 3200000, 1400000)}'
                   f'<a:prstGeom prst="{prst}"><a:avLst/></a:prstGeom></p:spPr><p:style><a:lnRef idx="2">'
                   '<a:schemeClr val="accent1"><a:shade val="50000"/></a:schemeClr></a:lnRef><a:fillRef idx="1">'
                   '<a:schemeClr val="accent1"/></a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>'
                   '<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style><p:txBody>'
                   f'<a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/>{run(sentence(rng, 2, 4))}'
                   '</a:p></p:txBody></p:sp>')
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="{sid}" name="Group {sid}"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr><a:xfrm><a:off x="838200" y="4900000"/><a:ext cx="10400000" cy="1400000"/>'
            '<a:chOff x="838200" y="4900000"/><a:chExt cx="10400000" cy="1400000"/></a:xfrm></p:grpSpPr>'
            f'{shapes}</p:grpSp>')


def slide(rng, n):
    title = placeholder(2, "Title 1", '<p:ph type="title"/>', "", f'<a:p>{run(f"{n}. " + sentence(rng, 3, 7))}</a:p>')
    bullet = '<a:pPr marL="342900" indent="-342900"><a:buFont typeface="+mj-lt"/><a:buAutoNum type="arabicPeriod"/></a:pPr>' \
        if n % 5 == 0 else ""
    points = "".join(f'<a:p>{bullet}{run(sentence(rng) + " ")}{run(sentence(rng, 2, 5), bold=True)}</a:p>'
                     for _ in range(6))
    body = placeholder(3, "Content Placeholder 2", '<p:ph idx="1"/>',
                       xfrm(838200, 1825625, 10515600, 2900000) if n % 3 == 0 or n % 4 == 0 else "", points)
    extra = table(rng, 4) if n % 3 == 0 else group(rng, 4) if n % 4 == 0 else ""
    return tree("p:sld", title + body + extra, '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>')


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    rng = random.Random(20240101)
    count = int(argv[2])
    files = {
        "_rels/.rels": rels([("officeDocument", "ppt/presentation.xml")]),
        "ppt/theme/theme1.xml": THEME,
        "ppt/tableStyles.xml": TABLE_STYLES,
        "ppt/slideMasters/slideMaster1.xml": master(),
        "ppt/slideMasters/_rels/slideMaster1.xml.rels": rels(
            [("slideLayout", "../slideLayouts/slideLayout1.xml"), ("theme", "../theme/theme1.xml")]),
        "ppt/slideLayouts/slideLayout1.xml": layout(),
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels([("slideMaster", "../slideMasters/slideMaster1.xml")]),
    }
    overrides = [("/ppt/presentation.xml", "presentationml.presentation.main+xml"), ("/ppt/theme/theme1.xml", "theme+xml"),
                 ("/ppt/tableStyles.xml", "presentationml.tableStyles+xml"),
                 ("/ppt/slideMasters/slideMaster1.xml", "presentationml.slideMaster+xml"),
                 ("/ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout+xml")]
    presentation_rels = [("slideMaster", "slideMasters/slideMaster1.xml"), ("theme", "theme/theme1.xml"),
                         ("tableStyles", "tableStyles.xml")]
    ids = ""
    for n in range(1, count + 1):
        files[f"ppt/slides/slide{n}.xml"] = slide(rng, n)
        files[f"ppt/slides/_rels/slide{n}.xml.rels"] = rels([("slideLayout", "../slideLayouts/slideLayout1.xml")])
        overrides.append((f"/ppt/slides/slide{n}.xml", "presentationml.slide+xml"))
        presentation_rels.append(("slide", f"slides/slide{n}.xml"))
        ids += f'<p:sldId id="{255 + n}" r:id="rId{n + 3}"/>'
    files["ppt/presentation.xml"] = (
        f'{HEAD}<p:presentation {NS} saveSubsetFonts="1"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
        f'</p:sldMasterIdLst><p:sldIdLst>{ids}</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/>'
        '<p:notesSz cx="6858000" cy="9144000"/><p:defaultTextStyle><a:lvl1pPr marL="0" algn="l"><a:defRPr sz="1800">'
        '<a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr>'
        '</p:defaultTextStyle></p:presentation>')
    files["ppt/_rels/presentation.xml.rels"] = rels(presentation_rels)
    types = (f'{HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             + "".join(f'<Override PartName="{p}" ContentType="{CT}{t}"/>' for p, t in overrides) + '</Types>')
    with zipfile.ZipFile(argv[1], "w") as z:
        for name, text in [("[Content_Types].xml", types)] + list(files.items()):
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text, compresslevel=6)


if __name__ == "__main__":
    main(sys.argv)
