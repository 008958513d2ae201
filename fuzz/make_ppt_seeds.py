#!/usr/bin/python3
# Writes small PowerPoint seeds in the cut form fuzz/ppt_fuzz.cpp wraps in a compound file: the
# stream "Current User", "\n--\n", then "PowerPoint Document" (document, slides with shapes and
# groups, text atoms of both kinds, a slide-list reference, one or two edits).
import os, struct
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

os.makedirs(here, exist_ok=True)
for name, second in (("two-slides", False), ("second-edit", True)):
    with open(os.path.join(here, name + ".cut"), "wb") as out: out.write(deck(second))
