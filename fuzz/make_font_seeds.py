#!/usr/bin/python3
"""Writes the seed inputs of the font-program and PostScript fuzz targets into fuzz/seeds/.

otf: a DejaVu Sans subset (fonts-dejavu-core, free to redistribute) with its several cmap
subtables, and a small OpenType-CFF font built with fontTools' FontBuilder; cff: the CFF program
of that font; type1: a small Type 1 program as binary eexec, hexadecimal eexec and PFB segments;
postscript: calculator functions and Type 1 style programs. Needs python3-fonttools.
"""
import io
import os

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.misc import eexec
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def write(folder, name, data):
    os.makedirs(os.path.join(top, folder), exist_ok=True)
    with open(os.path.join(top, folder, name), "wb") as out:
        out.write(data)


def dejavu_subset():
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = [1, 2]
    options.legacy_cmap = True
    font = TTFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="Afi\u00e9\u20ac\u4e00")
    subsetter.subset(font)
    buffer = io.BytesIO()
    font.save(buffer)
    return buffer.getvalue()


def cff_font():
    builder = FontBuilder(1000, isTTF=False)
    names = [".notdef", "A", "B", "A.alt", "f_i"]
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x41: "A", 0x42: "B", 0xFB01: "f_i"})
    charstrings = {}
    for name in names:
        pen = T2CharStringPen(500, None)
        pen.moveTo((0, 0))
        pen.lineTo((400, 700))
        pen.lineTo((500, 0))
        pen.closePath()
        charstrings[name] = pen.getCharString()
    builder.setupCFF("SeedFont", {"FullName": "Seed Font"}, charstrings, {})
    builder.setupHorizontalMetrics({name: (500, 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    buffer = io.BytesIO()
    builder.save(buffer)
    data = buffer.getvalue()
    font = TTFont(io.BytesIO(data))
    return data, font.reader["CFF "]


def type1_programs():
    glyphs = {".notdef": b"\x8b\x8b\x0d\x0e", "A": b"\x8b\xf8\x88\x0d\x0e", "B": b"\x8b\xf8\x88\x0d\x0e"}
    private = (b"dup /Private 8 dict dup begin\n"
               b"/RD {string currentfile exch readstring pop} executeonly def\n"
               b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
               b"/Subrs 1 array\n")
    subr, _ = eexec.encrypt(b"\0\0\0\0\x0b", 4330)
    private += b"dup 0 %d RD " % len(subr) + subr + b" NP\nND\n"
    private += b"2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for name, plain in glyphs.items():
        cs, _ = eexec.encrypt(b"\0\0\0\0" + plain, 4330)
        private += b"/" + name.encode() + b" %d RD " % len(cs) + cs + b" ND\n"
    private += (b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                b"mark currentfile closefile\n")
    encrypted, _ = eexec.encrypt(b"SEED" + private, 55665)
    clear = (b"%!PS-AdobeFont-1.0: Seed 001\n12 dict begin\n"
             b"/FontInfo 2 dict dup begin /ItalicAngle 0 def end readonly def\n/FontName /Seed def\n"
             b"/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put dup 66 /B put readonly def\n"
             b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\ncurrentdict end\ncurrentfile eexec\n")
    trailer = b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    binary = clear + encrypted + trailer
    hexed = clear + eexec.hexString(encrypted) + trailer
    pfb = b"".join(b"\x80" + bytes([kind]) + len(body).to_bytes(4, "little") + body
                   for kind, body in ((1, clear), (2, encrypted), (1, trailer))) + b"\x80\x03"
    return binary, hexed, pfb


def main():
    write("otf", "dejavu-subset.ttf", dejavu_subset())
    otf, cff = cff_font()
    write("otf", "fontbuilder-cff.otf", otf)
    write("cff", "fontbuilder.cff", cff)
    binary, hexed, pfb = type1_programs()
    write("type1", "seed.t1", binary)
    write("type1", "seed.pfa", hexed)
    write("type1", "seed.pfb", pfb)
    programs = {
        "calc-invert": b"\x01{ 1 exch sub }",
        "calc-mix": b"\x03{ 2 copy mul 3 1 roll add exch 0.5 mul cvr cvi }",
        "loops": b"\x00/Enc 256 array 0 1 255 {1 index exch /.notdef put} for def "
                 b"/f {dup 0 1 3 {add} for} def 5 f true {1} {2} ifelse 1 2 3 3 -1 roll mark cleartomark",
        "dicts": b"\x02 4 dict begin /a 1 def /b (str) def /c [1 /n (s) <41>] def currentdict end "
                 b"dup /a known {1} if dup /c get 2 get pop /F exch definefont pop /F findfont",
    }
    for name, data in programs.items():
        write("postscript", name, data)
    write("postscript", "type1", b"\x00" + binary)


if __name__ == "__main__":
    main()
