#!/usr/bin/python3
# Writes seeds for fuzz/officeart_records_fuzz.cpp from real PowerPoint and Word files: each
# drawing container body (0xF002) found in a file becomes one seed, and the first BLIP store entry
# (0xF007 body and the picture record after it) found in the same file is appended after "\n--\n".
# Compound-file streams written by LibreOffice lie in order, so scanning the file's bytes finds
# the records whole; a record cut by a sector boundary is a seed all the same.
# Usage: fuzz/make_officeart_records_seeds.py FILE.ppt|FILE.doc ...
import os, struct, sys
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "officeart_records")

def records(data, vi_type):
    at = data.find(vi_type)
    while at >= 0:
        length = struct.unpack_from("<I", data, at + 4)[0] if at + 8 <= len(data) else 0
        yield at, length
        at = data.find(vi_type, at + 1)

os.makedirs(here, exist_ok=True)
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    blip = b""
    for at, length in records(data, b"\x02\x00\x07\xf0"):
        body = data[at + 8:at + 8 + 36]
        rec_len = struct.unpack_from("<I", data, at + 8 + 36 + 4)[0] if at + 8 + 44 <= len(data) else 0
        blip = body + data[at + 8 + 36:at + 8 + 36 + 8 + min(rec_len, 4096)]
        break
    name = os.path.splitext(os.path.basename(path))[0]
    for i, (at, length) in enumerate(records(data, b"\x0f\x00\x02\xf0")):
        body = data[at + 8:at + 8 + min(length, 65536)]
        seed = body + (b"\n--\n" + blip if blip else b"")
        with open(os.path.join(here, "%s-%d.bin" % (name, i)), "wb") as out:
            out.write(seed)
