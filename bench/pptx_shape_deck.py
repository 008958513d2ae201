#!/usr/bin/env python3
"""Writes a presentation of DrawingML shapes for the shape checks. Standard library only.

  pptx_shape_deck.py presets OUT.pptx   one slide per preset geometry (all 187 of the published
                                        definitions, in their order), each shape alone, filled
                                        and outlined, without text, in a 640 x 320 px box at
                                        (160, 160) of a 960 x 720 px slide
  pptx_shape_deck.py bench OUT.pptx N   N shapes, 50 to a slide: presets in turn with every fifth
                                        shape a freeform (lines, curves, an arc), each with a
                                        line of text
"""
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT = "application/vnd.openxmlformats-officedocument."
EMU = 9525  # per pixel


def preset_names():
    with zipfile.ZipFile(os.path.join(TOP, "resources/shapes/presetShapeDefinitions.zip")) as z:
        root = ET.fromstring(z.read(z.namelist()[0]))
    return [child.tag for child in root]


def rels(items):
    body = "".join(f'<Relationship Id="rId{i}" Type="{REL}{kind}" Target="{target}"/>'
                   for i, (kind, target) in enumerate(items, 1))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{body}</Relationships>')


def tree(root, shapes, tail=""):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><{root} {NS}><p:cSld><p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            f'{shapes}</p:spTree></p:cSld>{tail}</{root}>')


THEME = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
         '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Plain"><a:themeElements>'
         '<a:clrScheme name="Plain">'
         + "".join(f'<a:{n}><a:srgbClr val="{v}"/></a:{n}>' for n, v in [
             ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "1F497D"), ("lt2", "EEECE1"), ("accent1", "4F81BD"),
             ("accent2", "C0504D"), ("accent3", "9BBB59"), ("accent4", "8064A2"), ("accent5", "4BACC6"),
             ("accent6", "F79646"), ("hlink", "0000FF"), ("folHlink", "800080")])
         + '</a:clrScheme><a:fontScheme name="Plain"><a:majorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Plain"><a:fillStyleLst>'
         + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:fillStyleLst><a:lnStyleLst>'
         + '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>' * 3
         + '</a:lnStyleLst><a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3
         + '</a:effectStyleLst><a:bgFillStyleLst>' + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')

LOOK = ('<a:solidFill><a:srgbClr val="9DC3E6"/></a:solidFill>'
        '<a:ln w="12700"><a:solidFill><a:srgbClr val="1F4E79"/></a:solidFill></a:ln>')

FREEFORM = ('<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="0" t="0" r="r" b="b"/><a:pathLst>'
            '<a:path w="1000" h="1000"><a:moveTo><a:pt x="0" y="500"/></a:moveTo>'
            '<a:cubicBezTo><a:pt x="200" y="0"/><a:pt x="400" y="0"/><a:pt x="500" y="300"/></a:cubicBezTo>'
            '<a:quadBezTo><a:pt x="700" y="900"/><a:pt x="1000" y="500"/></a:quadBezTo>'
            '<a:lnTo><a:pt x="1000" y="1000"/></a:lnTo>'
            '<a:arcTo wR="500" hR="200" stAng="0" swAng="10800000"/><a:close/></a:path></a:pathLst></a:custGeom>')


def shape(sid, x, y, w, h, geometry, text=""):
    body = (f'<p:txBody><a:bodyPr anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="900"/>'
            f'<a:t>{text}</a:t></a:r></a:p></p:txBody>') if text else ""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{sid}" name="Shape {sid}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>'
            f'<a:xfrm><a:off x="{x * EMU}" y="{y * EMU}"/><a:ext cx="{w * EMU}" cy="{h * EMU}"/></a:xfrm>'
            f'{geometry}{LOOK}</p:spPr>{body}</p:sp>')


def preset(name):
    return f'<a:prstGeom prst="{name}"><a:avLst/></a:prstGeom>'


def write(path, slides):
    files = {
        "_rels/.rels": rels([("officeDocument", "ppt/presentation.xml")]),
        "ppt/theme/theme1.xml": THEME,
        "ppt/slideMasters/slideMaster1.xml": tree(
            "p:sldMaster", "", '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
            'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
            '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>'),
        "ppt/slideMasters/_rels/slideMaster1.xml.rels": rels(
            [("slideLayout", "../slideLayouts/slideLayout1.xml"), ("theme", "../theme/theme1.xml")]),
        "ppt/slideLayouts/slideLayout1.xml": tree("p:sldLayout", ""),
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels([("slideMaster", "../slideMasters/slideMaster1.xml")]),
    }
    overrides = [("/ppt/presentation.xml", "presentationml.presentation.main+xml"),
                 ("/ppt/theme/theme1.xml", "theme+xml"),
                 ("/ppt/slideMasters/slideMaster1.xml", "presentationml.slideMaster+xml"),
                 ("/ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout+xml")]
    ids = ""
    presentation_rels = [("slideMaster", "slideMasters/slideMaster1.xml"), ("theme", "theme/theme1.xml")]
    for i, shapes in enumerate(slides, 1):
        files[f"ppt/slides/slide{i}.xml"] = tree("p:sld", shapes)
        files[f"ppt/slides/_rels/slide{i}.xml.rels"] = rels([("slideLayout", "../slideLayouts/slideLayout1.xml")])
        overrides.append((f"/ppt/slides/slide{i}.xml", "presentationml.slide+xml"))
        presentation_rels.append(("slide", f"slides/slide{i}.xml"))
        ids += f'<p:sldId id="{255 + i}" r:id="rId{i + 2}"/>'
    files["ppt/presentation.xml"] = (
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation {NS}>'
        '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
        f'<p:sldIdLst>{ids}</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>'
        '</p:presentation>')
    files["ppt/_rels/presentation.xml.rels"] = rels(presentation_rels)
    files["[Content_Types].xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        + "".join(f'<Override PartName="{p}" ContentType="{CT}{t}"/>' for p, t in overrides) + '</Types>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", files.pop("[Content_Types].xml"))
        for name, text in files.items():
            z.writestr(name, text)


def main(argv):
    names = preset_names()
    if len(argv) == 3 and argv[1] == "presets":
        write(argv[2], [shape(2, 160, 160, 640, 320, preset(n)) for n in names])
    elif len(argv) == 4 and argv[1] == "bench":
        count, slides, shapes = int(argv[3]), [], ""
        for i in range(count):
            geometry = FREEFORM if i % 5 == 4 else preset(names[i % len(names)])
            label = "freeform" if i % 5 == 4 else names[i % len(names)]
            column, row = i % 50 % 10, i % 50 // 10
            shapes += shape(i + 2, 10 + column * 94, 20 + row * 140, 86, 120, geometry, f"Shape {i + 1} {label}")
            if i % 50 == 49 or i == count - 1:
                slides.append(shapes)
                shapes = ""
        write(argv[2], slides)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
