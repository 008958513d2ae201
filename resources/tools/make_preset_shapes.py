#!/usr/bin/env python3
"""Writes resources/shapes/presetShapeDefinitions.zip, the preset shape table the shape geometry
reads, from the published DrawingML preset definitions that Debian's libapache-poi-java ships.

  make_preset_shapes.py [--jar PATH] [--out PATH]

The jar is taken from the installed package (/usr/share/java/poi-4.0.1.jar); when it is not
installed, the package is fetched with `apt-get download` and unpacked with `dpkg-deb -x` into a
temporary folder (no Java is needed: the jar is a ZIP file). The definitions file is checked
against its known SHA-256 and stored, deflated and with a fixed time stamp, as the only entry of
the output ZIP, so a rerun writes the same bytes. The output is committed; the build never runs
this script; it splits the stored file into one entry per definition while configuring
(resources/tools/split_preset_shapes.py). See resources/SOURCES.md.
"""

import argparse
import glob
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile

PACKAGE = "libapache-poi-java"
JAR = "/usr/share/java/poi-4.0.1.jar"
MEMBER = "org/apache/poi/sl/draw/geom/presetShapeDefinitions.xml"
SHA256 = "a7dad593d27bd70536b41da9b761fa16409536cc0c25ef2b6c7a61c5d9b3e738"
ENTRY = "presetShapeDefinitions.xml"


def read_definitions(jar):
    with zipfile.ZipFile(jar) as z:
        return z.read(MEMBER)


def fetch_jar(workdir):
    subprocess.run(["apt-get", "download", PACKAGE], cwd=workdir, check=True)
    debs = glob.glob(os.path.join(workdir, PACKAGE + "_*.deb"))
    if not debs:
        sys.exit("apt-get download gave no package file")
    root = os.path.join(workdir, "root")
    subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True)
    return os.path.join(root, JAR.lstrip("/"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--jar", default=JAR)
    ap.add_argument("--out", default=os.path.join(here, "..", "shapes", "presetShapeDefinitions.zip"))
    args = ap.parse_args()

    if os.path.exists(args.jar):
        data = read_definitions(args.jar)
    else:
        with tempfile.TemporaryDirectory() as work:
            data = read_definitions(fetch_jar(work))
    digest = hashlib.sha256(data).hexdigest()
    if digest != SHA256:
        sys.exit("unexpected definitions file: sha256 %s, expected %s" % (digest, SHA256))

    info = zipfile.ZipInfo(ENTRY, date_time=(2006, 12, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    tmp = args.out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        z.writestr(info, data, compresslevel=9)
    os.replace(tmp, args.out)
    print("%s: %d bytes (definitions %d bytes, sha256 %s)" % (args.out, os.path.getsize(args.out), len(data), digest))


if __name__ == "__main__":
    main()
