#!/usr/bin/env python3
"""Prints the text a presentation's slides hold, for the word agreement of bench/pptx_peers.sh:
the a:t text of every slide part named by ppt/presentation.xml, in presentation order, one line
per paragraph, and of the diagram drawings and tables the slides hold (speaker notes, layouts
and masters left out). Standard library only."""
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def rels(z, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    out = {}
    try:
        root = ET.fromstring(z.read(path))
    except KeyError:
        return out
    for r in root.iter(PR + "Relationship"):
        target = r.get("Target", "")
        if r.get("TargetMode") == "External":
            continue
        full = target[1:] if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
        out[r.get("Id")] = (r.get("Type", ""), full)
    return out


def paragraphs(z, part):
    try:
        root = ET.fromstring(z.read(part))
    except KeyError:
        return []
    out = []
    for p in root.iter(A + "p"):
        # A line break is white space between the runs it parts.
        out.append("".join(" " if e.tag == A + "br" else (e.text or "") for e in p.iter() if e.tag in (A + "t", A + "br")))
    return out


def main(path):
    z = zipfile.ZipFile(path)
    pres = ET.fromstring(z.read("ppt/presentation.xml"))
    prel = rels(z, "ppt/presentation.xml")
    lst = pres.find(P + "sldIdLst")
    for sld in (lst if lst is not None else []):
        slide = prel.get(sld.get(R + "id"), ("", ""))[1]
        if not slide:
            continue
        lines = paragraphs(z, slide)
        for kind, target in rels(z, slide).values():
            if kind.endswith("/diagramDrawing"):
                lines += paragraphs(z, target)
        print(" ".join(line for line in lines if line.strip()))
        print()


if __name__ == "__main__":
    main(sys.argv[1])
