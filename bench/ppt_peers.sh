#!/usr/bin/env bash
# PPT loading against catppt in the same run, over one folder of decks: every PPTX of the corpus
# saved as PowerPoint 97-2003 by LibreOffice, the PPT fixtures (tests/fixtures/ppt,
# tests/fixtures/office/sample.ppt) and the .ppt files of the folders named on the command line
# (scripts/fetch-debian-ppt fetches the decks Debian's packages ship). The reference text of a
# deck is LibreOffice's: its <name>.txt where one lies beside it, otherwise the deck exported to
# PDF and read by pdftotext. Per deck: the milliseconds quorlin-convert reports for it in the one
# run over the folder, catppt's best of three, our peak resident memory (the deck alone, in a
# second pass) and the word-level F1 of our lines and of catppt's text against the reference
# (bench/peer_measures.sh). Then the wall time of one quorlin-convert run over the whole folder
# against catppt run deck by deck, each the best of three, taken in turns.
# Usage: bench/ppt_peers.sh [build folder] [folder of .ppt files...]
#        (QUORLIN_CORPUS_DIR names the corpus)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
for tool in catppt soffice pdftotext; do
  command -v $tool > /dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
decks="$work/decks" ref="$work/ref"
mkdir -p "$decks" "$ref" "$work/pptx" "$work/pdf" "$work/ours"
office() { soffice -env:UserInstallation="file://$work/profile" --headless "$@" > /dev/null 2>&1 || true; }

# A free name in `dir` for `file`: its own, or with a number before it.
free_name() {  # free_name DIR FILE
  local name n=1
  name=$(basename "$2")
  while [ -e "$1/$name" ]; do name="$n-$(basename "$2")"; n=$((n + 1)); done
  echo "$name"
}

# The decks LibreOffice writes, from the corpus's PPTX in one office run.
while IFS= read -r f; do cp "$f" "$work/pptx/$(free_name "$work/pptx" "$f")"; done < <(
  find "${QUORLIN_CORPUS_DIR:-$top/../shared/corpus}/pptx" -name '*.pptx' 2>/dev/null | sort)
if compgen -G "$work/pptx/*.pptx" > /dev/null; then office --convert-to ppt --outdir "$decks" "$work/pptx"/*.pptx; fi
made=$(find "$decks" -name '*.ppt' | wc -l)
# The fixtures and the folders named, each with its reference text where one lies beside it.
while IFS= read -r f; do
  name=$(free_name "$decks" "$f")
  cp "$f" "$decks/$name"
  if [ -f "${f%.*}.txt" ]; then cp "${f%.*}.txt" "$ref/${name%.*}.txt"; fi
done < <({ find "$top/tests/fixtures/ppt" -maxdepth 1 -name '*.ppt'; echo "$top/tests/fixtures/office/sample.ppt";
           for d in "$@"; do find "$d" -maxdepth 1 -name '*.ppt'; done; } | sort)
# LibreOffice's text of the others, from one office run.
todo=()
for f in "$decks"/*.ppt; do [ -f "$ref/$(basename "$f" .ppt).txt" ] || todo+=("$f"); done
if [ ${#todo[@]} -gt 0 ]; then office --convert-to pdf --outdir "$work/pdf" "${todo[@]}"; fi
for f in "$work/pdf"/*.pdf; do
  if [ -f "$f" ]; then pdftotext -enc UTF-8 "$f" "$ref/$(basename "$f" .pdf).txt"; fi
done
files=("$decks"/*.ppt)
echo "${#files[@]} decks: $made saved as PPT by LibreOffice from the corpus's PPTX, the rest as found"

. "$top/bench/peer_measures.sh"

# The one run over the folder, its per-deck times from its own report.
"$convert" --out "$work/ours" "$decks" 2> "$work/report.tsv" > /dev/null || true
printf '%-44s %7s %7s %8s %7s %7s  %s\n' file ours_ms catppt peak_kB F1_ours F1_catp result
for f in "${files[@]}"; do
  name=$(basename "$f")
  line=$(awk -F'\t' -v p="$f" '$1 == p' "$work/report.tsv")
  ours_ms=$(cut -f2 <<< "$line")
  result=$(cut -f4- <<< "$line")
  cat_ms=$(ms_of "$work/catppt.txt" catppt -d utf-8 "$f")
  peak=$(python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$convert" "$f")
  ours_txt="$work/ours/$name.txt"
  [ -f "$ours_txt" ] || : > "$ours_txt"
  printf '%-44s %7s %7s %8s %7s %7s  %s\n' "$name" "${ours_ms:--}" "$cat_ms" "$peak" \
    "$(f1_of "$ours_txt" "$ref/${name%.ppt}.txt")" "$(f1_of "$work/catppt.txt" "$ref/${name%.ppt}.txt")" "${result:--}"
done

ours_all="" cat_all=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  "$convert" --out "$work/ours" "$decks" > /dev/null 2>&1 || true
  t=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -z "$ours_all" ] || [ "$t" -lt "$ours_all" ]; then ours_all=$t; fi
  start=$(date +%s%N)
  for f in "${files[@]}"; do catppt -d utf-8 "$f" > /dev/null 2>&1 || true; done
  t=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -z "$cat_all" ] || [ "$t" -lt "$cat_all" ]; then cat_all=$t; fi
done
echo "one quorlin-convert run over ${#files[@]} decks: ${ours_all} ms; catppt deck by deck: ${cat_all} ms"
