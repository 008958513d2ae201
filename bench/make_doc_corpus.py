#!/usr/bin/env python3
"""Writes a folder of Word 97-2003 documents for bench/word_peers.sh, made by LibreOffice in
headless mode ("MS Word 97" filter) from varied sources:

- every DOCX and RTF of the shared corpus (styles, tables, lists, pictures, Japanese text);
- documents built here as HTML from the licence texts Debian ships in /usr/share/common-licenses:
  headings, paragraphs with bold, italic and underlined runs, bulleted and numbered lists, tables,
  a picture-free page of each kind; each at one, eight and sixty-four times its text, so that the
  bench shows how time and memory follow a document's size.

Usage: bench/make_doc_corpus.py OUT_FOLDER [CORPUS_FOLDER]
       (CORPUS_FOLDER defaults to ../shared/corpus beside the repository)
"""
import glob
import html
import os
import shutil
import subprocess
import sys
import tempfile

LICENCES = ["GPL-3", "Apache-2.0", "MPL-2.0", "GFDL-1.3", "Artistic"]
SCALES = [1, 8, 64]


def paragraphs(path):
    """The licence's paragraphs: runs of lines between blank lines, white space joined."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return [" ".join(block.split()) for block in text.split("\n\n") if block.strip()]


def styled(text, k):
    """Every third word bold, italic or underlined in turn, so runs change within paragraphs."""
    words = []
    for i, word in enumerate(html.escape(text).split(" ")):
        tag = ["b", "i", "u"][(i + k) % 3] if i % 5 == 0 else None
        words.append(f"<{tag}>{word}</{tag}>" if tag else word)
    return " ".join(words)


def document(name, texts, scale):
    """HTML of `texts` repeated `scale` times: a heading every twelve paragraphs, a list every
    seven, a table every twenty."""
    out = [f"<html><head><meta charset='utf-8'><title>{name}</title></head><body>"]
    n = 0
    for copy in range(scale):
        out.append(f"<h1>{html.escape(name)} ({copy + 1})</h1>")
        for text in texts:
            n += 1
            if n % 12 == 0:
                out.append(f"<h2>Section {n}</h2>")
            if n % 7 == 0:
                kind = "ol" if n % 2 else "ul"
                items = "".join(f"<li>{styled(part, n)}</li>" for part in text.split(". ")[:6])
                out.append(f"<{kind}>{items}</{kind}>")
            elif n % 20 == 0:
                words = text.split(" ")
                rows = "".join(
                    "<tr>" + "".join(f"<td>{html.escape(w)}</td>" for w in words[r:r + 4]) + "</tr>"
                    for r in range(0, min(len(words), 24), 4))
                out.append(f"<table border='1'>{rows}</table>")
            else:
                out.append(f"<p>{styled(text, n)}</p>")
    out.append("</body></html>")
    return "\n".join(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(top, "..", "shared", "corpus")
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="quorlin-doc-corpus.")
    try:
        sources = os.path.join(work, "sources")
        os.makedirs(sources)
        for pattern in ("docx/**/*.docx", "rtf/**/*.rtf"):
            for path in sorted(glob.glob(os.path.join(corpus, pattern), recursive=True)):
                name = os.path.basename(path)
                stem, ext = os.path.splitext(name)
                target = os.path.join(sources, name)
                n = 1
                while os.path.exists(target):
                    target = os.path.join(sources, f"{stem}-{n}{ext}")
                    n += 1
                shutil.copy(path, target)
        for licence in LICENCES:
            path = os.path.join("/usr/share/common-licenses", licence)
            if not os.path.exists(path):
                continue
            texts = paragraphs(path)
            for scale in SCALES:
                name = f"{licence.lower()}-x{scale}.html"
                with open(os.path.join(sources, name), "w", encoding="utf-8") as f:
                    f.write(document(licence, texts, scale))
        profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
        files = sorted(glob.glob(os.path.join(sources, "*")))
        subprocess.run(["soffice", profile, "--headless", "--convert-to", "doc:MS Word 97",
                        "--outdir", out] + files,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        made = sorted(glob.glob(os.path.join(out, "*.doc")))
        print(f"{len(made)} documents in {out}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
