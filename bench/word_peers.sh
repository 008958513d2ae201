#!/usr/bin/env bash
# DOC loading against antiword (and catdoc for the text) in the same run: the Word fixtures
# (tests/fixtures/word, tests/fixtures/office/sample.doc) and every .doc of the folders named on
# the command line — scripts/fetch-debian-doc fetches the documents Debian's packages ship, and
# bench/make_doc_corpus.py has LibreOffice write varied ones, three sizes of each built document.
# Per file: the best of three wall times in milliseconds of quorlin-convert (converter, parse and
# Word walk, one process per file) and of antiword -w 0, the peak resident memory of each in kB,
# and the word-level F1 of our lines against antiword's, catdoc's and LibreOffice's text (where a
# <name>.txt lies beside the file). Then the wall time of one quorlin-convert run over all files
# against antiword and against catdoc run file by file, each the best of three taken in turns, with
# their ratios (our run writes its files below out_base, a memory file system where there is one;
# the peers print to a pipe); and how many files under 1 MB keep our peak memory within antiword's
# plus 8 MB.
# With BEFORE naming another quorlin-convert (an earlier build), its times and peaks are printed
# beside ours, from the same run.
# Exits non-zero when our run takes more than half of antiword's or of catdoc's time, or a file
# under 1 MB takes more memory than antiword's plus 8 MB.
# Usage: [BEFORE=path/quorlin-convert] bench/word_peers.sh [build folder] [folder of .doc files...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
convert="$build/tools/quorlin-convert"
before=${BEFORE:-}
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
[ -z "$before" ] || [ -x "$before" ] || { echo "BEFORE is not a program: $before" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 2; }
for tool in antiword catdoc; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
while IFS= read -r f; do files+=("$f"); done < <(
  { find "$top/tests/fixtures/word" -maxdepth 1 -name '*.doc'; echo "$top/tests/fixtures/office/sample.doc";
    for d in "$@"; do find "$d" -name '*.doc'; done; } | sort)

. "$top/bench/peer_measures.sh"
outs=$(mktemp -d "$(out_base)/quorlin-bench-XXXXXX")
trap 'rm -rf "$work" "$outs"' EXIT

peak_of() {  # peak_of COMMAND...: the peak resident memory of the command in kB
  # GNU time's own small process is what runs the command, so its size does not count; a child of
  # a Python interpreter would report the interpreter's size for a small program.
  /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null 2>&1 || true
  tail -1 "$work/peak"
}

best_ms() {  # best_ms COMMAND...: the best of three wall times in milliseconds, output dropped
  ms_of /dev/null "$@"
}

header=$(printf '%-32s %8s %7s %8s %8s %8s %8s %7s' file size_kB ours_ms anti_ms ours_kB anti_kB F1_anti F1_catd)
[ -z "$before" ] || header+=$(printf ' %9s %9s' before_ms before_kB)
echo "$header F1_LO"
small=0 small_ok=0
for f in "${files[@]}"; do
  size=$(( $(stat -c %s "$f") / 1024 ))
  ours_ms=$(ms_of "$work/ours.txt" "$convert" --keep-headers "$f")
  anti_ms=$(ms_of "$work/anti.txt" antiword -w 0 "$f")
  catdoc -w -d utf-8 "$f" > "$work/catdoc.txt" 2> /dev/null || true
  ours_kb=$(peak_of "$convert" --keep-headers "$f")
  anti_kb=$(peak_of antiword -w 0 "$f")
  line=$(printf '%-32s %8s %7s %8s %8s %8s %8s %7s' "$(basename "$f")" "$size" "$ours_ms" "$anti_ms" \
    "$ours_kb" "$anti_kb" "$(f1_of "$work/ours.txt" "$work/anti.txt")" \
    "$(f1_of "$work/ours.txt" "$work/catdoc.txt")")
  if [ -n "$before" ]; then
    line+=$(printf ' %9s %9s' "$(best_ms "$before" --keep-headers "$f")" "$(peak_of "$before" --keep-headers "$f")")
  fi
  echo "$line $(f1_of "$work/ours.txt" "${f%.doc}.txt")"
  if [ "$size" -lt 1024 ]; then
    small=$((small + 1))
    [ "$ours_kb" -le $((anti_kb + 8192)) ] && small_ok=$((small_ok + 1))
  fi
done

# Several files need a folder to write to; each run writes into a fresh one.
all() { rm -rf "$outs/out"; "$@" --keep-headers --out "$outs/out" "${files[@]}" > /dev/null 2>&1 || true; }
each_antiword() { for f in "${files[@]}"; do antiword -w 0 "$f" > /dev/null 2>&1 || true; done; }
each_catdoc() { for f in "${files[@]}"; do catdoc -w -d utf-8 "$f" > /dev/null 2>&1 || true; done; }
elapsed() {  # elapsed COMMAND...: wall milliseconds of one run
  local start
  start=$(date +%s%N)
  "$@"
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}
ours_all="" anti_all="" cat_all="" before_all=""
for _ in 1 2 3; do
  t=$(elapsed all "$convert"); if [ -z "$ours_all" ] || [ "$t" -lt "$ours_all" ]; then ours_all=$t; fi
  t=$(elapsed each_antiword); if [ -z "$anti_all" ] || [ "$t" -lt "$anti_all" ]; then anti_all=$t; fi
  t=$(elapsed each_catdoc); if [ -z "$cat_all" ] || [ "$t" -lt "$cat_all" ]; then cat_all=$t; fi
  if [ -n "$before" ]; then
    t=$(elapsed all "$before"); if [ -z "$before_all" ] || [ "$t" -lt "$before_all" ]; then before_all=$t; fi
  fi
done
ratio=$(python3 -c "print('%.2f' % ($ours_all / max($anti_all, 1)))")
cat_ratio=$(python3 -c "print('%.2f' % ($ours_all / max($cat_all, 1)))")
echo "one quorlin-convert run over ${#files[@]} files: ${ours_all} ms; antiword file by file: ${anti_all} ms; ratio ${ratio}"
echo "catdoc file by file: ${cat_all} ms; ratio ${cat_ratio}"
if [ -n "$before" ]; then
  echo "the same run with BEFORE: ${before_all} ms; ratio $(python3 -c "print('%.2f' % ($before_all / max($anti_all, 1)))")"
fi
echo "files under 1 MB within antiword's peak memory plus 8 MB: ${small_ok} of ${small}"
[ $((2 * ours_all)) -le "$anti_all" ] && [ $((2 * ours_all)) -le "$cat_all" ] && [ "$small_ok" -eq "$small" ]
