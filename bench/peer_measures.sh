# Measures the peer scripts share; sourced, not run. ms_of: the best of three wall times of a
# command in milliseconds, its last run's output in a file. f1_of: the word-level F1 of two texts
# (words as runs of letters and digits after NFKC, so white space and punctuation do not count;
# CJK text by character bigrams, since it has no blanks between words; "<p/>" marks and zero-width
# spaces left out), "-" when the second text does not exist.

# Where our tool's --out folders go: on a memory file system where there is one (/dev/shm), so that
# the flush to disk our tool does for every file it writes, which the peers printing to a pipe do
# not do, is not what a comparison of reading measures.
out_base() {
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then echo /dev/shm; else echo "${TMPDIR:-/tmp}"; fi
}

ms_of() {  # ms_of OUT COMMAND...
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

f1_of() {  # f1_of TEXT1 TEXT2
  [ -f "$2" ] || { echo "-"; return; }
  python3 - "$1" "$2" <<'PY'
import collections, re, sys, unicodedata
CJK = re.compile(r"[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af]")
def words(path):
    text = open(path, encoding="utf-8", errors="replace").read().replace("<p/>", " ").replace("\u200b", "").replace("\ufeff", "")
    out = collections.Counter()
    for w in re.findall(r"\w+", unicodedata.normalize("NFKC", text)):
        if CJK.search(w) and len(w) > 1:
            out.update(a + b for a, b in zip(w, w[1:]))
        else:
            out[w] += 1
    return out
a, b = words(sys.argv[1]), words(sys.argv[2])
common = sum((a & b).values())
if not a and not b: print("1.000")
elif not a or not b or not common: print("0.000")
else:
    p, r = common / sum(a.values()), common / sum(b.values())
    print("%.3f" % (2 * p * r / (p + r)))
PY
}
