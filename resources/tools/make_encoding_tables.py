#!/usr/bin/env python3
"""Writes pdf/EncodingTables.inc: the Latin character set with its codes in StandardEncoding,
MacRomanEncoding, WinAnsiEncoding and PDFDocEncoding, and the Symbol font's built-in encoding.

Run once by hand; its output is committed (the tables are small and fixed):

  python3 resources/tools/make_encoding_tables.py > pdf/EncodingTables.inc

The content is that of the published PDF standard's character set annex (ISO 32000-1, Annex D.2
and D.5); this script rebuilds it from public data instead of retyping it:
  * StandardEncoding codes and glyph names: fonts-urw-base35 NimbusSans-Regular.afm
    (EncodingScheme AdobeStandardEncoding; only codes and names are read);
  * WinAnsiEncoding: Python's cp1252 codec; MacRomanEncoding: Python's mac_roman codec with 0xDB
    as currency; PDFDocEncoding: the table below, transcribed from the annex;
  * glyph names of Unicode values: aglfn.txt and glyphlist.txt (Adobe Glyph List, BSD-3-Clause);
  * Symbol: codes and glyph names from StandardSymbolsPS.afm, Unicode values from the annex.
tests/pdf/encoding_tables_test.cpp checks every entry against these sources again.
"""

import os

AFM = "/usr/share/fonts/type1/urw-base35"
AGL = "/usr/share/aglfn"

PDFDOC_24_31 = [0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC]
PDFDOC_128_158 = [0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A,
                  0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01,
                  0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161,
                  0x017E]

# Symbol: code ranges with the Unicode value of their first code (values rise by one), then the
# second rows of the four codes the encoding gives twice.
SYMBOL = """32-33:0020 34:2200 35:0023 36:2203 37-38:0025 39:220B 40-41:0028 42:2217 43-44:002B
45:2212 46-63:002E 64:2245 65-66:0391 67:03A7 68-69:0394 70:03A6 71:0393 72:0397 73:0399 74:03D1
75-78:039A 79-80:039F 81:0398 82:03A1 83-85:03A3 86:03C2 87:03A9 88:039E 89:03A8 90:0396 91:005B
92:2234 93:005D 94:22A5 95:005F 96:F8E5 97-98:03B1 99:03C7 100-101:03B4 102:03C6 103:03B3
104:03B7 105:03B9 106:03D5 107-108:03BA 109:00B5 110:03BD 111-112:03BF 113:03B8 114:03C1
115-117:03C3 118:03D6 119:03C9 120:03BE 121:03C8 122:03B6 123-125:007B 126:223C 160:20AC
161:03D2 162:2032 163:2264 164:2044 165:221E 166:0192 167:2663 168:2666 169:2665 170:2660
171:2194 172-175:2190 176-177:00B0 178:2033 179:2265 180:00D7 181:221D 182:2202 183:2022
184:00F7 185-186:2260 187:2248 188:2026 189-190:F8E6 191:21B5 192:2135 193:2111 194:211C
195:2118 196:2297 197:2295 198:2205 199-200:2229 201:2283 202:2287 203:2284 204:2282 205:2286
206-207:2208 208:2220 209:2207 210:F6DA 211:F6D9 212:F6DB 213:220F 214:221A 215:22C5 216:00AC
217-218:2227 219:21D4 220-223:21D0 224:25CA 225:2329 226-228:F8E8 229:2211 230-239:F8EB
241:232A 242:222B 243:2320 244:F8F5 245:2321 246-254:F8F6"""
SYMBOL_SECOND = [(68, 0x2206), (87, 0x2126), (109, 0x03BC), (164, 0x2215)]


def afm(name):
    rows = []
    for line in open(os.path.join(AFM, name + ".afm"), encoding="latin-1"):
        if line.startswith("C "):
            f = {p.split()[0]: p.split()[1] for p in line.split(";") if len(p.split()) >= 2}
            rows.append((int(f["C"]), f["N"]))
    return rows


def glyphlist():
    g = {}
    for line in open(os.path.join(AGL, "glyphlist.txt"), encoding="ascii"):
        if line.strip() and not line.startswith("#"):
            n, c = line.strip().split(";")
            g.setdefault(n, int(c.split()[0], 16))
    return g


def main():
    glyphs = glyphlist()
    aglfn = {}
    for line in open(os.path.join(AGL, "aglfn.txt"), encoding="ascii"):
        if line.strip() and not line.startswith("#"):
            c, n, _ = line.strip().split(";", 2)
            aglfn[int(c, 16)] = n
    std = {code: name for code, name in afm("NimbusSans-Regular") if code >= 0}
    latin_names = set(name for _, name in afm("NimbusSans-Regular"))

    def name_of(u):
        n = aglfn.get(u)
        if n in latin_names:
            return n
        for other, v in glyphs.items():
            if v == u and other in latin_names:
                return other
        return None

    def column(decode, skip):
        col = {}
        for code in range(32, 256):
            if code in skip:
                continue
            u = decode(code)
            if u is None:
                continue
            n = name_of(u)
            if n is not None:
                col.setdefault(n, code)
        return col

    def cp(codec):
        def d(code):
            try:
                return ord(bytes([code]).decode(codec))
            except UnicodeDecodeError:
                return None
        return d

    pdfdoc = list(range(256))
    pdfdoc[24:32] = PDFDOC_24_31
    pdfdoc[127] = 0
    pdfdoc[128:159] = PDFDOC_128_158
    pdfdoc[159] = 0
    pdfdoc[160] = 0x20AC
    pdfdoc[173] = 0
    win = column(cp("cp1252"), {0xA0, 0xAD})
    mac = column(lambda c: 0x00A4 if c == 0xDB else cp("mac_roman")(c), {0xCA})
    pdf = column(lambda c: pdfdoc[c] or None, set())
    pdf.update({name_of(pdfdoc[c]): c for c in range(24, 32)})
    stdcol = {name: code for code, name in std.items()}
    names = sorted(set(stdcol) | set(win) | set(pdf))
    mac = {n: c for n, c in mac.items() if n in names}
    special = {"mu": 0x03BC, "tilde": 0x007E}
    print("// Generated by resources/tools/make_encoding_tables.py; see that script for the sources")
    print("// (ISO 32000-1 Annex D.2 and D.5 rebuilt from fonts-urw-base35 AFM names, the Adobe Glyph")
    print("// List, BSD-3-Clause, and the cp1252/mac_roman code pages). Do not edit by hand.")
    print("// Rows: Unicode value, glyph name, StandardEncoding, MacRomanEncoding, WinAnsiEncoding,")
    print("// PDFDocEncoding codes (0: not encoded).")
    print("inline constexpr TStandardEncodingRow StandardEncodingTable[%d] = {" % len(names))
    for n in names:
        print('    {0x%04X, "%s", %d, %d, %d, %d},' % (special.get(n, glyphs[n]), n, stdcol.get(n, 0),
                                                     mac.get(n, 0), win.get(n, 0), pdf.get(n, 0)))
    print("};")
    sym_names = {code: name for code, name in afm("StandardSymbolsPS") if code >= 0}
    rows = []
    for part in SYMBOL.split():
        codes, value = part.split(":")
        lo, _, hi = codes.partition("-")
        lo, hi = int(lo), int(hi or lo)
        for c in range(lo, hi + 1):
            rows.append((int(value, 16) + c - lo, c))
    for c, v in SYMBOL_SECOND:
        i = max(k for k, r in enumerate(rows) if r[1] <= c)
        rows.insert(i + 1, (v, c))
    print("// Symbol font built-in encoding: Unicode value, code, glyph name.")
    print("inline constexpr TSymbolEncodingRow SymbolEncodingTable[%d] = {" % len(rows))
    for v, c in rows:
        print('    {0x%04X, %d, "%s"},' % (v, c, sym_names[c]))
    print("};")


main()
