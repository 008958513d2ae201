#!/usr/bin/env bash
# The preview of a presentation of about 1 MB as the window makes it, from the file to the cleaned
# text: quorlin-convert loads it (the reader, the parse of its HTML and the slide walk, the window's
# own item loading) and quorlin-clean cleans the lines with the designed defaults. The deck is
# made by bench/pptx_preview_deck.py (700 ordinary slides: titles, bullet points, tables and
# groups of preset shapes). Also the start-up cost of a presentation: a deck of one preset shape.
# Prints, per build, the best of three wall times in milliseconds of loading, cleaning and both,
# and for reference the time of bench/pptx_slide_text.py (the a:t text alone, in Python) on the
# same deck; with a second build, the ratio of the first to the second (before / after).
# Then, per build, the preview's time against the least a text reader can do,
# bench/pptx_bare_text.py (every slide inflated and one regular expression for its a:t texts; its
# own processor time, the best of three, the interpreter's start left out), on this deck and on a
# deck of the same size made of drawn shapes (bench/pptx_shape_deck.py, 24,000 shapes with a line
# of text each), where the reader has most to do beside the text.
# Usage: bench/preview_pptx.sh [BUILD [BASELINE_BUILD]]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
builds=("${1:-$top/build}")
[ $# -gt 1 ] && builds+=("$2")
for b in "${builds[@]}"; do
  [ -x "$b/tools/quorlin-convert" ] && [ -x "$b/tools/quorlin-clean" ] || {
    echo "build quorlin-convert and quorlin-clean in $b first" >&2
    exit 2
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/bench/peer_measures.sh"

python3 "$top/bench/pptx_preview_deck.py" "$work/deck.pptx" 700
python3 "$top/bench/pptx_shape_deck.py" bench "$work/one-shape.pptx" 1
python3 "$top/bench/pptx_shape_deck.py" bench "$work/shapes.pptx" 24000
printf 'deck: %s bytes, %s slides\n' "$(stat -c %s "$work/deck.pptx")" 700

totals=()
printf '%-44s %8s %8s %8s %10s\n' build load_ms clean_ms total_ms start_ms
for b in "${builds[@]}"; do
  load=$(ms_of "$work/lines.txt" "$b/tools/quorlin-convert" "$work/deck.pptx")
  clean=$(ms_of "$work/clean.txt" "$b/tools/quorlin-clean" "$work/lines.txt")
  start=$(ms_of "$work/one.txt" "$b/tools/quorlin-convert" "$work/one-shape.pptx")
  totals+=($((load + clean)))
  printf '%-44s %8s %8s %8s %10s\n' "$b" "$load" "$clean" "$((load + clean))" "$start"
done
peer=$(ms_of "$work/at.txt" python3 "$top/bench/pptx_slide_text.py" "$work/deck.pptx")
printf 'a:t text in Python: %s ms; word F1 of the loaded lines against it: %s\n' "$peer" \
  "$(f1_of "$work/lines.txt" "$work/at.txt")"
if [ ${#totals[@]} -eq 2 ]; then
  awk -v a="${totals[0]}" -v b="${totals[1]}" 'BEGIN{ if (a > 0) printf "preview time, baseline / this build: %.2f\n", b / a }'
fi

bare_ms() {  # bare_ms DECK: the bare a:t pass's own processor time, the best of three
  local best="" t
  for _ in 1 2 3; do
    t=$(python3 "$top/bench/pptx_bare_text.py" "$1" 2>&1 > /dev/null | tail -1)
    best=$(awk -v a="$best" -v b="$t" 'BEGIN{ print (a == "" || b + 0 < a + 0) ? b : a }')
  done
  echo "$best"
}
printf '\n%-12s %-44s %8s %8s %8s %10s %10s\n' deck build load_ms total_ms bare_ms load/bare total/bare
for deck in deck shapes; do
  bare=$(bare_ms "$work/$deck.pptx")
  for b in "${builds[@]}"; do
    load=$(ms_of "$work/lines.txt" "$b/tools/quorlin-convert" "$work/$deck.pptx")
    clean=$(ms_of "$work/clean.txt" "$b/tools/quorlin-clean" "$work/lines.txt")
    awk -v d="$deck" -v b="$b" -v l="$load" -v c="$clean" -v p="$bare" 'BEGIN{
      printf "%-12s %-44s %8d %8d %8.1f %10.2f %10.2f\n", d, b, l, l + c, p, l / p, (l + c) / p }'
  done
done
