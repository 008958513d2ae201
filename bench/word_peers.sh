#!/usr/bin/env bash
# DOC loading against antiword and catdoc in the same run: the Word fixtures (tests/fixtures/word,
# tests/fixtures/office/sample.doc) and every .doc of the folders named on the command line, each
# through quorlin-convert (converter, parse and Word walk, one process per file), antiword -w 0
# and catdoc -w. Prints the best of three wall times in milliseconds and the word-level F1 of our
# lines against each peer's text (words as runs of letters and digits), and against LibreOffice's
# text where a <name>.txt lies beside the file; then one quorlin-convert run over all files
# against antiword run file by file, and the peak memory of our run per file.
# Usage: bench/word_peers.sh [build folder] [folder of .doc files...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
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

printf '%-40s %7s %8s %7s %8s %8s %7s %7s\n' file ours_ms antiword catdoc F1_anti F1_catd F1_LO peak_kB
for f in "${files[@]}"; do
  ours_ms=$(ms_of "$work/ours.txt" "$convert" --keep-headers "$f")
  anti_ms=$(ms_of "$work/anti.txt" antiword -w 0 "$f")
  cat_ms=$(ms_of "$work/catdoc.txt" catdoc -w -d utf-8 "$f")
  peak=$(python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$convert" --keep-headers "$f")
  printf '%-40s %7s %8s %7s %8s %8s %7s %7s\n' "$(basename "$f")" "$ours_ms" "$anti_ms" "$cat_ms" \
    "$(f1_of "$work/ours.txt" "$work/anti.txt")" "$(f1_of "$work/ours.txt" "$work/catdoc.txt")" \
    "$(f1_of "$work/ours.txt" "${f%.doc}.txt")" "$peak"
done
start=$(date +%s%N)
"$convert" --keep-headers "${files[@]}" > /dev/null 2>&1 || true
ours_all=$(( ($(date +%s%N) - start) / 1000000 ))
start=$(date +%s%N)
for f in "${files[@]}"; do antiword -w 0 "$f" > /dev/null 2>&1 || true; done
anti_all=$(( ($(date +%s%N) - start) / 1000000 ))
echo "one quorlin-convert run over ${#files[@]} files: ${ours_all} ms; antiword file by file: ${anti_all} ms"
[ "$ours_all" -le "$anti_all" ]
