#!/usr/bin/env python3
"""The least a reader of a presentation's text can do: every slide part inflated and one regular
expression over it for the a:t texts, nothing else (no relationships, no order, no tables apart).
Prints the texts, one a line, and on standard error the processor time of the pass in
milliseconds (the interpreter's start left out), for bench/preview_pptx.sh. Standard library only.
"""
import re
import sys
import time
import zipfile

start = time.process_time()
text = re.compile(rb"<a:t(?:\s[^>]*)?>([^<]*)</a:t>")
found = []
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.startswith("ppt/slides/slide") and name.endswith(".xml"):
            found.extend(text.findall(z.read(name)))
sys.stdout.buffer.write(b"\n".join(found) + b"\n")
sys.stderr.write("%.1f\n" % ((time.process_time() - start) * 1000))
