# Shared by the peer comparisons (sourced): ms_of OUT COMMAND... runs the command three times and
# prints the best wall time in milliseconds, the last run's output in OUT; f1_of A B prints the
# word-level F1 of two UTF-8 texts (words as runs of letters and digits after NFKC, "<p/>" marks
# and zero-width spaces left out), "-" when B does not exist.

ms_of() {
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
  [ -f "$2" ] || { echo "-"; return; }
  python3 - "$1" "$2" <<'PY'
import collections, re, sys, unicodedata
def words(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    text = text.replace("<p/>", " ").replace("\u200b", "").replace("\ufeff", "")
    return collections.Counter(re.findall(r"\w+", unicodedata.normalize("NFKC", text)))
a, b = words(sys.argv[1]), words(sys.argv[2])
common = sum((a & b).values())
if not a and not b: print("1.000")
elif not a or not b or not common: print("0.000")
else:
    p, r = common / sum(a.values()), common / sum(b.values())
    print("%.3f" % (2 * p * r / (p + r)))
PY
}
