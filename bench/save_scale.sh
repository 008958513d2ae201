#!/usr/bin/env bash
# Saving into a category folder that fills: `quorlin-clean --save-as txt` saves 1,000 and then
# 10,000 short texts (one run each, into an empty category) and the time per text of each is
# printed with their ratio. Finding a free name must not cost more as the folder fills: the goal is
# a time per text at 10,000 within 1.3 times that at 1,000. Wall time and CPU time (user and
# system) are both given, each the best of three runs; on a shared machine the CPU time is the
# steadier. With a second build folder (or quorlin-clean binary) the same runs are made with it as
# well, in the same run, for a comparison.
# Exit status 1 when the CPU time per text at 10,000 is more than 1.3 times that at 1,000.
# Usage: bench/save_scale.sh [build folder] [baseline build folder or binary]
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

# 10,000 short texts with names of their own, a few hard-wrapped paragraphs each.
mkdir -p "$work/texts"
python3 - "$work/texts" <<'EOF'
import os, random, sys
words = ("the and of a to in was he that it his her with as had for she not at but be on they said "
         "which him you from all were would there been morning letter garden window family").split()
r = random.Random(10000)
for n in range(1, 10001):
    lines = []
    for _ in range(r.randint(2, 5)):
        for _ in range(r.randint(2, 6)):
            lines.append(" ".join(r.choice(words) for _ in range(r.randint(8, 12))))
        lines.append("")
    with open(os.path.join(sys.argv[1], "t%05d.txt" % n), "w") as f:
        f.write("\n".join(lines))
EOF

# Best of three of one run saving the first `count` texts into an empty category: prints
# "wall-ms cpu-ms files-written".
run() {
  local bin=$1 count=$2 best_wall="" best_cpu="" written=0
  local files=()
  for ((i = 1; i <= count; ++i)); do files+=("$(printf 't%05d.txt' "$i")"); done
  for round in 1 2 3; do
    local out="$work/out-$round"
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$work/texts" &&
      /usr/bin/time -o "$work/time" -f '%e %U %S' "$bin" --save-as txt --out "$out" "${files[@]}" \
        > /dev/null 2>&1) || true
    local times
    times=$(tail -1 "$work/time")
    local wall cpu
    wall=$(echo "$times" | awk '{printf "%d", $1 * 1000}')
    cpu=$(echo "$times" | awk '{printf "%d", ($2 + $3) * 1000}')
    written=$(find "$out" -type f | wc -l)
    if [ -z "$best_wall" ] || [ "$wall" -lt "$best_wall" ]; then best_wall=$wall; fi
    if [ -z "$best_cpu" ] || [ "$cpu" -lt "$best_cpu" ]; then best_cpu=$cpu; fi
    rm -rf "$out"
  done
  echo "$best_wall $best_cpu $written"
}

status=0
report() {
  local label=$1 bin=$2
  read -r w1 c1 n1 < <(run "$bin" 1000)
  read -r w10 c10 n10 < <(run "$bin" 10000)
  python3 - "$label" "$w1" "$c1" "$n1" "$w10" "$c10" "$n10" <<'EOF'
import sys
label = sys.argv[1]
w1, c1, n1, w10, c10, n10 = map(int, sys.argv[2:])
p = lambda ms, n: ms / n
print(f"{label}: 1,000 texts ({n1} files) {p(w1, 1000):.3f} ms/text wall, {p(c1, 1000):.3f} cpu; "
      f"10,000 texts ({n10} files) {p(w10, 10000):.3f} ms/text wall, {p(c10, 10000):.3f} cpu; "
      f"ratio 10,000/1,000: wall {p(w10, 10000) / max(p(w1, 1000), 1e-9):.2f}, "
      f"cpu {p(c10, 10000) / max(p(c1, 1000), 1e-9):.2f} (goal: within 1.30)")
sys.exit(0 if p(c10, 10000) <= 1.3 * p(c1, 1000) else 1)
EOF
}
report "quorlin-clean $ours" "$ours" || status=1
if [ -n "$baseline" ]; then report "baseline $baseline" "$baseline" || true; fi
exit $status
