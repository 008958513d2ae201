#!/usr/bin/env bash
# The preview of a DOCX and an EPUB of about 1 MB as the window makes it, from the file to the
# cleaned text: quorlin-convert loads each (the reader, the parse of its HTML and the walk of its
# format, the window's own item loading) and quorlin-clean cleans the lines with the designed
# defaults. The times are the ones the tools print for each file, which leave out starting the
# process, as the window's preview of an item does. The two files are written by
# bench/preview_inputs.py (a long report as a word processor marks it up; a book of forty chapters
# with two embedded fonts, when fonts-dejavu is installed); Debian's policy book (debian-policy) is
# added when it is installed. Prints, per build, the best of five times in milliseconds of
# loading, cleaning and both; with a second build, the ratio of the second to the first (before /
# after) and whether the two builds' lines and cleaned texts are the same.
# Usage: bench/preview_docx_epub.sh [BUILD [BASELINE_BUILD]]   (default: build)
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

# best_ms OUT COMMAND...: the least of five runs of the milliseconds a tool prints for its one file
# (the second field of its line on standard error); the last run's output in OUT.
best_ms() {
  local out=$1 best="" t
  shift
  for _ in 1 2 3 4 5; do
    t=$("$@" 2>&1 > "$out" | tail -1 | cut -f2)
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

python3 "$top/bench/preview_inputs.py" docx "$work/report.docx"
python3 "$top/bench/preview_inputs.py" epub "$work/book.epub"
files=("$work/report.docx" "$work/book.epub")
policy=/usr/share/doc/debian-policy/policy.epub
[ -f "$policy" ] && files+=("$policy")

printf '%-28s %9s %-40s %8s %8s %8s\n' file bytes build load_ms clean_ms total_ms
for f in "${files[@]}"; do
  totals=()
  for i in "${!builds[@]}"; do
    b=${builds[$i]}
    load=$(best_ms "$work/lines$i.txt" "$b/tools/quorlin-convert" "$f")
    clean=$(best_ms "$work/clean$i.txt" "$b/tools/quorlin-clean" "$work/lines$i.txt")
    totals+=($((load + clean)))
    printf '%-28s %9s %-40s %8s %8s %8s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$b" "$load" \
      "$clean" "$((load + clean))"
  done
  if [ ${#totals[@]} -eq 2 ]; then
    same=no
    cmp -s "$work/clean0.txt" "$work/clean1.txt" && cmp -s "$work/lines0.txt" "$work/lines1.txt" &&
      same=yes
    awk -v a="${totals[0]}" -v b="${totals[1]}" -v s="$same" \
      'BEGIN{ if (a > 0) printf "  baseline / this build: %.2f; same lines and cleaned text: %s\n", b / a, s }'
  fi
done
