#!/usr/bin/env bash
# Fills the seed folders with real small files of each kind: copies of the test fixtures and of
# the shared corpus (python-docx test files, MIT licence, one's main part also an XML seed), and two short books written by pandoc
# (EPUB 3 and EPUB 2) with the package document, navigation file and one chapter of the first
# also kept as XML seeds. Needs pandoc (the setup script installs it); the fuzz runs use the committed files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
fixtures=$top/tests/fixtures
corpus=$top/../shared/corpus

copy() {  # copy FOLDER FILE [NAME]
  cp "$2" "$here/$1/${3:-$(basename "$2")}"
}
copy cdf "$fixtures/office/sample.doc"
copy cdf "$fixtures/office/sample.ppt"
copy cdf "$fixtures/office/encrypted.doc"
copy cdf "$fixtures/workbooks/bibliographic.xls"
copy ooxml "$fixtures/office/sample.xlsx"
# The encrypted seeds come from make_encrypted_ooxml_seeds.py (fewer key derivation rounds).
copy zip "$fixtures/office/sample.xlsx"
copy workbook "$fixtures/office/sample.xlsx"
copy workbook "$fixtures/workbooks/clippy.xlsx"
copy workbook "$fixtures/workbooks/clippy.xls"
copy workbook "$fixtures/workbooks/shared-strings.xls"
copy workbook "$fixtures/office/sample.xls"
copy html "$fixtures/pages/article-main.html"
copy html "$fixtures/html/word_spans.html"
for f in docx_paras pdf_pages word_spans; do copy reader_walks "$fixtures/html/$f.html" "fixture-$f.html"; done
# Cleaning seeds: eight bytes of option flags, the language and the character system, then the
# opening of a real book as UTF-16LE text.
python3 - "$fixtures/cleaning" "$here/cleaning" <<'PY'
import sys
src, out = sys.argv[1], sys.argv[2]
for name, flags, language, script, text, chars in [
        ("gutenberg-english", 0xFF, 1, 0, "pride-and-prejudice-excerpt.txt", 2500),
        ("book-french", 0xAA, 6, 1, "books/trois_mousquetaires_fr.txt", 3000),
        ("book-chinese", 0x55, 3, 2, "books/aq_zhengzhuan_zh.txt", 1500)]:
    body = open("%s/%s" % (src, text), encoding="utf-8", newline="").read()[:chars]
    with open("%s/%s" % (out, name), "wb") as f:
        f.write(bytes([flags] * 8 + [language, script]) + body.encode("utf-16-le"))
PY
if [ -d "$corpus" ]; then
  copy docx "$corpus/docx/python-docx/features/steps/test_files/hdr-header-footer.docx"
  copy docx "$corpus/docx/python-docx/features/steps/test_files/comments-rich-para.docx"
  unzip -p "$here/docx/hdr-header-footer.docx" word/document.xml > "$here/xml/docx-document.xml"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/book.md" <<'MD'
---
title: A Short Book
author: Quorlin Tests
lang: en
---

# First chapter

Some *plain* text with a [link](#second-chapter) and a footnote.[^1]

- one
- two

[^1]: The note.

# Second chapter

| a | b |
|---|---|
| 1 | 2 |

Ünïcode — “quotes” and 中文.
MD
(cd "$work" && pandoc book.md -t epub3 -o epub3.epub && pandoc book.md -t epub2 -o epub2.epub)
copy epub "$work/epub3.epub" pandoc-epub3.epub
copy epub "$work/epub2.epub" pandoc-epub2.epub
(cd "$work" && unzip -q epub3.epub -d e3)
copy xml "$work/e3/EPUB/content.opf" epub-content.opf
copy xml "$work/e3/EPUB/nav.xhtml" epub-nav.xhtml
copy xml "$work/e3/EPUB/text/ch001.xhtml" epub-chapter.xhtml
