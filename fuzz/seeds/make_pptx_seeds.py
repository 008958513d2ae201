#!/usr/bin/env python3
"""Writes the text seeds of the pptx fuzz target: small presentations whose parts are joined by
"\\n--\\n" in the order the target cuts them into a package of its own: presentation, slide,
slide relationships, layout, master, theme, table styles, diagram drawing. A piece left empty
leaves its part out of the package."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
      'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
      'xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram"')
ORDER = ["presentation", "slide", "slideRels", "layout", "master", "theme", "tableStyles", "drawing"]

PRESENTATION = (f'<p:presentation {NS}><p:sldMasterIdLst><p:sldMasterId id="1" r:id="rId1"/></p:sldMasterIdLst>'
                '<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst>'
                '<p:sldSz cx="9144000" cy="6858000"/><p:defaultTextStyle><a:lvl1pPr algn="l"><a:defRPr sz="1800">'
                '<a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr>'
                '</a:lvl1pPr></p:defaultTextStyle></p:presentation>')
SLIDE_RELS = ('<Relationships><Relationship Id="rId1" Type="t/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>'
              '<Relationship Id="rId2" Type="t/hyperlink" Target="https://example.org/" TargetMode="External"/>'
              '<Relationship Id="rId3" Type="t/image" Target="../media/image1.emf"/>'
              '<Relationship Id="rId4" Type="t/diagramDrawing" Target="../diagrams/drawing1.xml"/>'
              '<Relationship Id="rId5" Type="t/image" Target="../media/image1.png"/></Relationships>')


def sp(body, ph="", xfrm='<a:xfrm><a:off x="457200" y="274638"/><a:ext cx="8229600" cy="1143000"/></a:xfrm>',
       prefix="p"):
    return (f'<{prefix}:sp><{prefix}:nvSpPr><{prefix}:cNvPr id="2" name="s"/><{prefix}:cNvSpPr/>'
            f'<{prefix}:nvPr>{ph}</{prefix}:nvPr></{prefix}:nvSpPr><{prefix}:spPr>{xfrm}'
            f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></{prefix}:spPr>'
            f'<{prefix}:txBody><a:bodyPr anchor="ctr" lIns="91440"><a:normAutofit fontScale="90000" lnSpcReduction="10000"/>'
            f'</a:bodyPr><a:lstStyle/>{body}</{prefix}:txBody></{prefix}:sp>')


def tree(shapes, root="p:sld", extra=""):
    return (f'<{root} {NS}{extra}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
            f'<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            f'<p:grpSpPr/>{shapes}</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" accent1="accent1"/></{root}>')


TEXT = ('<a:p><a:pPr><a:buFont typeface="Wingdings" charset="2"/><a:buChar char="&#167;"/></a:pPr>'
        '<a:r><a:rPr lang="en" sz="2400" b="1" u="sng" strike="sngStrike" baseline="30000">'
        '<a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:solidFill>'
        '<a:hlinkClick r:id="rId2"/></a:rPr><a:t>Linked</a:t></a:r><a:br/>'
        '<a:r><a:rPr><a:sym typeface="Symbol"/></a:rPr><a:t>ab</a:t></a:r><a:endParaRPr sz="1200"/></a:p>'
        '<a:p><a:pPr><a:buAutoNum type="arabicPeriod"/><a:lnSpc><a:spcPct val="90000"/></a:lnSpc>'
        '<a:spcBef><a:spcPts val="600"/></a:spcBef><a:tabLst><a:tab pos="914400"/></a:tabLst></a:pPr>'
        '<a:fld id="{1}" type="slidenum"><a:t>2</a:t></a:fld></a:p>')
TABLE = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="t"/><p:cNvGraphicFramePr/><p:nvPr/>'
         '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="6096000" cy="741680"/></p:xfrm>'
         '<a:graphic><a:graphicData uri="table"><a:tbl><a:tblPr firstRow="1" bandRow="1" lastCol="1">'
         '<a:tableStyleId>{S1}</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w="3048000"/><a:gridCol w="3048000"/>'
         '</a:tblGrid><a:tr h="370840"><a:tc rowSpan="2"><a:txBody><a:bodyPr/><a:p><a:r><a:t>A1</a:t></a:r></a:p>'
         '<a:p><a:r><a:t>second</a:t></a:r></a:p></a:txBody><a:tcPr><a:lnL w="12700"><a:solidFill>'
         '<a:srgbClr val="FF0000"/></a:solidFill></a:lnL><a:solidFill><a:prstClr val="dkBlue"/></a:solidFill>'
         '</a:tcPr></a:tc><a:tc gridSpan="1"><a:txBody><a:bodyPr/><a:p><a:r><a:t>B1</a:t></a:r></a:p></a:txBody>'
         '</a:tc></a:tr><a:tr h="370840"><a:tc vMerge="1"><a:txBody><a:p/></a:txBody></a:tc><a:tc><a:txBody>'
         '<a:p><a:r><a:t>B2</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>'
         '</p:graphicFrame>')
GROUP = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="6" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>'
         '<a:xfrm rot="5400000"><a:off x="100" y="100"/><a:ext cx="2000" cy="2000"/><a:chOff x="0" y="0"/>'
         '<a:chExt cx="1000" cy="1000"/></a:xfrm></p:grpSpPr>'
         + sp('<a:p><a:r><a:t>In group</a:t></a:r></a:p>') +
         '<p:grpSp><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/><a:chOff x="0" y="0"/>'
         '<a:chExt cx="0" cy="10"/></a:xfrm></p:grpSpPr>' + sp('<a:p><a:r><a:t>Inner</a:t></a:r></a:p>') +
         '</p:grpSp></p:grpSp>')
PICTURE = ('<p:pic><p:nvPicPr><p:cNvPr id="7" name="p"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>'
           '<a:blip r:embed="rId3"><a:alphaModFix amt="50000"/></a:blip><a:srcRect l="25000"/></p:blipFill>'
           '<p:spPr><a:xfrm flipH="1"><a:off x="0" y="0"/><a:ext cx="952500" cy="952500"/></a:xfrm></p:spPr></p:pic>'
           '<p:pic><p:nvPicPr><p:cNvPr id="8" name="q"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>'
           '<a:blip r:embed="rId5"><a:clrChange><a:clrFrom><a:srgbClr val="FFFFFF"/></a:clrFrom><a:clrTo>'
           '<a:srgbClr val="FFFFFF"><a:alpha val="0"/></a:srgbClr></a:clrTo></a:clrChange></a:blip></p:blipFill>'
           '<p:spPr/></p:pic>')
DIAGRAM = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="9" name="d"/><p:cNvGraphicFramePr/><p:nvPr/>'
           '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></p:xfrm><a:graphic>'
           '<a:graphicData uri="dgm"><dgm:relIds xmlns:dgm="d" r:dm="rId9"/></a:graphicData></a:graphic>'
           '</p:graphicFrame>')
ALTERNATE = ('<mc:AlternateContent><mc:Choice Requires="p14">' + sp('<a:p><a:r><a:t>Choice</a:t></a:r></a:p>') +
             '</mc:Choice><mc:Fallback>' + sp('<a:p><a:r><a:t>Fallback</a:t></a:r></a:p>') +
             '</mc:Fallback></mc:AlternateContent>')
LAYOUT = tree(sp('<a:p><a:r><a:t>Layout title</a:t></a:r></a:p>', '<p:ph type="title"/>') +
              sp('<a:p><a:r><a:t>Drawn</a:t></a:r></a:p>', '<p:ph idx="1"/>'), "p:sldLayout")
MASTER = tree(sp('<a:p><a:r><a:t>Master title</a:t></a:r></a:p>', '<p:ph type="title"/>') +
              '<p:sp><p:nvSpPr><p:cNvPr id="3" name="u"/><p:cNvSpPr/><p:nvPr userDrawn="1"/></p:nvSpPr><p:spPr>'
              '<a:custGeom><a:pathLst/></a:custGeom><a:gradFill><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"/></a:gs>'
              '<a:gs pos="100000"><a:srgbClr val="00FF00"/></a:gs></a:gsLst><a:lin ang="2700000"/></a:gradFill>'
              '<a:ln w="12700"><a:prstDash val="dash"/></a:ln></p:spPr><p:style><a:lnRef idx="2"><a:schemeClr val="accent1"/>'
              '</a:lnRef><a:fillRef idx="3"><a:schemeClr val="accent2"/></a:fillRef><a:fontRef idx="minor">'
              '<a:schemeClr val="lt1"/></a:fontRef></p:style><p:txBody><a:bodyPr/><a:p><a:r><a:t>Footer</a:t></a:r>'
              '</a:p></p:txBody></p:sp>', "p:sldMaster").replace(
    '</p:cSld>', '</p:cSld>') .replace('<p:clrMap', '<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/>'
                                        '</a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:buChar char="-"/>'
                                        '<a:defRPr sz="3200"/></a:lvl1pPr></p:bodyStyle></p:txStyles><p:clrMap')
THEME = ('<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:clrScheme>'
         '<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/>'
         '</a:lt1><a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2>'
         '</a:clrScheme><a:fontScheme><a:majorFont><a:latin typeface="Calibri Light"/></a:majorFont><a:minorFont>'
         '<a:latin typeface="Calibri"/></a:minorFont></a:fontScheme><a:fmtScheme><a:fillStyleLst><a:solidFill>'
         '<a:schemeClr val="phClr"/></a:solidFill><a:gradFill><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr">'
         '<a:tint val="50000"/><a:satMod val="300000"/></a:schemeClr></a:gs></a:gsLst><a:path path="circle">'
         '<a:fillToRect l="50000" t="50000"/></a:path></a:gradFill><a:gradFill><a:gsLst><a:gs pos="0">'
         '<a:schemeClr val="phClr"><a:shade val="30000"/></a:schemeClr></a:gs></a:gsLst></a:gradFill></a:fillStyleLst>'
         '<a:lnStyleLst><a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="25400">'
         '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst><a:bgFillStyleLst><a:solidFill>'
         '<a:schemeClr val="phClr"/></a:solidFill><a:blipFill><a:blip r:embed="rId1" xmlns:r="r"/></a:blipFill>'
         '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')
TABLE_STYLES = ('<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" def="{S1}">'
                '<a:tblStyle styleId="{S1}" styleName="Medium"><a:wholeTbl><a:tcTxStyle><a:schemeClr val="dk1"/>'
                '</a:tcTxStyle><a:tcStyle><a:tcBdr><a:left><a:ln w="12700"><a:solidFill><a:schemeClr val="lt1"/>'
                '</a:solidFill></a:ln></a:left></a:tcBdr><a:fill><a:solidFill><a:schemeClr val="accent1">'
                '<a:tint val="40000"/></a:schemeClr></a:solidFill></a:fill></a:tcStyle></a:wholeTbl>'
                '<a:band1H><a:tcStyle><a:fill><a:solidFill><a:srgbClr val="EEEEEE"/></a:solidFill></a:fill></a:tcStyle>'
                '</a:band1H><a:firstRow><a:tcTxStyle b="on"><a:schemeClr val="lt1"/></a:tcTxStyle></a:firstRow>'
                '</a:tblStyle></a:tblStyleLst>')
DRAWING = (f'<dsp:drawing {NS}><dsp:spTree><dsp:nvGrpSpPr/><dsp:grpSpPr/>'
           + sp('<a:p><a:r><a:t>Diagram text</a:t></a:r></a:p>', prefix="dsp") + '</dsp:spTree></dsp:drawing>')


def write(name, parts):
    text = "\n--\n".join(parts.get(key, "") for key in ORDER)
    with open(os.path.join(HERE, "pptx", name), "w", encoding="utf-8", newline="") as f:
        f.write(text)


full = {"presentation": PRESENTATION,
        "slide": tree(sp(TEXT, '<p:ph type="ctrTitle"/>', xfrm="") + sp(TEXT, '<p:ph idx="1"/>') + TABLE + GROUP +
                      PICTURE + DIAGRAM + ALTERNATE),
        "slideRels": SLIDE_RELS.replace('rId4" Type', 'rId9" Type'), "layout": LAYOUT, "master": MASTER,
        "theme": THEME, "tableStyles": TABLE_STYLES, "drawing": DRAWING}
write("deck-full.txt", full)
write("deck-hidden-master.txt", dict(full, slide=tree(sp(TEXT), extra=' showMasterSp="0"')))
write("deck-no-theme.txt", {"presentation": PRESENTATION, "slide": tree(TABLE + GROUP), "slideRels": SLIDE_RELS,
                            "master": MASTER, "tableStyles": TABLE_STYLES})
write("deck-missing-slide-relation.txt",
      dict(full, presentation=PRESENTATION.replace('r:id="rId3"', 'r:id="rId7"')))
