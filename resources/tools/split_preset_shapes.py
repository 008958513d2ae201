#!/usr/bin/env python3
"""Writes the preset shape library the program reads: one ZIP entry per preset definition.

Run by resources/CMakeLists.txt when the build is configured; nothing it writes is committed.

  split_preset_shapes.py SOURCE_ZIP OUT_ZIP

SOURCE_ZIP is resources/shapes/presetShapeDefinitions.zip, the published definitions file as
resources/tools/make_preset_shapes.py stored it (see resources/SOURCES.md); its digest is checked
again here. Each child of the definitions element becomes the entry "<name>.xml" holding that
element's bytes exactly as the file has them (found by the expat parser's byte offsets), in the
file's order, so that the program parses only the definitions a document draws. The entries are
deflated with a fixed time stamp, and the output is rewritten only when its content changes, so a
reconfigure rebuilds nothing. Only the standard library is used.
"""

import hashlib
import io
import os
import sys
import xml.etree.ElementTree as ET
import xml.parsers.expat
import zipfile

ENTRY = "presetShapeDefinitions.xml"
SHA256 = "a7dad593d27bd70536b41da9b761fa16409536cc0c25ef2b6c7a61c5d9b3e738"


def definitions(data):
    """(name, bytes) of each child of the root element, in order."""
    parser = xml.parsers.expat.ParserCreate()
    depth = 0
    found = []
    start = None

    def on_start(name, attributes):
        nonlocal depth, start
        depth += 1
        if depth == 2:
            start = (name, parser.CurrentByteIndex)

    def on_end(name):
        nonlocal depth
        if depth == 2:
            end = data.index(b">", parser.CurrentByteIndex) + 1
            found.append((start[0], data[start[1]:end]))
        depth -= 1

    parser.StartElementHandler = on_start
    parser.EndElementHandler = on_end
    parser.Parse(data, True)
    return found


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with zipfile.ZipFile(argv[1]) as z:
        data = z.read(ENTRY)
    digest = hashlib.sha256(data).hexdigest()
    if digest != SHA256:
        sys.exit("unexpected definitions file: sha256 %s, expected %s" % (digest, SHA256))
    found = definitions(data)
    # Each slice must be the element the whole file holds, and all of them together the root's
    # children.
    children = list(ET.fromstring(data))
    for child in children:
        child.tail = None
    if [name for name, _ in found] != [child.tag for child in children] or any(
            ET.tostring(ET.fromstring(element)) != ET.tostring(child)
            for (_, element), child in zip(found, children)):
        sys.exit("the definitions could not be split into their elements")
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, element in found:
            info = zipfile.ZipInfo(name + ".xml", date_time=(2006, 12, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, element, compresslevel=9)
    content = out.getvalue()
    if os.path.exists(argv[2]) and open(argv[2], "rb").read() == content:
        return
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    tmp = argv[2] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(content)
    os.replace(tmp, argv[2])


if __name__ == "__main__":
    main(sys.argv)
