#!/usr/bin/env bash
# DOCX drawings and DOCX writing against peers in one run.
# 1. A drawing-heavy document (every drawing fixture's body 200 times: text boxes with their VML
#    fallbacks, callouts, groups, wrapped, rotated and cropped pictures, WordArt; made by
#    LibreOffice through scripts/make-docx-drawing-fixtures --heavy) read by quorlin-convert, by
#    docx2txt and by pandoc: best of three wall times in milliseconds, and the word-level F1 of
#    each text against LibreOffice's own text of the file (printed to PDF, read by pdftotext).
#    docx2txt reads both branches of alternate content, so each text box counts twice there.
# 2. About 1 MB of plain text (Debian's licence texts) written as DOCX by quorlin-clean
#    --save-as docx (the window's save unit, cleaning included) and by pandoc (read as CommonMark):
#    best of three wall times, the size written, and the F1 of LibreOffice's text of each DOCX
#    against the source text.
# Usage: bench/docx_drawing_peers.sh [build folder]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
convert="$build/tools/quorlin-convert"
clean="$build/tools/quorlin-clean"
for tool in "$convert" "$clean"; do [ -x "$tool" ] || { echo "build $(basename "$tool") first" >&2; exit 2; }; done
for peer in docx2txt pandoc soffice pdftotext; do
  command -v "$peer" >/dev/null || { echo "$peer is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/bench/peer_measures.sh"
profile="-env:UserInstallation=file://$work/profile"

"$top/scripts/make-docx-drawing-fixtures" --heavy "$work/drawings.docx" 200
soffice --headless "$profile" --convert-to pdf --outdir "$work" "$work/drawings.docx" > /dev/null 2>&1
pdftotext -enc UTF-8 "$work/drawings.pdf" "$work/reference.txt"
echo "drawing-heavy DOCX ($(du -k "$work/drawings.docx" | cut -f1) KB), F1 against LibreOffice's text"
printf '%-12s %8s %6s\n' reader ms F1
ours_ms=$(ms_of "$work/ours.txt" "$convert" --keep-headers "$work/drawings.docx")
printf '%-12s %8s %6s\n' quorlin "$ours_ms" "$(f1_of "$work/ours.txt" "$work/reference.txt")"
peer_ms=$(ms_of "$work/docx2txt.txt" docx2txt "$work/drawings.docx" -)
printf '%-12s %8s %6s\n' docx2txt "$peer_ms" "$(f1_of "$work/docx2txt.txt" "$work/reference.txt")"
peer_ms=$(ms_of "$work/pandoc.txt" pandoc -f docx -t plain --wrap=none "$work/drawings.docx")
printf '%-12s %8s %6s\n' pandoc "$peer_ms" "$(f1_of "$work/pandoc.txt" "$work/reference.txt")"

# About 1 MB of text, one paragraph per line.
while [ "$(stat -c %s "$work/text.txt" 2>/dev/null || echo 0)" -lt 1000000 ]; do
  cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 >> "$work/text.txt"
done
mkdir -p "$work/ours" "$work/pandoc"
echo
echo "1 MB text ($(du -k "$work/text.txt" | cut -f1) KB) written as DOCX, F1 of LibreOffice's text against the source"
printf '%-12s %8s %8s %6s\n' writer ms KB F1
ours_ms=$(ms_of /dev/null "$clean" --save-as docx --out "$work/ours" "$work/text.txt")
peer_ms=$(ms_of /dev/null pandoc -f commonmark -o "$work/pandoc/text.docx" "$work/text.txt")
for who in ours pandoc; do
  docx=$(find "$work/$who" -name '*.docx' | head -1)
  soffice --headless "$profile" --convert-to 'txt:Text (encoded):UTF8' --outdir "$work/$who" "$docx" > /dev/null 2>&1
  ms=$ours_ms; [ "$who" = pandoc ] && ms=$peer_ms
  printf '%-12s %8s %8s %6s\n' "$who" "$ms" "$(du -k "$docx" | cut -f1)" "$(f1_of "${docx%.docx}.txt" "$work/text.txt")"
done
