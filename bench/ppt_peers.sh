#!/usr/bin/env bash
# PPT loading against catppt in the same run, over one folder of decks: the PPT fixtures LibreOffice
# wrote (tests/fixtures/ppt, tests/fixtures/office/sample.ppt; scripts/make-ppt-fixtures makes
# them), every PPTX of the corpus saved as PowerPoint 97-2003 by LibreOffice when LibreOffice is
# installed, and the .ppt files of the folders named on the command line (scripts/fetch-debian-ppt
# fetches the decks Debian's packages ship). The reference text of a deck is LibreOffice's: its
# <name>.txt where one lies beside it, otherwise, with LibreOffice installed, the deck exported to
# PDF and read by pdftotext.
#
# Per deck: the milliseconds quorlin-convert reports for it in the one run over the folder,
# catppt's best of three, the peak resident memory of each (the deck alone, in a second pass) and
# the word-level F1 of our lines and of catppt's text against the reference
# (bench/peer_measures.sh). Then the wall time of one quorlin-convert run over the whole folder
# against catppt run deck by deck, each the best of three, taken in turns, with their ratio, and
# the decks under 1 MB whose peak memory passes catppt's by more than 8 MB.
#
# With BEFORE set to another build folder (main's, say), that build's quorlin-convert is measured
# in the same run too: its per-deck milliseconds and peak, and its one run over the folder, so
# that a change is compared before and after against the same peer under the same load.
#
# Usage: [BEFORE=build folder] bench/ppt_peers.sh [build folder] [folder of .ppt files...]
#        (QUORLIN_CORPUS_DIR names the corpus)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
before=""
if [ -n "${BEFORE:-}" ]; then
  before="$BEFORE/tools/quorlin-convert"
  [ -x "$before" ] || { echo "no quorlin-convert in $BEFORE" >&2; exit 2; }
fi
command -v catppt > /dev/null || { echo "catppt is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 2; }
office_ok=true
for tool in soffice pdftotext; do command -v $tool > /dev/null || office_ok=false; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
decks="$work/decks" ref="$work/ref"
mkdir -p "$decks" "$ref" "$work/pptx" "$work/pdf" "$work/ours" "$work/before"
office() { soffice -env:UserInstallation="file://$work/profile" --headless "$@" > /dev/null 2>&1 || true; }

# A free name in `dir` for `file`: its own, or with a number before it.
free_name() {  # free_name DIR FILE
  local name n=1
  name=$(basename "$2")
  while [ -e "$1/$name" ]; do name="$n-$(basename "$2")"; n=$((n + 1)); done
  echo "$name"
}

# The decks LibreOffice writes, from the corpus's PPTX in one office run.
made=0
if $office_ok; then
  while IFS= read -r f; do cp "$f" "$work/pptx/$(free_name "$work/pptx" "$f")"; done < <(
    find "${QUORLIN_CORPUS_DIR:-$top/../shared/corpus}/pptx" -name '*.pptx' 2>/dev/null | sort)
  if compgen -G "$work/pptx/*.pptx" > /dev/null; then office --convert-to ppt --outdir "$decks" "$work/pptx"/*.pptx; fi
  made=$(find "$decks" -name '*.ppt' | wc -l)
fi
# The fixtures and the folders named, each with its reference text where one lies beside it.
while IFS= read -r f; do
  name=$(free_name "$decks" "$f")
  cp "$f" "$decks/$name"
  if [ -f "${f%.*}.txt" ]; then cp "${f%.*}.txt" "$ref/${name%.*}.txt"; fi
done < <({ find "$top/tests/fixtures/ppt" -maxdepth 1 -name '*.ppt'; echo "$top/tests/fixtures/office/sample.ppt";
           for d in "$@"; do find "$d" -maxdepth 1 -name '*.ppt'; done; } | sort)
# LibreOffice's text of the others, from one office run.
if $office_ok; then
  todo=()
  for f in "$decks"/*.ppt; do [ -f "$ref/$(basename "$f" .ppt).txt" ] || todo+=("$f"); done
  if [ ${#todo[@]} -gt 0 ]; then office --convert-to pdf --outdir "$work/pdf" "${todo[@]}"; fi
  for f in "$work/pdf"/*.pdf; do
    if [ -f "$f" ]; then pdftotext -enc UTF-8 "$f" "$ref/$(basename "$f" .pdf).txt"; fi
  done
fi
files=("$decks"/*.ppt)
echo "${#files[@]} decks: $made saved as PPT by LibreOffice from the corpus's PPTX here, the rest as found"
$office_ok || echo "(LibreOffice is not installed: only decks with a <name>.txt beside them have a reference text)"

. "$top/bench/peer_measures.sh"

# The peak resident memory of a command, in kB. GNU time, not a Python parent: a child's peak
# counts the memory of the process it was forked from, and Python's alone passes 13 MB.
peak_of() {  # peak_of COMMAND...
  /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null 2>&1 || true
  tail -1 "$work/peak"
}

# The one run over the folder, its per-deck times from its own report.
"$convert" --out "$work/ours" "$decks" 2> "$work/report.tsv" > /dev/null || true
if [ -n "$before" ]; then "$before" --out "$work/before" "$decks" 2> "$work/before.tsv" > /dev/null || true; fi
printf '%-40s %7s %7s %7s %8s %8s %8s %7s %7s  %s\n' file before ours_ms catppt peak_bef peak_kB peak_cat \
  F1_ours F1_catp result
over=0 small=0
for f in "${files[@]}"; do
  name=$(basename "$f")
  line=$(awk -F'\t' -v p="$f" '$1 == p' "$work/report.tsv")
  ours_ms=$(cut -f2 <<< "$line")
  result=$(cut -f4- <<< "$line")
  before_ms="-" before_peak="-"
  if [ -n "$before" ]; then
    before_ms=$(awk -F'\t' -v p="$f" '$1 == p {print $2}' "$work/before.tsv")
    before_peak=$(peak_of "$before" "$f")
  fi
  cat_ms=$(ms_of "$work/catppt.txt" catppt -d utf-8 "$f")
  peak=$(peak_of "$convert" "$f")
  cat_peak=$(peak_of catppt -d utf-8 "$f")
  if [ "$(stat -c %s "$f")" -lt 1048576 ]; then
    small=$((small + 1))
    if [ "$peak" -gt $((cat_peak + 8192)) ]; then over=$((over + 1)); fi
  fi
  ours_txt="$work/ours/$name.txt"
  [ -f "$ours_txt" ] || : > "$ours_txt"
  printf '%-40s %7s %7s %7s %8s %8s %8s %7s %7s  %s\n' "$name" "${before_ms:--}" "${ours_ms:--}" "$cat_ms" \
    "$before_peak" "$peak" "$cat_peak" "$(f1_of "$ours_txt" "$ref/${name%.ppt}.txt")" \
    "$(f1_of "$work/catppt.txt" "$ref/${name%.ppt}.txt")" "${result:--}"
done

# Best of three of each, taken in turns so that the load of the machine falls on all alike.
best() {  # best CURRENT NEW
  if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi
}
ours_all="" cat_all="" before_all=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  "$convert" --out "$work/ours" "$decks" > /dev/null 2>&1 || true
  ours_all=$(best "$ours_all" $(( ($(date +%s%N) - start) / 1000000 )))
  if [ -n "$before" ]; then
    start=$(date +%s%N)
    "$before" --out "$work/before" "$decks" > /dev/null 2>&1 || true
    before_all=$(best "$before_all" $(( ($(date +%s%N) - start) / 1000000 )))
  fi
  start=$(date +%s%N)
  for f in "${files[@]}"; do catppt -d utf-8 "$f" > /dev/null 2>&1 || true; done
  cat_all=$(best "$cat_all" $(( ($(date +%s%N) - start) / 1000000 )))
done
ratio() { python3 -c 'import sys; print("%.2f" % (int(sys.argv[1]) / max(1, int(sys.argv[2]))))' "$1" "$2"; }
if [ -n "$before" ]; then
  echo "before: one quorlin-convert run over ${#files[@]} decks: ${before_all} ms ($(ratio "$before_all" "$cat_all") of catppt's time)"
fi
echo "one quorlin-convert run over ${#files[@]} decks: ${ours_all} ms; catppt deck by deck: ${cat_all} ms; ours/catppt $(ratio "$ours_all" "$cat_all")"
echo "decks under 1 MB whose peak passes catppt's by more than 8 MB: $over of $small"
