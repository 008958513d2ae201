#!/usr/bin/env bash
# Small batches: what a batch of a few small documents costs, where a worker's start and the first
# reading weigh most. `quorlin-convert --out` (into a fresh, empty folder each run) over:
#   decks  the PowerPoint 97-2003 decks of 20 to 300 KB that Debian's packages ship
#          (scripts/fetch-debian-ppt), with --jobs 1 and with --jobs 5;
#   doc    11 small Word 97-2003 files: those Debian's packages ship (scripts/fetch-debian-doc),
#          then the Word fixtures LibreOffice wrote (tests/fixtures/word/*.doc) in name order,
#          with --jobs 1 and with --jobs 5;
#   start  100 names of one one-page document (an RTF, then a DOCX, from tests/fixtures/office),
#          with --jobs 1: the batch's time over 100 is what reading one small document costs
#          once the worker runs (its start spread over the hundred).
# The runs go in turns: each round runs every set, jobs and build once, the builds in an order
# that shifts by one each round, so that what else the machine does falls on every build alike;
# one round before the counted ones fills the page cache. Prints per set, jobs and build the median,
# least and greatest wall time in ms and the median's ratio to the first build's (above 1: slower
# than the first build given); for the start sets also the median and least per document.
# Wall time is taken by bash itself ($EPOCHREALTIME) around each run.
# The inputs are made once into INPUTS (default: bench-builds/inputs beside the main checkout;
# the fetch scripts download Debian packages with apt-get download) and kept for later runs.
# Usage: bench/small_batches.sh BUILD... (a build folder, or NAME=BUILD folder; the first is the
#        baseline)   RUNS=61 bench/small_batches.sh ... for more runs (31 by default)
#   e.g. bench/small_batches.sh before=/tmp/old-build now=build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD... (NAME=BUILD names a build; the first is the baseline)" >&2; exit 2; }
main_top=$(cd "$(git -C "$top" rev-parse --git-common-dir)/.." && pwd)
inputs=${INPUTS:-$main_top/../bench-builds/inputs}
runs=${RUNS:-31}
names=() converts=()
for arg in "$@"; do
  if [[ $arg == *=* ]]; then name=${arg%%=*} build=${arg#*=}; else name=$arg build=$arg; fi
  [ -x "$build/tools/quorlin-convert" ] || { echo "$build/tools/quorlin-convert is not built" >&2; exit 2; }
  names+=("$name") converts+=("$(cd "$build" && pwd)/tools/quorlin-convert")
done

# The inputs, each set made in a folder of its own beside it and moved in place when complete.
mkdir -p "$inputs"
inputs=$(cd "$inputs" && pwd)
[ -f "$inputs/debian-ppt/SOURCES.tsv" ] || "$top/scripts/fetch-debian-ppt" "$inputs/debian-ppt" > /dev/null
[ -f "$inputs/debian-doc/SOURCES.tsv" ] || "$top/scripts/fetch-debian-doc" "$inputs/debian-doc" > /dev/null
if [ ! -d "$inputs/decks" ]; then
  rm -rf "$inputs/decks.new" && mkdir "$inputs/decks.new"
  for deck in "$inputs/debian-ppt"/*.ppt; do
    size=$(stat -c %s "$deck")
    [ "$size" -lt $((20 * 1024)) ] || [ "$size" -gt $((300 * 1024)) ] || cp "$deck" "$inputs/decks.new/"
  done
  mv "$inputs/decks.new" "$inputs/decks"
fi
if [ ! -d "$inputs/doc" ]; then
  rm -rf "$inputs/doc.new" && mkdir "$inputs/doc.new"
  count=0
  for file in "$inputs/debian-doc"/*.doc "$top"/tests/fixtures/word/*.doc; do
    # Compound files only (not the one-line Word 2 fixture).
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = d0cf11e0 ] || continue
    [ "$count" -lt 11 ] || break
    name=$(basename "$file")
    [ ! -e "$inputs/doc.new/$name" ] || name="fixture-$name"
    cp "$file" "$inputs/doc.new/$name"
    count=$((count + 1))
  done
  mv "$inputs/doc.new" "$inputs/doc"
fi
for kind in rtf docx; do
  [ ! -d "$inputs/start-$kind" ] || continue
  mkdir -p "$inputs/one"
  cp "$top/tests/fixtures/office/sample.$kind" "$inputs/one/sample.$kind"
  rm -rf "$inputs/start-$kind.new" && mkdir "$inputs/start-$kind.new"
  for ((i = 0; i < 100; ++i)); do
    ln -s "$inputs/one/sample.$kind" "$inputs/start-$kind.new/$(printf '%03d' "$i").$kind"
  done
  mv "$inputs/start-$kind.new" "$inputs/start-$kind"
done

# set name, then --jobs
cases=("decks 1" "decks 5" "doc 1" "doc 5" "start-rtf 1" "start-docx 1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/times"
for set in decks doc start-rtf start-docx; do
  files=$(find "$inputs/$set" -maxdepth 1 \( -type f -o -type l \) | wc -l)
  kb=$(find -L "$inputs/$set" -maxdepth 1 -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s / 1024 }')
  echo "$set: $files files, $kb KB ($inputs/$set)"
done
echo "${#names[@]} builds, $runs runs each in turns (after one round not counted); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# One run: the wall time in microseconds goes to the case's file of times unless the round is the
# first; in the first round, a file of the set that a build did not read (with --jobs 1) is named
# with the build's reason (rpyc3-logo.ppt, a deck of pictures, has no text).
run_one() {
  local round=$1 set=$2 jobs=$3 b=$4 start end status=0
  rm -rf "$work/out" && mkdir "$work/out"
  start=$EPOCHREALTIME
  "${converts[b]}" --jobs "$jobs" --out "$work/out" "$inputs/$set" > /dev/null 2> "$work/err" || status=$?
  end=$EPOCHREALTIME
  if [ "$round" -eq 0 ]; then
    [ "$jobs" -ne 1 ] || [ "$status" -eq 0 ] ||
      awk -F '\t' -v n="${names[b]}" '$4 !~ /^(ok|partial)/ { sub(/.*\//, "", $1); print n ": " $1 " not read: " $4 }' "$work/err"
  else
    echo $(( ${end//[.,]/} - ${start//[.,]/} )) >> "$work/times/$set.$jobs.$b"
  fi
}
for ((round = 0; round <= runs; ++round)); do
  for c in "${cases[@]}"; do
    read -r set jobs <<< "$c"
    for ((k = 0; k < ${#names[@]}; ++k)); do
      run_one "$round" "$set" "$jobs" $(( (k + round) % ${#names[@]} ))
    done
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# The median (of the two middle runs for an even count), least and greatest of one case, in ms.
stats() {
  sort -n "$1" | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", m / 1000, t[1] / 1000, t[NR] / 1000 }'
}
width=5
for name in "${names[@]}"; do [ ${#name} -le $width ] || width=${#name}; done
printf "\n%-10s %4s  %-${width}s %9s %9s %9s %7s  %s\n" set jobs build median min max ratio "per document (median, min)"
for c in "${cases[@]}"; do
  read -r set jobs <<< "$c"
  base=""
  for ((b = 0; b < ${#names[@]}; ++b)); do
    read -r median least most < <(stats "$work/times/$set.$jobs.$b")
    [ -n "$base" ] || base=$median
    per=""
    if [[ $set == start-* ]]; then
      per=$(awk -v m="$median" -v l="$least" 'BEGIN { printf "%.3f ms, %.3f ms", m / 100, l / 100 }')
    fi
    awk -v s="$set" -v j="$jobs" -v n="${names[b]}" -v m="$median" -v l="$least" -v g="$most" \
      -v base="$base" -v p="$per" -v w="$width" 'BEGIN {
        printf "%-10s %4s  %-" w "s %9.1f %9.1f %9.1f %7.3f  %s\n", s, j, n, m, l, g, m / base, p }'
  done
done
