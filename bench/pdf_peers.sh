#!/usr/bin/env bash
# PDF conversion against poppler's pdftotext in the same run: every PDF of the shared corpus and of
# tests/fixtures/pdf/documents, each through quorlin-convert (item loading and the PDF walk, as the
# window loads it) and through pdftotext, one process per file for both. Prints per file the CPU
# milliseconds (user and system, best of three) and the peak resident memory of each tool
# (/usr/bin/time), and how many times the file size our peak lies above the converter's own
# footprint; then the totals, the ratio ours / pdftotext and the files at ten times or more (and
# which of them also peak above pdftotext).
# Usage: bench/pdf_peers.sh [build folder] [PDF or folder ...]   (default: build, the two folders)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
command -v pdftotext >/dev/null || { echo "pdftotext (poppler-utils) is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time (package time) is not installed" >&2; exit 2; }
if [ $# -eq 0 ]; then set -- "$top/../shared/corpus/pdf" "$top/tests/fixtures/pdf/documents"; fi
mapfile -t files < <(find "$@" -type f -name '*.pdf' 2>/dev/null | sort)

# "CPU-milliseconds peak-KB" of a command: user and system time, best of three (the machine may be
# shared, so wall-clock time says little), and the largest peak resident memory of the runs.
measure() {
  local best="" rss=0
  for _ in 1 2 3; do
    local out
    out=$({ /usr/bin/time -f '%U %S %M' "$@" 2>&1 >/dev/null || true; } | tail -n 1)
    local ms kb
    ms=$(awk '{ printf "%d", ($1 + $2) * 1000 }' <<<"$out")
    kb=$(awk '{ print $3 }' <<<"$out")
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    if [ "$kb" -gt "$rss" ]; then rss=$kb; fi
  done
  echo "$best $rss"
}

# The converter's own footprint: its peak memory for a one-line text file.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo word > "$work/one.txt"
read -r _ base_kb < <(measure "$convert" "$work/one.txt")

ours_total=0 peer_total=0 heavy="" heavier=""
printf '%-44s %8s %8s %9s %8s %8s %8s\n' file size_kb ours_ms pdftotext ours_kb peer_kb growth
for f in "${files[@]}"; do
  size=$(( ($(stat -c %s "$f") + 1023) / 1024 ))
  read -r ours ours_kb < <(measure "$convert" "$f")
  read -r peer peer_kb < <(measure pdftotext -q "$f" -)
  growth=$(( ours_kb > base_kb ? ours_kb - base_kb : 0 ))
  ours_total=$(( ours_total + ours )) peer_total=$(( peer_total + peer ))
  printf '%-44s %8s %8s %9s %8s %8s %7sx\n' "$(basename "$f" | cut -c1-44)" "$size" "$ours" "$peer" \
    "$ours_kb" "$peer_kb" "$(awk -v g="$growth" -v s="$size" 'BEGIN { printf "%.1f", g / s }')"
  if [ "$growth" -ge $(( size * 10 )) ]; then
    heavy="$heavy $(basename "$f")"
    if [ "$ours_kb" -gt "$peer_kb" ]; then heavier="$heavier $(basename "$f")"; fi
  fi
done
awk -v o="$ours_total" -v p="$peer_total" -v n="${#files[@]}" \
  'BEGIN { printf "%d files: ours %d ms, pdftotext %d ms, ratio ours/pdftotext %.2f\n", n, o, p, (p > 0 ? o / p : 0) }'
echo "converter footprint ${base_kb} KB; memory above it ten times the file size or more:${heavy:- none}"
# On a small file the growth is the reader's fixed start-up cost (fonts, Unicode data), not the file.
echo "of those, with a peak above pdftotext's on the same file:${heavier:- none}"
