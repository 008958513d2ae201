#!/usr/bin/env bash
# PPTX loading against two references in the same run: every PPTX of the corpus, the PPTX files of
# Debian's packages under /usr/share and the office fixture, each through quorlin-convert (the
# window's loading: converter, parse and slide walk, one process per file), through
# bench/pptx_slide_text.py (the a:t text of the slides, speaker notes left out) and, when soffice
# is installed, through LibreOffice (PPTX to PDF, then pdftotext). Prints our best-of-three wall
# time in milliseconds, LibreOffice's single conversion time, the ratio, and the word-level F1 of
# our text against each reference (words as runs of letters and digits; CJK text counted by
# character bigrams, so white space and punctuation do not count). Besides the files, a generated
# deck of 1,000 shapes (presets and freeforms, each with a line of text; bench/pptx_shape_deck.py).
# Usage: bench/pptx_peers.sh [build folder [deck...]]   (default: build; decks named replace the
# corpus and fixtures; QUORLIN_CORPUS_DIR names the corpus)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
if [ $# -gt 1 ]; then
  files=("${@:2}")
else
  while IFS= read -r f; do files+=("$f"); done < <(
    { find "${QUORLIN_CORPUS_DIR:-$top/../shared/corpus}/pptx" -name '*.pptx' 2>/dev/null; find /usr/share -name '*.pptx' 2>/dev/null; } | sort)
  files+=("$top/tests/fixtures/office/sample.pptx" "$top/tests/fixtures/pptx"/*.pptx)
fi
python3 "$top/bench/pptx_shape_deck.py" bench "$work/shapes-1000.pptx" 1000
files+=("$work/shapes-1000.pptx")

. "$top/bench/peer_measures.sh"

office=no
command -v soffice > /dev/null && command -v pdftotext > /dev/null && office=yes
printf '%-40s %8s %8s %6s %7s %7s\n' file ours_ms lo_ms ratio F1_a:t F1_lo
for f in "${files[@]}"; do
  ours_ms=$(ms_of "$work/ours.txt" "$convert" "$f")
  python3 "$top/bench/pptx_slide_text.py" "$f" > "$work/at.txt" 2> /dev/null || true
  lo_ms=- ratio=- lo_f1=-
  if [ "$office" = yes ]; then
    rm -f "$work"/*.pdf
    start=$(date +%s%N)
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf --outdir "$work" "$f" \
      > /dev/null 2>&1 || true
    end=$(date +%s%N)
    lo_ms=$(( (end - start) / 1000000 ))
    pdf="$work/$(basename "${f%.*}").pdf"
    if [ -s "$pdf" ]; then
      pdftotext -enc UTF-8 "$pdf" "$work/lo.txt"
      lo_f1=$(f1_of "$work/ours.txt" "$work/lo.txt")
    fi
    ratio=$(awk -v p="$lo_ms" -v o="$ours_ms" 'BEGIN{ if (o > 0) printf "%.1f", p / o; else print "-" }')
  fi
  printf '%-40s %8s %8s %6s %7s %7s\n' "$(basename "$f")" "$ours_ms" "$lo_ms" "$ratio" \
    "$(f1_of "$work/ours.txt" "$work/at.txt")" "$lo_f1"
done
