#!/usr/bin/env bash
# DOCX and EPUB conversion time against the peer tools in the same run: each file through the
# converter registry (package_readers_bench, mean of its repetitions) and through docx2txt (DOCX)
# and pandoc (DOCX and EPUB, plain text), printing milliseconds and the ratio peer / ours.
# Usage: bench/package_readers_peers.sh [build folder]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bench="$build/bench/package_readers_bench"
[ -x "$bench" ] || { echo "build package_readers_bench first" >&2; exit 2; }
ours=$(mktemp)
trap 'rm -f "$ours"' EXIT
"$bench" --benchmark_format=csv --benchmark_min_time=0.2 2>/dev/null | grep '^"' > "$ours" || true

ms_of() {  # milliseconds a command takes, best of three
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    local t=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

printf '%-60s %10s %10s %8s %10s %8s\n' file ours_ms docx2txt ratio pandoc ratio
while IFS=, read -r name _iters real _cpu unit _rest; do
  name=${name//\"/}
  kind=${name%%/*}
  path=${name#*/}
  if [ "$kind" = docx ]; then
    path=$(find "$top/../shared/corpus/docx" -name "$path" | head -n 1)
    d2t=$(command -v docx2txt >/dev/null && ms_of docx2txt "$path" - || echo -)
    pan=$(ms_of pandoc -f docx -t plain "$path")
  else
    d2t=-
    pan=$(ms_of pandoc -f epub -t plain "$path")
  fi
  ours_ms=$(printf '%.2f' "$real")
  ratio() { [ "$1" = - ] && echo - || awk -v p="$1" -v o="$ours_ms" 'BEGIN{ if (o > 0) printf "%.1f", p / o; else print "-" }'; }
  printf '%-60s %10s %10s %8s %10s %8s\n' "$(basename "$path")" "$ours_ms" "$d2t" "$(ratio "$d2t")" "$pan" "$(ratio "$pan")"
done < "$ours"
