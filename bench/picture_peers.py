#!/usr/bin/env python3
"""Text inside pictures against peer tools, with the time per picture of each.

usage: picture_peers.py BENCH_EXE PICTURE...

For every picture: our text (picture_convert_bench --text), LibreOffice's (the picture converted
to PDF, then pdftotext), and for WMF pictures wmf2svg's (libwmf-bin; the text of its text
elements). Prints, per file, the words a peer finds that we miss and the words we write more
often than any peer does (doubled text); then the recall of the peers' words over the set and
the time per picture of each tool. LibreOffice converts all pictures in one run, so its time is
that run divided by the number of pictures (start-up included).
"""
import collections
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def words(text):
    return re.findall(r"\w+", text.lower())


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=300).stdout


def main():
    exe, pictures = sys.argv[1], sys.argv[2:]
    work = tempfile.mkdtemp()
    try:
        ours, times = {}, collections.defaultdict(float)
        for p in pictures:
            t = time.perf_counter()
            ours[p] = run([exe, "--text", p])
            times["quorlin"] += time.perf_counter() - t

        wmf2svg = {}
        if shutil.which("wmf2svg"):
            for p in pictures:
                if p.lower().endswith(".wmf"):
                    # wmf2svg writes the bitmaps of a picture beside it: run it on a copy.
                    copy = os.path.join(work, os.path.basename(p))
                    shutil.copy(p, copy)
                    out = copy + ".svg"
                    t = time.perf_counter()
                    subprocess.run(["wmf2svg", "-o", out, copy], capture_output=True, timeout=300)
                    times["wmf2svg"] += time.perf_counter() - t
                    svg = open(out, encoding="utf-8", errors="replace").read() if os.path.exists(out) else ""
                    wmf2svg[p] = " ".join(html.unescape(re.sub(r"<[^>]*>", "", m))
                                          for m in re.findall(r"<text[^>]*>(.*?)</text>", svg, re.S))

        libre = {}
        t = time.perf_counter()
        subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", work] + pictures,
                       capture_output=True, timeout=1800, env=dict(os.environ, HOME=work))
        for p in pictures:
            pdf = os.path.join(work, os.path.splitext(os.path.basename(p))[0] + ".pdf")
            libre[p] = run(["pdftotext", pdf, "-"]) if os.path.exists(pdf) else ""
        times["LibreOffice"] += time.perf_counter() - t

        # Pictures often draw a word a character or a run at a time, and the peers put those
        # pieces together differently; so a peer's word counts as found when it occurs in our
        # text with everything but letters and digits left out, as often as the peer has it.
        # Doubled: a word of three or more characters that occurs more often in ours than in any
        # peer's text taken the same way.
        found = total = 0
        for p in pictures:
            mine = "".join(words(ours[p]))
            peers = [libre[p]] + ([wmf2svg[p]] if p in wmf2svg else [])
            missed, doubled = [], []
            for peer in peers:
                for w, n in collections.Counter(words(peer)).items():
                    total += n
                    have = mine.count(w)
                    found += min(n, have)
                    if have < n:
                        missed.append(w)
            joined = ["".join(words(peer)) for peer in peers]
            for w in set(words(ours[p])):
                if len(w) >= 3 and any(w in j for j in joined) and mine.count(w) > max(j.count(w) for j in joined):
                    doubled.append(w)
            if missed or doubled:
                print(f"{os.path.basename(p)}: missed {sorted(set(missed))[:20]} more often {sorted(doubled)[:20]}")
        print(f"recall of the peers' words: {found}/{total} = {found / max(total, 1):.3f}")
        n = len(pictures)
        for tool, seconds in times.items():
            count = n if tool != "wmf2svg" else len(wmf2svg)
            print(f"{tool}: {1000 * seconds / max(count, 1):.1f} ms per picture ({count} pictures)")
    finally:
        shutil.rmtree(work)


main()
