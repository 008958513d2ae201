#!/usr/bin/env bash
# Cleaning at scale: `quorlin-clean` over generated books of 1 MB and 16 MB (million characters) of
# English and of Chinese text (bench/cleaning_books.py), with the designed defaults and with every
# check box on (a settings file written by the same script; the Chinese books filter against the
# Chinese character system). For each it prints the time at 16 MB over the time at 1 MB (goal:
# within 20, as linear steps give about 16), the characters cleaned per second of CPU time (one
# core: the tool is single-threaded) and the peak memory, each the best of three runs; CPU time is
# the steadier figure on a shared machine. With a second build folder (or quorlin-clean binary)
# the same runs are made with it as well, in the same run, for a comparison.
# Exit status 1 when a ratio of CPU times passes 20.
# Usage: bench/cleaning_scale.sh [build folder] [baseline build folder or binary]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
clean_of() { if [ -d "$1" ]; then echo "$1/tools/quorlin-clean"; else echo "$1"; fi; }
ours=$(clean_of "$build")
[ -x "$ours" ] || { echo "build quorlin-clean first" >&2; exit 2; }
baseline=""
[ $# -ge 2 ] && baseline=$(clean_of "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

books="$top/bench/cleaning_books.py"
for language in english chinese; do
  for size in 1 16; do python3 "$books" book "$language" "$size" "$work/$language-$size.txt" & done
done
python3 "$books" settings "$work/allon-english.vqzLoomwork" 0 0
python3 "$books" settings "$work/allon-chinese.vqzLoomwork" 2 0
wait

# Best of three: prints "wall-ms cpu-ms peak-kB characters-in".
run() {
  local bin=$1 settings=$2 book=$3 best_wall="" best_cpu="" best_peak="" chars=0
  local args=()
  [ -n "$settings" ] && args=(--settings "$settings")
  for round in 1 2 3; do
    /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$bin" "${args[@]}" "$book" \
      > /dev/null 2> "$work/err" || true
    read -r wall user sys peak < <(tail -1 "$work/time")
    chars=$(awk -F'\t' 'NF >= 4 { print $3 }' "$work/err" | tail -1)
    wall=$(awk -v w="$wall" 'BEGIN { printf "%d", w * 1000 }')
    local cpu
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1000 }')
    if [ -z "$best_wall" ] || [ "$wall" -lt "$best_wall" ]; then best_wall=$wall; fi
    if [ -z "$best_cpu" ] || [ "$cpu" -lt "$best_cpu" ]; then best_cpu=$cpu; fi
    if [ -z "$best_peak" ] || [ "$peak" -lt "$best_peak" ]; then best_peak=$peak; fi
  done
  echo "$best_wall $best_cpu $best_peak ${chars:-0}"
}

status=0
# report LABEL BINARY COUNTS: COUNTS is 1 when a ratio over the goal fails the script.
report() {
  local label=$1 bin=$2 counts=$3
  echo "$label"
  for language in english chinese; do
    for options in defaults "every option on"; do
      local settings=""
      [ "$options" = defaults ] || settings="$work/allon-$language.vqzLoomwork"
      read -r w1 c1 p1 n1 < <(run "$bin" "$settings" "$work/$language-1.txt")
      read -r w16 c16 p16 n16 < <(run "$bin" "$settings" "$work/$language-16.txt")
      python3 - "$language" "$options" "$w1" "$c1" "$p1" "$n1" "$w16" "$c16" "$p16" "$n16" <<'EOF' || [ "$counts" = 0 ] || status=1
import sys
language, options = sys.argv[1:3]
w1, c1, p1, n1, w16, c16, p16, n16 = map(int, sys.argv[3:])
rate = lambda n, ms: n / max(ms, 1) / 1000
print(f"  {language:8} {options:16} 1 MB: {w1:6} ms wall {c1:6} ms cpu {rate(n1, c1):5.1f} M chars/s/core "
      f"{p1 / 1024:6.1f} MB peak | 16 MB: {w16:6} ms wall {c16:6} ms cpu {rate(n16, c16):5.1f} M chars/s/core "
      f"{p16 / 1024:6.1f} MB peak | 16 MB / 1 MB: wall {w16 / max(w1, 1):5.1f}, cpu {c16 / max(c1, 1):5.1f} "
      f"(goal: within 20)")
sys.exit(0 if c16 <= 20 * c1 else 1)
EOF
    done
  done
}
report "quorlin-clean $ours" "$ours" 1
if [ -n "$baseline" ]; then report "baseline $baseline" "$baseline" 0; fi
exit $status
