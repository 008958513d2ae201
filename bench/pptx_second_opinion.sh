#!/usr/bin/env bash
# A second opinion on the PPTX slide text: officeparser (npm, MIT; 5.2.x runs on Node 20), set up
# in a throw-away folder with npm, reads every deck that has a LibreOffice reference text in
# tests/fixtures/pptx/golden (speaker notes left out). Prints, per deck, the word-level F1 of our
# text (quorlin-convert) against officeparser's and against LibreOffice's. Local only: needs node,
# npm and the npm registry.
# Usage: bench/pptx_second_opinion.sh [build folder]   (QUORLIN_CORPUS_DIR names the corpus)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
corpus=${QUORLIN_CORPUS_DIR:-$top/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/bench/peer_measures.sh"

(cd "$work" && npm install --silent --no-audit --no-fund officeparser@5.2 > /dev/null)
cat > "$work/read.js" <<'JS'
const officeparser = require("officeparser");
officeparser.parseOfficeAsync(process.argv[2], { ignoreNotes: true })
  .then((text) => process.stdout.write(text))
  .catch((error) => { process.stderr.write(String(error) + "\n"); process.exit(1); });
JS
printf '%-28s %8s %8s\n' deck F1_op F1_lo
for golden in "$top/tests/fixtures/pptx/golden"/*.txt; do
  name=$(basename "$golden" .txt)
  deck="$top/tests/fixtures/pptx/$name.pptx"
  [ -f "$deck" ] || deck=$(find "$corpus/pptx" -name "$name.pptx" | head -1)
  [ -n "$deck" ] || continue
  "$convert" "$deck" > "$work/ours.txt" 2> /dev/null || true
  rm -f "$work/op.txt"
  (cd "$work" && node read.js "$deck" > op.txt 2> /dev/null) || rm -f "$work/op.txt"
  printf '%-28s %8s %8s\n' "$name" "$(f1_of "$work/ours.txt" "$work/op.txt")" "$(f1_of "$work/ours.txt" "$golden")"
done
