#!/usr/bin/env bash
# A mixed batch: `quorlin-convert --out` over one folder of N documents (10,000 by default) drawn
# in turn from every document of the shared corpus and the fixtures (DOCX, DOC, RTF, PPTX, PPT,
# EPUB, PDF; each file linked under a name of its own), the way a corpus builder converts a
# folder. Prints the wall and CPU time (best of three), documents a second and the peak memory of
# each build given, and their ratio to the first: the first build is the baseline. A build given as
# BUILD:N runs with --jobs N (N reader workers at once); the CPU time counts the workers' too;
# BUILD:Nx1 is the machine's own bound for N (below). The peak is one process's (the largest).
# Usage: bench/mixed_batch.sh BASELINE_BUILD [BUILD[:N]...]   (N=2000 bench/mixed_batch.sh ... for less)
#   e.g. bench/mixed_batch.sh /tmp/in-process-build build:1 build:8
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BASELINE_BUILD [BUILD...]" >&2; exit 2; }
main_top=$(cd "$(git -C "$top" rev-parse --git-common-dir)/.." && pwd)
corpus=${QUORLIN_CORPUS_DIR:-$main_top/../shared/corpus}
n=${N:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(find "$corpus" "$top/tests/fixtures" -type f \
  \( -iname '*.docx' -o -iname '*.doc' -o -iname '*.rtf' -o -iname '*.pptx' -o -iname '*.ppt' \
     -o -iname '*.epub' -o -iname '*.pdf' \) -size -4M | sort)
mkdir -p "$work/in"
for ((i = 0; i < n; ++i)); do
  src=${sources[i % ${#sources[@]}]}
  ln -s "$src" "$work/in/$i.${src##*.}"
done
echo "$n documents from ${#sources[@]} files"
base_cpu="" base_wall=""
# BUILD:Nx1 runs N one-job tools at once, each over its own Nth of the batch: what the machine gives
# N processes that share nothing, the most N workers of one tool can hope for on it.
split_batch() {
  local parts=$1 i=0
  rm -rf "$work/split"
  for ((k = 0; k < parts; ++k)); do mkdir -p "$work/split/$k"; done
  for ((i = 0; i < n; ++i)); do
    src=${sources[i % ${#sources[@]}]}
    ln -s "$src" "$work/split/$((i % parts))/$i.${src##*.}"
  done
}
for run in "$@"; do
  build=${run%%:*} jobs=() parts=0
  case "$run" in
    *:*x1) parts=${run##*:}; parts=${parts%x1} ;;
    *:*) jobs=(--jobs "${run##*:}") ;;
  esac
  convert="$build/tools/quorlin-convert"
  [ "$parts" -eq 0 ] || split_batch "$parts"
  best_wall="" best_cpu="" peak=""
  for _ in 1 2 3; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    if [ "$parts" -gt 0 ]; then
      for ((k = 0; k < parts; ++k)); do mkdir -p "$work/out/$k"; done
      /usr/bin/time -f "%e %U %S %M" -o "$work/time" bash -c '
        for ((k = 0; k < $1; ++k)); do
          "$2" --jobs 1 --out "$3/out/$k" "$3/split/$k" 2> /dev/null > /dev/null &
        done
        wait' _ "$parts" "$convert" "$work" || true
    else
      /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$convert" "${jobs[@]}" --out "$work/out" \
        "$work/in" 2> /dev/null > /dev/null || true
    fi
    read -r wall user sys kb < <(tail -n 1 "$work/time")
    cpu=$(python3 -c "print($user + $sys)")
    # The least wall and the least processor time of the three, each on its own.
    if [ -z "$best_wall" ] || python3 -c "import sys; sys.exit(0 if $wall < $best_wall else 1)"; then
      best_wall=$wall peak=$kb
    fi
    if [ -z "$best_cpu" ] || python3 -c "import sys; sys.exit(0 if $cpu < $best_cpu else 1)"; then
      best_cpu=$cpu
    fi
  done
  [ -n "$base_cpu" ] || base_cpu=$best_cpu base_wall=$best_wall
  python3 -c "print(f'$run: wall {$best_wall:.2f} s, cpu {$best_cpu:.2f} s, {$n / max($best_wall, 1e-9):.0f} documents/s, peak {$peak / 1024:.0f} MB, cpu ratio to the first {$base_cpu / max($best_cpu, 1e-9):.2f}x faster, wall ratio {$base_wall / max($best_wall, 1e-9):.2f}x faster')"
done
