#!/usr/bin/python3
# Writes small PowerPoint seeds in the cut form fuzz/ppt_fuzz.cpp wraps in a compound file: the
# stream "Current User", "\n--\n", then "PowerPoint Document" (document, slides with shapes and
# groups, text atoms of both kinds, a slide-list reference, one or two edits); the "environment"
# seed adds fonts, text master styles, a default character format, colour schemes, text runs in
# the slide list, an embedded OLE object, a BLIP store and, after a second "\n--\n", the stream
# "Pictures" with a delayed picture.
import os, struct, zlib
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "ppt")

def rec(t, body, vi=0): return struct.pack("<HHI", vi, t, len(body)) + body
def cont(t, kids, inst=0): return rec(t, b"".join(kids), 0x000F | (inst << 4))
def u32(*v): return struct.pack("<%dI" % len(v), *v)
def chars(s): return rec(0x0FA0, s.encode("utf-16-le"))
def latin(s): return rec(0x0FA8, s.encode("latin-1"))
def shape(i, text): return cont(0xF004, [rec(0xF00A, u32(i, 0), 2), cont(0xF00D, text)])
def slide(shapes):
    dg = cont(0xF002, [rec(0xF008, u32(1, 1)), cont(0xF003, shapes)])
    return cont(0x03EE, [rec(0x03EF, bytes(24), 2), cont(0x040C, [dg])])
def document(lst): return cont(0x03E8, [rec(0x03E9, u32(5760, 4320) + bytes(32), 1), cont(0x0FF0, lst, 0)])

def deck(second_edit):
    data = bytearray()
    def add(r):
        at = len(data); data.extend(r); return at
    s1 = add(slide([shape(2, [rec(0x0F9F, u32(0)), rec(0x0F9E, u32(0))]), shape(3, [chars("First\rSecond\x0bline")])]))
    s2 = add(slide([cont(0xF003, [shape(5, [chars("Grouped")]), shape(6, [latin("caf\xe9")])])]))
    d = add(document([rec(0x03F3, u32(2, 0, 1, 256, 0)), rec(0x0F9F, u32(6)), latin("Title"),
                      rec(0x03F3, u32(3, 0, 1, 257, 0))]))
    edits = [(1, [d, s1, s2])]
    if second_edit: edits.append((2, [add(slide([shape(9, [chars("Edited")])]))]))
    last = 0
    for first, offs in edits:
        pd = add(rec(0x1772, u32(first | (len(offs) << 20), *offs)))
        last = add(rec(0x0FF5, u32(0, 0, last, pd, 1, 10, 0)))
    user = rec(0x0FF6, u32(20, 0xE391C05F, last) + struct.pack("<HHBBH", 0, 0x3F4, 3, 0, 0))
    return user + b"\n--\n" + bytes(data)

def u16(*v): return struct.pack("<%dH" % len(v), *v)
def font(name): return rec(0x0FB7, name.encode("utf-16-le").ljust(64, b"\0") + bytes([0, 0, 4, 0x22]))
def pf(mask, *fields): return u32(mask) + u16(*fields)
def cf(mask, flags=0, fnt=0, size=0, color=0):
    b = u32(mask)
    if mask & 0x3EB7: b += u16(flags)
    if mask & 0x10000: b += u16(fnt)
    if mask & 0x20000: b += u16(size)
    if mask & 0x40000: b += u32(color)
    return b
def master_style(t, levels):
    b = u16(len(levels))
    for i, (p, c) in enumerate(levels):
        if t >= 5: b += u16(i)
        b += p + c
    return rec(0x0FA3, b, t << 4)
def scheme(inst=1): return rec(0x07F0, u32(*range(0x101010, 0x101018)), inst << 4)
def metafile_blip(t, data):
    packed = zlib.compress(data)
    body = b"\xab" * 16 + u32(len(data), 0, 0, 100, 100, 914400, 457200, len(packed)) + b"\0\xfe" + packed
    return rec(t, body, 0x3D40 if t == 0xF01A else 0x2160)
def fbse(kind, fo_delay, blip=b""):
    return rec(0xF007, bytes([kind, kind]) + b"\xab" * 16 + u16(0) + u32(len(blip), 1, fo_delay) + bytes(4) + blip,
               0x2 | (kind << 4))
def ole_storage():
    # A compound file of one 512-byte sector (header, FAT, directory and mini stream inline is more
    # than a seed needs): the fuzzer only has to reach the inflation and the container's checks.
    return b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504)

def environment_deck():
    data = bytearray()
    def add(r):
        at = len(data); data.extend(r); return at
    master = add(cont(0x03F8, [rec(0x03EF, bytes(24), 2), scheme(6), scheme(1),
                               master_style(0, [(pf(0x800, 1), cf(0x70001, 1, 1, 44, 0x01000000))]),
                               cont(0x040C, [cont(0xF002, [rec(0xF008, u32(1, 1)), cont(0xF003, [shape(2, [rec(0x0F9F, u32(0)), chars("Master title")])])])])]))
    s1 = add(cont(0x03EE, [rec(0x03EF, bytes(12) + u32(0x80000000, 0) + u16(7, 0), 2), scheme(1),
                           cont(0x040C, [cont(0xF002, [rec(0xF008, u32(1, 1)), cont(0xF003, [
                               shape(3, [rec(0x0F9F, u32(0)), rec(0x0F9E, u32(0))]),
                               shape(4, [rec(0x0F9F, u32(1)), chars("Body\rSecond"),
                                         rec(0x0FA1, u32(5) + u16(0) + pf(0x800, 1) + u32(7) + u16(1) + pf(0) + u32(12) + cf(0x1, 1))])])])])]))
    obj = add(rec(0x1011, u32(len(ole_storage())) + zlib.compress(ole_storage()), 0x10))
    env = cont(0x03F2, [cont(0x07D5, [font("Arial"), rec(0x0FB8, bytes(8)), font("Symbol")]),
                        rec(0x0FA4, cf(0x20000, 0, 0, 18)),
                        master_style(1, [(pf(0x500, 576, 288), cf(0x40000, color=0x02000000)), (pf(0), cf(0x1, 1))]),
                        master_style(5, [(pf(0x800, 1), cf(0))])])
    exobj = cont(0x0409, [rec(0x040A, u32(1)), cont(0x0FCC, [rec(0x0FCD, u32(0, 1)), rec(0x0FC3, u32(1, 0, 7, 0, 4, 0), 1)])])
    dgg = cont(0x040B, [cont(0xF000, [rec(0xF006, u32(1026, 2, 2, 1, 1, 2)), cont(0xF001, [
        fbse(2, 0xFFFFFFFF, metafile_blip(0xF01A, b"\1\0\0\0" + bytes(84))), fbse(3, 0)], 2)])])
    d = add(cont(0x03E8, [rec(0x03E9, u32(5760, 4320) + bytes(32), 1), exobj, env, dgg,
                          cont(0x0FF0, [rec(0x03F3, u32(2, 0, 0, 0x80000000, 0))], 1),
                          cont(0x0FF0, [rec(0x03F3, u32(3, 0, 1, 256, 0)), rec(0x0F9F, u32(6)), chars("Centred"),
                                        rec(0x0FA1, u32(8) + u16(0) + pf(0x800, 0) + u32(8) + cf(0x20000, size=40))], 0)]))
    offs = [d, master, s1, obj]
    pd = add(rec(0x1772, u32(1 | (len(offs) << 20), *offs)))
    last = add(rec(0x0FF5, u32(0, 0, 0, pd, 1, 10, 0)))
    user = rec(0x0FF6, u32(20, 0xE391C05F, last) + struct.pack("<HHBBH", 0, 0x3F4, 3, 0, 0))
    pictures = metafile_blip(0xF01B, bytes.fromhex("010009000003") + bytes(12))
    return user + b"\n--\n" + bytes(data) + b"\n--\n" + pictures

os.makedirs(here, exist_ok=True)
with open(os.path.join(here, "environment.cut"), "wb") as out: out.write(environment_deck())
for name, second in (("two-slides", False), ("second-edit", True)):
    with open(os.path.join(here, name + ".cut"), "wb") as out: out.write(deck(second))
