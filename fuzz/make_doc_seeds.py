#!/usr/bin/python3
# Writes the cut form of each .doc seed in fuzz/seeds/doc beside it: the streams WordDocument, 1Table (or 0Table) and
# Data joined by "\n--\n", the form fuzz/doc_fuzz.cpp wraps in a compound file. Needs olefile.
import glob, os, olefile
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "doc")
for path in glob.glob(os.path.join(here, "*.doc")):
    ole = olefile.OleFileIO(path)
    def stream(name):
        return ole.openstream(name).read() if ole.exists(name) else b""
    table = stream("1Table") or stream("0Table")
    with open(path[:-4] + ".cut", "wb") as out:
        out.write(stream("WordDocument") + b"\n--\n" + table + b"\n--\n" + stream("Data"))
