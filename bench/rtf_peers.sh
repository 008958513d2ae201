#!/usr/bin/env bash
# RTF loading against unrtf in the same run.
#  1. A folder of RTF files (the shared corpus, the fixtures, the RTF files of Debian packages under
#     /usr/share) converted by one quorlin-convert run (the window's loading: converter, parse and
#     RTF walk) against unrtf --text run file by file: wall times and their ratio. Then, file by
#     file, the peak memory of each for the files under 1 MB: how many of ours stay within unrtf's
#     plus 8 MB, and which do not (the fixtures made to repeat one construct tens of thousands of
#     times are named but do not fail the bench).
#  2. A LibreOffice-made document with a 5 MB picture, against the same document without it.
#  3. A file of about 150 MB that is nearly all picture hex (the pictured document's picture group
#     repeated, as LibreOffice writes a manual of screenshots), and one of half that size: wall
#     time and peak memory (maximum resident set) of quorlin-convert for each.
# Exit status 1 when the folder takes us more than half of unrtf's time, a corpus or Debian file
# under 1 MB takes more than unrtf's peak memory plus 8 MB, or the large file's peak memory is not
# well under (a quarter of) its size.
# Usage: bench/rtf_peers.sh [build folder]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
convert="$build/tools/quorlin-convert"
[ -x "$convert" ] || { echo "build quorlin-convert first" >&2; exit 2; }
command -v unrtf >/dev/null || { echo "unrtf is not installed (apt-get install unrtf)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# 1. The folder.
mkdir -p "$work/folder"
n=0
while IFS= read -r f; do
  n=$((n + 1))
  case "$f" in */fixtures/rtf/repetition/*) kind=repetition- ;; *) kind= ;; esac
  cp "$f" "$work/folder/$n-$kind$(basename "$f")"
done < <({ find "${QUORLIN_CORPUS_DIR:-$top/../shared/corpus}/rtf" -name '*.rtf' 2>/dev/null
           find "$top/tests/fixtures" -name '*.rtf'
           find /usr/share -name '*.rtf' 2>/dev/null; } | sort)
ms() { local start end; start=$(date +%s%N); "$@" > /dev/null 2>&1 || true; end=$(date +%s%N); echo $(( (end - start) / 1000000 )); }
ours=$(ms "$convert" --out "$work/out" "$work/folder")
# unrtf writes the pictures it meets into its working folder.
mkdir -p "$work/unrtf"
cd "$work/unrtf"
peer=$(ms bash -c 'for f in "$1"/*.rtf; do unrtf --text "$f" > /dev/null 2>&1; done' _ "$work/folder")
echo "folder of $n files: quorlin-convert ${ours} ms, unrtf file by file ${peer} ms, ratio unrtf/ours $(python3 -c "print(round($peer/max($ours,1),2))")"
[ $((2 * ours)) -le "$peer" ] || status=1
peak_kb() { /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null 2>&1 || true; tail -1 "$work/peak"; }
small=0 within=0
for f in "$work"/folder/*.rtf; do
  [ "$(stat -c %s "$f")" -lt 1048576 ] || continue
  small=$((small + 1))
  a=$(peak_kb "$convert" "$f"); b=$(peak_kb unrtf --text "$f")
  if [ "$a" -le $((b + 8192)) ]; then within=$((within + 1)); continue; fi
  echo "  over unrtf's peak plus 8 MB: $(basename "$f") ${a} KB, unrtf ${b} KB"
  case "$(basename "$f")" in [0-9]*-repetition-*) ;; *) status=1 ;; esac
done
echo "files under 1 MB within unrtf's peak memory plus 8 MB: ${within} of ${small}"

# 2. A 5 MB picture: random pixels, so that it does not compress, in a PNG LibreOffice embeds.
python3 - "$work/picture.png" <<'PY'
import os, struct, sys, zlib
w, h = 1300, 1300
raw = b''.join(b'\0' + os.urandom(w * 3) for _ in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + \
      chunk(b'IDAT', zlib.compress(raw, 1)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY
text='<p>The report begins with a paragraph of ordinary words before its picture.</p>'
printf '<html><body>%s<p><img src="picture.png" width="600" height="600"></p>%s</body></html>' "$text" "$text" > "$work/pictured.html"
printf '<html><body>%s%s</body></html>' "$text" "$text" > "$work/plain.html"
for f in pictured plain; do
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to 'rtf:Rich Text Format' \
    --infilter='HTML (StarWriter)' --outdir "$work" "$work/$f.html" > /dev/null 2>&1
done
if [ -s "$work/pictured.rtf" ] && [ -s "$work/plain.rtf" ]; then
  a=$(ms "$convert" "$work/pictured.rtf"); b=$(ms "$convert" "$work/plain.rtf")
  u=$(ms unrtf --text "$work/pictured.rtf")
  echo "pictured document $(stat -c %s "$work/pictured.rtf") bytes: ${a} ms (unrtf ${u} ms); without the picture: ${b} ms"

  # 3. About 75 and 150 MB of picture hex: the picture group repeated.
  python3 - "$work/pictured.rtf" "$work" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
start = data.find(b'{\\*\\shppict')
if start < 0: start = data.find(b'{\\pict')
depth, end = 0, start
while True:
    c = data[end:end + 1]
    if c == b'\\': end += 2; continue
    if c == b'{': depth += 1
    if c == b'}':
        depth -= 1
        if depth == 0: end += 1; break
    end += 1
group = data[start:end]
for copies, name in ((7, 'half'), (14, 'large')):
    open(f'{sys.argv[2]}/{name}.rtf', 'wb').write(data[:start] + group * copies + data[end:])
PY
  for f in half large; do
    size=$(stat -c %s "$work/$f.rtf")
    /usr/bin/time -f '%e %M' -o "$work/time" "$convert" "$work/$f.rtf" > /dev/null 2>&1 || true
    read -r secs kb < "$work/time"
    echo "$f file ${size} bytes: ${secs} s, peak memory ${kb} KB"
    if [ "$f" = large ] && [ $((kb * 1024 * 4)) -gt "$size" ]; then status=1; fi
  done
else
  echo "soffice could not write the pictured document: parts 2 and 3 skipped"
fi
exit $status
