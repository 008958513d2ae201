#!/usr/bin/env bash
# DOCX loading against docx2txt in the same run: every DOCX of the corpus, the DOCX files of
# Debian's packages under /usr/share, the office fixture, two large documents python-docx writes
# (bench/large_docx.py, a few minutes) and one large document LibreOffice writes (when soffice is
# installed), each through quorlin-convert (the window's loading: converter, parse and DOCX walk,
# one process per file) and through docx2txt. Prints the best of three wall
# times in milliseconds, the ratio docx2txt / ours and the word-level F1 of the two texts (words
# as runs of letters and digits, so white space and punctuation do not count), then the totals.
# Exit status 1 when our total time exceeds docx2txt's.
# Usage: bench/docx_peers.sh [build folder]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
command -v docx2txt >/dev/null || { echo "docx2txt is not installed (apt-get install docx2txt)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
while IFS= read -r f; do files+=("$f"); done < <(
  { find "$top/../shared/corpus/docx" -name '*.docx' 2>/dev/null; find /usr/share -name '*.docx' 2>/dev/null; } | sort)
files+=("$top/tests/fixtures/office/sample.docx")
# Two large documents of other shapes when Debian's python3-docx is there: many short paragraphs,
# and long paragraphs of many runs between many tables.
if /usr/bin/python3 -c 'import docx' 2>/dev/null; then
  for shape in paragraphs tables; do
    if /usr/bin/python3 "$top/bench/large_docx.py" "$shape" "$work/large-$shape.docx" 2>/dev/null; then
      files+=("$work/large-$shape.docx")
    fi
  done
fi
if command -v soffice >/dev/null; then
  # About 2 MB of text in one document: the licence texts Debian ships, twenty times over.
  for _ in $(seq 20); do cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0; done \
    > "$work/large.txt" 2>/dev/null || true
  if [ -s "$work/large.txt" ] &&
     soffice --headless --convert-to docx --outdir "$work" "$work/large.txt" > /dev/null 2>&1 &&
     [ -s "$work/large.docx" ]; then
    files+=("$work/large.docx")
  fi
fi

ms_of() {  # best of three wall times in milliseconds; the last run's output goes to $out
  local out=$1 best="" start end t
  shift
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" > "$out" 2> /dev/null || true
    end=$(date +%s%N)
    t=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

f1_of() {
  python3 - "$1" "$2" <<'EOF'
import collections, re, sys, unicodedata
def words(path):
    text = open(path, encoding="utf-8", errors="replace").read().replace("<p/>", " ").replace("\u200b", "")
    return collections.Counter(re.findall(r"\w+", unicodedata.normalize("NFKC", text)))
a, b = words(sys.argv[1]), words(sys.argv[2])
common = sum((a & b).values())
if not a and not b: print("1.000")
elif not a or not b or not common: print("0.000")
else:
    p, r = common / sum(a.values()), common / sum(b.values())
    print("%.3f" % (2 * p * r / (p + r)))
EOF
}

ours_total=0
peer_total=0
printf '%-45s %8s %9s %6s %6s\n' file ours_ms docx2txt ratio F1
for f in "${files[@]}"; do
  ours_ms=$(ms_of "$work/ours.txt" "$convert" --keep-headers "$f")
  peer_ms=$(ms_of "$work/peer.txt" docx2txt "$f" -)
  ours_total=$((ours_total + ours_ms))
  peer_total=$((peer_total + peer_ms))
  ratio=$(awk -v p="$peer_ms" -v o="$ours_ms" 'BEGIN{ if (o > 0) printf "%.1f", p / o; else print "-" }')
  printf '%-45s %8s %9s %6s %6s\n' "$(basename "$f")" "$ours_ms" "$peer_ms" "$ratio" "$(f1_of "$work/ours.txt" "$work/peer.txt")"
done
printf '%-45s %8s %9s %6s\n' "total (${#files[@]} files)" "$ours_total" "$peer_total" \
  "$(awk -v p="$peer_total" -v o="$ours_total" 'BEGIN{ if (o > 0) printf "%.1f", p / o; else print "-" }')"
[ "$ours_total" -le "$peer_total" ]
